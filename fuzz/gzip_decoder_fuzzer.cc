// Feeds arbitrary bytes to the gzip decoder as a coded reply body would
// arrive, and checks what must hold for any input: no crash, and the same
// decoded text and the same error whether the body comes whole or in pieces
// of any size (the pieces' size is taken from the first byte). The sink
// refuses beyond 1 MiB, as the body limit would, so a small input that
// decodes to a huge text costs no memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/https/gzip_decoder.h"

namespace {

struct Outcome {
  std::string text;
  kx::Status status;
};

Outcome Decode(std::string_view body, size_t piece_size) {
  kx::GzipDecoder decoder;
  Outcome outcome;
  auto sink = [&](std::string_view decoded) {
    if (outcome.text.size() + decoded.size() > (1u << 20)) return kx::Status::Error("too long");
    outcome.text.append(decoded);
    return kx::Status::OK();
  };
  for (size_t at = 0; at < body.size() && outcome.status.ok(); at += piece_size) {
    outcome.status = decoder.Write(body.substr(at, piece_size), sink);
  }
  if (outcome.status.ok()) outcome.status = decoder.Finish();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece_size = 1 + data[0] % 17;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  Outcome whole = Decode(body, body.size() + 1);
  Outcome pieces = Decode(body, piece_size);
  // A refusal by the sink may come at a different piece; the text up to it may differ.
  const kx::Status too_long = kx::Status::Error("too long");
  if (whole.status == too_long || pieces.status == too_long) {
    if (whole.status != pieces.status) std::abort();
    return 0;
  }
  if (whole.status != pieces.status || whole.text != pieces.text) std::abort();
  return 0;
}
