#pragma once

// Waiting for a window at rest, for window tests that compare what it shows.

#include "platform/ui/TestDriver.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "ui2d/TwzAnimation.h"

#include <gtest/gtest.h>

namespace uitest {

/// Returns once `host` shows a frame presented after every 2D animation has ended: a state
/// fade still running, or its last step not yet on the screen, would show a look between two
/// states.
inline void WaitUntilStill(platform::ui::SceneHost& host)
{
    ASSERT_TRUE(RunUntil([] {
        const TwzAniThread* clock = AniThread();
        return !clock || clock->Animations().empty();
    })) << "an animation never ends";
    ASSERT_TRUE(PresentFrame(host));
}

} // namespace uitest
