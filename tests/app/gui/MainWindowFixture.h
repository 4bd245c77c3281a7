#pragma once

// The designer's main window read from its stored description and shown on the real window
// system, with the modules started as the program starts them.

#include "app/MainForm.h"
#include "app/Modules.h"

#include "scene3d/ThvScene.h"
#include "tests/MissingDisplay.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "tests/support/UserLocale.h"
#include "ui2d/TwzAnimation.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace apptest {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!uitest::Gui())
            GF_MISSING_DISPLAY(uitest::GuiError());
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        StartModules();
        RegisterAppClasses();
        form.reset(TfrmMain::Create(nullptr));
        form->CreateWindowHandle();
        ASSERT_NE(form->GetWindow(), nullptr);
        form->GetWindow()->SetPosition(uitest::PlaceForThisTest());
        form->Show();
        platform::ui::test::Raise(*form->GetWindow());
        ASSERT_TRUE(uitest::RunUntil(
            [&] { return form->hvScene1->HandleAllocated() && platform::ui::test::PaintCount(Host()) > 0; }));
        Settle();
        WaitUntilStill();
    }
    void TearDown() override
    {
        form.reset();
        if (uitest::Gui())
            uitest::Gui()->ProcessMessages();
        StopModules();
    }
    platform::ui::SceneHost& Host() { return *form->hvScene1->GetHost(); }
    /// Returns once the window shows a frame drawn after every 2D animation has ended. The
    /// first frame is not the window at rest: each button's fresh style plays its pressed-state
    /// fade from the hover colour for a fifth of a second, and on a loaded machine a test can
    /// read the screen before it ends.
    void WaitUntilStill()
    {
        ASSERT_TRUE(uitest::RunUntil([] {
            const TwzAniThread* clock = AniThread();
            return !clock || clock->Animations().empty();
        })) << "an animation never ends";
        ASSERT_TRUE(uitest::PresentFrame(Host()));
        Settle();
    }
    /// The pixels of `r` (0xFFRRGGBB, row by row) in a frame presented after everything done
    /// so far, read with the window on top: the windows of tests running beside this one on
    /// the same display must not cover it.
    std::vector<uint32_t> PresentedPixels(const platform::ui::Rect& r)
    {
        platform::ui::test::Raise(*form->GetWindow());
        if (!uitest::PresentFrame(Host()))
            ADD_FAILURE() << "the window never painted the frame asked for";
        return platform::ui::test::ReadPixels(Host(), r);
    }
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            platform::ui::test::Sync();
            uitest::Gui()->ProcessMessages();
        }
    }

    // The window's texts are the source texts whatever the runner's locale; a test of
    // another language sets its own.
    testsupport::ScopedUserLocale locale { "en_US.UTF-8" };
    rtl::TOwned<TfrmMain> form;
};

} // namespace apptest
