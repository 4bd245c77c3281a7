// The designer's main window on the real window system: it starts and shows the lettering on
// the checkerboard, a drag over the empty view orbits the camera, text typed into the memo
// changes the lettering on screen, the view and its panels follow each resize of the window,
// and the wheel loses no notch and never brings the lettering over the panels; while the about
// panel shows, neither a press, a drop nor the wheel reaches what lies behind it; a design with
// pictures saved and opened again shows the same view. Screenshots of the window are left as
// artefacts.

#include "app/ExportForm.h"
#include "app/MainForm.h"
#include "app/Modules.h"

#include "controls/TwzButtons.h"
#include "controls/TwzImageControl.h"
#include "controls/TwzMemo.h"
#include "controls/TwzScrollBox.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"
#include "tests/MissingDisplay.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "tests/support/Pixels.h"
#include "ui2d/TwzCustomScene.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogTestDriver.h"
#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using platform::ui::RawButtonEvent;
using platform::ui::Rect;
namespace test = platform::ui::test;

namespace {

class MainWindow : public apptest::MainWindowTest {
protected:
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            count += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return count;
    }
    void Drag(double x0, double y0, double x1, double y1)
    {
        test::SendMotion(Host(), x0, y0);
        test::SendButton(Host(), RawButtonEvent::Type::Press, 1, x0, y0);
        Settle();
        for (int step = 1; step <= 4; ++step) {
            test::SendMotion(
                Host(), x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, { .button1 = true });
            Settle();
        }
        test::SendButton(Host(), RawButtonEvent::Type::Release, 1, x1, y1, { .button1 = true });
        Settle();
    }
};

/// Where the camera stands and how it is turned.
struct Camera {
    float y = 0; // along its line of sight
    float turnZ = 0;
    float turnX = 0;
    bool operator==(const Camera&) const = default;
};

void PrintTo(const Camera& camera, std::ostream* out)
{
    *out << "y " << camera.y << ", turned " << camera.turnZ << " about Z and " << camera.turnX << " about X";
}

} // namespace

TEST_F(MainWindow, StartsOrbitsByDraggingAndShowsTypedTextInTheLettering)
{
    // The whole client area is the scene, the tool bar on top and the inspector at the bottom.
    EXPECT_EQ(form->hvScene1->GetWidth(), form->GetClientWidth());
    EXPECT_EQ(form->hvScene1->GetHeight(), form->GetClientHeight());
    SaveScreenshot("main-window.png");
    // Showing the inspector's image controls changes no face to picture mode.
    EXPECT_EQ(form->Text->GetMaterial()->GetBitmap(), "");
    EXPECT_EQ(form->Text->GetMaterialLeft()->GetBitmap(), "");
    const Rect view { 100, 120, 600, 480 };
    const std::vector<uint32_t> start = PresentedPixels(view);
    ASSERT_FALSE(start.empty());

    // A drag over the empty middle of the view turns the camera by one degree a pixel.
    Drag(350, 430, 410, 460);
    EXPECT_NEAR(form->CameraZ->GetRotateAngle()->GetZ(), 60, 1.01);
    EXPECT_NEAR(form->CameraX->GetRotateAngle()->GetX(), 63, 1.01);
    EXPECT_FALSE(form->GetOrbiting());
    const std::vector<uint32_t> turned = PresentedPixels(view);
    EXPECT_GE(Differing(start, turned), start.size() / 20) << "the view did not turn on screen";

    // A click into the memo, End and two typed letters: the lettering follows.
    ASSERT_NE(form->textEditor, nullptr);
    ASSERT_NE(form->Inspector, nullptr);
    const TwzRect memo = form->textEditor->GetAbsoluteRect();
    const float layerTop = static_cast<float>(form->GetClientHeight()) - form->Inspector->GetHeight();
    const double mx = (memo.Left + memo.Right) / 2;
    const double my = layerTop + (memo.Top + memo.Bottom) / 2;
    test::SendMotion(Host(), mx, my);
    test::SendButton(Host(), RawButtonEvent::Type::Press, 1, mx, my);
    test::SendButton(Host(), RawButtonEvent::Type::Release, 1, mx, my, { .button1 = true });
    Settle();
    EXPECT_FALSE(form->GetOrbiting()) << "a press on the inspector reached the view";
    for (const char* key : { "End", "W", "W" }) {
        test::SendKey(Host(), true, key);
        test::SendKey(Host(), false, key);
    }
    Settle();
    EXPECT_EQ(form->textEditor->GetText(), u"GlyphforgeWW");
    EXPECT_EQ(form->Text->GetText(), u"GlyphforgeWW");
    const std::vector<uint32_t> typed = PresentedPixels(view);
    EXPECT_GE(Differing(turned, typed), turned.size() / 50) << "the lettering did not change on screen";
    SaveScreenshot("main-window-typed.png");

    // The scene follows the window's size.
    form->GetWindow()->SetClientSize(760, 650);
    EXPECT_TRUE(uitest::RunUntil([&] {
        Settle();
        return form->hvScene1->GetWidth() == 760 && form->hvScene1->GetHeight() == 650;
    }));
}

