/*
 * Decodes the chunked coding as a state machine over stage_, fed pieces of the stream of any size.
 * Each Read step consumes what its stage needs from the front of a piece and returns the rest. The
 * Write loop thus passes through size line, data and data end, and after a zero size into the
 * trailer. framing_ holds partial framing across calls, remaining_ holds the current chunk's
 * unread data, and error_ stays set once a step fails.
 */
#include "platform/https/chunked_decoder.h"

#include <algorithm>

#include "platform/text/strings.h"

namespace kx {

namespace {

// Go reads a framing line into a buffer of this size, its line end included.
constexpr size_t kMaxLineBytes = 4096;
// Go looks this far ahead for the end of a trailer.
constexpr size_t kMaxTrailerBytes = 4096;
// Sixteen hex digits fill 64 bits exactly, so the shifts in ParseChunkSize lose no bits.
constexpr size_t kMaxSizeDigits = 16;

constexpr char kUnexpectedEof[] = "unexpected EOF";

// Go trims " \t\r\n" here, not the other ASCII spaces.
std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && std::string_view(" \t\r\n").find(line.back()) != std::string_view::npos) {
    line.remove_suffix(1);
  }
  return line;
}

Status ParseChunkSize(std::string_view line, uint64_t* size) {
  line = TrimLineEnd(line);
  // Without a ';', find gives npos and the whole line is kept.
  line = line.substr(0, line.find(';'));  // extensions are ignored
  *size = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const int digit = HexDigitValue(line[i]);
    // The digit test comes first, so a 17th character that is not hex reads "invalid byte", while
    // "00000000000000001" reads "too large". An empty line leaves *size at 0.
    if (digit < 0) return Status::Error("invalid byte in chunk length");
    if (i == kMaxSizeDigits) return Status::Error("http chunk length too large");
    *size = (*size << 4) | static_cast<uint64_t>(digit);
  }
  return Status::OK();
}

}  // namespace

Status ChunkedDecoder::Write(std::string_view bytes, const BodySink& sink) {
  // The loop stops once the piece is used up, an error is set or the body is done; bytes left
  // after done are dropped.
  while (error_.ok() && !done() && !bytes.empty()) {
    switch (stage_) {
      case Stage::kSizeLine: bytes = ReadSizeLine(bytes); break;
      case Stage::kData: bytes = ReadData(bytes, sink); break;
      case Stage::kDataEnd: bytes = ReadDataEnd(bytes); break;
      case Stage::kTrailer: bytes = ReadTrailer(bytes); break;
      case Stage::kDone: break;
    }
  }
  return error_;
}

Status ChunkedDecoder::Finish() {
  if (!error_.ok() || done()) return error_;
  if (stage_ != Stage::kTrailer) {
    error_ = Status::Error(kUnexpectedEof);
  } else if (framing_.size() < 2) {
    error_ = Status::Error("http: unexpected EOF reading trailer");
  } else {
    // Go gives up on a trailer whose end it has not seen, whatever the reason.
    error_ = Status::Error("http: suspiciously long trailer after chunked body");
  }
  return error_;
}

std::string_view ChunkedDecoder::ReadSizeLine(std::string_view bytes) {
  const size_t end = bytes.find('\n');
  const size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
  // The count includes what is already buffered and the newline. A finished line of 4095 bytes
  // passes, one of 4096 fails, and so does an unfinished line once it reaches 4096.
  if (framing_.size() + take >= kMaxLineBytes) {
    error_ = Status::Error("header line too long");
    return {};
  }
  framing_.append(bytes.substr(0, take));
  // Without a newline the whole piece is buffered and nothing is handed back.
  if (end == std::string_view::npos) return {};
  // A parse error goes to error_ and the stage still advances, but the Write loop stops on the
  // error.
  error_ = ParseChunkSize(framing_, &remaining_);
  framing_.clear();
  stage_ = remaining_ == 0 ? Stage::kTrailer : Stage::kData;
  return bytes.substr(take);
}

std::string_view ChunkedDecoder::ReadData(std::string_view bytes, const BodySink& sink) {
  // In kData, remaining_ is above zero and the piece is not empty, so take is at least 1.
  const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
  // A failing sink is stored in error_, which ends the Write loop.
  error_ = sink(bytes.substr(0, take));
  remaining_ -= take;
  if (remaining_ == 0) stage_ = Stage::kDataEnd;
  return bytes.substr(take);
}

std::string_view ChunkedDecoder::ReadDataEnd(std::string_view bytes) {
  // framing_ holds 0 or 1 byte here, so a lone "\r" waits for the next piece.
  const size_t take = std::min(bytes.size(), 2 - framing_.size());
  framing_.append(bytes.substr(0, take));
  if (framing_.size() < 2) return {};
  if (framing_ != "\r\n") error_ = Status::Error("malformed chunked encoding");
  framing_.clear();
  stage_ = Stage::kSizeLine;
  return bytes.substr(take);
}

std::string_view ChunkedDecoder::ReadTrailer(std::string_view bytes) {
  // The search resumes three bytes before the new data, so a "\r\n\r\n" split across pieces is
  // found. Seven bytes held plus a final "\n" gives a search from offset 4.
  const size_t searched = framing_.size();
  // At most 4096 bytes in total are kept. The rest of the piece is discarded, since a full buffer
  // either holds the end or fails.
  framing_.append(bytes.substr(0, kMaxTrailerBytes - framing_.size()));
  if (framing_.starts_with("\r\n") ||
      framing_.find("\r\n\r\n", searched < 3 ? 0 : searched - 3) != std::string::npos) {
    stage_ = Stage::kDone;
    framing_.clear();
  } else if (framing_.size() == kMaxTrailerBytes) {
    error_ = Status::Error("http: suspiciously long trailer after chunked body");
  }
  // Nothing of the piece is handed back, so bytes after the trailer's end are ignored.
  return {};
}

}  // namespace kx
