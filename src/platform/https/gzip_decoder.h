// Decoding a gzip reply body as it arrives, as Go's compress/gzip reads one
// (the way Go's HTTP client decodes a "Content-Encoding: gzip" reply):
//  - a body of several members decodes to their texts one after another;
//  - an empty body decodes to nothing;
//  - every member's CRC-32 and length are checked;
//  - faults read as Go's: "gzip: invalid header", "gzip: invalid checksum",
//    "flate: corrupt input before offset 5", and "unexpected EOF" for a
//    body that ends inside a member. Unlike Go, a header whose reserved flag
//    bits are set under a header CRC is refused, and a body cut inside a
//    trailer whose CRC-32 is already wrong reads "gzip: invalid checksum".
// The output goes to a sink in pieces as the input is decoded; a sink that
// fails stops the decoding with its status.
//
//   GzipDecoder decoder;
//   for (each piece of the body) if (Status s = decoder.Write(piece, sink); !s.ok()) return s;
//   return decoder.Finish();
#ifndef KX_PLATFORM_HTTPS_GZIP_DECODER_H_
#define KX_PLATFORM_HTTPS_GZIP_DECODER_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/https/body_sink.h"
#include "platform/status/status.h"

namespace kx {

class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next bytes of the body. After a failure every call returns it.
  Status Write(std::string_view compressed, const BodySink& sink);
  // The body has ended: a failure when it ended inside a member.
  Status Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_GZIP_DECODER_H_
