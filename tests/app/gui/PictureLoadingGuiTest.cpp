// Large pictures and designs in the real window: a picture file dropped on a face's well is read
// while the window goes on presenting frames, and the face changes only once the picture is
// ready; a design holding a large picture is read the same way, nothing of it applied before
// the whole file is read.

#include "app/MainForm.h"

#include "controls/TwzImageControl.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/rtl/Object.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace test = platform::ui::test;

namespace {

// A photograph-like picture of 3072 x 3072 pixels: decoding it and giving it its stored form
// takes many frames' time in any build.
std::string LargePicture(const char* name)
{
    const std::string file
        = std::string(GF_TEST_OUTPUT) + "/" + name + "-" + std::to_string(getpid()) + ".png";
    TwzBitmap picture(3072, 3072);
    uint32_t seed = 0x2545F491u;
    for (int32_t y = 0; y < picture.GetHeight(); ++y) {
        uint32_t* row = picture.GetScanline(y);
        for (int32_t x = 0; x < picture.GetWidth(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t grain = (seed >> 24) & 0x0F;
            row[x] = 0xFF000000u | (((x >> 4) + grain) & 0xFF) << 16 | (((y >> 4) + grain) & 0xFF) << 8
                | ((x + y) >> 5 & 0xFF);
        }
    }
    picture.SaveToFile(file);
    return file;
}

// What the test hears from the loop while the window works: whether a frame was presented
// after the work began and before its result showed.
struct Watcher final : rtl::TObject {
    TfrmMain* form = nullptr;
    bool started = false; // the drop reached the well, or the read began
    int paintsAtStart = 0;
    int framesMeanwhile = 0; // frames presented after the start while the result did not show
    std::function<bool()> showsResult;

    void Dropped(rtl::TObject*, const TwzDragObject&, const TwzPoint&) { Start(); }
    void Start()
    {
        started = true;
        paintsAtStart = test::PaintCount(*form->hvScene1->GetHost());
    }
    void Tick()
    {
        if (!started || showsResult())
            return;
        const int paints = test::PaintCount(*form->hvScene1->GetHost());
        if (paints > paintsAtStart + framesMeanwhile)
            framesMeanwhile = paints - paintsAtStart;
        // A frame asked for now comes while the work goes on, unless the loop is held.
        form->hvScene1->AddUpdateRect({ 0, 0, 0, 0 });
    }
};

using PictureLoading = apptest::MainWindowTest;

} // namespace

TEST_F(PictureLoading, TheWindowPaintsWhileAPictureDroppedOnAFaceLoadsAndTheFaceChangesAtTheEnd)
{
    const std::string file = LargePicture("dropped");
    auto* well = dynamic_cast<TwzImageControl*>(form->imageBack);
    ASSERT_NE(well, nullptr);
    ASSERT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "");
    Watcher watcher;
    watcher.form = form.get();
    watcher.showsResult = [&] { return !form->Text->GetMaterialBack()->GetBitmap().empty(); };
    well->OnDragDrop.Bind<&Watcher::Dropped>(&watcher);
    platform::ui::Application& application = *uitest::Gui();
    const uint32_t ticks = application.StartTimer(5, [&](uint32_t) { watcher.Tick(); });

    const test::DropResult dropped = test::DropUris(Host(), { "file://" + file }, MiddleOf(*well));
    EXPECT_TRUE(dropped.completed);
    EXPECT_TRUE(uitest::RunUntil([&] { return watcher.showsResult() && !form->Busy(); }));
    application.StopTimer(ticks);
    well->OnDragDrop.Clear();

    EXPECT_TRUE(watcher.started) << "the drop did not reach the well";
    EXPECT_GE(watcher.framesMeanwhile, 2) << "no frame was presented while the picture loaded";
    EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "Back");
    const TwzBitmap* shown = well->GetBitmap();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetWidth(), std::min(3072, hvMaxTextureWidth)) << "not reduced to what a face shows";
    EXPECT_TRUE(form->GetWindow()->IsEnabled());
    std::filesystem::remove(file);
}

TEST_F(PictureLoading, TheWindowPaintsWhileADesignIsReadAndShowsItOnlyWhenWhole)
{
    const std::string picture = LargePicture("design");
    // A design whose back shows the large picture and whose depth differs from the window's.
    const std::string design
        = std::string(GF_TEST_OUTPUT) + "/large-design-" + std::to_string(getpid()) + ".qgf";
    {
        rtl::TOwned<TfrmMain> maker(TfrmMain::Create(nullptr));
        TwzBitmap whole(1, 1);
        ASSERT_TRUE(whole.LoadFromFile(picture));
        dynamic_cast<TwzImageControl*>(maker->imageBack)->SetBitmap(&whole);
        maker->imageBackChange(maker->imageBack);
        maker->trackDepth->SetValue(2.5f);
        maker->SaveDesign(design);
    }
    const float depth = form->trackDepth->GetValue();
    ASSERT_NE(depth, 2.5f);
    Watcher watcher;
    watcher.form = form.get();
    bool opened = false;
    watcher.showsResult = [&] { return opened || form->trackDepth->GetValue() != depth; };
    platform::ui::Application& application = *uitest::Gui();
    const uint32_t ticks = application.StartTimer(5, [&](uint32_t) { watcher.Tick(); });
    watcher.Start();
    EXPECT_TRUE(form->OpenDesign(design));
    opened = true;
    application.StopTimer(ticks);

    EXPECT_GE(watcher.framesMeanwhile, 2) << "no frame was presented while the design was read";
    EXPECT_FLOAT_EQ(form->trackDepth->GetValue(), 2.5f);
    EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "Back");
    std::filesystem::remove(picture);
    std::filesystem::remove(design);
}
