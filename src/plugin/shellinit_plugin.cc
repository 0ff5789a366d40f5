// init / login: enrols the user's client certificate with the container
// service, then sets up the local Docker client (docker_setup.cc).
#include <string>

#include "platform/flags/flag_set.h"
#include "plugin/cf_util.h"
#include "plugin/client_certs.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/docker_setup.h"
#include "plugin/enrolment_request.h"
#include "plugin/service_host_check.h"
#include "plugin/service_request.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

namespace {

// Ends the command unless the reply carries the certificates.
void ExpectCertificates(const ServiceReply& reply) {
  // The certificates come back with 201; the test is a text search of the whole status line, not a
  // code comparison.
  if (StatusHolds(reply.status, "201")) return;
  if (StatusHolds(reply.status, "401")) {
    // The namespace advice is checked before the general login advice, so a 401 caused by a
    // missing namespace gets the specific message.
    if (reply.body.find("AUTH_WITH_NO_NAMESPACE") != std::string::npos) {
      StdUI().Failed("The namespace must be set. Run \"%s\" to set the namespace.\n",
                     CommandColor(Sprintf("%s namespace set NAMESPACE", kCommandLine)));
    }
    StdUI().Failed("Your login state might have expired. Use \"%s\" to login again.\n\n%s\n",
                   CommandColor("cf login"), reply.body);
  }
  StdUI().Failed(
      "The attempt to retrieve client certificates failed.\nUse \"%s\" to log in again, or try "
      "again later.\n\n%s\n",
      CommandColor("cf login"), reply.body);
}

}  // namespace

void MultiCmd::Shellinit(const std::string& tok, const std::string& space_id,
                         const std::string& org_id, const std::string& cf_api, const Words& args) {
  FlagSet options("plugin_command");
  const std::string& host_option = options.String("host", "", "TKRAPI_HOST");
  // Flags start after the first two words (plugin name and sub-command); with two words or fewer
  // an empty list is parsed.
  options.ParseOrExit(args.size() > 2 ? Words(args.begin() + 2, args.end()) : Words());

  // The option replaces the service URL derived from the API endpoint; "https"
  // alone counts as a scheme. Either is refused before anything is written or sent.
  const bool scheme_added = !host_option.empty() && !host_option.starts_with("https");
  if (!host_option.empty()) tkrHost = scheme_added ? "https://" + host_option : host_option;
  // The raw option is checked together with the rewritten URL, so the check sees both what the
  // user typed and what will be used.
  check(CheckServiceHost(host_option.empty() ? tkrHost : host_option, tkrHost));
  if (scheme_added) debugLog(debugValue, "host_flag", host_option);
  // Empty when no option was given, so the trace below shows the derived service URL only under
  // parsed_url.
  const std::string host_flag = host_option.empty() ? "" : tkrHost;

  const ParsedUrl parsed = urlParsing(tkrHost);
  const std::string base_url = serviceBaseUrl(tkrHost);
  debugLog(debugValue, "host_flag", host_flag);
  debugLog(debugValue, "parsed_url", base_url);
  debugLog(debugValue, "parsed_host", parsed.api);
  debugLog(debugValue, "parsed_port", parsed.port);
  const std::string port = parsed.port.empty() ? kServicePort : parsed.port;
  const std::string registry = defRegistry(tkrHost);
  debugLog(debugValue, "parsed_registry", registry);

  // The configuration is written before the certificates are requested, so it already names the
  // new host when the request fails.
  setConfig(parsed.api, registry);

  StdUI().Say("Client certificates are being retrieved from Ostrel Containers...");
  const ServiceReply reply =
      RequestClientCertificates(disk_, base_url + "/tlskey/refresh", tok, space_id);
  ExpectCertificates(reply);
  // The body holds the private key, so only the masked form is traced.
  debugLog(debugValue, "Response Body", HidePrivateKey(reply.body));
  // The pair is stored under tkrHost, the host that Request and the Docker pass-through later look
  // it up by.
  const StoredCerts certs = getCerts(disk_, reply.body, tkrHost);

  // SetUpDocker receives every value derived above in one aggregate, port included.
  SetUpDocker(*this, disk_, {tok, space_id, org_id, cf_api, parsed.api, port, base_url, certs});
}

}  // namespace kx
