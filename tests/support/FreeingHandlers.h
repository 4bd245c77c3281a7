#pragma once

// Tests of code that raises an event and goes on: a handler frees the sender, its parent, its
// form or a sibling, outside any loop or inside a level (a timer's or posted call's).

#include "platform/rtl/Component.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace testsupport {

/// Whom the handler frees, in the order Pick takes them.
enum class Victim : uint8_t { Sender, Parent, Form, Sibling };

inline constexpr std::pair<Victim, const char*> kVictims[] = {
    { Victim::Sender, "the sender" },
    { Victim::Parent, "its parent" },
    { Victim::Form, "its form" },
    { Victim::Sibling, "a sibling" },
};

/// The component `which` names among the sender, its parent, its form and its sibling.
inline rtl::TComponent* Pick(Victim which, rtl::TComponent* sender, rtl::TComponent* parent,
    rtl::TComponent* form, rtl::TComponent* sibling)
{
    rtl::TComponent* const relations[] = { sender, parent, form, sibling };
    return relations[static_cast<size_t>(which)];
}

/// A handler that frees `victim` the first time it runs.
struct TFreeOnce : rtl::TObject {
    rtl::TComponent* victim = nullptr;
    void Run(rtl::TObject*)
    {
        if (victim)
            std::exchange(victim, nullptr)->Free();
    }
};

/// A handler that, the first time it runs, frees `victim` inside a loop of its own (a modal
/// dialog's, a level inside the one running): the victim is torn down as that loop returns
/// unless a dispatch outside it holds it. The handler's own target is no component, so it
/// holds nothing.
struct TFreeInNestedLoop : rtl::TObject {
    rtl::TComponent* victim = nullptr;
    int runs = 0;
    void Run(rtl::TObject*)
    {
        ++runs;
        if (!victim)
            return;
        const rtl::DispatchLevel modal;
        std::exchange(victim, nullptr)->Free();
    }
};

/// Runs `raise`, whose handler frees `victim`, outside any loop or inside a level, and checks
/// what a free made by a handler promises: the victim is gone for everybody at once, and its
/// teardown waits and comes once, when the level ends or at the explicit call.
template <class Raise> void ExpectOneWaitingFree(rtl::TComponent* victim, bool inLevel, Raise&& raise)
{
    rtl::Watch<rtl::TComponent> watch(victim);
    {
        std::optional<rtl::DispatchLevel> level;
        if (inLevel)
            level.emplace();
        std::forward<Raise>(raise)();
        EXPECT_FALSE(watch);
        EXPECT_EQ(rtl::detail::t_deferredFrees, 1);
    }
    EXPECT_EQ(rtl::TearDownFreed(), inLevel ? 0 : 1);
    EXPECT_EQ(rtl::detail::t_deferredFrees, 0);
}

} // namespace testsupport
