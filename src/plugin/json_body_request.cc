// The request of the commands that send a JSON body.
#include "plugin/json_body_request.h"

#include <utility>

#include "platform/https/client_key_pair.h"
#include "platform/https/https_client.h"
#include "platform/status/command_exit.h"
#include "plugin/cf_util.h"
#include "plugin/config_file.h"
#include "plugin/header_trace.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// If the pair cannot be loaded, kRoute prints just the two plain lines, while every other profile
// prints the "FAILED" message first. Either way the command then ends with status 1.
ClientKeyPair LoadServiceKeyPair(Disk& disk, const std::string& cert_dir, JsonBodyProfile profile) {
  ClientKeyPair pair;
  Status loaded = LoadStoredKeyPair(disk, cert_dir, &pair);
  if (!loaded.ok()) {
    if (profile != JsonBodyProfile::kRoute) StdUI().Failed("Error on loading client key pair.");
    StdUI().Say("Error loading client key pair");
    StdUI().Say("%s", loaded.message());
    throw CommandExit(1);
  }
  debugLog(debugValue, "Cert: ", "Load cert successfully");
  return pair;
}

// The two JSON headers always come first. kRoute adds the token and space headers even when they
// are empty, unlike Request, which leaves out empty ones.
HeaderList RequestHeaders(JsonBodyProfile profile, const JsonBodyRequest& request) {
  HeaderList headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  if (profile == JsonBodyProfile::kRoute) {
    headers.emplace_back("X-Auth-Token", request.tok);
    headers.emplace_back("X-Auth-Project-Id", request.space_id);
  }
  return headers;
}

}  // namespace

ServiceReply SendJsonBody(Disk& disk, const std::string& tkrHost, JsonBodyProfile profile,
                          const JsonBodyRequest& request) {
  // The certificate directory is named after tkrHost itself, not after the host taken from the
  // request URL.
  const std::string cert_dir = getCertHome(tkrHost);
  ClientKeyPair pair = LoadServiceKeyPair(disk, cert_dir, profile);
  std::string ca_pem;
  check(ReadStoredCa(disk, cert_dir, &ca_pem));

  HttpsRequest https_request{request.method, request.url, RequestHeaders(profile, request),
                             request.body};
  // Only kRoute traces before sending; the other profiles trace only after the reply has come in.
  if (profile == JsonBodyProfile::kRoute) {
    // The token is a secret: its trace line shows that it was sent, not what it is.
    debugLog(debugValue, "Req Header: X-Auth-Token", kPrivateDataHidden);
    debugLog(debugValue, "Req Header: Space_ID", request.space_id);
  }
  HttpsResponse response;
  check(
      SendRequest(disk, https_request, ServiceTls(std::move(pair), std::move(ca_pem)), &response));

  // The non-route profiles go through the shared trace, and only kGroupUpdate adds the request
  // body to it.
  if (profile == JsonBodyProfile::kRoute) {
    debugLog(debugValue, "Resp Status: ", response.status);
    debugLog(debugValue, "Resp Header: ", HeaderTraceText(response.headers));
  } else {
    TraceExchange(https_request, response,
                  {.request_body = profile == JsonBodyProfile::kGroupUpdate});
  }
  // The reply is returned whatever its status, and the calling command judges it.
  return ToServiceReply(std::move(response));
}

}  // namespace kx
