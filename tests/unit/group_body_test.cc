#include "plugin/group_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kx {
namespace {

TEST(AdjustInstanceCountsTest, MaxDefaultsToDesiredAndCapsIt) {
  struct Case {
    InstanceCounts given;
    InstanceCounts expected;
  } cases[] = {
      {{"2", "", "0"}, {"2", "2", "0"}},
      {{"5", "3", "0"}, {"3", "3", "0"}},
      {{"1", "3", ""}, {"1", "3", ""}},
      {{"abc", "3", "0"}, {"abc", "3", "0"}},    // 0 is not above 3
      {{"2", "abc", "0"}, {"abc", "abc", "0"}},  // 2 is above 0
      {{"9", "3", "50"}, {"3", "3", "50"}},      // min is compared with nothing
  };
  for (const Case& c : cases) {
    InstanceCounts adjusted = AdjustInstanceCounts(c.given);
    EXPECT_EQ(adjusted.desired, c.expected.desired) << c.given.desired << "/" << c.given.max;
    EXPECT_EQ(adjusted.max, c.expected.max) << c.given.desired << "/" << c.given.max;
    EXPECT_EQ(adjusted.min, c.expected.min);
  }
}

TEST(CompleteImageTest, PrefixesNamespacedAndPublicImagesOnly) {
  struct Case {
    const char* image;
    const char* reg_host;
    const char* expected;
  } cases[] = {
      {"ubuntu", "R", "R/ubuntu"},
      {"ns/app", "R", "R/ns/app"},
      {"R/ns/app", "R", "R/ns/app"},
      {"busybox", "R", "busybox"},
      {"ubuntu:14.04", "reg.example", "ubuntu:14.04"},  // not an exact public name
      {"Ubuntu", "reg.example", "Ubuntu"},
      {"x/regional", "reg", "x/regional"},  // holds the registry host somewhere
      {"ubuntu", "", "ubuntu"},
      {"ns/app", "", "ns/app"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteImage(c.image, c.reg_host), c.expected) << c.image;
  EXPECT_TRUE(is_public_image("testidbbox"));
  EXPECT_FALSE(is_public_image("ubuntu "));
}

TEST(IsValidVolumeTest, NeedsTextOnBothSidesOfTheFirstColon) {
  for (const char* good : {"data:/data", "a::", "a:b"}) EXPECT_TRUE(IsValidVolume(good)) << good;
  for (const char* bad : {"data", ":/data", "data:", ":", ""})
    EXPECT_FALSE(IsValidVolume(bad)) << bad;
}

TEST(IntInSliceTest, FindsTheFirstPosition) {
  EXPECT_EQ(intInSlice(64, MEM_FLAVORS()), 0u);
  EXPECT_EQ(intInSlice(16384, MEM_FLAVORS()), 8u);
  EXPECT_EQ(intInSlice(100, MEM_FLAVORS()), std::nullopt);
  EXPECT_EQ(intInSlice(7, {7, 7}), 0u);
}

TEST(GroupCreateBodyTest, WritesEveryKeyWithItsTypeInByteOrder) {
  GroupSettings minimal;
  minimal.name = "web";
  minimal.image = "R/ubuntu";
  minimal.counts = {"2", "2", "0"};
  EXPECT_EQ(
      GroupCreateBody(minimal),
      R"({"Autorecovery":"false","Cmd":[],"CpuShares":1024,"Env":null,"Image":"R/ubuntu",)"
      R"("Memory":256,"Name":"web","NumberCpus":4,"NumberInstances":{"Desired":"2","Max":"2",)"
      R"("Min":"0"},"Volumes":null,"WorkingDir":""})");

  GroupSettings full = minimal;
  full.cmd = {"--memory", "512"};
  full.env = std::vector<std::string>{"A=1", "B=<2>"};
  full.volumes = std::vector<std::string>{"v:/data"};
  full.memory = 16384;
  full.autorecovery = true;
  full.counts = {"1", "3", ""};
  full.publish = "8080/tcp";
  full.hostname = "h";
  full.domain = "d.example";
  full.bind = "app";
  EXPECT_EQ(GroupCreateBody(full),
            R"({"Autorecovery":"true","Cmd":["--memory","512"],"CpuShares":1024,)"
            R"("Env":["A=1","B=\u003c2\u003e"],"Image":"R/ubuntu","Memory":16384,"Name":"web",)"
            R"("NimbaraApp":"app","NumberCpus":256,"NumberInstances":{"Desired":"1","Max":"3"},)"
            R"("Port":0,"Route":{"domain":"d.example","host":"h"},"Volumes":["v:/data"],)"
            R"("WorkingDir":""})");
}

TEST(GroupCreateBodyTest, RouteNeedsBothHostAndDomain) {
  GroupSettings group;
  group.hostname = "h";
  EXPECT_EQ(GroupCreateBody(group).find("Route"), std::string::npos);
}

TEST(GroupUpdateBodyTest, AutorecoveryComesFirstAndEmptyCountsAreLeftOut) {
  EXPECT_EQ(GroupUpdateBody({"", "5", ""}, ""), R"({"NumberInstances":{"Max":"5"}})");
  EXPECT_EQ(GroupUpdateBody({"", "", ""}, "true"),
            R"({"Autorecovery":"true","NumberInstances":{}})");
}

}  // namespace
}  // namespace kx
