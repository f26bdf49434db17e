#include <gtest/gtest.h>
#include "text/text.h"
TEST(Text, Placeholder) { EXPECT_EQ(basz80::find_text(1, "abc", "b"), 2); }