TEST_F(MainWindow, TheViewAndItsPanelsFollowEachResizeOfTheWindowAtOnce)
{
    // The inspector docked at the bottom is dark grey; what lies under a view left at an old
    // size (the window's own background) and the checkerboard are light.
    const auto darkShare = [&](int32_t width, int32_t height) {
        test::Raise(*form->GetWindow());
        const std::vector<uint32_t> band
            = test::ReadFormPixels(*form->GetWindow(), Rect { 0, height - 4, width, height });
        const size_t dark = std::count_if(band.begin(), band.end(), [](uint32_t p) {
            return ((p >> 16) & 0xFF) < 0xA0 && ((p >> 8) & 0xFF) < 0xA0 && (p & 0xFF) < 0xA0;
        });
        return band.size() == static_cast<size_t>(width) * 4 ? static_cast<double>(dark) / band.size() : 0.0;
    };
    // The window's bottom edge stays on the screen at the largest size below, where it is read.
    form->GetWindow()->SetPosition(uitest::PlaceForThisTest(900, 760));
    Settle();
    ASSERT_TRUE(uitest::PresentFrame(Host()));
    ASSERT_GT(darkShare(form->GetClientWidth(), form->GetClientHeight()), 0.95);

    // Resized as a window manager does it, three times: each time the scene, its layers and
    // the docked inspector take the new size, and the inspector shows at the new bottom edge.
    for (const auto& [w, h] : { std::pair { 900, 760 }, std::pair { 640, 520 }, std::pair { 820, 600 } }) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const int paints = test::PaintCount(Host());
        test::ResizeFromOutside(*form->GetWindow(), w, h);
        ASSERT_TRUE(uitest::RunUntil([&] {
            Settle();
            return form->GetClientWidth() == w && form->GetClientHeight() == h
                && test::PaintCount(Host()) > paints;
        }));
        Settle();
        ThvCanvas* canvas = form->hvScene1->GetCanvas();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->GetWidth(), w);
        EXPECT_EQ(canvas->GetHeight(), h);
        EXPECT_EQ(form->Inspector->GetWidth(), static_cast<float>(w));
        EXPECT_FLOAT_EQ(
            form->Inspector->GetPosition()->GetY() + form->Inspector->GetHeight() / 2, static_cast<float>(h));
        EXPECT_GT(darkShare(w, h), 0.95) << "the new bottom edge does not show the inspector";
    }
    SaveScreenshot("main-window-resized.png");
}

