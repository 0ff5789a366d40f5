/*
 * Splits a byte stream into length-prefixed gob messages and passes them to a Decoder until one
 * yields a value. MessageReader grows its buffer only with bytes that have arrived, decodes the
 * uint prefix, checks it against the size cap and cuts the body out. ValueReader loops over
 * messages and consumes type definitions until a value appears.
 */
#include "platform/cfplugin/gob_stream.h"

#include "platform/cfplugin/gob_wire.h"
#include "platform/cfplugin/protocol_error.h"

namespace kx::gob {
namespace {

constexpr size_t kReadChunk = 16 * 1024;

}  // namespace

bool MessageReader::Buffer(size_t n) {
  char chunk[kReadChunk];
  while (buffered_.size() < n) {
    size_t got = 0;
    if (Status read = stream_.Read(chunk, sizeof chunk, &got); !read.ok())
      throw ProtocolError(read.message());
    if (got == 0) return false;
    buffered_.append(chunk, got);
  }
  return true;
}

std::optional<std::string> MessageReader::Next() {
  if (!Buffer(1)) return std::nullopt;
  const auto first = static_cast<uint8_t>(buffered_[0]);
  size_t prefix = 1;
  if (first >= 0x80) {
    // A first byte of 0x80 or more is the negated count of the bytes that follow. For example,
    // 0xFE is -2, so two more bytes follow and the prefix is 3 bytes long.
    prefix += static_cast<size_t>(-static_cast<int8_t>(first));
    if (prefix > 9) throw ProtocolError("gob: encoded unsigned integer out of range");
  }
  if (!Buffer(prefix)) throw ProtocolError("unexpected EOF");
  // Only the prefix bytes are handed to the reader, so decoding the length never reaches into the
  // body.
  const uint64_t length = WireReader(std::string_view(buffered_).substr(0, prefix)).Uint();
  if (length > kMaxMessageSize)
    throw ProtocolError("invalid message length " + std::to_string(length));
  if (!Buffer(prefix + length)) throw ProtocolError("unexpected EOF");
  std::string message = buffered_.substr(prefix, length);
  buffered_.erase(0, prefix + length);
  return message;
}

std::optional<Value> ValueReader::Next() {
  bool after_definition = false;
  while (std::optional<std::string> message = messages_.Next()) {
    if (std::optional<Value> value = decoder_.DecodeMessage(*message)) return value;
    after_definition = true;
  }
  // Definitions were consumed but no value followed, so the stream ended in the middle of an
  // exchange.
  if (after_definition) throw ProtocolError("unexpected EOF");
  return std::nullopt;
}

}  // namespace kx::gob
