// A reply body in HTTP/1.1's chunked coding, read as it arrives the way Go's
// net/http reads one (net/http/internal/chunked.go, and the trailer check of
// transfer.go). Every framing line is bounded, so however a peer frames the
// body, the decoder keeps at most 4 KiB of it:
//  - a chunk-size line, extensions and line end included, is shorter than
//    4096 bytes ("header line too long"); it may end in "\n" alone, and
//    white space at its end and an extension (";...") are ignored;
//  - a size has at most 16 hexadecimal digits, leading zeros counted ("http
//    chunk length too large"), and nothing else ("invalid byte in chunk
//    length"); an empty size line ends the body as "0" does;
//  - the data of a chunk is followed by "\r\n" ("malformed chunked
//    encoding");
//  - the trailer is skipped, never kept: it is an empty line, or ends with
//    the first "\r\n\r\n" within its first 4096 bytes ("http: suspiciously
//    long trailer after chunked body"). Its fields are not judged.
//  - a body that ends early fails with "unexpected EOF", or with "http:
//    unexpected EOF reading trailer" right after the last chunk.
// Bytes after the trailer are ignored.
//
//   ChunkedDecoder chunked;
//   while (!chunked.done()) {
//     if (the stream ended) return chunked.Finish();
//     if (Status s = chunked.Write(next_piece, sink); !s.ok()) return s;
//   }
#ifndef KX_PLATFORM_HTTPS_CHUNKED_DECODER_H_
#define KX_PLATFORM_HTTPS_CHUNKED_DECODER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/https/body_sink.h"
#include "platform/status/status.h"

namespace kx {

class ChunkedDecoder {
 public:
  // Reads the next bytes of the stream; the data of the chunks goes to sink.
  // After a failure every call returns it.
  Status Write(std::string_view bytes, const BodySink& sink);
  // The last chunk and the trailer have been read.
  bool done() const { return stage_ == Stage::kDone; }
  // The stream has ended: a failure unless done().
  Status Finish();

 private:
  enum class Stage { kSizeLine, kData, kDataEnd, kTrailer, kDone };

  std::string_view ReadSizeLine(std::string_view bytes);
  std::string_view ReadData(std::string_view bytes, const BodySink& sink);
  std::string_view ReadDataEnd(std::string_view bytes);
  std::string_view ReadTrailer(std::string_view bytes);

  Stage stage_ = Stage::kSizeLine;
  std::string framing_;     // the size line, data end or trailer read so far
  uint64_t remaining_ = 0;  // of the current chunk's data
  Status error_;
};

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_CHUNKED_DECODER_H_