TEST_F(MainWindow, TheWheelLosesNoNotchAndThePanelsStayOnTopWhenItBringsTheLetteringPastTheCamera)
{
    const int32_t w = form->GetClientWidth();
    const int32_t h = form->GetClientHeight();
    const int32_t toolBar = static_cast<int32_t>(form->ToolBar->GetHeight());
    const int32_t inspector = static_cast<int32_t>(form->Inspector->GetHeight());
    const Rect top { 0, 0, w, toolBar };
    // The inspector without its scroll bar, which lets what lies behind show through.
    const Rect bottom { 0, h - inspector, w, h - 12 };
    const Rect view { 0, toolBar + 10, w, h - inspector - 10 };
    const std::vector<uint32_t> topBefore = PresentedPixels(top);
    const std::vector<uint32_t> bottomBefore = PresentedPixels(bottom);
    const std::vector<uint32_t> viewBefore = PresentedPixels(view);
    // Of the panels' dark body (the checkerboard shows through their transparent parts, and
    // the letters may show there too), the share still shown alike; the panels are slightly
    // translucent, so what lies behind may tint them a little.
    const auto kept = [](const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
        size_t body = 0;
        size_t same = 0;
        for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
            if (testsupport::Blue(before[i]) >= 0x90 || testsupport::Green(before[i]) >= 0x90
                || testsupport::Red(before[i]) >= 0x90)
                continue;
            ++body;
            same += testsupport::ChannelsNear(before[i], after[i], 16, false);
        }
        return body == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(body);
    };
    const auto changed = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t count = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            count += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return a.empty() ? 0.0 : static_cast<double>(count) / static_cast<double>(a.size());
    };

    // Forward notches over the view until the camera stands just before the lettering, whose
    // frame slab and walls then fill the view and reach past the panels.
    test::SendMotion(Host(), w / 2.0, h / 2.0);
    Settle();
    const float start = form->Camera1->GetPosition()->GetY();
    // No notch is lost on the way: ten back, thirty-five forward and twenty-five back return
    // the camera to where it stood, from a wheel of notches and from a smooth one alike.
    for (const bool smooth : { false, true }) {
        SCOPED_TRACE(smooth ? "smooth" : "notches");
        for (const auto& [count, forward] :
            { std::pair { 10, false }, std::pair { 35, true }, std::pair { 25, false } })
            for (int i = 0; i < count; ++i) {
                using Direction = platform::ui::RawScrollEvent::Direction;
                if (smooth)
                    test::SendScroll(Host(), Direction::Smooth, forward ? -1 : 1, w / 2.0, h / 2.0);
                else
                    test::SendScroll(Host(), forward ? Direction::Up : Direction::Down, 0, w / 2.0, h / 2.0);
            }
        EXPECT_NEAR(form->Camera1->GetPosition()->GetY(), start, 1e-4);
    }
    const int notches = static_cast<int>(std::lround((-1.4f - start) / 0.4f));
    ASSERT_GT(notches, 0);
    for (int i = 0; i < notches; ++i)
        test::SendScroll(Host(), platform::ui::RawScrollEvent::Direction::Up, 0, w / 2.0, h / 2.0);
    EXPECT_NEAR(form->Camera1->GetPosition()->GetY(), start + 0.4f * notches, 1e-3);
    const std::vector<uint32_t> viewClose = PresentedPixels(view);
    ASSERT_GT(changed(viewBefore, viewClose), 0.5) << "the lettering does not fill the view";
    SaveScreenshot("main-window-close.png");
    EXPECT_GT(kept(topBefore, PresentedPixels(top)), 0.97) << "the lettering covers the tool bar";
    EXPECT_GT(kept(bottomBefore, PresentedPixels(bottom)), 0.97) << "the lettering covers the inspector";
}

