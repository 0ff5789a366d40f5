// Fuzzes what the host sends: the generic gob decoder over a whole stream,
// and the RPC client reading the same bytes as the reply to a call, typed as
// each of the host's answers. Any input must end in a value or a clean
// ProtocolError, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cfplugin/gob_stream.h"
#include "platform/cfplugin/protocol_error.h"
#include "platform/cfplugin/rpc_cli_connection.h"
#include "platform/cfplugin/rpc_client.h"

namespace {

class BytesStream : public kx::Stream {
 public:
  explicit BytesStream(std::string_view bytes) : bytes_(bytes) {}
  kx::Status Write(std::string_view) override { return kx::Status::OK(); }
  kx::Status Read(char* buffer, size_t size, size_t* got) override {
    // Odd-sized reads, so that messages straddle them.
    const size_t n = std::min({size, bytes_.size(), size_t{7}});
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    *got = n;
    return kx::Status::OK();
  }

 private:
  std::string_view bytes_;
};

class BytesDialer : public kx::Dialer {
 public:
  explicit BytesDialer(std::string_view bytes) : bytes_(bytes) {}
  kx::Status Dial(std::unique_ptr<kx::Stream>* stream) override {
    *stream = std::make_unique<BytesStream>(bytes_);
    return kx::Status::OK();
  }

 private:
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  BytesStream stream(input);
  kx::gob::ValueReader values(stream);
  try {
    while (values.Next()) {
    }
  } catch (const kx::ProtocolError&) {
  }

  BytesDialer dialer(input);
  kx::RpcClient client(dialer);
  const kx::RpcReply reply = client.CallWithString("CliRpcCmd.GetCurrentOrg", "");
  kx::BoolAnswer(reply);
  kx::TextAnswer(reply);
  kx::SpaceAnswer(reply);
  kx::OrganizationAnswer(reply);
  return 0;
}
