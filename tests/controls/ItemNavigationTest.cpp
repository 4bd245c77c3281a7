/*
 * Checks NavigateItems, which takes a key, the current index, the item count, the column count and
 * a left/right flag, and returns whether the key was handled and an optional target index. A table
 * of cases runs through one loop, each row named by SCOPED_TRACE so that a failure points at its
 * case.
 */
#include "controls/ItemNavigation.h"

#include "platform/ui/Types.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace vk = platform::ui::vk;
using controls::NavigateItems;

TEST(ItemNavigationTest, KeysMoveWithinTheListAndStopAtItsEnds)
{
    // An empty target means there is no new index: either the move would leave the list or the key
    // was not handled.
    constexpr std::optional<int32_t> none;
    const struct Case {
        const char* name;
        uint16_t key;
        int32_t index;
        int32_t count;
        int32_t columns;
        // When false, left and right are not handled at all, as the two tree rows show.
        bool leftRight;
        bool handled;
        // Worked examples: up from 7 in rows of three gives 4, while up from 2 stops at 0 rather
        // than reaching -1. In the huge row, 2,000,000,000 plus 2,000,000,000 is past the int32
        // range, yet the result is the last index, 2,147,483,646.
        std::optional<int32_t> target;
    } cases[] = {
        { "end", vk::kEnd, 2, 10, 1, true, true, 9 },
        { "home", vk::kHome, 5, 10, 1, true, true, 0 },
        { "home with none current", vk::kHome, -1, 10, 1, false, true, 0 },
        { "up a row", vk::kUp, 5, 10, 1, true, true, 4 },
        { "up at the top", vk::kUp, 0, 10, 1, true, true, none },
        { "up with none current", vk::kUp, -1, 10, 1, true, true, none },
        { "up a row of three", vk::kUp, 7, 10, 3, true, true, 4 },
        { "up a row of three stops at the first", vk::kUp, 2, 10, 3, true, true, 0 },
        { "down a row", vk::kDown, 5, 10, 1, true, true, 6 },
        { "down with none current", vk::kDown, -1, 10, 1, true, true, 0 },
        { "down at the bottom", vk::kDown, 9, 10, 1, true, true, none },
        { "down a row of three stops at the last", vk::kDown, 8, 10, 3, true, true, 9 },
        { "left", vk::kLeft, 5, 10, 3, true, true, 4 },
        { "left at the first", vk::kLeft, 0, 10, 3, true, true, none },
        { "right", vk::kRight, 5, 10, 3, true, true, 6 },
        { "right at the last", vk::kRight, 9, 10, 3, true, true, none },
        { "left in a tree", vk::kLeft, 5, 10, 1, false, false, none },
        { "right in a tree", vk::kRight, 5, 10, 1, false, false, none },
        { "another key", vk::kSpace, 5, 10, 1, true, false, none },
        { "a huge row does not overflow", vk::kDown, 2'000'000'000, 2'147'483'647, 2'000'000'000, true, true,
            2'147'483'646 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const controls::ItemKeyMove move = NavigateItems(c.key, c.index, c.count, c.columns, c.leftRight);
        EXPECT_EQ(move.handled, c.handled);
        EXPECT_EQ(move.target, c.target);
    }
}

} // namespace
