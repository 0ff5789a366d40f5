/*
 * Checks the helpers that read a build number from a version document and derive two addresses
 * from an API endpoint: the version document and the download prefix. The two address helpers
 * differ: the version address replaces only the first "api." host and forces plain http, while the
 * download prefix replaces every "api" and keeps the scheme.
 */
#include "plugin/update_plugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kx {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The reading itself is DecimalOrZero's, tested with the flag values.
TEST(ParseBuildNumber, ReadsTheTrimmedDocumentAsADecimal) {
  // A leading plus sign is accepted by the decimal reader.
  EXPECT_EQ(ParseBuildNumber("+764"), 764);
  // Only line feeds are trimmed, so a trailing carriage return leaves non-decimal text and the
  // result is 0.
  EXPECT_EQ(ParseBuildNumber("764\r"), 0);
  // A decimal too large for int64 saturates at the maximum instead of failing.
  EXPECT_EQ(ParseBuildNumber("99999999999999999999999999"), kMax);
}

TEST(TrimLineFeeds, RemovesOnlyOuterLineFeeds) {
  EXPECT_EQ(TrimLineFeeds("764\n"), "764");
  EXPECT_EQ(TrimLineFeeds("\n\n764\n\n"), "764");
  // A CRLF ending loses only its line feed.
  EXPECT_EQ(TrimLineFeeds("764\r\n"), "764\r");
  EXPECT_EQ(TrimLineFeeds(" 764\n"), " 764");
  // Interior line feeds are never touched.
  EXPECT_EQ(TrimLineFeeds("7\n64"), "7\n64");
  EXPECT_EQ(TrimLineFeeds("\n\n"), "");
  EXPECT_EQ(TrimLineFeeds(""), "");
}

TEST(VersionDocumentAddress, UsesTheStaticHostOverPlainHttp) {
  EXPECT_EQ(VersionDocumentAddress("https://api.ng.ostrel.example"),
            "http://downloads.ng.ostrel.example/kx_version");
  EXPECT_EQ(VersionDocumentAddress("http://api.ng.ostrel.example"),
            "http://downloads.ng.ostrel.example/kx_version");
  // Only the first "api." host is replaced.
  EXPECT_EQ(VersionDocumentAddress("https://api.api.example"),
            "http://downloads.api.example/kx_version");
  // An endpoint without an "api." host keeps its own scheme and host.
  EXPECT_EQ(VersionDocumentAddress("https://cloud.example"), "https://cloud.example/kx_version");
  EXPECT_EQ(VersionDocumentAddress("http://cloud.example:8080"),
            "http://cloud.example:8080/kx_version");
  // Matching is case-sensitive: an upper-case "API." host is not replaced, so the scheme and host
  // stay.
  EXPECT_EQ(VersionDocumentAddress("HTTPS://API.example"), "HTTPS://API.example/kx_version");
}

TEST(DownloadLocation, ReplacesEveryApiAndKeepsTheScheme) {
  EXPECT_EQ(DownloadLocation("https://api.ng.ostrel.example"),
            "https://downloads.ng.ostrel.example/ostrel-containers-");
  EXPECT_EQ(DownloadLocation("http://api.x.example"),
            "http://downloads.x.example/ostrel-containers-");
  // Replacement is a plain substring swap, so "api" inside "rapid" is replaced as well.
  EXPECT_EQ(DownloadLocation("https://api.rapid.example"),
            "https://downloads.rdownloadsd.example/ostrel-containers-");
}

}  // namespace
}  // namespace kx
