#pragma once

#include "platform/rtl/Forward.h"

#include <cstdint>

// Dispatches and the frees they defer.
//
// A dispatch is one event delivered to a component: every event raised (TEvent holds its
// sender and the handler's target, when they are components, while the handler runs), and
// each call the window layer makes into a scene (it holds the scene for the call). While a dispatch holds a
// component, a Free() of it, of a component that owns or parents it at any depth, or of one it owns or
// parents, is deferred: the component is freed for everybody at once (TComponent::Free tells
// how), and only its teardown and memory wait.
//
// They wait for the level, not for the dispatch. The event loop makes each of its calls into
// the program a level (a DispatchLevel); what was deferred inside is torn down when that call
// returns. So the code that raised an event always runs to its end on a whole object, however
// its handlers freed it, and no raiser holds anything of its own. A nested loop (a modal form,
// a blocking menu) is a level inside another: before it returns it tears down what was freed
// inside it, except what a dispatch outside it still holds, which waits for that dispatch's
// level.
//
// Code outside any loop (start-up, shut-down, tests) opens a level of its own for a step whose
// handlers may free things, or calls TearDownFreed() where no code of a dispatch runs any more.
//
// All of this is per thread: a free on a thread without dispatches is never deferred.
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
/// Components freed while held, their teardown still to come; while none is, neither a
/// sender nor a watch target needs a look.
inline thread_local int t_deferredFrees = 0;

/// Tears down the deferred components of `level` and above whose holding dispatch has
/// returned; returns how many.
int TearDownFrom(int level);
/// The same for the level that ends; what a dispatch outside still holds passes to the level
/// of that dispatch.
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
/// calls into; a handler never needs one. Guards nest; null holds nothing.
class DispatchGuard {
public:
    explicit DispatchGuard(TComponent* receiver);
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

private:
    detail::DispatchHold m_hold;
};

/// A level of dispatches: the event loop's call into the program, or a step of code outside
/// any loop. What is freed inside and held by no dispatch outside is torn down as it ends.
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

/// For code outside any loop: tears down what dispatches of this level freed and no dispatch
/// still holds. Call it only where no code of a dispatch is still running (between steps of
/// start-up, at shut-down, at the end of a test); returns how many components it tore down.
int TearDownFreed();

} // namespace rtl
