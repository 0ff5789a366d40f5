// A stream whose peer answers with scripted bytes, handed out a few at a
// time to exercise partial reads, and that keeps what was written on it.
#ifndef KX_TESTS_UNIT_SCRIPTED_STREAM_H_
#define KX_TESTS_UNIT_SCRIPTED_STREAM_H_

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/net/stream.h"

namespace kx::testing {

class ScriptedStream : public Stream {
 public:
  ScriptedStream(std::string reply, std::string* written, size_t chunk)
      : reply_(std::move(reply)), written_(written), chunk_(chunk) {}

  Status Write(std::string_view bytes) override {
    written_->append(bytes);
    return Status::OK();
  }

  Status Read(char* buffer, size_t size, size_t* got) override {
    const size_t n = std::min({size, chunk_, reply_.size() - position_});
    std::memcpy(buffer, reply_.data() + position_, n);
    position_ += n;
    *got = n;
    return Status::OK();
  }

 private:
  std::string reply_;
  size_t position_ = 0;
  std::string* written_;
  size_t chunk_;
};

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_SCRIPTED_STREAM_H_
