// The seam between the host protocol and the operating system: a byte stream
// to the host's RPC server and the means of opening one. Production uses TCP
// to 127.0.0.1 (tcp_dialer.h); tests script both ends in memory.
#ifndef KX_PLATFORM_CFPLUGIN_STREAM_H_
#define KX_PLATFORM_CFPLUGIN_STREAM_H_

#include <cstddef>
#include <memory>
#include <string_view>

namespace kx {

class Stream {
 public:
  virtual ~Stream() = default;
  // Sends every byte, or throws ProtocolError.
  virtual void Write(std::string_view bytes) = 0;
  // Waits for at least one byte and reads at most size of them; returns 0
  // once the peer has closed. Throws ProtocolError on failure.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

class Dialer {
 public:
  virtual ~Dialer() = default;
  // Opens a new connection to the host, or throws ProtocolError with the
  // dial error.
  virtual std::unique_ptr<Stream> Dial() = 0;
};

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_STREAM_H_
