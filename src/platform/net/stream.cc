/*
 * ReadFull calls Stream::Read repeatedly until size bytes have arrived.
 */
#include "platform/net/stream.h"

namespace kx {

Status ReadFull(Stream& stream, char* buffer, size_t size) {
  size_t have = 0;
  while (have < size) {
    size_t got = 0;
    if (Status read = stream.Read(buffer + have, size - have, &got); !read.ok()) return read;
    // Two of four bytes, then a close, gives "unexpected EOF".
    if (got == 0) return Status::Error(have == 0 ? "EOF" : "unexpected EOF");
    have += got;
  }
  return Status::OK();
}

}  // namespace kx
