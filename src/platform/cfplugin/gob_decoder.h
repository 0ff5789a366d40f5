// Decodes one gob stream (one direction of one connection) without knowing
// the Go types behind it: the stream defines its own types, in any order and
// with forward references, and every value becomes a generic gob::Value.
// Type ids are the stream's own and move with the sender's history, so they
// are never assumed; each new connection needs a new Decoder.
//
// The input is untrusted: every count and length is checked against the bytes
// of the message, nesting is bounded, and any fault is a ProtocolError.
#ifndef KX_PLATFORM_CFPLUGIN_GOB_DECODER_H_
#define KX_PLATFORM_CFPLUGIN_GOB_DECODER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cfplugin/gob_value.h"
#include "platform/cfplugin/gob_wire.h"

namespace kx::gob {

// One type definition as the stream sent it.
struct WireType {
  enum class Kind { kNone, kArray, kSlice, kStruct, kMap, kOpaque };
  Kind kind = Kind::kNone;  // kNone: a kind this decoder does not know; fails when used
  std::string name;         // the sender's name for the type, informational
  std::vector<std::pair<std::string, TypeId>> fields;  // kStruct
  TypeId key = 0;                                      // kMap
  TypeId elem = 0;                                     // kArray, kSlice, kMap
  int64_t length = 0;                                  // kArray
};

class Decoder {
 public:
  Decoder();

  // Decodes one message, its length prefix already removed. A type definition
  // is stored and gives nothing; a value message gives the value.
  std::optional<Value> DecodeMessage(std::string_view message);

  // The sender's name for a type, for error messages.
  std::string TypeName(TypeId id) const;

 private:
  void ReceiveType(WireReader& in, TypeId id);
  Value DecodeTopLevel(WireReader& in, TypeId id, int depth);
  Value DecodeValue(WireReader& in, TypeId id, int depth);
  Value DecodeStruct(WireReader& in, TypeId id, const WireType& type, int depth);
  Value DecodeList(WireReader& in, TypeId id, const WireType& type, int depth);
  Value DecodeMap(WireReader& in, TypeId id, const WireType& type, int depth);
  Value DecodeInterface(WireReader& in, int depth);
  const WireType& TypeOf(TypeId id) const;

  std::map<TypeId, WireType> types_;
};

}  // namespace kx::gob

#endif  // KX_PLATFORM_CFPLUGIN_GOB_DECODER_H_
