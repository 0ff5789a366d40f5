// Feeds arbitrary bytes to the chunked decoder as a reply body would arrive,
// and checks what must hold for any input: no crash; the same text, the same
// outcome and the same point of completion whether the stream comes whole or
// in pieces of any size (taken from the first byte); and never more text
// than the stream carried.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/https/chunked_decoder.h"

namespace {

struct Outcome {
  std::string text;
  kx::Status status;
  bool done = false;
};

Outcome Decode(std::string_view stream, size_t piece_size) {
  kx::ChunkedDecoder chunked;
  Outcome outcome;
  auto sink = [&](std::string_view piece) {
    outcome.text.append(piece);
    return kx::Status::OK();
  };
  for (size_t at = 0; at < stream.size() && outcome.status.ok() && !chunked.done();
       at += piece_size) {
    outcome.status = chunked.Write(stream.substr(at, piece_size), sink);
  }
  outcome.done = chunked.done();
  if (outcome.status.ok() && !outcome.done) outcome.status = chunked.Finish();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece_size = 1 + data[0] % 17;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  Outcome whole = Decode(stream, stream.size() + 1);
  Outcome pieces = Decode(stream, piece_size);
  if (whole.status != pieces.status || whole.text != pieces.text || whole.done != pieces.done) {
    std::abort();
  }
  if (whole.text.size() > stream.size()) std::abort();
  return 0;
}
