// Where a reply body ends, and the reading of it out of that framing: after
// the length its head declares, at the last chunk of the chunked coding (see
// chunked_decoder.h), or where the connection closes. As in Go's net/http, a
// body that ends early fails with "unexpected EOF", and bytes after its end
// are ignored. Nothing is kept beyond the chunked coding's framing lines.
//
//   BodyFraming framing = BodyFraming::WithLength(42);
//   while (!framing.complete()) {
//     if (the stream ended) return framing.Finish();
//     if (Status s = framing.Write(next_piece, sink); !s.ok()) return s;
//   }
#ifndef KX_PLATFORM_HTTPS_BODY_FRAMING_H_
#define KX_PLATFORM_HTTPS_BODY_FRAMING_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/https/body_sink.h"
#include "platform/https/chunked_decoder.h"
#include "platform/status/status.h"

namespace kx {

class BodyFraming {
 public:
  static BodyFraming WithLength(uint64_t length);
  static BodyFraming Chunked();
  static BodyFraming UntilClose();

  // Reads the next bytes of the stream; the body's own go to sink.
  Status Write(std::string_view bytes, const BodySink& sink);
  // The body's end has been read; a body that ends at close never has.
  bool complete() const;
  // The stream has ended: a failure when the body was not complete.
  Status Finish();

 private:
  BodyFraming() = default;

  std::optional<uint64_t> remaining_;  // of a declared length
  std::optional<ChunkedDecoder> chunked_;
};

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_BODY_FRAMING_H_
