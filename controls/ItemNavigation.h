#pragma once

#include <cstdint>
#include <optional>

namespace controls {

/// What a navigation key does to the current entry of a list.
struct ItemKeyMove {
    /// The key is one the list answers (and consumes), even where it cannot move further.
    bool handled = false;
    /// The entry to make current; none at an end.
    std::optional<int32_t> target;
};

/// The keys the list box, tree view and combo box share, over `count` entries (at least one)
/// laid out in rows of `columns` with `index` current (-1 for none): End and Home go to the
/// last and the first entry; Up and Down move a row, stopping at the first and the last entry;
/// with `leftRight`, Left and Right move one entry. Other keys are not handled.
[[nodiscard]] ItemKeyMove NavigateItems(
    uint16_t key, int32_t index, int32_t count, int32_t columns, bool leftRight);

/// A list's answer to `key` by NavigateItems: the entry it moves to goes to `moveTo`, then
/// the key is cleared, also where the list cannot move further. False, leaving the key
/// alone, for a key the list does not answer.
template <class MoveTo>
bool AnswerItemKey(
    uint16_t& key, int32_t index, int32_t count, int32_t columns, bool leftRight, MoveTo&& moveTo)
{
    const ItemKeyMove move = NavigateItems(key, index, count, columns, leftRight);
    if (!move.handled)
        return false;
    if (move.target)
        moveTo(*move.target);
    key = 0;
    return true;
}

} // namespace controls
