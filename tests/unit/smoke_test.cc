/*
 * A test that passes whenever the test binary builds and links.
 */
#include <gtest/gtest.h>

TEST(Build, LinksAgainstCore) { SUCCEED(); }
