// The head of a reply (status line and header fields) as Go's net/http reads
// it, made ready for Beast's parser, which is stricter: a line may end in a
// bare LF as well as in CRLF (Go's textproto takes both), and the transfer
// coding is judged by Go 1.19's rule before Beast judges it by its own.
//
// Go's rule: an HTTP/1.0 reply's Transfer-Encoding is ignored; otherwise one
// Transfer-Encoding field is allowed, and only "chunked" (in any letter
// case), which overrides any Content-Length. Everything else, "identity" and
// "gzip, chunked" among it, is refused in Go's words:
//   unsupported transfer encoding: "gzip, chunked"
//   too many transfer encodings: ["chunked" "chunked"]
//
//   size_t scanned = 0;
//   std::optional<size_t> end = FindHeadEnd(buffered, &scanned);  // after each read
//   std::string prepared;
//   if (end) Status ready = PrepareHead(std::string_view(buffered).substr(0, *end), &prepared);
#ifndef KX_PLATFORM_HTTPS_REPLY_HEAD_H_
#define KX_PLATFORM_HTTPS_REPLY_HEAD_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

// Where the head ends in the bytes read so far: just past the empty line
// that closes it. *scanned remembers how far a previous call got, so that
// calls after each read cost only the new bytes; start it at 0.
std::optional<size_t> FindHeadEnd(std::string_view bytes, size_t* scanned);

// The head (up to FindHeadEnd's end) with every line ending in CRLF, less the
// fields that Go's reading drops (Content-Length beside a chunked coding, the
// transfer coding of an HTTP/1.0 reply); or Go's error for a transfer coding
// other than chunked.
Status PrepareHead(std::string_view head, std::string* prepared);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_REPLY_HEAD_H_
