// The HTTPS client of https_client.h with the name lookup passed in, so that
// its tests reach their own servers by name, and meet a name that does not
// exist, without asking the machine's resolver.
#ifndef KX_PLATFORM_HTTPS_HTTPS_CLIENT_WITH_H_
#define KX_PLATFORM_HTTPS_HTTPS_CLIENT_WITH_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/https/https_client.h"
#include "platform/status/status.h"

namespace kx {

// As LookupHost of dns/resolver.h: addresses in the order to try, or a
// failure in Go's words ("lookup h: no such host").
using HostLookup =
    std::function<Status(const std::string& host, std::vector<std::string>* addresses)>;

// SendRequest when handler is null, SendRequestStreaming otherwise; every
// name, the service's or a proxy's, is looked up with lookup, and the system
// roots are read through disk.
Status SendRequestWith(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                       const HostLookup& lookup, const StreamHandler* handler,
                       HttpsResponse* response);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_HTTPS_CLIENT_WITH_H_
