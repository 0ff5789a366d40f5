// zlib inflates the raw deflate data of each member; the member's header and
// trailer are read here, so that their faults are judged and worded as Go
// judges them.
#include "platform/https/gzip_decoder.h"

#include <zlib.h>

#include <vector>

namespace kx {

namespace {

constexpr char kInvalidHeader[] = "gzip: invalid header";
constexpr char kUnexpectedEof[] = "unexpected EOF";
constexpr char kInternalError[] = "flate: internal error";

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
// Go reads a file name or comment into a buffer of this size, its NUL included.
constexpr size_t kMaxHeaderText = 512;
constexpr size_t kTrailerBytes = 8;

enum class HeaderParse { kIncomplete, kInvalid, kComplete };

uint32_t LittleEndian(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = bytes.size(); i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
  }
  return value;
}

uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A member header at the start of bytes; on kComplete, *length is its size.
HeaderParse ParseHeader(std::string_view bytes, size_t* length) {
  if (bytes.size() < 10) return HeaderParse::kIncomplete;
  if (bytes.substr(0, 3) != "\x1f\x8b\x08") return HeaderParse::kInvalid;
  const auto flags = static_cast<unsigned char>(bytes[3]);
  size_t pos = 10;
  if (flags & kFlagExtra) {
    if (bytes.size() < pos + 2) return HeaderParse::kIncomplete;
    pos += 2 + LittleEndian(bytes.substr(pos, 2));
    if (bytes.size() < pos) return HeaderParse::kIncomplete;
  }
  for (unsigned char text_flag : {kFlagName, kFlagComment}) {
    if (!(flags & text_flag)) continue;
    size_t nul = bytes.find('\0', pos);
    size_t searched = (nul == std::string_view::npos ? bytes.size() : nul) - pos;
    if (searched >= kMaxHeaderText) return HeaderParse::kInvalid;
    if (nul == std::string_view::npos) return HeaderParse::kIncomplete;
    pos = nul + 1;
  }
  if (flags & kFlagHeaderCrc) {
    if (bytes.size() < pos + 2) return HeaderParse::kIncomplete;
    uint32_t digest = Crc32(0, bytes.substr(0, pos));
    if (LittleEndian(bytes.substr(pos, 2)) != (digest & 0xFFFF)) return HeaderParse::kInvalid;
    pos += 2;
  }
  *length = pos;
  return HeaderParse::kComplete;
}

}  // namespace

struct GzipDecoder::State {
  enum class Stage { kHeader, kDeflate, kTrailer };

  State() {
    inflater.zalloc = Z_NULL;
    inflater.zfree = Z_NULL;
    inflater.opaque = Z_NULL;
    // Negative window bits: raw deflate data, no zlib or gzip wrapper.
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) error = Status::Error(kInternalError);
  }
  ~State() { inflateEnd(&inflater); }

  // Consumes what it can of input; returns the bytes it did not take.
  std::string_view Step(std::string_view input, const BodySink& sink) {
    switch (stage) {
      case Stage::kHeader: return ReadHeader(input);
      case Stage::kDeflate: return Inflate(input, sink);
      case Stage::kTrailer: return ReadTrailer(input);
    }
    return {};
  }

  std::string_view ReadHeader(std::string_view input) {
    pending.append(input);
    size_t length = 0;
    HeaderParse parse = ParseHeader(pending, &length);
    if (parse == HeaderParse::kInvalid) error = Status::Error(kInvalidHeader);
    if (parse != HeaderParse::kComplete) return {};
    // Only the part of input beyond the header is left over.
    size_t taken = length - (pending.size() - input.size());
    pending.clear();
    inflateReset(&inflater);
    crc = 0;
    size = 0;
    stage = Stage::kDeflate;
    return input.substr(taken);
  }

  std::string_view Inflate(std::string_view input, const BodySink& sink) {
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    inflater.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      inflater.next_out = reinterpret_cast<Bytef*>(output.data());
      inflater.avail_out = static_cast<uInt>(output.size());
      int result = inflate(&inflater, Z_NO_FLUSH);
      std::string_view decoded(output.data(), output.size() - inflater.avail_out);
      crc = Crc32(crc, decoded);
      size += static_cast<uint32_t>(decoded.size());
      if (!decoded.empty()) {
        error = sink(decoded);
        if (!error.ok()) return {};
      }
      std::string_view rest = input.substr(input.size() - inflater.avail_in);
      if (result == Z_STREAM_END) {
        stage = Stage::kTrailer;
        return rest;
      }
      if (result == Z_DATA_ERROR) {
        error = Status::Error("flate: corrupt input before offset " +
                              std::to_string(inflater.total_in));
        return {};
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        error = Status::Error(kInternalError);
        return {};
      }
      // Stopped for want of input, with room left for output.
      if (inflater.avail_out > 0) return rest;
    }
  }

  std::string_view ReadTrailer(std::string_view input) {
    size_t taken = std::min(input.size(), kTrailerBytes - pending.size());
    pending.append(input.substr(0, taken));
    if (pending.size() < kTrailerBytes) return {};
    std::string_view trailer = pending;
    if (LittleEndian(trailer.substr(0, 4)) != crc || LittleEndian(trailer.substr(4, 4)) != size) {
      error = Status::Error("gzip: invalid checksum");
      return {};
    }
    pending.clear();
    stage = Stage::kHeader;  // another member may follow
    return input.substr(taken);
  }

  Stage stage = Stage::kHeader;
  std::string pending;  // the header or trailer read so far
  z_stream inflater{};
  std::vector<char> output = std::vector<char>(64 * 1024);
  uint32_t crc = 0;
  uint32_t size = 0;  // of the member's text, modulo 2^32 as the trailer has it
  Status error;
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {}
GzipDecoder::~GzipDecoder() = default;

Status GzipDecoder::Write(std::string_view compressed, const BodySink& sink) {
  while (state_->error.ok() && !compressed.empty()) compressed = state_->Step(compressed, sink);
  return state_->error;
}

Status GzipDecoder::Finish() {
  if (!state_->error.ok()) return state_->error;
  // Between members (or before the first) the body may end.
  if (state_->stage == State::Stage::kHeader && state_->pending.empty()) return Status::OK();
  state_->error = Status::Error(kUnexpectedEof);
  return state_->error;
}

}  // namespace kx
