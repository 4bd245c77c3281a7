#include "platform/rtl/Dispatch.h"

#include <gtest/gtest.h>

namespace {

// Tests drive components outside any event loop, where frees that a dispatch deferred wait
// for an explicit call: each test's wait ends with the test, so none reaches into the next.
class TearDownAfterEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { rtl::TearDownFreed(); }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TearDownAfterEachTest);
    return RUN_ALL_TESTS();
}
