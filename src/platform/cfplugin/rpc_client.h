// A net/rpc client for the host's CliRpcCmd service. Each call opens its own
// connection, as Go's plugin library does: request header and one argument
// out, response header and one body back. A failed call is a failed Status:
// the host's own error for an error reply (its body is read and discarded),
// otherwise the transport or decoding fault.
#ifndef KX_PLATFORM_CFPLUGIN_RPC_CLIENT_H_
#define KX_PLATFORM_CFPLUGIN_RPC_CLIENT_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/cfplugin/dialer.h"
#include "platform/cfplugin/gob_encoder.h"
#include "platform/cfplugin/gob_value.h"
#include "platform/cfplugin/plugin.h"

namespace kx {

struct RpcReply {
  Status status;
  gob::Value body;        // when status is ok
  std::string body_type;  // the host's name for the body's type
};

class RpcClient {
 public:
  explicit RpcClient(Dialer& dialer) : dialer_(dialer) {}

  // encode_argument returns the argument's messages, written with the
  // connection's encoder so that its type definitions follow the header's.
  RpcReply Call(std::string_view service_method,
                const std::function<std::string(gob::Encoder&)>& encode_argument);

  RpcReply CallWithString(std::string_view service_method, std::string_view argument);
  RpcReply CallWithMetadata(std::string_view service_method, const PluginMetadata& metadata);

 private:
  Dialer& dialer_;
};

// The reply read as Go reads it into a bool or a string destination.
HostAnswer<bool> BoolAnswer(const RpcReply& reply);
HostAnswer<std::string> TextAnswer(const RpcReply& reply);

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_RPC_CLIENT_H_
