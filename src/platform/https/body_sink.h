// Where the bytes of a reply body go as they are read out of its framing or
// decoded out of its coding, piece by piece. A sink that fails stops the
// reading, and its Status is what the reader returns.
#ifndef KX_PLATFORM_HTTPS_BODY_SINK_H_
#define KX_PLATFORM_HTTPS_BODY_SINK_H_

#include <functional>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

using BodySink = std::function<Status(std::string_view piece)>;

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_BODY_SINK_H_
