// The designer's main window on the real window system, walked with Tab as a person walks it:
// every stop the keyboard reaches shows where the focus is, by pixels around it that differ
// from the same window with nothing focused.

#include "app/MainForm.h"

#include "controls/TwzScrollBox.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvScene.h"
#include "tests/app/gui/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

class FocusRings : public apptest::MainWindowTest {
protected:
    /// Where the focus is: the 3D object that has it and, for a screen layer, its 2D object.
    struct Stop {
        ThvVisualObject* object = nullptr;
        TwzVisualObject* inner = nullptr;
        bool operator==(const Stop&) const = default;
    };
    Stop StopNow() { return { form->hvScene1->GetFocused(), Focused2D() }; }
    static std::string NameOf(const Stop& stop)
    {
        if (stop.inner)
            return stop.inner->GetName();
        if (stop.object)
            return stop.object->GetName() + " with nothing inside";
        return "nothing";
    }
    /// The whole client area once the window is still.
    std::vector<uint32_t> Frame()
    {
        WaitUntilStill();
        return PresentedPixels({ 0, 0, form->GetClientWidth(), form->GetClientHeight() });
    }
    /// The window as it is, with nothing focused; the stop is focused again after.
    std::vector<uint32_t> UnfocusedFrame(const Stop& stop)
    {
        form->hvScene1->SetFocused(nullptr);
        std::vector<uint32_t> frame = Frame();
        if (stop.inner)
            stop.inner->FocusObject();
        else if (stop.object)
            stop.object->SetFocus();
        return frame;
    }
    /// Where a stop is drawn, with room around it for a ring drawn outside its bounds; the
    /// whole window for a stop that is no 2D object.
    platform::ui::Rect AreaOf(const Stop& stop)
    {
        constexpr int32_t kRoom = 6;
        ThvCustomObjectLayer* layer = stop.inner ? LayerOf(*stop.inner) : nullptr;
        if (!layer)
            return { 0, 0, form->GetClientWidth(), form->GetClientHeight() };
        const TwzRect r = stop.inner->GetAbsoluteRect();
        const TwzRect plate = layer->GetScreenBounds();
        return { static_cast<int32_t>(plate.Left + r.Left) - kRoom,
            static_cast<int32_t>(plate.Top + r.Top) - kRoom,
            static_cast<int32_t>(plate.Left + r.Right) + kRoom,
            static_cast<int32_t>(plate.Top + r.Bottom) + kRoom };
    }
    /// The pixels of `r` that differ between two frames by more than a faint shade.
    int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const platform::ui::Rect& r)
    {
        const int32_t w = form->GetClientWidth();
        const int32_t h = form->GetClientHeight();
        int count = 0;
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y) {
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                for (int shift = 0; shift < 24; shift += 8) {
                    const int p = static_cast<int>((a[i] >> shift) & 0xFF);
                    const int q = static_cast<int>((b[i] >> shift) & 0xFF);
                    if (std::abs(p - q) > 24) {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }
};

} // namespace

TEST_F(FocusRings, EveryTabStopOfTheMainWindowShowsWhereTheFocusIs)
{
    // The picture strip shows, so its list is among the stops. From the empty view, Shift+Tab
    // goes to the last stop, the tool bar's About button; Tab from there walks every stop once
    // round, back to it.
    ClickOn("btnImageList");
    ASSERT_TRUE(form->ImageLayout->GetVisible());
    Click(20, 300);
    Type("Tab", { .shift = true });
    const Stop about = StopNow();
    ASSERT_EQ(about.inner, form->FindComponent("btnAbout")) << NameOf(about);

    // The inspector scrolls to bring a stop into sight: the window with nothing focused is
    // taken once for each place it scrolls to.
    auto* inspector = dynamic_cast<TwzScrollBox*>(form->FindComponent("ScrollBox1"));
    ASSERT_NE(inspector, nullptr);
    std::map<float, std::vector<uint32_t>> unfocused;
    Stop stop = about;
    std::vector<std::string> walk;
    for (int i = 0; i < 80; ++i) {
        const std::string name = NameOf(stop);
        walk.push_back(name);
        SCOPED_TRACE(name);
        const std::vector<uint32_t> focused = Frame();
        const float scrolled = inspector->GetHScrollOffset();
        if (!unfocused.contains(scrolled)) {
            unfocused[scrolled] = UnfocusedFrame(stop);
            ASSERT_EQ(StopNow(), stop) << "focused again as it was";
            ASSERT_EQ(inspector->GetHScrollOffset(), scrolled);
        }
        // A ring round even the smallest stop, a radio button, changes well over a hundred.
        EXPECT_GE(Differing(focused, unfocused[scrolled], AreaOf(stop)), 100) << "no ring shows";
        Type("Tab");
        stop = StopNow();
        if (stop == about)
            break;
    }
    std::string walked;
    for (const std::string& name : walk)
        walked += name + " ";
    EXPECT_EQ(stop, about) << "not round in 80 stops: " << walked;
    // The walk went through the inspector, the strip and the tool bar.
    for (const char* name :
        { "imageFront", "textEditor", "checkFrame", "frameBackColor", "ImagesList", "btnLoad" })
        EXPECT_NE(walked.find(std::string(name) + " "), std::string::npos) << name << " in " << walked;
}
