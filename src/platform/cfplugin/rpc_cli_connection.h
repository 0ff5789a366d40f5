// The CliConnection that Start hands to Run: each operation is one call to the
// host's CliRpcCmd service, with "" as its (ignored) argument, as Go's plugin
// library sends it.
#ifndef KX_PLATFORM_CFPLUGIN_RPC_CLI_CONNECTION_H_
#define KX_PLATFORM_CFPLUGIN_RPC_CLI_CONNECTION_H_

#include <string>

#include "platform/cfplugin/plugin.h"
#include "platform/cfplugin/rpc_client.h"

namespace kx {

class RpcCliConnection : public CliConnection {
 public:
  explicit RpcCliConnection(RpcClient& client) : client_(client) {}

  HostAnswer<bool> IsLoggedIn() override;
  HostAnswer<std::string> ApiEndpoint() override;
  HostAnswer<std::string> AccessToken() override;
  HostAnswer<Space> GetCurrentSpace() override;
  HostAnswer<Organization> GetCurrentOrg() override;
  HostAnswer<std::string> Username() override;
  HostAnswer<std::string> ApiVersion() override;

 private:
  RpcReply Ask(const char* method) { return client_.CallWithString(method, ""); }

  RpcClient& client_;
};

// The host's Space and Organization replies. Both wrap their fields in an
// embedded struct (SpaceFields, OrganizationFields) that travels as a field
// of its own; the organisation's quota is skipped.
HostAnswer<Space> SpaceAnswer(const RpcReply& reply);
HostAnswer<Organization> OrganizationAnswer(const RpcReply& reply);

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_RPC_CLI_CONNECTION_H_
