/*
 * Tests for IniFile, which reads and writes an INI dialect. Parse replaces the whole document, or
 * fails and keeps nothing. Serialize writes a canonical form and refuses any text that would not
 * read back unchanged, leaving its output untouched when it refuses. Set adds or changes single
 * keys, GetRaw returns stored text as is, and Get expands %(name)s references from DEFAULT with
 * bounds on cycles, depth and size.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// The written text; a write error fails the test.
std::string Written(const IniFile& file) {
  std::string text;
  // EXPECT rather than ASSERT lets a failing write still return its text, so later checks report
  // too.
  EXPECT_EQ(file.Serialize(&text), Status::OK());
  return text;
}

struct RoundTrip {
  const char* name;
  std::string text;
  std::string written;
};

class IniRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Reparsing the written text and writing it again must give the same text, which shows the
// canonical form is stable.
TEST_P(IniRoundTrip, WritesTheCanonicalForm) {
  IniFile file;
  ASSERT_EQ(file.Parse(GetParam().text), Status::OK());
  EXPECT_EQ(Written(file), GetParam().written);

  // What was written reads back to the same document.
  IniFile again;
  ASSERT_EQ(again.Parse(Written(file)), Status::OK());
  EXPECT_EQ(Written(again), GetParam().written);
}

// The canonical form is "key = value" with a blank line after each section. DEFAULT keys come
// first and have no header, even when DEFAULT headers repeat. A comment stays only if a line
// follows it, and text after a value's closing backquote or triple quote is dropped.
INSTANTIATE_TEST_SUITE_P(
    Dialect, IniRoundTrip,
    testing::Values(
        RoundTrip{"Separators", "a=1\nb : 2\nc:3\n", "a = 1\nb = 2\nc = 3\n\n"},
        RoundTrip{"FirstSeparatorSplits", "url = https://h:1\nk: v=w\n",
                  "url = https://h:1\nk = v=w\n\n"},
        RoundTrip{"BomAndCarriageReturns",
                  "\xEF\xBB\xBF"
                  "a=1\r\nb=2\r\n",
                  "a = 1\nb = 2\n\n"},
        RoundTrip{"LastLineWithoutLineFeed", "  a = 1  \n\n\tb=2", "a = 1\nb = 2\n\n"},
        RoundTrip{"EmptyValue", "k =\nj=", "k = \nj = \n\n"},
        RoundTrip{"CommentsAttachToNextLine", "# one\n; two\na=1\n# s\n[web]\n#k\nx=1\n# dropped\n",
                  "# one\n; two\na = 1\n\n# s\n[web]\n#k\nx = 1\n\n"},
        RoundTrip{"HashAfterValueIsValue", "k = v # not a comment\n", "k = v # not a comment\n\n"},
        RoundTrip{"DefaultHeaderIsNotWritten", "[DEFAULT]\na=1\n[s]\nb=2\n[DEFAULT]\nc=3\n",
                  "a = 1\nc = 3\n\n[s]\nb = 2\n\n"},
        RoundTrip{"OtherSectionStaysFirst", "[s]\nb=2\n", "[s]\nb = 2\n\n"},
        RoundTrip{"SectionNameTrimmedAndKeptWithoutKeys", "[ empty ]\n[x]\nk=v\n",
                  "[empty]\n\n[x]\nk = v\n\n"},
        RoundTrip{"DuplicateKeyKeepsPlaceTakesLastValue", "a=1\nb=2\na=3\n", "a = 3\nb = 2\n\n"},
        RoundTrip{"DashKeysNumberedPerSection", "- = a\n-=b\n[s]\n- = c\n",
                  "- = a\n- = b\n\n[s]\n- = c\n\n"},
        RoundTrip{"QuotedKeys", "`a=b` = 1\n\" sp \" = 2\n\"\"\"x`\"y\"\"\" = 3\n",
                  "`a=b` = 1\n` sp ` = 2\nx`\"y = 3\n\n"},
        RoundTrip{"QuotedValues", "a = `  x ` dropped\nb = \"\"\"say \"hi\"\"\"\"\nc = \"kept\"\n",
                  "a = `  x `\nb = say \"hi\"\nc = \"kept\"\n\n"},
        RoundTrip{"LoneBackquoteIsPlain", "a = `\n", "a = `\n\n"}),
    [](const testing::TestParamInfo<RoundTrip>& test) { return test.param.name; });

struct BadFile {
  const char* name;
  std::string text;
  std::string error;
};

class IniParseError : public testing::TestWithParam<BadFile> {};

// A failing Parse also clears the "old" key set before it, so nothing at all is written, not even
// DEFAULT.
TEST_P(IniParseError, FailsWholeAndKeepsNothing) {
  IniFile file;
  file.Set(kDefaultSection, "old", "value");
  EXPECT_EQ(file.Parse(GetParam().text).message(), GetParam().error);
  EXPECT_EQ(Written(file), "");
}

// Each message quotes the bad line with surrounding whitespace trimmed. An empty section name is
// reported as soon as its header is read, ahead of any later bad line.
INSTANTIATE_TEST_SUITE_P(
    Dialect, IniParseError,
    testing::Values(
        BadFile{"NoSeparator", "a=1\n  just words \t\n", "could not parse line: just words"},
        BadFile{"SeparatorFirst", "  = v\n", "could not parse line: = v"},
        BadFile{"ColonFirst", ":v\n", "could not parse line: :v"},
        BadFile{"UnclosedKeyQuote", "`key = v\n", "could not parse line: `key = v"},
        BadFile{"NoSeparatorAfterQuotedKey", "\"k\" v\n", "could not parse line: \"k\" v"},
        BadFile{"UnclosedValueQuote", "k = `abc\n", "could not parse line: k = `abc"},
        BadFile{"UnclosedTripleQuote", "k = \"\"\"abc\n", "could not parse line: k = \"\"\"abc"},
        BadFile{"LoneBracket", "[\n", "could not parse line: ["},
        BadFile{"EmptySectionName", "a=1\n[ ]\nk=v\n", "empty section name not allowed"},
        BadFile{"EmptySectionBeforeBadLine", "[]\nnonsense\n", "empty section name not allowed"}),
    [](const testing::TestParamInfo<BadFile>& test) { return test.param.name; });

// Because the parsed text began with [s], the new DEFAULT section is added after it. A new key is
// appended to its section, while an existing key keeps its place.
TEST(IniFile, SetAppendsNewKeysAndSectionsAndChangesOthersInPlace) {
  IniFile file;
  ASSERT_EQ(file.Parse("[s]\nb=2\n"), Status::OK());
  file.Set(kDefaultSection, "k", "v");
  file.Set("s", "c", "3");
  file.Set("s", "b", "two");
  EXPECT_EQ(Written(file), "[s]\nb = two\nc = 3\n\nk = v\n\n");
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"s", "DEFAULT"}));
  EXPECT_EQ(file.KeysOf("s"), (std::vector<std::string>{"b", "c"}));
}

// Each "-" key is stored as "#n", where n counts from 1 within its own section, so the second dash
// in s is "#2".
TEST(IniFile, DashKeysAreStoredWithTheirNumber) {
  IniFile file;
  ASSERT_EQ(file.Parse("- = a\n[s]\n- = b\n- = c\n"), Status::OK());
  EXPECT_EQ(file.GetRaw(kDefaultSection, "#1"), "a");
  EXPECT_EQ(file.GetRaw("s", "#2"), "c");
}

// Each text is used as both key and value. The writer must quote whatever the reader would
// otherwise trim, split, treat as a comment or header, or unquote, so that GetRaw returns the text
// exactly.
TEST(IniFile, KeysAndValuesThatNeedQuotingReadBackUnchanged) {
  const std::vector<std::string> texts = {"",      "-",      "a=b",   "a:b",    "#x",
                                          ";x",    "[x]",    " lead", "trail ", "`q",
                                          "\"q",   "a`b\"c", "`x`",   "`",      "\"\"\"abc\"\"\"",
                                          "a # b", "%(x)s",  "\"\"",  "\t"};
  for (const std::string& text : texts) {
    IniFile file;
    file.Set("s", text, text);
    IniFile read;
    ASSERT_EQ(read.Parse(Written(file)), Status::OK()) << Written(file);
    EXPECT_EQ(read.KeysOf("s"), std::vector<std::string>{text}) << Written(file);
    EXPECT_EQ(read.GetRaw("s", text), text) << Written(file);
  }
}

// When the writer refuses, it returns an error naming the key or section and leaves *text
// unchanged. In the last case the reader's own message follows a fixed prefix.
TEST(IniFile, WhatWouldNotReadBackIsAnErrorOfTheWriter) {
  struct Case {
    const char* name;
    std::string prefix;  // parsed first
    std::string section, key, value;
    std::string error;
  };
  const Case cases[] = {
      {"line feed in a value", "", "DEFAULT", "reg_host", "registry.ok\nx",
       "could not write key \"reg_host\": the line would not read back unchanged"},
      {"line feed in a key", "", "s", "a\nb", "v",
       "could not write key \"a\\nb\": the line would not read back unchanged"},
      {"section name the reader trims", "", " s", "k", "v",
       "could not write section \" s\": the header would not read back unchanged"},
      {"DEFAULT after a section without a name", "[]\n", "DEFAULT", "k", "v",
       "could not write a file its reader refuses: empty section name not allowed"},
  };
  for (const Case& c : cases) {
    IniFile file;
    ASSERT_EQ(file.Parse(c.prefix), Status::OK()) << c.name;
    file.Set(c.section, c.key, c.value);
    std::string text = "untouched";
    EXPECT_EQ(file.Serialize(&text).message(), c.error) << c.name;
    EXPECT_EQ(text, "untouched") << c.name;
  }
}

TEST(IniFile, NumberedKeyOutOfOrderIsNotWrittenAsDash) {
  // "-" would read back as "#1" and merge with the quoted key.
  IniFile file;
  // The first "-" becomes "#1", which replaces "a" in its quoted slot, and the second "-" becomes
  // "#2". The writer must therefore write "#1" quoted.
  ASSERT_EQ(file.Parse("[s]\n\"#1\" = a\n- = b\n- = c\n"), Status::OK());
  IniFile read;
  ASSERT_EQ(read.Parse(Written(file)), Status::OK());
  EXPECT_EQ(read.KeysOf("s"), (std::vector<std::string>{"#1", "#2"}));
  EXPECT_EQ(read.GetRaw("s", "#1"), "b");
  EXPECT_EQ(read.GetRaw("s", "#2"), "c");
}

// All keys but the last three live in DEFAULT. Those three sit in s to show that references never
// look there.
class IniGet : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(file_.Parse("home = /h\n"
                          "path = %(home)s/bin\n"
                          "twice = %(home)s+%(home)s\n"
                          "missing = x%(nope)sy\n"
                          "self = %(self)s!\n"
                          "ping = <%(pong)s>\n"
                          "pong = [%(ping)s]\n"
                          "open = 100%(\n"
                          "empty = %()s %(home)x\n"
                          "built = %(opener)shome)s\n"
                          "opener = %(\n"
                          "[s]\n"
                          "use = %(path)s:%(path)s\n"
                          "local = %(near)s\n"
                          "near = here\n"),
              Status::OK());
  }
  IniFile file_;
};

// A missing name expands to nothing. An unclosed "%(", an empty name or a wrong suffix stays
// literal. In "built", opener's "%(" completes "%(home)s", which then resolves to /h.
TEST_F(IniGet, ResolvesReferencesThroughDefault) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"DEFAULT", "path", "/h/bin"},
      {"DEFAULT", "twice", "/h+/h"},
      {"DEFAULT", "missing", "xy"},
      {"DEFAULT", "open", "100%("},
      {"DEFAULT", "empty", "%()s %(home)x"},
      {"DEFAULT", "built", "/h"},  // a substitution may complete a new reference
      {"s", "use", "/h/bin:/h/bin"},
      {"s", "local", ""},  // references look in DEFAULT only
      {"DEFAULT", "absent", ""},
      {"nowhere", "path", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(file_.Get(c.section, c.key), c.value) << c.key;
}

// A reference to a key whose expansion is already under way expands to nothing. So ping gives <,
// then pong's [, then an empty ping, which yields "<[]>".
TEST_F(IniGet, CyclesEnd) {
  EXPECT_EQ(file_.Get(kDefaultSection, "self"), "!");
  EXPECT_EQ(file_.Get(kDefaultSection, "ping"), "<[]>");
  EXPECT_EQ(file_.Get(kDefaultSection, "pong"), "[<>]");
}

// Each k_i is k_(i-1) written twice, so k3 is 10·2³ = 80 characters. Unbounded, k60 would be
// 10·2⁶⁰, but it must stay at or under 2^17 = 131072.
TEST(IniFile, SelfMultiplyingReferencesStayBounded) {
  std::string text = "k0 = 0123456789\n";
  for (int i = 1; i <= 60; ++i) {
    text += "k" + std::to_string(i) + " = %(k" + std::to_string(i - 1) + ")s%(k" +
            std::to_string(i - 1) + ")s\n";
  }
  IniFile file;
  ASSERT_EQ(file.Parse(text), Status::OK());
  EXPECT_LE(file.Get(kDefaultSection, "k60").size(), size_t{1} << 17);
  EXPECT_EQ(file.Get(kDefaultSection, "k3").size(), 80u);
}

// The chain runs through 5000 keys, and the last one refers to a missing key. The test asks only
// for dots and more than 100 of them, so depth may be cut off but the call must return.
TEST(IniFile, LongReferenceChainEnds) {
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += "k" + std::to_string(i) + " = %(k" + std::to_string(i + 1) + ")s.\n";
  }
  IniFile file;
  ASSERT_EQ(file.Parse(text), Status::OK());
  std::string value = file.Get(kDefaultSection, "k0");
  EXPECT_EQ(value.find_first_not_of('.'), std::string::npos);
  EXPECT_GT(value.size(), 100u);
}

}  // namespace
}  // namespace kx
