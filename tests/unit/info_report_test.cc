/*
 * Unit tests for the helpers that build the plain-text info report. The tests check how labels are
 * padded, how limits are shown, and how each reply body (mostly JSON) becomes report text. A body
 * that does not decode still yields a fixed fallback, so these tests fix each helper's output for
 * empty, malformed and wrongly typed input as well as for good replies.
 */
#include "plugin/info_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using Figures = std::vector<std::string>;

TEST(InfoLineTest, ValuesStartAfterTwentySevenCharactersAndAreNeverFormats) {
  // Values start at column 27. "namespace" is 9 characters plus 15 pad spaces, which makes 24, and
  // " : " adds 3 more.
  EXPECT_EQ(InfoLine("namespace", "team-a"), "namespace" + std::string(15, ' ') + " : team-a\n");
  // The "%d" comes out literally, so the value is never used as a format string.
  EXPECT_EQ(InfoLine("Floating IPs allocated", "100%d"), "Floating IPs allocated   : 100%d\n");
  // An empty value still gets the separator and the line feed.
  EXPECT_EQ(InfoLine("Debug mode", ""), "Debug mode" + std::string(14, ' ') + " : \n");
  // A tab in the value makes " : " and the text before it a cell of its own.
  EXPECT_EQ(InfoLine("namespace", "a\tb"),
            "namespace" + std::string(15, ' ') + " : a" + std::string(20, ' ') + "b\n");
}

// Every negative count, down to INT64_MIN, reads "Unlimited". Zero and INT64_MAX print in full as
// decimals.
TEST(ProcStrTest, NegativeIsUnlimited) {
  EXPECT_EQ(proc_str(-1), "Unlimited");
  EXPECT_EQ(proc_str(INT64_MIN), "Unlimited");
  EXPECT_EQ(proc_str(0), "0");
  EXPECT_EQ(proc_str(INT64_MAX), "9223372036854775807");
}

TEST(VersionFromReplyTest, JoinsTheThreeValuesWithBlanks) {
  EXPECT_EQ(
      VersionFromReply(R"({"Version":"3.1","BuildId":"b7","BuildTime":"2016-05-01","Os":"linux"})"),
      "3.1 b7 2016-05-01");
  // Key lookup here ignores case. A missing BuildTime leaves the third field empty, so the result
  // ends in a blank.
  EXPECT_EQ(VersionFromReply(R"({"version":"3.1","BUILDID":"b7"})"), "3.1 b7 ");
  // A number where a string is expected reads as empty, but the two blanks are still kept.
  EXPECT_EQ(VersionFromReply(R"({"Version":3.1,"BuildId":"b7"})"), " b7 ");
  EXPECT_EQ(VersionFromReply("{}"), "  ");
  EXPECT_EQ(VersionFromReply("not json"), "  ");
}

TEST(UsageFromReplyTest, ReadsNineFiguresInReportOrder) {
  const std::string body =
      R"({"AvailableSizes":[{"disk":10,"id":"s","memory_MB":256,"name":"pico","vcpus":1}],)"
      R"("Limits":{"containers":8,"floating_ips":2,"memory_MB":2048,"vcpu":4},)"
      R"("Usage":{"containers":3,"floating_ips":1,"memory_MB":768,"running":2,"vcpu":-1}})";
  // The order is containers limit and used, running, then vcpu limit and used (-1 gives
  // Unlimited), then memory limit and used, then floating IP limit and used. AvailableSizes feeds
  // no figure.
  EXPECT_EQ(UsageFromReply(body),
            (Figures{"8", "3", "2", "4", "Unlimited", "2048", "768", "2", "1"}));
}

// In the mixed case below, 1.5, 2e1, the string "9" and 2^63 all read 0, and so does every missing
// key. Running, -2^63, still fits in 64 bits, is negative and so reads Unlimited.
TEST(UsageFromReplyTest, FiguresThatDoNotDecodeReadZero) {
  const Figures zeros(9, "0");
  EXPECT_EQ(UsageFromReply("not json"), zeros);
  EXPECT_EQ(UsageFromReply(""), zeros);
  EXPECT_EQ(UsageFromReply("[]"), zeros);
  // Missing, a fraction, an exponent, text, beyond 64 bits: that figure alone reads 0.
  EXPECT_EQ(UsageFromReply(
                R"({"Limits":{"containers":1.5,"floating_ips":2e1,"memory_MB":"9","vcpu":4},)"
                R"("Usage":{"containers":9223372036854775808,"running":-9223372036854775808}})"),
            (Figures{"0", "0", "Unlimited", "4", "0", "0", "0", "0", "0"}));
}

// Only array entries whose Bindings.ContainerId is a non-empty string are counted. Here that key
// is matched exactly, so "containerid" does not count.
TEST(BoundCountFromReplyTest, CountsAddressesBoundToAContainer) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {R"([{"IpAddress":"1.2.3.4","Bindings":{"ContainerId":"c-1"}},)"
       R"({"IpAddress":"1.2.3.5","Bindings":{"ContainerId":""}},)"
       R"({"IpAddress":"1.2.3.6"},)"
       R"({"IpAddress":"1.2.3.7","Bindings":{"containerid":"c-2"}},)"
       R"({"IpAddress":"1.2.3.8","Bindings":{"ContainerId":7}}])",
       "2"},
      {"[]", "0"},
      {R"([{"IpAddress":"1.2.3.4","Bindings":null}])", "0"},
      {R"({"IpAddress":"1.2.3.4","Bindings":{"ContainerId":"c-1"}})", "0"},
      {"not json", "0"},
  };
  // The count comes back as decimal text. A top-level object or an unreadable body gives "0".
  for (const Case& c : cases) EXPECT_EQ(BoundCountFromReply(c.body), c.expected) << c.body;
}

constexpr char kBanner[] = "\n******************\n* SYSTEM MESSAGE *\n******************\n\n";

// Only the exact two characters "[]" suppress the banner. Whitespace, null, an object or an
// undecodable body all print the banner followed by an empty line.
TEST(MessagesFromReplyTest, OnlyExactlyAnEmptyPairOfBracketsPrintsNothing) {
  EXPECT_EQ(MessagesFromReply("[]"), "");
  for (const char* body : {"[ ]", "[]\n", "null", "", "not json", "{}"}) {
    EXPECT_EQ(MessagesFromReply(body), std::string(kBanner) + "\n") << body;
  }
}

// Each element gives "message || Creation Time: date". "Message" is matched regardless of case, a
// non-object element gives empty fields, and the block ends with an extra line feed.
TEST(MessagesFromReplyTest, OneLinePerMessageInReplyOrder) {
  EXPECT_EQ(MessagesFromReply(R"([{"message":"Maintenance at 5%","created_date":"2016-05-01"},)"
                              R"({"Message":"Second"},5])"),
            std::string(kBanner) + "Maintenance at 5% || Creation Time: 2016-05-01\n" +
                "Second || Creation Time: \n" + " || Creation Time: \n\n");
}

}  // namespace
}  // namespace kx
