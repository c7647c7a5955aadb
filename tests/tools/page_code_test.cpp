// The page's C++ (tools/editor), built natively: the layout and the HUD state
// the studio draws, and re-skinning, as the page's script calls them.
#include <gtest/gtest.h>

#include <string>

#include "page_start.h"

namespace {

class PageCode : public testing::Test {
protected:
    void SetUp() override { root = page_native::StartPage(); }
    std::string root;
};

TEST_F(PageCode, Starts) {
    int size = 0;
    EditorShippedLayout(&size);
    EXPECT_GT(size, 1000);
}

}  // namespace
