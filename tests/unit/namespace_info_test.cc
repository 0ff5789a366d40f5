/*
 * Tests NamespaceFromReply, which returns the string under the exact key "namespace" of a reply
 * body. For every other input it returns empty text, including wrong types, a non-object and
 * invalid or truncated JSON, and it never reports an error.
 */
#include "plugin/namespace_info.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

TEST(NamespaceFromReplyTest, ReadsTheNamespaceKeyAndNeverFails) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {R"({"namespace":"team-a"})", "team-a"},
      {R"({"other":"x","namespace":"team-a","more":{"deep":[1]}})", "team-a"},
      {R"({"namespace":"a","namespace":"b"})", "b"},  // the last one wins, as in Go
      {R"({"Namespace":"team-a"})", ""},              // map keys match exactly
      {R"({"other":"x"})", ""},
      {R"({"namespace":5})", ""},
      {R"({"namespace":null})", ""},
      {R"({"namespace":{"name":"x"}})", ""},
      {R"(["namespace"])", ""},
      {"null", ""},
      {"not json", ""},
      {"", ""},
      {R"({"namespace":"team-a")", ""},  // cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamespaceFromReply(c.body), c.expected) << c.body;
  }
}

TEST(NamespaceFromReplyTest, KeepsOtherTextsWhenAValueIsWronglyTyped) {
  // A wrongly typed sibling value ("count":5) leaves the namespace readable, as tolerant decoding
  // does.
  EXPECT_EQ(NamespaceFromReply(R"({"count":5,"namespace":"team-a"})"), "team-a");
}

}  // namespace
}  // namespace kx
