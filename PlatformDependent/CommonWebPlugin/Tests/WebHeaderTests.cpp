#include <gtest/gtest.h>
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
TEST(WebHeader, Placeholder) { RarodWebHeader h; uint8_t b[1] = {0}; EXPECT_EQ(2, RarodWebStream::ParseHeader(h, b, b + 1)); }
