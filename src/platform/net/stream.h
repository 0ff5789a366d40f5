// A connected stream of bytes: the seam between a protocol spoken over a
// connection (the host's RPC, a SOCKS exchange) and the socket under it, so
// that the protocol is tested with both ends scripted in memory.
//
//   char reply[2];
//   Status read = ReadFull(stream, reply, sizeof reply);   // "EOF" if none came
#ifndef KX_PLATFORM_NET_STREAM_H_
#define KX_PLATFORM_NET_STREAM_H_

#include <cstddef>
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

// Reads exactly size bytes, as Go's io.ReadFull: a peer that closes first
// fails it with "EOF" before any byte, with "unexpected EOF" after some.
Status ReadFull(Stream& stream, char* buffer, size_t size);

}  // namespace kx

#endif  // KX_PLATFORM_NET_STREAM_H_
