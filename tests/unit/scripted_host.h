// An in-memory host for the protocol tests: each connection replies with
// scripted bytes, handed out a few at a time to exercise partial reads, and
// keeps what the plugin wrote on it.
#ifndef KX_TESTS_UNIT_SCRIPTED_HOST_H_
#define KX_TESTS_UNIT_SCRIPTED_HOST_H_

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/cfplugin/stream.h"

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

class ScriptedDialer : public Dialer {
 public:
  struct Connection {
    std::string reply;                      // what the host sends back
    std::optional<std::string> dial_error;  // set: this attempt fails
    std::string written;                    // what the plugin sent
  };

  // A connection that answers with these bytes.
  void Answer(std::string reply) { connections_.push_back({std::move(reply), std::nullopt, ""}); }
  // A connection attempt that fails.
  void Refuse(std::string error) { connections_.push_back({"", std::move(error), ""}); }

  Status Dial(std::unique_ptr<Stream>* stream) override {
    if (next_ >= connections_.size()) return Status::Error("no more scripted connections");
    Connection& connection = connections_[next_++];
    if (connection.dial_error) return Status::Error(*connection.dial_error);
    *stream = std::make_unique<ScriptedStream>(connection.reply, &connection.written, chunk_);
    return Status::OK();
  }

  const std::deque<Connection>& connections() const { return connections_; }
  size_t dialed() const { return next_; }
  void set_chunk(size_t chunk) { chunk_ = chunk; }

 private:
  std::deque<Connection> connections_;
  size_t next_ = 0;
  size_t chunk_ = 3;
};

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_SCRIPTED_HOST_H_