TEST_F(MainWindow, TabKeepsEachFocusedControlOfTheInspectorInSight)
{
    // At the start size the inspector shows less than half of its controls.
    auto* box = dynamic_cast<TwzScrollBox*>(form->FindComponent("ScrollBox1"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetContentPart(), nullptr);
    ClickOn("textEditor");
    ASSERT_EQ(FocusedName(), "textEditor");
    int inInspector = 0;
    std::string walked;
    for (int i = 0; i < 40; ++i) {
        Type("Tab");
        TwzVisualObject* focused = Focused2D();
        bool inBox = false;
        for (TwzObject* up = focused ? focused->GetParent() : nullptr; up && !inBox; up = up->GetParent())
            inBox = up == box->GetContent();
        if (!inBox)
            continue;
        ++inInspector;
        walked += focused->GetName() + " ";
        const TwzRect view = box->GetContentPart()->GetAbsoluteRect();
        const TwzRect r = focused->GetAbsoluteRect();
        SCOPED_TRACE(focused->GetName());
        EXPECT_GE(r.Left, view.Left - 0.5f);
        EXPECT_LE(r.Right, view.Right + 0.5f);
        EXPECT_GE(r.Top, view.Top - 0.5f);
        EXPECT_LE(r.Bottom, view.Bottom + 0.5f);
    }
    EXPECT_GT(inInspector, 20) << walked;
    SaveScreenshot("main-window-tabbed.png");

    // The horizontal margin's slider, out of sight at the start, is in sight when Tab reaches
    // it, and the arrow keys change what is seen.
    ClickOn("textEditor");
    for (int i = 0; i < 40 && Focused2D() != form->trackFramePaddingHorz; ++i)
        Type("Tab");
    ASSERT_EQ(FocusedName(), "trackFramePaddingHorz");
    const TwzRect view = box->GetContentPart()->GetAbsoluteRect();
    const TwzRect r = form->trackFramePaddingHorz->GetAbsoluteRect();
    EXPECT_TRUE(r.Left >= view.Left - 0.5f && r.Right <= view.Right + 0.5f);
    const float before = form->trackFramePaddingHorz->GetValue();
    Type("Right");
    EXPECT_NE(form->trackFramePaddingHorz->GetValue(), before);
}

TEST_F(MainWindow, TheFocusComesBackAfterTheRenderDialogAndTheAboutPanelHoldsTheKeysWhileItShows)
{
    // The render dialog, closed with Escape and with the title bar's close: the focus is where
    // it was, on the depth slider, not on a control of the tool bar.
    const std::pair<const char*, std::function<void(TfrmExport&)>> closes[] = {
        { "Escape",
            [](TfrmExport& dialog) {
                test::SendKey(*dialog.wzScene1->GetHost(), true, "Escape");
                test::SendKey(*dialog.wzScene1->GetHost(), false, "Escape");
            } },
        { "close button", [](TfrmExport& dialog) { test::SendCloseRequest(*dialog.GetWindow()); } },
    };
    for (const auto& [how, close] : closes) {
        SCOPED_TRACE(how);
        form->trackDepth->FocusObject();
        ASSERT_EQ(FocusedName(), "trackDepth");
        bool closed = false;
        const uint32_t timer = uitest::Gui()->StartTimer(50, [&, close = close](uint32_t) {
            TfrmExport* dialog = ReadyRenderDialog();
            if (closed || !dialog)
                return;
            closed = true;
            close(*dialog);
        });
        ClickOn("btnExport");
        uitest::Gui()->StopTimer(timer);
        ASSERT_TRUE(closed);
        ASSERT_EQ(form->FindComponent("frmExport"), nullptr);
        Settle();
        EXPECT_EQ(FocusedName(), "trackDepth");
    }

    // The colour and font dialogs, closed with Escape: the button that opened them keeps the
    // focus.
    for (const char* button : { "colorFront", "btnFont" }) {
        SCOPED_TRACE(button);
        bool escaped = false;
        const uint32_t timer = uitest::Gui()->StartTimer(50, [&](uint32_t) {
            if (!escaped && platform::ui::test::DialogIsOpen())
                escaped = platform::ui::test::SendKeyToOpenDialog("Escape");
        });
        ClickOn(button);
        uitest::Gui()->StopTimer(timer);
        EXPECT_TRUE(escaped);
        Settle();
        EXPECT_EQ(FocusedName(), button);
    }

    // The about panel takes the keyboard: its OK button has the focus, Tab stays in the panel,
    // and Enter on OK closes it; the focus then goes back to where it was.
    ClickOn("btnAbout");
    ASSERT_TRUE(form->AboutLayout->GetVisible());
    EXPECT_EQ(FocusedName(), "Button1");
    for (int i = 0; i < 4; ++i) {
        Type("Tab");
        TwzVisualObject* focused = Focused2D();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(LayerOf(*focused), form->FindComponent("GUIObjectLayer1")) << focused->GetName();
    }
    // A click behind the panel, on a control or on the view, takes nothing from it.
    ClickOn("textEditor");
    EXPECT_EQ(FocusedName(), "Button1");
    test::SendMotion(Host(), 20, 200);
    test::SendButton(Host(), RawButtonEvent::Type::Press, 1, 20, 200);
    test::SendButton(Host(), RawButtonEvent::Type::Release, 1, 20, 200, { .button1 = true });
    Settle();
    EXPECT_EQ(FocusedName(), "Button1");
    Type("Return");
    EXPECT_FALSE(form->AboutLayout->GetVisible());
    EXPECT_EQ(FocusedName(), "btnAbout");
    Type("Tab");
    ASSERT_NE(Focused2D(), nullptr);
    EXPECT_NE(LayerOf(*Focused2D()), form->FindComponent("GUIObjectLayer1"));

    // OK is also the panel's Cancel button: Escape closes the panel as a click on OK does,
    // and the focus goes back to the button that opened it.
    ClickOn("btnAbout");
    ASSERT_TRUE(form->AboutLayout->GetVisible());
    ASSERT_EQ(FocusedName(), "Button1");
    Type("Escape");
    EXPECT_FALSE(form->AboutLayout->GetVisible());
    EXPECT_EQ(FocusedName(), "btnAbout");
}

// While the about panel shows it lies over the whole window, and what reaches the window goes
// no further than the panel: over the view, over the panel itself and over the panels behind
// it, a drag turns nothing and the wheel moves the camera no more, and a picture dropped on a
// face's well is refused. Once the panel went, the drag and the wheel move the camera again.
TEST_F(MainWindow, WhileTheAboutPanelShowsNeitherAPressADropNorTheWheelReachesTheWindowBehindIt)
{
    const auto camera = [&] {
        return Camera { form->Camera1->GetPosition()->GetY(), form->CameraZ->GetRotateAngle()->GetZ(),
            form->CameraX->GetRotateAngle()->GetX() };
    };
    const auto wheel = [&](platform::ui::Point at) {
        for (int i = 0; i < 3; ++i)
            test::SendScroll(Host(), platform::ui::RawScrollEvent::Direction::Up, 0, at.x, at.y);
        Settle();
    };
    const auto drag = [&](platform::ui::Point at) { Drag(at.x, at.y, at.x + 60, at.y + 30); };

    ClickOn("btnAbout");
    ASSERT_TRUE(form->AboutLayout->GetVisible());
    WaitUntilStill();
    auto* panel = dynamic_cast<ThvVisualObject*>(form->FindComponent("GUIObjectLayer1"));
    ASSERT_NE(panel, nullptr);
    // The view between the tool bar and the panel, where a drag orbits the camera.
    const TwzRect panelBounds = panel->GetScreenBounds();
    const platform::ui::Point view { form->GetClientWidth() / 2,
        static_cast<int32_t>((form->ToolBar->GetHeight() + panelBounds.Top) / 2) };
    ASSERT_GT(view.y, 100) << "no room for an orbit above the panel";
    auto* version = dynamic_cast<TwzVisualObject*>(form->FindComponent("labelVersion"));
    auto* load = dynamic_cast<TwzVisualObject*>(form->FindComponent("btnLoad"));
    ASSERT_TRUE(version && load);
    const struct {
        const char* name;
        platform::ui::Point at;
    } places[] = {
        { "the view", view },
        { "the about panel", MiddleOf(*version) },
        { "the tool bar", MiddleOf(*load) },
        { "the inspector", MiddleOf(*form->imageFront) },
    };
    const Camera before = camera();
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        drag(place.at);
        EXPECT_EQ(camera(), before) << "the drag turned the camera";
        wheel(place.at);
        EXPECT_EQ(camera(), before) << "the wheel moved the camera";
        EXPECT_TRUE(form->AboutLayout->GetVisible());
    }
    const test::DropResult dropped
        = test::DropUris(Host(), { "file:///no-such-folder/picture.png" }, MiddleOf(*form->imageFront));
    EXPECT_TRUE(dropped.completed);
    EXPECT_FALSE(dropped.accepted) << "the well behind the panel took the drop";

    Type("Escape");
    ASSERT_FALSE(form->AboutLayout->GetVisible());
    wheel(view);
    EXPECT_NE(camera().y, before.y) << "the wheel does not zoom once the panel went";
    const Camera zoomed = camera();
    drag(view);
    EXPECT_NE(camera().turnZ, zoomed.turnZ) << "the drag does not orbit once the panel went";
}

