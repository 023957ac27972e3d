#include <gtest/gtest.h>

#include "web/url.h"

namespace quillbay {
namespace {

TEST(SplitTarget, Placeholder) { EXPECT_EQ(split_target("/a?b=1").path, "/a"); }

}  // namespace
}  // namespace quillbay
