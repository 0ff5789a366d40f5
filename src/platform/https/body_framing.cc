/*
 * Applies one of three body endings and passes the body's own bytes to a sink. When chunked_ is
 * set, every byte goes to the ChunkedDecoder. Otherwise remaining_ counts down a declared length,
 * and with neither set the body runs until the stream closes.
 */
#include "platform/https/body_framing.h"

#include <algorithm>

namespace kx {

BodyFraming BodyFraming::WithLength(uint64_t length) {
  BodyFraming framing;
  framing.remaining_ = length;
  return framing;
}

BodyFraming BodyFraming::Chunked() {
  BodyFraming framing;
  framing.chunked_.emplace();
  return framing;
}

BodyFraming BodyFraming::UntilClose() { return BodyFraming(); }

Status BodyFraming::Write(std::string_view bytes, const BodySink& sink) {
  if (chunked_) return chunked_->Write(bytes, sink);
  if (remaining_) {
    // Bytes past the declared length are cut here. With 3 bytes remaining and a 10-byte piece, 3
    // go to sink and remaining_ becomes 0.
    bytes = bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(*remaining_, bytes.size())));
    *remaining_ -= bytes.size();
  }
  // An empty piece, including everything after the end, never reaches sink.
  return bytes.empty() ? Status::OK() : sink(bytes);
}

bool BodyFraming::complete() const {
  if (chunked_) return chunked_->done();
  // UntilClose leaves remaining_ empty, which never equals 0, so such a body never completes.
  return remaining_ == uint64_t{0};
}

Status BodyFraming::Finish() {
  if (chunked_) return chunked_->Finish();
  // Without a declared length, value_or gives 0, so a close ends an UntilClose body successfully.
  return remaining_.value_or(0) > 0 ? Status::Error("unexpected EOF") : Status::OK();
}

}  // namespace kx
