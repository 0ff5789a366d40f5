// Encodes what the plugin sends to the host on one connection: the net/rpc
// request header and the argument of each call. The bytes are those Go's own
// plugin library writes (type ids from 65, each type defined once per
// connection, outer type first), so every host sees what it always sees.
// One Encoder per connection; each method returns whole framed messages.
#ifndef KX_PLATFORM_CFPLUGIN_GOB_ENCODER_H_
#define KX_PLATFORM_CFPLUGIN_GOB_ENCODER_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/cfplugin/gob_value.h"
#include "platform/cfplugin/plugin.h"

namespace kx::gob {

class Encoder {
 public:
  // net/rpc's Request{ServiceMethod, Seq}.
  std::string RequestHeader(std::string_view service_method, uint64_t seq);
  // Top-level arguments.
  std::string String(std::string_view text);
  std::string Bool(bool value);
  std::string Metadata(const PluginMetadata& metadata);

 private:
  // Appends the definitions of id and of the types it refers to, depth first,
  // skipping those already sent on this connection.
  void Define(TypeId id, std::string& out);

  std::set<TypeId> defined_;
};

}  // namespace kx::gob

#endif  // KX_PLATFORM_CFPLUGIN_GOB_ENCODER_H_
