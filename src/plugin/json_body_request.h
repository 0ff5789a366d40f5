// Sending one JSON body to the container service: the request of group
// create, group update and route map/unmap. It differs from Request in ways
// these commands share: the client certificate is that of the service host
// tkrHost rather than of the URL's host, and the body travels with "Accept"
// and "Content-Type" application/json. What differs between the commands is
// stated in JsonBodyRequest: the token headers, how a key pair that cannot be
// loaded ends the command, and the trace lines.
//
// Any reply, whatever its status, is returned; a key-pair, build or transport
// failure ends the command here, and nothing is sent before the key pair is
// loaded.
//
//   JsonBodyRequest request;
//   request.method = "PATCH";
//   request.url = GroupUrl(tkrHost, name);
//   request.body = GroupUpdateBody(counts, "");
//   request.traces = JsonBodyTraces::kGroupWithBody;
//   ServiceReply reply = SendJsonBody(tkrHost, request);
//   ExpectStatus(reply, "204");
#ifndef KX_PLUGIN_JSON_BODY_REQUEST_H_
#define KX_PLUGIN_JSON_BODY_REQUEST_H_

#include <string>

#include "plugin/service_request.h"

namespace kx {

// When "X-Auth-Token" and "X-Auth-Project-Id" are sent; always both together.
enum class TokenHeaders {
  kNever,
  kWhenTokenSet,  // on the token alone, the space identifier even when empty
  kAlways,        // also when both are empty
};

// How a key pair that cannot be loaded ends the command.
enum class KeyPairRefusal {
  kFailed,      // "FAILED" and "Error on loading client key pair.", status 1
  kPlainLines,  // "Error loading client key pair" and the load error, status 1
};

// The debug trace lines around the request ("Cert: " with "Load cert
// successfully" comes first in every style).
enum class JsonBodyTraces {
  kGroup,          // after the reply: "Url", "Request Header", "Response Status"
  kGroupWithBody,  // the same with "Request Body" before "Response Status"
  kRoute,          // before sending: "Req Header: X-Auth-Token", "Req Header: Space_ID";
                   // after the reply: "Resp Status: ", "Resp Header: "
};

struct JsonBodyRequest {
  std::string method;
  std::string url;
  std::string body;  // compact JSON text
  std::string tok;
  std::string space_id;
  TokenHeaders token_headers = TokenHeaders::kNever;
  KeyPairRefusal key_pair_refusal = KeyPairRefusal::kFailed;
  JsonBodyTraces traces = JsonBodyTraces::kGroup;
};

ServiceReply SendJsonBody(const std::string& tkrHost, const JsonBodyRequest& request);

}  // namespace kx

#endif  // KX_PLUGIN_JSON_BODY_REQUEST_H_