// The panel takes what reaches the window from the click on About... until it has gone, not
// only once it has grown: right after the click, while the panels behind fade and before the
// panel has grown from its corner, and right after OK, as it begins to shrink away, the wheel
// over the view zooms nothing, a click on Render... opens nothing, Tab and typed keys stay in
// the panel (a second Escape while it shrinks ends nothing more), and a picture dropped on a
// face's well is refused. Once the panel has gone, the keyboard is back on About..., the wheel
// zooms and Render... opens again; Escape before the panel has grown sends it away for good.
TEST_F(MainWindow, FromTheClickOnAboutUntilThePanelHasGoneNothingReachesTheWindowBehindIt)
{
    platform::ui::Application& app = *uitest::Gui();
    const std::string picture = SolidPictureFile("about-red", 0xFFD02020u);
    const int32_t toolBar = static_cast<int32_t>(form->ToolBar->GetHeight());
    const platform::ui::Point view { form->GetClientWidth() / 4, toolBar + 60 };
    auto* render = dynamic_cast<TwzVisualObject*>(form->FindComponent("btnExport"));
    auto* panel = form->FindComponent("GUIObjectLayer1");
    ASSERT_TRUE(render && panel);
    const platform::ui::Point renderAt = MiddleOf(*render);
    const platform::ui::Point wellAt = MiddleOf(*form->imageFront);
    const std::u16string text = form->textEditor->GetText();
    const auto press = [&](platform::ui::Point at) {
        test::SendMotion(Host(), at.x, at.y);
        test::SendButton(Host(), RawButtonEvent::Type::Press, 1, at.x, at.y);
        test::SendButton(Host(), RawButtonEvent::Type::Release, 1, at.x, at.y, { .button1 = true });
    };
    const auto wheel = [&](platform::ui::Point at) {
        for (int i = 0; i < 3; ++i)
            test::SendScroll(Host(), platform::ui::RawScrollEvent::Direction::Up, 0, at.x, at.y);
    };
    // A render dialog that opens anyway is ended at once, so that the test goes on to say so.
    bool rendered = false;
    const uint32_t endRender = app.StartTimer(20, [&](uint32_t) {
        auto* dialog = dynamic_cast<TfrmExport*>(form->FindComponent("frmExport"));
        if (dialog && dialog->GetWindow() && dialog->GetWindow()->IsVisible()) {
            rendered = true;
            dialog->SetModalResult(platform::ui::kModalCancel);
        }
    });

    const struct {
        const char* moment;
        const char* button; // the click that starts it
        std::vector<const char*> keys; // typed then
    } moments[] = {
        { "right after the click on About...", "btnAbout", { "Tab", "x", "Tab", "y" } },
        { "right after the click on OK", "Button1", { "Tab", "x", "Escape" } },
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.moment);
        // Posted before the click, the checks run in the first turn of the loop that the
        // click's handler waits in, before the panel's first frame.
        bool checked = false;
        app.Post([&] {
            checked = true;
            EXPECT_TRUE(form->AboutLayout->GetVisible());
            const float zoom = form->Camera1->GetPosition()->GetY();
            wheel(view);
            EXPECT_EQ(form->Camera1->GetPosition()->GetY(), zoom) << "the wheel zoomed the view";
            press(renderAt);
            EXPECT_FALSE(rendered) << "Render... opened its dialog";
            rendered = false;
            for (const char* key : moment.keys) {
                test::SendKey(Host(), true, key);
                test::SendKey(Host(), false, key);
            }
            TwzVisualObject* focused = Focused2D();
            EXPECT_TRUE(focused && LayerOf(*focused) == panel)
                << "the keyboard went to " << (focused ? focused->GetName() : "nothing");
            EXPECT_EQ(form->textEditor->GetText(), text) << "the keys reached the text";
            EXPECT_TRUE(form->AboutLayout->GetVisible()) << "the keys ended the panel";
            const test::DropResult dropped = test::DropUris(Host(), { "file://" + picture }, wellAt);
            EXPECT_TRUE(dropped.completed);
            EXPECT_FALSE(dropped.accepted) << "the well behind the panel took the drop";
        });
        ClickOn(moment.button);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(uitest::RunUntil([&] { return !form->Busy(); }));
        EXPECT_EQ(form->Text->GetMaterial()->GetBitmap(), "") << "the dropped picture reached the face";
    }
    EXPECT_FALSE(form->AboutLayout->GetVisible());
    EXPECT_EQ(FocusedName(), "btnAbout");

    const float zoom = form->Camera1->GetPosition()->GetY();
    wheel(view);
    Settle();
    EXPECT_NE(form->Camera1->GetPosition()->GetY(), zoom) << "the wheel does not zoom once the panel went";
    ClickOn(*render);
    EXPECT_TRUE(rendered) << "Render... opens nothing once the panel went";
    app.StopTimer(endRender);

    app.Post([&] { Type("Escape"); });
    ClickOn("btnAbout");
    EXPECT_FALSE(form->AboutLayout->GetVisible()) << "the panel came back after Escape";
    EXPECT_EQ(FocusedName(), "btnAbout");
    std::error_code ignored;
    std::filesystem::remove(picture, ignored);
}

