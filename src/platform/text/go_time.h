// The time text shown to users: the local date and time in the form of Go's
// time.Time.String(), "2006-01-02 15:04:05.999999999 -0700 MST".
// The fraction appears only when it is not zero, with trailing zeros removed.
// The zone is the process's local zone as the C library reads it (TZ, else
// /etc/localtime); where the zone has no abbreviation the offset is written
// again in its place, so a zone given as "<+0530>-5:30" reads "+0530 +0530".
//
//   GoTimeText(0, 0)  // "1970-01-01 00:00:00 +0000 UTC" under TZ=UTC
#ifndef KX_PLATFORM_TEXT_GO_TIME_H_
#define KX_PLATFORM_TEXT_GO_TIME_H_

#include <cstdint>
#include <string>

namespace kx {

// seconds since 1970-01-01 00:00:00 UTC; nanoseconds in [0, 1e9).
std::string GoTimeText(int64_t seconds, int32_t nanoseconds);

// The current time, with its nanoseconds.
std::string GoTimeTextNow();

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_GO_TIME_H_
