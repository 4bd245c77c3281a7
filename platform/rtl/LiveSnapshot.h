#pragma once

#include "platform/rtl/Component.h"
#include "platform/rtl/Dispatch.h"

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
    ~LiveSnapshot() { Unlink(); }
    // The walk's own: the list of plain snapshots points to it.
    LiveSnapshot(const LiveSnapshot&) = delete;
    LiveSnapshot& operator=(const LiveSnapshot&) = delete;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T**;
        using reference = T*;

        T* operator*() const { return m_snapshot->At(m_index); }
        Iterator& operator++()
        {
            ++m_index;
            SkipFreed();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        friend class LiveSnapshot;
        Iterator(const LiveSnapshot& snapshot, size_t index)
            : m_snapshot(&snapshot)
            , m_index(index)
        {
            SkipFreed();
        }
        // Asked as the walk reaches an entry, after the body for the one before has run.
        void SkipFreed()
        {
            while (m_index < m_snapshot->m_items.size() && !m_snapshot->Live(m_index))
                ++m_index;
        }
        const LiveSnapshot* m_snapshot;
        size_t m_index;
    };

    [[nodiscard]] Iterator begin() const { return Iterator(*this, 0); }
    [[nodiscard]] Iterator end() const { return Iterator(*this, m_items.size()); }

private:
    template <class List, class Pick> void Take(const List& list, WalkOrder order, const Pick& pick)
    {
        m_items.reserve(std::size(list));
        const auto take = [&](auto* item) {
            if (T* kept = pick(item))
                m_items.push_back(kept);
        };
        if (order == WalkOrder::Backward)
            std::for_each(std::rbegin(list), std::rend(list), take);
        else
            std::for_each(std::begin(list), std::end(list), take);
        if (!m_items.empty())
            Link();
    }

    // Plain pointers while nothing is torn down: a free inside the walk waits (IsFreed tells
    // it), and only a teardown (a nested loop's end, a free outside any level) could take an
    // entry's memory. Before any teardown the snapshot is told and watches its entries from
    // then on: a watch turns null once its target is freed, and stays so once it is torn down.
    [[nodiscard]] bool Live(size_t index) const
    {
        if (m_watched)
            return static_cast<bool>(m_watches[index]);
        return !m_items[index]->IsFreed();
    }
    [[nodiscard]] T* At(size_t index) const { return m_watched ? m_watches[index].Get() : m_items[index]; }

    void Link()
    {
        m_link.snapshot = this;
        m_link.watchEntries = &WatchEntries;
        m_link.next = detail::t_plainSnapshots;
        if (m_link.next)
            m_link.next->prev = &m_link;
        detail::t_plainSnapshots = &m_link;
        m_linked = true;
    }
    void Unlink()
    {
        if (!m_linked)
            return;
        if (m_link.prev)
            m_link.prev->next = m_link.next;
        else
            detail::t_plainSnapshots = m_link.next;
        if (m_link.next)
            m_link.next->prev = m_link.prev;
        m_link.prev = m_link.next = nullptr;
        m_linked = false;
    }
    static void WatchEntries(void* snapshot)
    {
        auto& self = *static_cast<LiveSnapshot*>(snapshot);
        self.Unlink();
        // Every entry still exists: a watch of one already freed is null from the start.
        self.m_watches.reserve(self.m_items.size());
        for (T* item : self.m_items)
            self.m_watches.emplace_back(item);
        self.m_watched = true;
    }

    std::vector<T*> m_items;
    std::vector<Watch<T>> m_watches; // from the first teardown inside the walk on
    detail::SnapshotLink m_link;
    bool m_linked = false;
    bool m_watched = false;
};

template <class List>
LiveSnapshot(const List&) -> LiveSnapshot<std::remove_pointer_t<typename List::value_type>>;
template <class List>
LiveSnapshot(const List&, WalkOrder) -> LiveSnapshot<std::remove_pointer_t<typename List::value_type>>;

} // namespace rtl
