// A picture with translucent pixels on a face of the lettering, in a real window: the view
// shows each pixel's colour over what lies behind the face, blended once, over the view's
// backdrop and over the slab, and a render saved as PNG on a transparent background holds the
// picture's straight colour with its alpha.

#include "app/ExportForm.h"
#include "app/MainForm.h"

#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "graphics/TwzBitmap.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

using testsupport::Alpha;
using testsupport::Channel;
using testsupport::Hex;

class TranslucentPicture : public apptest::MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        for (const std::string& file : files)
            std::remove(file.c_str());
    }

    /// Chooses a picture file of one colour (premultiplied, as the bitmaps hold it) for a
    /// face's well, as a drop or the file dialog does, and waits until the well and its face
    /// show it.
    void Choose(TwzControl* well, const char* name, uint32_t argb)
    {
        ASSERT_NE(well, nullptr);
        files.push_back(SolidPictureFile(name, argb));
        bool handled = false;
        form->PictureFileChosen(well, files.back(), handled);
        ASSERT_TRUE(handled);
        ASSERT_TRUE(uitest::RunUntil([&] {
            const TwzBitmap* shown = app::PictureOf(well);
            return !form->Busy() && shown && !shown->Pixels().empty()
                && Alpha(shown->Pixels()[0]) == static_cast<int>(argb >> 24);
        })) << name;
        Settle();
    }

    /// The view's pixels over the lettering's box, in a frame presented after everything so far.
    std::vector<uint32_t> View()
    {
        Settle();
        return PresentedPixels(box);
    }

    platform::ui::Rect box;
    std::vector<std::string> files;
};

/// The pixels of a picture `width` pixels wide, `count` in all, for which `keep` holds there
/// and at every pixel up to two away: the inside of what it picks, away from its edges.
template <class Keep> std::vector<size_t> Inside(size_t count, int32_t width, Keep keep)
{
    const auto height = static_cast<int32_t>(count / static_cast<size_t>(width));
    const auto at = [&](int32_t x, int32_t y) {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    };
    std::vector<size_t> inside;
    for (int32_t y = 2; y + 2 < height; ++y) {
        for (int32_t x = 2; x + 2 < width; ++x) {
            bool all = true;
            for (int32_t dy = -2; dy <= 2 && all; ++dy)
                for (int32_t dx = -2; dx <= 2 && all; ++dx)
                    all = keep(at(x + dx, y + dy));
            if (all)
                inside.push_back(at(x, y));
        }
    }
    return inside;
}

} // namespace

