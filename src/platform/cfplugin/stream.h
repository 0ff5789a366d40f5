// The seam between the host protocol and the operating system: a byte stream
// to the host's RPC server and the means of opening one. Production uses TCP
// to 127.0.0.1 (tcp_dialer.h); tests script both ends in memory.
#ifndef KX_PLATFORM_CFPLUGIN_STREAM_H_
#define KX_PLATFORM_CFPLUGIN_STREAM_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

class Stream {
 public:
  virtual ~Stream() = default;
  // Sends every byte.
  virtual Status Write(std::string_view bytes) = 0;
  // Waits for at least one byte and reads at most size of them; *got is 0
  // once the peer has closed.
  virtual Status Read(char* buffer, size_t size, size_t* got) = 0;
};

class Dialer {
 public:
  virtual ~Dialer() = default;
  // Opens a new connection to the host; the error is the dial error.
  virtual Status Dial(std::unique_ptr<Stream>* stream) = 0;
};

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_STREAM_H_
