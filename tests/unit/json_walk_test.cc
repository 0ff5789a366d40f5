/*
 * Tests the event walker and the string decoder. Recorder turns each callback into one token of a
 * single line, so a whole walk compares as one string. DecodeJsonString is checked on escapes,
 * surrogates and invalid bytes.
 */
#include "platform/json/json_walk.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::json {
namespace {

// The events as one line of text, strings undecoded.
class Recorder : public JsonEvents {
 public:
  std::string line;

  void Null() override { line += "null "; }
  void Bool(bool value) override { line += value ? "true " : "false "; }
  // Number and String receive the token text exactly as it appears in the input, so escapes stay
  // undecoded in the recorded line.
  void Number(std::string_view token) override { line += "#" + std::string(token) + " "; }
  void String(std::string_view raw) override { line += "s<" + std::string(raw) + "> "; }
  void Key(std::string_view raw) override { line += "k<" + std::string(raw) + "> "; }
  void Open(bool object) override { line += object ? "{ " : "[ "; }
  void Close(bool object) override { line += object ? "} " : "] "; }
};

// Each key is its own event ahead of its value, and each container is an Open/Close pair flagged
// object or list.
TEST(JsonWalk, EveryTokenIsOneEventInOrder) {
  struct Case {
    const char* text;
    const char* events;
  } cases[] = {
      {R"( {"a" : [1, -2.5e+3, true,false ,null], "b\"c":{"d":"e,f"}, "g":{}} )",
       "{ k<a> [ #1 #-2.5e+3 true false null ] k<b\\\"c> { k<d> s<e,f> } k<g> { } } "},
      {R"([{"k":"v"},"w",[{}]])", "[ { k<k> s<v> } s<w> [ { } ] ] "},
      {"\"\\\\\"", "s<\\\\> "},
      {"-0", "#-0 "},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    WalkJson(c.text, &recorder);
    EXPECT_EQ(recorder.line, c.events) << c.text;
  }
}

TEST(JsonWalk, StringsDecodeAsGoDecodesThem) {
  struct Case {
    const char* raw;
    const char* text;
  } cases[] = {
      {R"(a\"b\\c\/d\b\f\n\r\t)", "a\"b\\c/d\b\f\n\r\t"},
      {R"(\u00e9\ud83d\ude00)", "\xC3\xA9\xF0\x9F\x98\x80"},
      // Lone surrogates and bytes that are not UTF-8 read as U+FFFD.
      {R"(\ud800x\udc00)", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"a\xFF"
       "b\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
  };
  // The raw text is given without its surrounding quotes.
  for (const Case& c : cases) EXPECT_EQ(DecodeJsonString(c.raw), c.text) << c.raw;
}

}  // namespace
}  // namespace kx::json
