/*
 * Checks how errno values are worded and how Status tells success, failure and a missing path
 * apart.
 */
#include "platform/status/status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/status/errno_text.h"

namespace kx {
namespace {

// The words are in lower case, as the cases show.
TEST(ErrnoText, WordsErrnoValuesAsGoDoes) {
  const struct {
    int errno_value;
    const char* text;
  } cases[] = {
      {ENOENT, "no such file or directory"},
      {ECONNREFUSED, "connection refused"},
      {EIO, "input/output error"},
      {EDOTDOT, "RFS specific error"},  // an abbreviation keeps its capitals
  };
  for (const auto& c : cases) EXPECT_EQ(ErrnoText(c.errno_value), c.text) << c.errno_value;
}

// A default Status is OK. In these cases IsNotFound holds only for a SystemError carrying ENOENT,
// and ToString returns the message unchanged.
TEST(Status, OkFailuresAndMissingPaths) {
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status::OK().ToString(), "OK");

  Status missing = Status::SystemError("open /x: no such file or directory", ENOENT);
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.ToString(), "open /x: no such file or directory");

  // A failure with an empty message is still a failure.
  EXPECT_FALSE(Status::Error("").ok());
  EXPECT_FALSE(Status::Error("parse error").IsNotFound());
  EXPECT_FALSE(Status::SystemError("stat /x: permission denied", EACCES).IsNotFound());
}

}  // namespace
}  // namespace kx
