/*
 * Passes as soon as the test program compiles, links and starts.
 */
#include <gtest/gtest.h>
TEST(Build, Runs) { SUCCEED(); }
