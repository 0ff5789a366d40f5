// An in-memory host for the protocol tests: each connection replies with
// scripted bytes, handed out a few at a time to exercise partial reads, and
// keeps what the plugin wrote on it.
#ifndef KX_TESTS_UNIT_SCRIPTED_HOST_H_
#define KX_TESTS_UNIT_SCRIPTED_HOST_H_

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/cfplugin/dialer.h"
#include "scripted_stream.h"

namespace kx::testing {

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
