#pragma once

#include "platform/rtl/Component.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <vector>

namespace rtl {

enum class WalkOrder : uint8_t { Forward, Backward };

/// The components of a list as it is now, for a walk that calls into them: a handler run by
/// one of them may free others or change the list. The walk goes over what was there and
/// skips each entry freed before its turn, so nothing freed is painted, ticked or sent input.
///
///     for (ThvObject* child : rtl::LiveSnapshot(m_children))
///         child->ProcessTick(time, deltaTime);
///
/// A walk that calls nothing that can free needs none of this: it reads the list itself.
template <class T> class LiveSnapshot {
public:
    template <class List> explicit LiveSnapshot(const List& list, WalkOrder order = WalkOrder::Forward)
    {
        const auto all = [](T* item) { return item; };
        Take(list, order, all);
    }
    /// Keeps what `pick` turns into a T (null: left out), e.g. the visual children of a list
    /// of objects.
    template <class List, class Pick>
    requires(!std::is_same_v<Pick, WalkOrder>)
        LiveSnapshot(const List& list, Pick pick, WalkOrder order = WalkOrder::Forward)
    {
        Take(list, order, pick);
    }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T**;
        using reference = T*;

        T* operator*() const { return (*m_entries)[m_index].Get(); }
        Iterator& operator++()
        {
            ++m_index;
            SkipFreed();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        friend class LiveSnapshot;
        Iterator(const std::vector<Watch<T>>& entries, size_t index)
            : m_entries(&entries)
            , m_index(index)
        {
            SkipFreed();
        }
        // Asked as the walk reaches an entry, after the body for the one before has run.
        void SkipFreed()
        {
            while (m_index < m_entries->size() && !(*m_entries)[m_index])
                ++m_index;
        }
        const std::vector<Watch<T>>* m_entries;
        size_t m_index;
    };

    [[nodiscard]] Iterator begin() const { return Iterator(m_entries, 0); }
    [[nodiscard]] Iterator end() const { return Iterator(m_entries, m_entries.size()); }

private:
    template <class List, class Pick> void Take(const List& list, WalkOrder order, const Pick& pick)
    {
        m_entries.reserve(std::size(list));
        for (auto* item : list) {
            if (T* kept = pick(item))
                m_entries.emplace_back(kept);
        }
        if (order == WalkOrder::Backward)
            std::reverse(m_entries.begin(), m_entries.end());
    }

    // Watches, not plain pointers: an entry is null once freed, and also once torn down by a
    // nested loop run inside the walk.
    std::vector<Watch<T>> m_entries;
};

template <class List>
LiveSnapshot(const List&) -> LiveSnapshot<std::remove_pointer_t<typename List::value_type>>;
template <class List>
LiveSnapshot(const List&, WalkOrder) -> LiveSnapshot<std::remove_pointer_t<typename List::value_type>>;

} // namespace rtl
