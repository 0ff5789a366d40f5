// namespace get and set: the namespace of the user's private image registry.
// Both print the namespace as the service reports it, alone on its line.
#include <string>

#include "plugin/containers_cf_plugin.h"
#include "plugin/namespace_info.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {

void MultiCmd::Get_namespace() {
  ServiceReply reply = Request(disk_, serviceBaseUrl(tkrHost) + "/registry/namespaces", "GET");
  ExpectStatus(reply, "200");
  StdUI().SayText(NamespaceFromReply(reply.body) + "\n");
}

// The service may normalise the name it is given, so the reply's value is the
// one shown, not the word typed.
void MultiCmd::Set_namespace(const Words& args) {
  ServiceReply reply = Request(
      disk_, serviceBaseUrl(tkrHost) + "/registry/namespaces/" + PathSegment(args.at(1)), "PUT");
  ExpectStatus(reply, "201");
  StdUI().SayText(NamespaceFromReply(reply.body) + "\n");
}

}  // namespace kx
