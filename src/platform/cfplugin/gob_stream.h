// Gob messages and values read from a Stream. A message is a uint byte count
// and that many bytes; memory grows only with bytes that actually arrived, so
// a count that promises more than the peer sends costs nothing but a wait.
// A failed read, like any fault of the data, is a ProtocolError.
#ifndef KX_PLATFORM_CFPLUGIN_GOB_STREAM_H_
#define KX_PLATFORM_CFPLUGIN_GOB_STREAM_H_

#include <cstddef>
#include <optional>
#include <string>

#include "platform/cfplugin/gob_decoder.h"
#include "platform/cfplugin/gob_value.h"
#include "platform/net/stream.h"

namespace kx::gob {

// Hosts send messages of a few hundred bytes; this is a thousand times more.
// A decoded value takes at most some hundred bytes of memory per byte of its
// message, so the cap also bounds what a hostile message can cost.
inline constexpr size_t kMaxMessageSize = size_t{1} << 20;

class MessageReader {
 public:
  explicit MessageReader(Stream& stream) : stream_(stream) {}

  // The next message's body; nothing when the stream ended cleanly between
  // messages. A stream that ends inside a message is "unexpected EOF".
  std::optional<std::string> Next();

 private:
  // Reads until at least n bytes are buffered; false if the stream ends first.
  bool Buffer(size_t n);

  Stream& stream_;
  std::string buffered_;
};

// Values from one direction of one connection: type definitions are taken in
// until a value message arrives.
class ValueReader {
 public:
  explicit ValueReader(Stream& stream) : messages_(stream) {}

  // The next value; nothing when the stream ended before any message. A
  // stream that ends after a type definition but before its value is
  // "unexpected EOF".
  std::optional<Value> Next();

  const Decoder& decoder() const { return decoder_; }

 private:
  MessageReader messages_;
  Decoder decoder_;
};

}  // namespace kx::gob

#endif  // KX_PLATFORM_CFPLUGIN_GOB_STREAM_H_
