/*
 * Maps a navigation key to the entry a list moves to. Index arithmetic is done in 64 bits, so
 * index ± columns cannot overflow. A key that hits an end is still handled, just with no target.
 */
#include "controls/ItemNavigation.h"

#include "platform/ui/Types.h"

#include <algorithm>

namespace controls {

ItemKeyMove NavigateItems(uint16_t key, int32_t index, int32_t count, int32_t columns, bool leftRight)
{
    namespace vk = platform::ui::vk;
    const int64_t step = columns;
    const int64_t last = int64_t(count) - 1;
    switch (key) {
    case vk::kEnd:
        return { true, static_cast<int32_t>(last) };
    case vk::kHome:
        return { true, 0 };
    case vk::kUp:
        if (index <= 0)
            return { true, std::nullopt };
        // For example, index 5 with 4 columns goes up to 1, and index 2 goes up to 0 after
        // clamping.
        return { true, static_cast<int32_t>(std::max<int64_t>(index - step, 0)) };
    case vk::kDown:
        if (index >= last)
            return { true, std::nullopt };
        // For example, with count 10, columns 4 and index 7, Down gives min(11, 9) = 9.
        return { true, static_cast<int32_t>(std::min<int64_t>(index + step, last)) };
    case vk::kLeft:
        if (!leftRight)
            return {};
        return { true, index > 0 ? std::optional<int32_t>(index - 1) : std::nullopt };
    case vk::kRight:
        if (!leftRight)
            return {};
        return { true, index < last ? std::optional<int32_t>(index + 1) : std::nullopt };
    default:
        // Any other key is unhandled, so the caller leaves it alone.
        return {};
    }
}

} // namespace controls