// Pictures chosen for the faces, fine stripes wider than a texture on the letters' sides among
// them: the design saved and opened again shows the very same view, pixel for pixel.
TEST_F(MainWindow, ADesignSavedAndOpenedAgainShowsTheSameView)
{
    auto picture = [](int32_t width, int32_t height, uint32_t first, uint32_t second) {
        auto made = std::make_unique<TwzBitmap>(width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                made->GetScanline(y)[x] = ((x / 3 + y / 5) % 2) ? first : second;
        return made;
    };
    const std::unique_ptr<TwzBitmap> stripes = picture(2500, 31, 0xFF2040C0, 0xFFF0E020);
    const std::unique_ptr<TwzBitmap> front = picture(300, 200, 0xFF804020, 0xFF20A040);
    auto* left = dynamic_cast<TwzImageControl*>(form->imageLeft);
    auto* face = dynamic_cast<TwzImageControl*>(form->imageFront);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(face, nullptr);
    left->SetBitmap(stripes.get());
    face->SetBitmap(front.get());
    ASSERT_EQ(form->Text->GetMaterialLeft()->GetBitmap(), "Left");
    ASSERT_EQ(form->Text->GetMaterial()->GetBitmap(), "Front");

    const Rect view { 100, 120, 600, 480 };
    const std::vector<uint32_t> chosen = PresentedPixels(view);
    // Files of this run's own: two runs of the suite in one build may go side by side.
    const std::string run = std::to_string(getpid());
    const std::string file = std::string(GF_TEST_OUTPUT) + "/saved-view-" + run + ".qgf";
    form->SaveDesign(file);
    SaveScreenshot("main-window-pictures.png");

    // Something else on the faces, then the design opened: the pictures show as they did
    // (the light's position comes back to six digits, which may move an edge by a pixel).
    form->colorLeft->SetColor("#FF000000");
    form->colorFront->SetColor("#FFFFFFFF");
    const std::vector<uint32_t> other = PresentedPixels(view);
    ASSERT_GE(Differing(chosen, other), chosen.size() / 50);
    ASSERT_TRUE(form->OpenDesign(file));
    const std::vector<uint32_t> before = PresentedPixels(view);
    EXPECT_LE(Differing(chosen, before), chosen.size() / 10000);

    // Saved unchanged and opened again: the very same view, pixel for pixel.
    const std::string again = std::string(GF_TEST_OUTPUT) + "/saved-view-again-" + run + ".qgf";
    form->SaveDesign(again);
    form->colorLeft->SetColor("#FF000000");
    form->colorFront->SetColor("#FFFFFFFF");
    ASSERT_GE(Differing(before, PresentedPixels(view)), before.size() / 50);
    ASSERT_TRUE(form->OpenDesign(again));
    const std::vector<uint32_t> after = PresentedPixels(view);
    EXPECT_EQ(Differing(before, after), 0u) << "the view differs after saving and opening";
    SaveScreenshot("main-window-pictures-reopened.png");
}
