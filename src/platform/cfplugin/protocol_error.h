// How the decoding of the host's replies gives up: thrown from deep inside a
// recursive gob decode, caught by RpcClient::Call and handed on as a Status,
// so it never leaves this layer. Its text is what the plugin prints for a
// failed host call, so it reads like the error Go's own plugin library would
// print for the same fault where one is known.
#ifndef KX_PLATFORM_CFPLUGIN_PROTOCOL_ERROR_H_
#define KX_PLATFORM_CFPLUGIN_PROTOCOL_ERROR_H_

#include <stdexcept>
#include <string>

namespace kx {

class ProtocolError : public std::runtime_error {
 public:
  explicit ProtocolError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_PROTOCOL_ERROR_H_
