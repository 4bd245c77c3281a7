// A render shows the design as it is when the render starts, whatever changed since the last
// one: the scene keeps the canvas its renders draw with from one render to the next, and
// nothing that canvas keeps may outlive the change it was made before.

#include "app/MainForm.h"

#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzMemo.h"
#include "controls/TwzTracks.h"
#include "graphics/Colors.h"
#include "graphics/TwzBitmap.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/rtl/Properties.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

/// The pixels whose channels differ by more than the renderer's own wobble; -1 for pictures
/// of different sizes.
template <class Picture> int64_t Differing(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int64_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += !Near(a.pixels[i], b.pixels[i], 2);
    return count;
}

class RenderFollowsTheDesign : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        folder = fs::path(GF_TEST_OUTPUT) / "render-follows"
            / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-"
                + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    /// A picture file of stripes of two colours, `size` pixels square.
    std::string Stripes(const std::string& name, uint32_t a, uint32_t b, int32_t size = 64)
    {
        TwzBitmap picture(size, size);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                picture.GetScanline(y)[x] = (x / 8 + y / 16) % 2 ? a : b;
        const std::string file = (folder / name).string();
        picture.SaveToFile(file);
        return file;
    }

    /// Chooses a picture file for a face's well, as a drop or the file dialog does, and waits
    /// until the well and its face show it (stored as JPEG, its colours move a little).
    void Choose(TwzControl* well, const std::string& file, uint32_t corner)
    {
        ASSERT_NE(well, nullptr);
        bool handled = false;
        form->PictureFileChosen(well, file, handled);
        ASSERT_TRUE(handled);
        ASSERT_TRUE(uitest::RunUntil([&] {
            const TwzBitmap* shown = app::PictureOf(well);
            return !form->Busy() && shown && !shown->Pixels().empty() && Near(shown->Pixels()[0], corner, 12);
        })) << file;
        Settle();
    }

    struct Picture {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
    };
    /// The lettering rendered off screen as the render dialog renders it, on the background
    /// the design chose.
    Picture Render()
    {
        uint32_t clear = 0;
        if (form->radioSolid && form->radioSolid->GetIsChecked() && form->colorBackground)
            clear = TextToColor(form->colorBackground->GetColor());
        TwzBitmap picture(1, 1);
        EXPECT_TRUE(form->Preview->MakeScreenshot(&picture, 320, 200, clear, 3));
        return { picture.GetWidth(), picture.GetHeight(),
            { picture.Pixels().begin(), picture.Pixels().end() } };
    }
    /// The same with nothing kept from earlier renders.
    Picture RenderFromScratch()
    {
        (void)form->hvScene1->TakeScreenshotTile();
        return Render();
    }

    fs::path folder;
};

} // namespace

TEST_F(RenderFollowsTheDesign, EachRenderShowsTheDesignAsItIsAfterAnyChangeSinceTheLast)
{
    // Turned a little, so that the sides of the letters and of the slab show too.
    form->CameraZ->GetRotateAngle()->SetZ(25);
    form->CameraX->GetRotateAngle()->SetX(-15);
    const std::string red = Stripes("red.png", 0xFFE02020, 0xFF801010);
    const std::string green = Stripes("green.png", 0xFF20C040, 0xFF106020);
    const std::string blue = Stripes("blue.png", 0xFF2050E0, 0xFF102870);
    const std::string wide = Stripes("wide.png", 0xFFE0C020, 0xFF706010, 96);
    const auto setTrack = [](TwzCustomTrack* track, float value) {
        ASSERT_NE(track, nullptr);
        track->SetValue(value);
    };
    const struct {
        const char* change;
        std::function<void()> make;
    } steps[] = {
        { "a picture on the letters' front", [&] { Choose(form->imageFront, red, 0xFF801010); } },
        { "another picture of the same size there", [&] { Choose(form->imageFront, green, 0xFF106020); } },
        { "a colour there", [&] { form->colorFront->SetColor("#FF3060D0"); } },
        { "a picture there again", [&] { Choose(form->imageFront, blue, 0xFF102870); } },
        { "a picture of another size there", [&] { Choose(form->imageFront, wide, 0xFF706010); } },
        { "a picture on the letters' sides", [&] { Choose(form->imageLeft, red, 0xFF801010); } },
        { "another picture there", [&] { Choose(form->imageLeft, green, 0xFF106020); } },
        { "a picture on the slab's front", [&] { Choose(form->frameFrontImage, red, 0xFF801010); } },
        { "another picture there", [&] { Choose(form->frameFrontImage, blue, 0xFF102870); } },
        { "a picture on the slab's sides", [&] { Choose(form->frameLeftImage, green, 0xFF106020); } },
        { "another picture there", [&] { Choose(form->frameLeftImage, red, 0xFF801010); } },
        { "a colour on the slab's front", [&] { form->frameFrontColor->SetColor("#FFC0C0C0"); } },
        { "the text",
            [&] {
                form->textEditor->SetText(u"Ag\nbc");
                form->textEditorChangeTracking(form->textEditor);
                form->FlushFrameUpdate();
            } },
        { "the font",
            [&] {
                form->Text->GetFont()->SetFamily("DejaVu Serif");
                form->UpdateFrame();
            } },
        { "the size", [&] { setTrack(form->trackSize, 20); } },
        { "the depth", [&] { setTrack(form->trackDepth, 1.5f); } },
        { "the slab's depth", [&] { setTrack(form->trackFrameDepth, 0.9f); } },
        { "the slab's padding", [&] { setTrack(form->trackFramePaddingHorz, 1.2f); } },
        { "the slab's corner radius", [&] { setTrack(form->trackFrameRadius, 1.0f); } },
        { "the slab's corners", [&] { form->checkFrameTopRight->SetIsChecked(true); } },
        { "the corners' style",
            [&] { rtl::SetPropValue(*form->listFrameCorner, "ItemIndex", int64_t { 1 }); } },
        { "no slab", [&] { form->checkFrame->SetIsChecked(false); } },
        { "the slab again", [&] { form->checkFrame->SetIsChecked(true); } },
        { "a solid background", [&] { form->colorBackground->SetColor("#FF204060"); } },
    };
    Picture previous = RenderFromScratch();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        // The window draws the change first, as it does while the person looks at it.
        ASSERT_TRUE(uitest::PresentFrame(Host()));
        const Picture rendered = Render();
        const Picture fresh = RenderFromScratch();
        EXPECT_NE(Differing(fresh, previous), 0) << "the change does not show in a render at all";
        EXPECT_EQ(Differing(rendered, fresh), 0) << "the render differs from one made from scratch";
        previous = fresh;
    }
}
