// route map and route unmap: twins that send a route, a host name within a
// domain, for one group. They are the only service commands that send the
// access token and the space, and they send both on every request.
#include <string>

#include "platform/flags/flag_set.h"
#include "platform/json/json_writer.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/json_body_request.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {
namespace {

struct Route {
  std::string group;
  std::string hostname;
  std::string domain;
};

// Parses the words after the action word and sends the route to the group's
// path that ends in action_path; returns the reply for the action to judge.
ServiceReply SendRoute(Disk& disk, const std::string& tkrHost, const std::string& tok,
                       const std::string& space_id, const Words& args,
                       const std::string& action_path, Route* route) {
  FlagSet options("plugin_command");
  const std::string& domain = options.String("domain", "d", "", "domain name for the route",
                                             "domain name for the route(shorthand)");
  const std::string& hostname = options.String("hostname", "n", "", "host name for the route",
                                               "host name for the route(shorthand)");
  Words rest = options.ParseOrExit(Words(args.begin() + 1, args.end()));
  debugLog(debugValue, "parsed_domain", domain);
  debugLog(debugValue, "parsed_host", hostname);
  if (rest.empty()) StdUI().Failed("Specify the name of the container group and try again.");
  *route = Route{rest[0], hostname, domain};
  debugLog(debugValue, "parsed_group_name", route->group);

  const std::string url = GroupUrl(tkrHost, route->group) + action_path;
  debugLog(debugValue, "url", url);
  json::JsonWriter body;
  body.BeginObject().Key("domain").Text(domain).Key("host").Text(hostname).EndObject();
  return SendJsonBody(disk, tkrHost, JsonBodyProfile::kRoute,
                      {"POST", url, body.text(), tok, space_id});
}

}  // namespace

void MultiCmd::Route_map(const std::string& tok, const std::string& space_id, const Words& args) {
  Route route;
  ServiceReply reply = SendRoute(disk_, tkrHost, tok, space_id, args, "/maproute", &route);
  // A mapping may answer 200 or 201.
  if (!StatusHolds(reply.status, "200")) ExpectStatus(reply, "201");
  StdUI().Ok();
  StdUI().Say("Route '%s' was mapped to container '%s'.", route.hostname + "." + route.domain,
              route.group);
}

void MultiCmd::Route_unmap(const std::string& tok, const std::string& space_id, const Words& args) {
  Route route;
  ServiceReply reply = SendRoute(disk_, tkrHost, tok, space_id, args, "/unmaproute", &route);
  ExpectStatus(reply, "200");
  StdUI().Ok();
  StdUI().Say("Unmap route request was submitted for '%s'.", route.group);
}

}  // namespace kx
