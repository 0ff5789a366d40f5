// Gob's scalar encodings: unsigned and signed integers, floats and
// length-prefixed bytes, read from one message or appended to one.
// Reading never goes past the end of the message: a count or length that
// claims more than is there is a ProtocolError.
#ifndef KX_PLATFORM_CFPLUGIN_GOB_WIRE_H_
#define KX_PLATFORM_CFPLUGIN_GOB_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::gob {

class WireReader {
 public:
  explicit WireReader(std::string_view data) : data_(data) {}

  uint64_t Uint();
  int64_t Int();
  double Float();
  // A uint length followed by that many bytes.
  std::string_view LengthPrefixed();
  // Exactly n bytes.
  std::string_view Take(size_t n);

  size_t remaining() const { return data_.size() - position_; }
  bool empty() const { return remaining() == 0; }

 private:
  std::string_view data_;
  size_t position_ = 0;
};

class WireWriter {
 public:
  void Uint(uint64_t value);
  void Int(int64_t value);
  void Text(std::string_view text);  // uint length, then the bytes
  void Raw(std::string_view bytes) { out_.append(bytes); }

  const std::string& bytes() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// A whole message as it travels: the uint byte count, then the body.
std::string Frame(std::string_view body);

}  // namespace kx::gob

#endif  // KX_PLATFORM_CFPLUGIN_GOB_WIRE_H_