TEST_F(TranslucentPicture, ShowsItsColourOverWhatLiesBehindOnceInTheViewAndInASavedRender)
{
    // Orange at alpha 128: over what lies behind the face each pixel shows c x L x a + behind
    // x (1 - a), L the light on the face (a white face shows it). Blended twice, the orange
    // would show c x L x a x a.
    const uint32_t kOrange = testsupport::Premultiplied({ 250, 150, 20, 128 });
    const double a = 128.0 / 255;
    const TwzRect bounds = form->Text->GetScreenBounds();
    box = { std::max(0, static_cast<int32_t>(bounds.Left)), std::max(0, static_cast<int32_t>(bounds.Top)),
        std::min(form->hvScene1->GetWidth(), static_cast<int32_t>(bounds.Right)),
        std::min(form->hvScene1->GetHeight(), static_cast<int32_t>(bounds.Bottom)) };
    ASSERT_GT(box.Width(), 40);
    ASSERT_GT(box.Height(), 20);

    // What lies behind the letters' front as it is drawn: the view without the letters (their
    // back and sides, drawn after the front, lie behind it), over the slab and over the
    // backdrop.
    ASSERT_TRUE(form->checkFrame->GetIsChecked());
    form->Text->SetVisible(false);
    const std::vector<uint32_t> slab = View();
    form->checkFrame->SetIsChecked(false);
    const std::vector<uint32_t> backdrop = View();
    form->Text->SetVisible(true);
    // The letters' front: where a black and a white front look apart (their sides look the
    // same). The light on it: the white front shows it.
    form->colorFront->SetColor("#FF000000");
    const std::vector<uint32_t> black = View();
    form->colorFront->SetColor("#FFFFFFFF");
    const std::vector<uint32_t> white = View();
    const std::vector<size_t> front = Inside(white.size(), box.Width(),
        [&](size_t i) { return testsupport::ChannelDistance(white[i], black[i]) > 40; });
    ASSERT_GT(front.size(), 100u) << "the inside of the letters' front";

    Choose(form->imageFront, "orange", kOrange);
    const std::vector<uint32_t> overBackdrop = View();
    form->checkFrame->SetIsChecked(true);
    const std::vector<uint32_t> overSlab = View();
    SaveScreenshot("translucent-picture-view.png");

    for (const auto& [shown, behind, where] : { std::tuple { &overBackdrop, &backdrop, "over the backdrop" },
             std::tuple { &overSlab, &slab, "over the slab" } }) {
        SCOPED_TRACE(where);
        const std::vector<size_t>& inside = front;
        int wrong = 0;
        for (size_t i : inside) {
            uint32_t expected = 0xFF000000u;
            for (int shift : { 16, 8, 0 }) {
                const double light = Channel(white[i], shift) / 255.0;
                const double value = Channel(kOrange, shift) * light + Channel((*behind)[i], shift) * (1 - a);
                expected |= static_cast<uint32_t>(std::lround(value)) << shift;
            }
            if (!testsupport::ChannelsNear((*shown)[i], expected, 2, false) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << i % box.Width() << "," << i / box.Width() << ": "
                              << Hex((*shown)[i]) << ", expected " << Hex(expected) << " (behind "
                              << Hex((*behind)[i]) << ", white " << Hex(white[i]) << ")";
        }
        EXPECT_EQ(wrong, 0) << "of " << inside.size() << " pixels";
    }

    // Render... on a transparent background, without the slab, saved as PNG: the letters'
    // front holds the lit orange at alpha 128, read back premultiplied.
    form->checkFrame->SetIsChecked(false);
    Settle();
    const std::string file
        = std::string(GF_TEST_OUTPUT) + "/translucent-picture-" + std::to_string(getpid()) + ".png";
    files.push_back(file);
    bool stepped = false;
    const uint32_t timer = WhenRenderDialogReady(
        [&](TfrmExport& dialog) {
            EXPECT_TRUE(dialog.checkTransparent->GetIsChecked());
            dialog.SavePicture(file);
        },
        stepped);
    form->btnExportClick(nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
    uitest::Gui()->StopTimer(timer);
    TwzBitmap saved(1, 1);
    ASSERT_TRUE(saved.LoadFromFile(file));
    const std::vector<uint32_t> pixels(saved.Pixels().begin(), saved.Pixels().end());
    // The letters' front, half transparent; their sides are opaque.
    const std::vector<size_t> inside = Inside(
        pixels.size(), saved.GetWidth(), [&](size_t i) { return std::abs(Alpha(pixels[i]) - 128) <= 16; });
    ASSERT_GT(inside.size(), 100u) << "the inside of the letters' front";
    // The light as the view showed it on the white front, in the middle of the letters.
    const uint32_t light = white[front[front.size() / 2]];
    uint32_t expected = 128u << 24;
    for (int shift : { 16, 8, 0 })
        expected
            |= static_cast<uint32_t>(std::lround(Channel(kOrange, shift) * Channel(light, shift) / 255.0))
            << shift;
    int wrong = 0;
    for (size_t i : inside) {
        if (!testsupport::ChannelsNear(pixels[i], expected, 2) && wrong++ < 5)
            ADD_FAILURE() << "saved pixel " << i % saved.GetWidth() << "," << i / saved.GetWidth() << ": "
                          << Hex(pixels[i]) << ", expected " << Hex(expected);
    }
    EXPECT_EQ(wrong, 0) << "of " << inside.size() << " pixels";
}
