/*
 * Tests two steps applied to an HTTP reply head. FindHeadEnd is called on ever longer prefixes
 * with a scanned cursor that it keeps between calls, and reports the offset just past the blank
 * line. PrepareHead rewrites the head into CRLF form and checks Transfer-Encoding, returning an
 * error message for codings it does not take.
 */
#include "platform/https/reply_head.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// The end is found whatever the line ends, and however the bytes arrive.
TEST(ReplyHeadTest, FindsTheEndByteByByte) {
  struct Case {
    const char* bytes;
    // Worked first case: "HTTP/1.1 200 OK\r\n" is 17 bytes and "A: 1\r\n" adds 6, so the blank
    // line ends at 25; the LF-only form gives 16 + 5 + 1 = 22.
    size_t end;  // 0: none yet
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\nbody", 25}, {"HTTP/1.1 200 OK\nA: 1\n\nbody", 22},
      {"HTTP/1.1 200 OK\r\nA: 1\n\r\nbody", 24},   {"HTTP/1.1 200 OK\nA: 1\r\n\nbody", 23},
      {"HTTP/1.1 200 OK\r\nA: 1\r\n\r", 0},        {"HTTP/1.1 200 OK\r\nA: 1\r\nB", 0},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    size_t scanned = 0;
    std::optional<size_t> end;
    // Feeds every prefix length from 0 upward, reusing scanned, and stops at the first prefix that
    // holds the end; the last two cases never complete and stay 0.
    for (size_t size = 0; size <= bytes.size() && !end; ++size) {
      end = FindHeadEnd(std::string_view(bytes).substr(0, size), &scanned);
    }
    EXPECT_EQ(end.value_or(0), c.end) << c.bytes;
  }
}

// Bare LF line ends become CRLF and a folded line stays as it is. The field name matches in any
// case, and an accepted value passes unchanged, trailing space included. Errors quote the value,
// join a folded value with ", " and list repeated fields.
TEST(ReplyHeadTest, PreparesHeadsAsGoReadsThem) {
  struct Case {
    const char* head;
    const char* prepared;  // or the error
  } cases[] = {
      {"HTTP/1.1 200 OK\nA: 1\n\n", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nA: 1\r\n folded\n\r\n", "HTTP/1.1 200 OK\r\nA: 1\r\n folded\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked \r\n\r\n",
       "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked \r\n\r\n"},
      // A chunked coding overrides a length, which goes.
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
      // HTTP/1.0 has no transfer coding: the field goes.
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: gzip\r\nX: 1\r\n\r\n",
       "HTTP/1.0 200 OK\r\nX: 1\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       "unsupported transfer encoding: \"gzip, chunked\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n",
       "unsupported transfer encoding: \"identity\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n\r\n", "unsupported transfer encoding: \"\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip,\r\n chunked\r\n\r\n",
       "unsupported transfer encoding: \"gzip, chunked\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "too many transfer encodings: [\"chunked\" \"chunked\"]"},
  };
  for (const Case& c : cases) {
    std::string prepared;
    Status ready = PrepareHead(c.head, &prepared);
    // Compares the prepared text on success and the error message otherwise.
    EXPECT_EQ(ready.ok() ? prepared : ready.message(), c.prepared) << c.head;
  }
}

}  // namespace
}  // namespace kx
