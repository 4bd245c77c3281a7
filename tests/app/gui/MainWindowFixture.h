#pragma once

// The designer's main window read from its stored description and shown on the real window
// system, with the modules started as the program starts them.

#include "app/ExportForm.h"
#include "app/MainForm.h"
#include "app/Modules.h"

#include "graphics/TwzBitmap.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvScene.h"
#include "tests/MissingDisplay.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "tests/support/UserLocale.h"
#include "tests/ui2d/gui/StillFrame.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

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
        platform::ui::Form& window = *form->GetWindow();
        const platform::ui::Rect frame = window.FrameExtents();
        window.SetPosition(uitest::PlaceForThisTest(frame.left + window.ClientWidth() + frame.right,
            frame.top + window.ClientHeight() + frame.bottom));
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
        uitest::WaitUntilStill(Host());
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
    /// Saves a presented frame of the whole client area into the tests' output folder as
    /// `name`, for a person to look at.
    void SaveScreenshot(const char* name)
    {
        const int32_t w = form->GetClientWidth();
        const int32_t h = form->GetClientHeight();
        const std::vector<uint32_t> pixels = PresentedPixels({ 0, 0, w, h });
        if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
            return;
        TwzBitmap shot(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                shot.GetScanline(y)[x] = pixels[static_cast<size_t>(y) * w + x] | 0xFF000000u;
        shot.SaveToFile(std::string(GF_TEST_OUTPUT) + "/" + name);
    }
    /// A left click at a client point of the window, as a person makes it.
    void Click(double x, double y)
    {
        platform::ui::test::SendMotion(Host(), x, y);
        platform::ui::test::SendButton(Host(), platform::ui::RawButtonEvent::Type::Press, 1, x, y);
        platform::ui::test::SendButton(
            Host(), platform::ui::RawButtonEvent::Type::Release, 1, x, y, { .button1 = true });
        Settle();
    }
    /// The middle of a 2D object of one of the window's screen layers, in client pixels.
    platform::ui::Point MiddleOf(TwzVisualObject& object)
    {
        ThvCustomObjectLayer* layer = LayerOf(object);
        EXPECT_NE(layer, nullptr) << object.GetName();
        const TwzRect r = object.GetAbsoluteRect();
        const TwzRect plate = layer ? layer->GetScreenBounds() : TwzRect {};
        return { static_cast<int32_t>(plate.Left + (r.Left + r.Right) / 2),
            static_cast<int32_t>(plate.Top + (r.Top + r.Bottom) / 2) };
    }
    /// A click on the middle of a 2D object of one of the window's screen layers.
    void ClickOn(TwzVisualObject& object)
    {
        ASSERT_NE(LayerOf(object), nullptr) << object.GetName();
        const platform::ui::Point middle = MiddleOf(object);
        Click(middle.x, middle.y);
    }
    void ClickOn(const char* name)
    {
        auto* object = dynamic_cast<TwzVisualObject*>(form->FindComponent(name));
        ASSERT_NE(object, nullptr) << name;
        ClickOn(*object);
    }
    /// The screen layer that hosts `object`; null when a 2D scene or nothing does.
    static ThvCustomObjectLayer* LayerOf(TwzVisualObject& object)
    {
        return dynamic_cast<ThvCustomObjectLayer*>(object.GetScene());
    }
    /// The 2D object with the keyboard focus, when a screen layer has the 3D scene's focus.
    TwzVisualObject* Focused2D()
    {
        auto* layer = dynamic_cast<ThvCustomObjectLayer*>(form->hvScene1->GetFocused());
        return layer ? dynamic_cast<TwzVisualObject*>(layer->GetFocused()) : nullptr;
    }
    std::string FocusedName()
    {
        TwzVisualObject* focused = Focused2D();
        return focused ? focused->GetName() : std::string("(nothing)");
    }
    /// A key pressed and released (an X key name: "Tab", "space").
    void Type(const std::string& key, const platform::ui::RawModifiers& modifiers = {})
    {
        platform::ui::test::SendKey(Host(), true, key, modifiers);
        platform::ui::test::SendKey(Host(), false, key, modifiers);
        Settle();
    }
    /// A picture file of one colour in the tests' output folder, named after `name` and this
    /// run (two runs of a suite may go side by side); the caller removes it.
    static std::string SolidPictureFile(const char* name, uint32_t argb)
    {
        const std::string file
            = std::string(GF_TEST_OUTPUT) + "/" + name + "-" + std::to_string(getpid()) + ".png";
        TwzBitmap picture(64, 48);
        for (uint32_t& p : picture.Pixels())
            p = argb;
        picture.SaveToFile(file);
        return file;
    }
    /// The render dialog once it is open and its first render is done; null before.
    TfrmExport* ReadyRenderDialog()
    {
        auto* dialog = dynamic_cast<TfrmExport*>(form->FindComponent("frmExport"));
        return dialog && !dialog->IsRendering() && dialog->IsPictureComplete() ? dialog : nullptr;
    }
    /// Starts a timer that runs `step` in the render dialog's modal loop once the dialog is
    /// ready, sets `stepped`, and ends the dialog unless the step ended it; a dialog not ready
    /// within two minutes fails the test and is cancelled. A timer, not a posted call that posts
    /// itself again: the dialog's render lets messages through, and a call that kept posting
    /// itself would never let it go on. Returns the timer.
    uint32_t WhenRenderDialogReady(std::function<void(TfrmExport&)> step, bool& stepped)
    {
        platform::ui::Application& app = *uitest::Gui();
        const int64_t deadline = app.TickMs() + 120000;
        return app.StartTimer(50, [this, step = std::move(step), deadline, &app, &stepped](uint32_t id) {
            TfrmExport* dialog = ReadyRenderDialog();
            if (!dialog && app.TickMs() < deadline)
                return;
            app.StopTimer(id);
            stepped = true;
            if (!dialog) {
                ADD_FAILURE() << "the render dialog did not open and render";
                if (auto* open = dynamic_cast<TfrmExport*>(form->FindComponent("frmExport")))
                    open->SetModalResult(platform::ui::kModalCancel);
                return;
            }
            step(*dialog);
            if (dialog->GetWindow()->IsVisible())
                dialog->SetModalResult(platform::ui::kModalOk);
        });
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
