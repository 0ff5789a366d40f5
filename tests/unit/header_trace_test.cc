#include "plugin/header_trace.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(HeaderTraceTextTest, SortsNamesGroupsValuesAndHidesTheToken) {
  EXPECT_EQ(HeaderTraceText({{"content-type", "application/json"},
                             {"Accept", "application/json"},
                             {"X-Auth-Token", "secret-token"},
                             {"X-Auth-Project-Id", ""},
                             {"Set-Cookie", "a=1"},
                             {"set-cookie", "b=2"}}),
            "map[Accept:[application/json] Content-Type:[application/json] Set-Cookie:[a=1 b=2] "
            "X-Auth-Project-Id:[] X-Auth-Token:[[PRIVATE DATA HIDDEN]]]");
  EXPECT_EQ(HeaderTraceText({}), "map[]");
}

}  // namespace
}  // namespace kx
