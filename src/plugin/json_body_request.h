// Sending one JSON body to the container service: the request of group
// create, group update and route map/unmap. It differs from Request in ways
// these commands share: the client certificate is that of the service host
// tkrHost rather than of the URL's host, and the body travels with "Accept"
// and "Content-Type" application/json. How the commands differ from one
// another is their JsonBodyProfile.
//
// Any reply, whatever its status, is returned; a key-pair, build or transport
// failure ends the command here, and nothing is sent before the key pair is
// loaded.
//
//   JsonBodyRequest request{.method = "PATCH", .url = GroupUrl(tkrHost, name),
//                           .body = GroupUpdateBody(counts, "")};
//   ServiceReply reply = SendJsonBody(disk, tkrHost, JsonBodyProfile::kGroupUpdate, request);
//   ExpectStatus(reply, "204");
#ifndef KX_PLUGIN_JSON_BODY_REQUEST_H_
#define KX_PLUGIN_JSON_BODY_REQUEST_H_

#include <string>

#include "plugin/service_request.h"

namespace kx {

// Every profile traces "Cert: " with "Load cert successfully" first.
enum class JsonBodyProfile {
  // No token headers. A key pair that cannot be loaded fails the command
  // ("FAILED", "Error on loading client key pair."). After the reply the
  // traces "Url", "Request Header" and "Response Status".
  kGroupCreate,
  // As kGroupCreate, with the trace "Request Body" before "Response Status".
  kGroupUpdate,
  // Both token headers on every request, also when empty. A key pair that
  // cannot be loaded prints "Error loading client key pair" and the load
  // error and ends with status 1, without "FAILED". Before sending the
  // traces "Req Header: X-Auth-Token" (hidden) and "Req Header: Space_ID";
  // after the reply "Resp Status: " and "Resp Header: ".
  kRoute,
};

struct JsonBodyRequest {
  std::string method;
  std::string url;
  std::string body;        // compact JSON text
  std::string tok{};       // kRoute only
  std::string space_id{};  // kRoute only
};

ServiceReply SendJsonBody(Disk& disk, const std::string& tkrHost, JsonBodyProfile profile,
                          const JsonBodyRequest& request);

}  // namespace kx

#endif  // KX_PLUGIN_JSON_BODY_REQUEST_H_
