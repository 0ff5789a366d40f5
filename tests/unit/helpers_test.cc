#include "configuration/config_helpers/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kx {
namespace {

TEST(UserHomeDir, IsHomeOrEmptyWhenUnset) {
  std::optional<std::string> saved;
  if (const char* home = std::getenv("HOME")) saved = home;

  setenv("HOME", "/tmp/some home", 1);
  EXPECT_EQ(UserHomeDir(), "/tmp/some home");
  unsetenv("HOME");
  EXPECT_EQ(UserHomeDir(), "");  // no fallback to the user database

  if (saved) setenv("HOME", saved->c_str(), 1);
}

}  // namespace
}  // namespace kx
