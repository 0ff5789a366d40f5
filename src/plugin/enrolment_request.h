// The certificate request of init/login: PUT on the enrolment URL with both
// token headers, always sent. Unlike every other service call it presents no
// client certificate (the user has none yet), goes through the proxy that the
// environment names, and verifies the service against the system's trusted
// roots (SSL_CERT_FILE / SSL_CERT_DIR honoured). A request that cannot be
// built or sent ends the command with the client's error text. The traces
// never show the token.
#ifndef KX_PLUGIN_ENROLMENT_REQUEST_H_
#define KX_PLUGIN_ENROLMENT_REQUEST_H_

#include <string>

#include "platform/fs/disk.h"
#include "plugin/service_request.h"

namespace kx {

ServiceReply RequestClientCertificates(Disk& disk, const std::string& url, const std::string& tok,
                                       const std::string& space_id);

}  // namespace kx

#endif  // KX_PLUGIN_ENROLMENT_REQUEST_H_
