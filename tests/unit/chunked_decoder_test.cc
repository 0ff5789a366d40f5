#include <gtest/gtest.h>

#include <string>

#include "platform/https/chunked_decoder.h"

namespace kx {
namespace {

struct Outcome {
  std::string text;
  Status status;
};

// Feeds the stream in pieces of piece_size bytes until the body is done or
// fails; a stream that runs out first ends it.
Outcome Decode(const std::string& stream, size_t piece_size) {
  ChunkedDecoder chunked;
  Outcome outcome;
  auto sink = [&](std::string_view piece) {
    outcome.text.append(piece);
    return Status::OK();
  };
  for (size_t at = 0; at < stream.size() && outcome.status.ok() && !chunked.done();
       at += piece_size) {
    outcome.status = chunked.Write(std::string_view(stream).substr(at, piece_size), sink);
  }
  if (outcome.status.ok() && !chunked.done()) outcome.status = chunked.Finish();
  return outcome;
}

// Each row was checked against Go 1.19's client reading the same reply.
TEST(ChunkedDecoder, ReadsAndFailsAsGoDoes) {
  const std::string kLong = "header line too long";
  const std::string kTrailerTooLong = "http: suspiciously long trailer after chunked body";
  struct Case {
    const char* name;
    std::string stream;
    std::string text;
    std::string error;  // "" for none
  } cases[] = {
      {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", ""},
      {"extensions, white space, bare line ends", "3;a=1  \r\nabc\r\n2\t\nde\r\n0;x\n\r\n", "abcde",
       ""},
      {"an empty size line ends the body", "3\r\nabc\r\n\r\n\r\n", "abc", ""},
      {"bytes after the end are ignored", "1\r\na\r\n0\r\n\r\nHTTP/1.1 200 OK", "a", ""},
      {"a trailer is skipped", "1\r\na\r\n0\r\nX-T: 1\r\nX-U: 2\r\n\r\n", "a", ""},
      {"16 digits", "0000000000000003\r\nabc\r\n0\r\n\r\n", "abc", ""},
      {"a size line of 4095 bytes", "3;" + std::string(4091, 'e') + "\r\nabc\r\n0\r\n\r\n", "abc",
       ""},
      {"a size line of 4096 bytes", "3;" + std::string(4092, 'e') + "\r\nabc\r\n0\r\n\r\n", "",
       kLong},
      {"a long extension", "3;" + std::string(100000, 'e') + "\r\nabc\r\n0\r\n\r\n", "", kLong},
      {"leading zeros", std::string(100000, '0') + "3\r\nabc\r\n0\r\n\r\n", "", kLong},
      {"17 digits", "00000000000000003\r\nabc\r\n0\r\n\r\n", "", "http chunk length too large"},
      {"not a digit", "3x\r\nabc\r\n0\r\n\r\n", "", "invalid byte in chunk length"},
      {"space before an extension", "3 ;a\r\nabc\r\n0\r\n\r\n", "", "invalid byte in chunk length"},
      {"data not followed by CRLF", "3\r\nabcX\r\n0\r\n\r\n", "abc", "malformed chunked encoding"},
      {"ends in a size line", "3", "", "unexpected EOF"},
      {"ends in data", "3\r\nab", "ab", "unexpected EOF"},
      {"ends after data", "3\r\nabc\r", "abc", "unexpected EOF"},
      {"ends after the last chunk", "3\r\nabc\r\n0\r\n\r", "abc",
       "http: unexpected EOF reading trailer"},
      {"ends in the trailer", "1\r\na\r\n0\r\nX-T: 1\r\n", "a", kTrailerTooLong},
      {"a trailer of 4096 bytes", "1\r\na\r\n0\r\nX: " + std::string(4089, 't') + "\r\n\r\n", "a",
       ""},
      {"a trailer of 4097 bytes", "1\r\na\r\n0\r\nX: " + std::string(4090, 't') + "\r\n\r\n", "a",
       kTrailerTooLong},
      {"a trailer ended by bare line ends", "1\r\na\r\n0\r\nX: 1\n\n", "a", kTrailerTooLong},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{5}, size_t{1} << 20}) {
      Outcome outcome = Decode(c.stream, piece);
      EXPECT_EQ(outcome.status, c.error.empty() ? Status::OK() : Status::Error(c.error))
          << c.name << " in pieces of " << piece;
      EXPECT_EQ(outcome.text, c.text) << c.name << " in pieces of " << piece;
    }
  }
}

TEST(ChunkedDecoder, ARefusingSinkStopsTheReading) {
  ChunkedDecoder chunked;
  auto refuse = [](std::string_view) { return Status::Error("too long"); };
  EXPECT_EQ(chunked.Write("3\r\nabc\r\n", refuse), Status::Error("too long"));
  EXPECT_EQ(chunked.Write("0\r\n\r\n", refuse), Status::Error("too long"));
  EXPECT_FALSE(chunked.done());
  EXPECT_EQ(chunked.Finish(), Status::Error("too long"));
}

}  // namespace
}  // namespace kx
