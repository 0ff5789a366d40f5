#include <gtest/gtest.h>

#include <string>

#include "platform/https/body_framing.h"

namespace kx {
namespace {

// A declared length ends the body there, or fails it when the stream ends
// first; without one the body ends with the stream. (The chunked coding has
// tests of its own.)
TEST(BodyFraming, TheBodyEndsWhereItsFramingSays) {
  struct Case {
    const char* name;
    BodyFraming framing;
    std::string stream;
    std::string text;
    bool complete;  // before the stream ended
    Status at_end;
  } cases[] = {
      {"a length", BodyFraming::WithLength(5), "hello", "hello", true, Status::OK()},
      {"bytes after the length", BodyFraming::WithLength(2), "hello", "he", true, Status::OK()},
      {"a stream shorter than the length", BodyFraming::WithLength(10), "hello", "hello", false,
       Status::Error("unexpected EOF")},
      {"until close", BodyFraming::UntilClose(), "hello", "hello", false, Status::OK()},
      {"chunked", BodyFraming::Chunked(), "5\r\nhello\r\n0\r\n\r\n", "hello", true, Status::OK()},
  };
  for (Case& c : cases) {
    std::string text;
    auto sink = [&](std::string_view piece) {
      text.append(piece);
      return Status::OK();
    };
    for (char byte : c.stream) {
      if (c.framing.complete()) break;
      ASSERT_EQ(c.framing.Write(std::string_view(&byte, 1), sink), Status::OK()) << c.name;
    }
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(c.framing.complete(), c.complete) << c.name;
    EXPECT_EQ(c.framing.Finish(), c.at_end) << c.name;
  }
}

}  // namespace
}  // namespace kx
