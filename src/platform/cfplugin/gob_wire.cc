/*
 * Reads and writes gob's scalar encodings over one message held in memory: WireReader walks a
 * string_view with a cursor that only moves forward, and WireWriter appends to a string it owns.
 * On the reader, Int, Float and LengthPrefixed all build on Uint; on the writer, Int and Text do.
 * So every value on the wire starts in gob's unsigned form. Frame wraps a finished body in its
 * byte count, written the same way.
 */
#include "platform/cfplugin/gob_wire.h"

#include <bit>
#include <cstring>

#include "platform/cfplugin/protocol_error.h"

namespace kx::gob {

uint64_t WireReader::Uint() {
  if (empty()) throw ProtocolError("gob: message ends inside a value");
  const uint8_t first = static_cast<uint8_t>(data_[position_++]);
  if (first < 0x80) return first;
  // The byte holds the negated count of big-endian bytes that follow.
  const size_t count = static_cast<size_t>(-static_cast<int8_t>(first));
  // A first byte of 0xF8 (-8) is the longest legal form; more than eight bytes cannot fit a
  // uint64.
  if (count > 8) throw ProtocolError("gob: encoded unsigned integer out of range");
  uint64_t value = 0;
  // Big-endian accumulation: the bytes FE 01 2C give 0x012C, which is 300.
  for (unsigned char byte : Take(count)) value = value << 8 | byte;
  return value;
}

int64_t WireReader::Int() {
  // Example: 6 decodes to 3, and 1 decodes to ~0, which is -1.
  const uint64_t bits = Uint();
  // Bit 0 carries the sign; the rest is the value, complemented when negative.
  if (bits & 1) return static_cast<int64_t>(~(bits >> 1));
  return static_cast<int64_t>(bits >> 1);
}

double WireReader::Float() {
  // The float's bits travel byte-reversed so that small exponents stay short.
  const uint64_t bits = __builtin_bswap64(Uint());
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string_view WireReader::LengthPrefixed() {
  const uint64_t length = Uint();
  // The length is checked against the bytes left before it is narrowed to size_t, so a huge 64-bit
  // length cannot wrap into a small one.
  if (length > remaining())
    throw ProtocolError("gob: length " + std::to_string(length) + " exceeds the message");
  return Take(static_cast<size_t>(length));
}

std::string_view WireReader::Take(size_t n) {
  if (n > remaining()) throw ProtocolError("gob: message ends inside a value");
  std::string_view bytes = data_.substr(position_, n);
  position_ += n;
  return bytes;
}

void WireWriter::Uint(uint64_t value) {
  if (value < 0x80) {
    out_.push_back(static_cast<char>(value));
    return;
  }
  // Smallest byte count that holds the value: for 300, countl_zero is 55, leaving 9 significant
  // bits, so 2 bytes, written FE 01 2C.
  const int count = (64 - std::countl_zero(value) + 7) / 8;
  out_.push_back(static_cast<char>(-count));
  for (int shift = (count - 1) * 8; shift >= 0; shift -= 8) {
    out_.push_back(static_cast<char>(value >> shift));
  }
}

void WireWriter::Int(int64_t value) {
  // Inverse of WireReader::Int: -1 becomes (~(-1) << 1) | 1, which is 1, and 3 becomes 6.
  const uint64_t bits =
      value < 0 ? (~static_cast<uint64_t>(value) << 1) | 1 : static_cast<uint64_t>(value) << 1;
  Uint(bits);
}

void WireWriter::Text(std::string_view text) {
  Uint(text.size());
  out_.append(text);
}

std::string Frame(std::string_view body) {
  WireWriter writer;
  writer.Uint(body.size());
  writer.Raw(body);
  return writer.Take();
}

}  // namespace kx::gob
