#pragma once

#include "platform/rtl/Forward.h"

#include <cstdint>

// Dispatches, levels, and the frees that wait for them.
//
// A level is one call of the event loop into the program (a DispatchLevel, in Guarded): a
// signal, a timer tick, a posted call. A dispatch is one event delivered (TEvent holds its
// sender and the handler's target, when they are components, while the handler runs) or one
// call of the window layer into a scene (it holds the scene).
//
// Inside a level, and wherever a dispatch runs, every Free() waits: the component is freed
// for everybody at once (TComponent::Free tells how), and only its teardown and memory wait.
// So the code that raised an event always runs to its end on whole objects, whatever its
// handlers freed (the sender, its owner, a sibling it still points to), in the event loop as
// in start-up code and tests, and no raiser holds or checks anything of its own.
//
// What waits inside a level goes as the level ends. A dispatch holds its receiver, what frees
// it along (owners and parents at any depth) and what it frees along; a nested loop (a modal
// form, a blocking menu) is a level inside another: as it returns it tears down what was freed
// inside it, except what a dispatch outside it still holds, which passes to the level outside.
//
// Outside any level (start-up, shut-down, tests) what a dispatch freed waits for
// TearDownFreed(), called where no code of a dispatch runs any more (the test main calls it
// after each test, main() at shut-down), or for the end of a level such code opens around a
// step, as main() does for start-up. A Free() with no dispatch running and no level open is
// carried out at once.
//
// All of this is per thread: a free on a thread without levels or dispatches is immediate.
namespace rtl {

namespace detail {

/// One dispatch on this thread's stack.
struct DispatchFrame {
    const TObject* receiver; // a component, or null for an event whose sender is none
    DispatchFrame* outer;
    uint64_t serial; // never reused: tells a deferred free whether its holder is still there
};

inline thread_local DispatchFrame* t_innermostFrame = nullptr;
inline thread_local uint64_t t_nextFrameSerial = 1;
/// The levels open (DispatchLevel).
inline thread_local int t_level = 0;
/// Components freed whose teardown is still to come; while none is, neither a sender nor a
/// watch target needs a look.
inline thread_local int t_deferredFrees = 0;

/// A walk over components (LiveSnapshot.h) that holds plain pointers while nothing is torn
/// down: it is told before any teardown, and watches its entries from then on.
struct SnapshotLink {
    SnapshotLink* prev = nullptr;
    SnapshotLink* next = nullptr;
    void* snapshot = nullptr;
    void (*watchEntries)(void* snapshot) = nullptr; // leaves the list
};
/// The walks still holding plain pointers.
inline thread_local SnapshotLink* t_plainSnapshots = nullptr;
/// Called before a component is torn down: every walk still holding plain pointers watches
/// its entries now, while they all exist.
inline void WatchPlainSnapshots()
{
    while (SnapshotLink* link = t_plainSnapshots)
        link->watchEntries(link->snapshot);
}

/// Tears down, oldest first, the deferred components of `level` and above whose holding
/// dispatch has returned, and gives those still held the level `keptLevel`; returns how many
/// it tore down.
int TearDownTail(int level, int keptLevel);
/// The same for the level that ends; what a dispatch outside still holds passes to the level
/// outside.
void TearDownLevel();
/// Whether `sender` is a component freed for everybody (TComponent::IsFreed).
bool IsFreedSender(const TObject* sender);

/// Holds `receiver` (a component, or null) for one dispatch.
class DispatchHold {
public:
    explicit DispatchHold(const TObject* receiver)
        : m_frame { receiver, t_innermostFrame, t_nextFrameSerial++ }
    {
        t_innermostFrame = &m_frame;
    }
    ~DispatchHold() { t_innermostFrame = m_frame.outer; }
    DispatchHold(const DispatchHold&) = delete;
    DispatchHold& operator=(const DispatchHold&) = delete;

private:
    DispatchFrame m_frame;
};

} // namespace detail

/// Holds `receiver` while one event is dispatched to it. The window layer holds the scene it
/// calls into; a handler never needs one, but code that runs the handlers of other objects and
/// then goes on with itself holds itself (README, Lifetime). Guards nest; null holds nothing.
class DispatchGuard {
public:
    explicit DispatchGuard(TComponent* receiver);
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

private:
    detail::DispatchHold m_hold;
};

/// A level of dispatches: the event loop's call into the program, or a step of code outside
/// any loop. Every free inside waits for its end; then what no dispatch outside holds is torn
/// down.
class DispatchLevel {
public:
    DispatchLevel() { ++detail::t_level; }
    ~DispatchLevel()
    {
        if (detail::t_deferredFrees != 0)
            detail::TearDownLevel();
        --detail::t_level;
    }
    DispatchLevel(const DispatchLevel&) = delete;
    DispatchLevel& operator=(const DispatchLevel&) = delete;
};

/// For code outside any loop: tears down what was freed at this level and no dispatch still
/// holds. Call it only where no code of a dispatch is still running (between steps of
/// start-up, at shut-down, at the end of a test); returns how many components it tore down.
int TearDownFreed();

} // namespace rtl
