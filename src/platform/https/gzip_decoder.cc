// zlib's own gzip wrapper reads each member's header and checks its CRC-32
// and length. What is left here is where Go judges otherwise: when a header
// is judged, the limit on its texts, and the words for a fault.
#include "platform/https/gzip_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr char kInvalidHeader[] = "gzip: invalid header";
constexpr char kInternalError[] = "flate: internal error";

// Go reads these first bytes of a member whole before it judges any of them.
constexpr size_t kFixedHeaderBytes = 10;
constexpr size_t kFlagsAt = 3;
constexpr char kFlagHeaderCrc = '\x02';
constexpr char kReservedFlags = '\xe0';
// Go reads a file name or comment into a buffer of this size, its NUL included.
constexpr size_t kMaxHeaderText = 512;

}  // namespace

struct GzipDecoder::State {
  State() {
    // 16 + MAX_WBITS: the gzip wrapper alone.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) error = Status::Error(kInternalError);
    WatchHeader();
  }
  ~State() { inflateEnd(&stream); }

  // Has zlib keep the next member's header where Go's limits can be applied.
  void WatchHeader() {
    name.fill(0);
    comment.fill(0);
    header = gz_header{};
    // Nothing of the extra field is kept (extra_max 0), but zlib tells
    // whether there was one only by leaving this pointer set.
    header.extra = &extra_field_seen;
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.name_max = kMaxHeaderText;
    header.comment = reinterpret_cast<Bytef*>(comment.data());
    header.comm_max = kMaxHeaderText;
    inflateGetHeader(&stream, &header);
  }

  void StartNextMember() {
    inflateReset(&stream);
    WatchHeader();
    fixed_header.clear();
    member_ended = false;
  }

  // zlib would judge the magic bytes as soon as two are in; Go waits for the
  // ten fixed bytes, so a body that ends before them is "unexpected EOF".
  // Go also ignores the reserved flag bits, which zlib refuses: they are
  // cleared, unless a header CRC covers them (zlib's would then differ from
  // the sender's, and the header is refused where Go may take it).
  std::string_view HoldFixedHeader(std::string_view input, const BodySink& sink) {
    const size_t take = std::min(input.size(), kFixedHeaderBytes - fixed_header.size());
    fixed_header.append(input.substr(0, take));
    if (fixed_header.size() == kFixedHeaderBytes) {
      char& flags = fixed_header[kFlagsAt];
      if (!(flags & kFlagHeaderCrc)) flags = static_cast<char>(flags & ~kReservedFlags);
      Inflate(fixed_header, sink);
    }
    return input.substr(take);
  }

  // Inflates until the input is used up or the member ends; returns the
  // input that is left.
  std::string_view Inflate(std::string_view input, const BodySink& sink) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (name.back() != '\0' || comment.back() != '\0') {
        error = Status::Error(kInvalidHeader);
        return {};
      }
      const std::string_view decoded(output.data(), output.size() - stream.avail_out);
      if (!decoded.empty()) {
        error = sink(decoded);
        if (!error.ok()) return {};
      }
      const std::string_view rest = input.substr(input.size() - stream.avail_in);
      if (result == Z_STREAM_END) {
        member_ended = true;
        return rest;
      }
      if (result == Z_DATA_ERROR) {
        error = DataError();
        return {};
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        error = Status::Error(kInternalError);
        return {};
      }
      // Stopped for want of input, with room left for output.
      if (stream.avail_out > 0) return rest;
    }
  }

  Status DataError() const {
    if (header.done != 1) return Status::Error(kInvalidHeader);
    const std::string_view message = stream.msg ? stream.msg : "";
    if (message == "incorrect data check" || message == "incorrect length check") {
      return Status::Error("gzip: invalid checksum");
    }
    // Go counts from the start of the deflate data, after the header.
    return Status::Error("flate: corrupt input before offset " +
                         std::to_string(stream.total_in - HeaderBytes()));
  }

  size_t HeaderBytes() const {
    size_t bytes = kFixedHeaderBytes;
    if (header.extra) bytes += 2 + header.extra_len;
    if (header.name) bytes += std::strlen(name.data()) + 1;
    if (header.comment) bytes += std::strlen(comment.data()) + 1;
    if (header.hcrc) bytes += 2;
    return bytes;
  }

  z_stream stream{};
  gz_header header{};
  Bytef extra_field_seen = 0;
  std::array<char, kMaxHeaderText> name{};
  std::array<char, kMaxHeaderText> comment{};
  std::string fixed_header;  // the member's first bytes, as far as they came
  bool member_ended = false;
  std::vector<char> output = std::vector<char>(64 * 1024);
  Status error;
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {}
GzipDecoder::~GzipDecoder() = default;

Status GzipDecoder::Write(std::string_view compressed, const BodySink& sink) {
  State& state = *state_;
  while (state.error.ok() && !compressed.empty()) {
    if (state.member_ended) state.StartNextMember();
    compressed = state.fixed_header.size() < kFixedHeaderBytes
                     ? state.HoldFixedHeader(compressed, sink)
                     : state.Inflate(compressed, sink);
  }
  return state.error;
}

Status GzipDecoder::Finish() {
  State& state = *state_;
  // Between members (or before the first) the body may end.
  if (state.error.ok() && !state.fixed_header.empty() && !state.member_ended) {
    state.error = Status::Error("unexpected EOF");
  }
  return state.error;
}

}  // namespace kx
