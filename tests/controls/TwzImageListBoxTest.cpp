// The image list box (which files it takes, folders in name order, pictures loaded on
// workers only for painted items while the GUI loop keeps running, items freed while their
// picture loads, dragging a picture out) and the image viewer (best fit, centring, wheel
// zoom, bound values).

#include "ControlsTest.h"

#include "controls/TwzImageControl.h"
#include "controls/TwzImageListBox.h"
#include "controls/TwzImageViewer.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFilterGdiPlus.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Worker.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzImage.h"
#include "ui2d/TwzText.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace controlstest;

namespace {

namespace fs = std::filesystem;

// Removes whatever an earlier run left in the folder, so each test starts from an empty folder
// under the test output directory.
fs::path FreshFolder(const std::string& name)
{
    const fs::path dir = fs::path(GF_TEST_OUTPUT) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Fills the picture with one opaque colour and saves it. Returns the full path so that callers can
// hand it straight to SetData.
std::string SavePicture(const fs::path& file, int32_t width, int32_t height)
{
    TwzBitmap picture(width, height);
    picture.Clear(0xFF208040);
    picture.SaveToFile(file.string());
    return file.string();
}

/// The program's filter, whose loads wait at a gate until the test opens it (or a bound
/// passes, so that a load made on the test's own thread cannot wait for ever).
class GatedFilter : public TwzFilter {
public:
    // Must run before the loads start. It shuts the gate and clears the reached flag, so Reached
    // reports only loads made after this call. The ten-second bound means a load at time T waits
    // until T+10s at most.
    static void Close()
    {
        s_open = false;
        s_reached = false;
        s_bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }
    // Lets every waiting load through at once. The gate stays open until the next Close.
    static void Open() { s_open = true; }
    /// Whether a load has come to the gate.
    static bool Reached() { return s_reached; }

    // Forwards to the GDI+ filter, so the gated filter reports the same file types and picture
    // sizes.
    static std::string GetFileTypes() { return TwzFilterGdiPlus::GetFileTypes(); }
    static TwzPoint GetImageSize(const std::string& fileName)
    {
        return TwzFilterGdiPlus::GetImageSize(fileName);
    }

    // Each load waits at the gate first and then delegates. Saves below delegate without waiting,
    // because only loading is gated.
    bool LoadFromFile(const std::string& fileName, float rotate, TwzBitmap& bitmap) override
    {
        Wait();
        return m_filter.LoadFromFile(fileName, rotate, bitmap);
    }
    bool LoadThumbnailFromFile(const std::string& fileName, float fitWidth, float fitHeight, bool useEmbedded,
        TwzBitmap& bitmap) override
    {
        Wait();
        return m_filter.LoadThumbnailFromFile(fileName, fitWidth, fitHeight, useEmbedded, bitmap);
    }
    void SaveToFile(const std::string& fileName, TwzBitmap& bitmap, const std::string& params) override
    {
        m_filter.SaveToFile(fileName, bitmap, params);
    }
    bool LoadFromStream(rtl::TStream& stream, TwzBitmap& bitmap) override
    {
        Wait();
        return m_filter.LoadFromStream(stream, bitmap);
    }
    void SaveToStream(rtl::TStream& stream, TwzBitmap& bitmap, const std::string& format,
        const std::string& params) override
    {
        m_filter.SaveToStream(stream, bitmap, format, params);
    }

private:
    // Sets the reached flag before waiting, so a test polling Reached learns a load is under way
    // while it is still held. It then polls every millisecond until the gate opens or the bound
    // passes.
    static void Wait()
    {
        s_reached = true;
        while (!s_open && std::chrono::steady_clock::now() < s_bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    TwzFilterGdiPlus m_filter;
    // Starts open, so loads pass straight through when no test has closed the gate. These statics
    // are shared by every instance and every worker thread.
    static inline std::atomic<bool> s_open { true };
    static inline std::atomic<bool> s_reached { false };
    static inline std::chrono::steady_clock::time_point s_bound;
};
// A test swaps this into DefaultFilterClass, so that new loads go through the gate.
constexpr TwzFilterClass kGatedFilterClass = MakeFilterClass<GatedFilter>();

// Gives the file-name part of each item's name, in list order. An item that is not a
// TwzImageListBoxItem shows up as "?" in the compared vector instead of being dereferenced as
// null.
std::vector<std::string> FileNames(TwzImageListBox& box)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < box.Count(); ++i) {
        auto* item = dynamic_cast<TwzImageListBoxItem*>(box.ItemByIndex(i));
        names.push_back(item ? fs::path(item->GetFileName()).filename().string() : "?");
    }
    return names;
}

} // namespace

class ImageListBox : public ControlsTest {
protected:
    /// Waits until every worker has returned, then runs the hand-overs they posted.
    void FinishLoads()
    {
        // The wait is bounded, and the ASSERT fails the test rather than hanging it when a worker
        // never returns. ProcessMessages then delivers the results the workers posted back to the
        // GUI thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (platform::ui::RunningWorkers() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(platform::ui::RunningWorkers(), 0);
        app->ProcessMessages();
    }
    // Gives nullptr for an item of another type.
    static TwzImageListBoxItem* ItemAt(TwzImageListBox& box, int32_t index)
    {
        return dynamic_cast<TwzImageListBoxItem*>(box.ItemByIndex(index));
    }
};

TEST_F(ImageListBox, AddFileTakesPictureFilesOnlyAndSelectsTheFirst)
{
    auto* box = Add<TwzImageListBox>("box", { 0, 0, 200, 100 });
    EXPECT_FLOAT_EQ(box->GetItemHeight(), 100) << "the width it was made with";
    EXPECT_TRUE(box->GetUseThumbnails());
    box->SetItemHeight(40);
    // None of these files exist, so the choice rests on the names alone. The .JPG name in capitals
    // is kept, while .txt, no extension and the unknown ".g" are dropped.
    for (const char* name :
        { "/pics/HOLIDAY.JPG", "/pics/notes.txt", "/pics/noextension", "/pics/x.g", "/pics/b.png" })
        box->AddFile(name);
    EXPECT_EQ(FileNames(*box), (std::vector<std::string> { "HOLIDAY.JPG", "b.png" }));
    EXPECT_EQ(box->GetItemIndex(), 0);
    TwzImageListBoxItem* item = ItemAt(*box, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->GetHeight(), 40);
    EXPECT_FALSE(item->GetStored());
    // Tag 1 marks a picture not yet requested. Painting the item sets it to 0, as the later tests
    // show.
    EXPECT_EQ(item->GetTag(), 1) << "not requested before it is painted";
    TwzImage* image = item->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(item->GetTagObject(), image);
    EXPECT_EQ(image->GetParent(), item);
    EXPECT_EQ(image->GetAlign(), vaClient);
    // Without file names the picture leaves 4 at the bottom. With ShowFileName it leaves 20, as
    // checked further down.
    EXPECT_FLOAT_EQ(image->GetPadding()->GetBottom(), 4);
    EXPECT_FALSE(image->GetHitTest());

    box->SetShowFileName(true);
    box->AddFile("/pics/third.png");
    EXPECT_FLOAT_EQ(ItemAt(*box, 2)->GetImage()->GetPadding()->GetBottom(), 20) << "room for the name";
    // Changing the height also resizes the items already in the list.
    box->SetItemHeight(30);
    for (int32_t i = 0; i < box->Count(); ++i)
        EXPECT_FLOAT_EQ(box->ItemByIndex(i)->GetHeight(), 30);

    // The item's style shows the name without its folder.
    TwzImageListBoxItem* third = ItemAt(*box, 2);
    // The style has to be loaded before FindResource can find the "text" and "textborder"
    // resources.
    third->LoadStyle();
    auto* text = dynamic_cast<TwzText*>(third->FindResource("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), u"third.png");
    EXPECT_TRUE(dynamic_cast<TwzVisualObject*>(third->FindResource("textborder"))->GetVisible());
}

TEST_F(ImageListBox, AddFolderAddsThePicturesInNameOrderWithoutSubFoldersOrPipes)
{
    const fs::path dir = FreshFolder("image-list-folder");
    SavePicture(dir / "b.PNG", 4, 4);
    SavePicture(dir / "A.jpg", 4, 4);
    SavePicture(dir / "c.gif", 4, 4);
    // Neither this text file, the sub-folder named like a picture, nor the picture inside that
    // sub-folder may be added.
    std::ofstream(dir / "readme.txt") << "text";
    fs::create_directories(dir / "sub.png");
    SavePicture(dir / "sub.png" / "inner.png", 4, 4);
    // Reading a named pipe would wait for a writer forever.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

    auto* box = Add<TwzImageListBox>("box", { 0, 0, 200, 100 });
    box->AddFolder(dir.string());
    // Only the three picture files at the top level come in, in name order.
    EXPECT_EQ(FileNames(*box), (std::vector<std::string> { "A.jpg", "b.PNG", "c.gif" }));
    EXPECT_EQ(box->GetItemIndex(), 0);
    EXPECT_EQ(ItemAt(*box, 0)->GetFileName(), (dir / "A.jpg").string()) << "the full name";

    // Not cleared first; a trailing separator is fine; a missing folder adds nothing.
    box->AddFolder(dir.string() + "/");
    // AddFolder appends, so the same three pictures are added again: 3 + 3 = 6.
    EXPECT_EQ(box->Count(), 6);
    box->AddFolder((dir / "missing").string());
    EXPECT_EQ(box->Count(), 6);
    box->Clear();
    EXPECT_EQ(box->Count(), 0);
}

TEST_F(ImageListBox, FiftyPicturesLoadOnWorkersWhileTheGuiLoopKeepsTurning)
{
    const fs::path dir = FreshFolder("image-list-fifty");
    for (int i = 0; i < 50; ++i)
        SavePicture(dir / ("p" + std::to_string(100 + i) + ".png"), 40 + i, 30);
    auto* box = Add<TwzImageListBox>("box", { 0, 0, 200, 100 });
    box->SetItemHeight(10);
    // 200 / 20 gives ten columns and 100 / 10 gives ten rows: a hundred slots for fifty items.
    box->TwzListBox::SetItemWidth(20); // ten columns: every item in view
    box->AddFolder(dir.string());
    ASSERT_EQ(box->Count(), 50);
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(box->ItemByIndex(i)->GetTag(), 1);

    // The loads wait at a gate until the loop has turned while they were under way.
    const TwzFilterClass* const previousFilter = DefaultFilterClass;
    // Swapped before painting, so that every load the paint starts goes through the gate.
    DefaultFilterClass = &kGatedFilterClass;
    GatedFilter::Close();
    // Painting the items is what sends their loads to the workers.
    PaintAll();
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(box->ItemByIndex(i)->GetTag(), 0) << "painted items request their picture";

    // The GUI thread keeps turning its loop while the pictures load on workers, then they come
    // in, one by one.
    auto loaded = [&] {
        // A width above 1 counts as loaded. Width 1 is what an item shows before its picture
        // arrives, as the shut-down check in the next test expects.
        int count = 0;
        for (int32_t i = 0; i < 50; ++i)
            count += ItemAt(*box, i)->GetImage()->GetBitmap()->GetWidth() > 1 ? 1 : 0;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until at least one load is held at the gate, so the turns below happen while pictures
    // are under way.
    while (!GatedFilter::Reached() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int turns = 0;
    int turnsWhileLoading = 0;
    // Each of the three turns posts a callback and runs the loop. With the gate shut, each turn
    // should see fewer than 50 pictures and count as a turn while loading.
    for (int i = 0; i < 3; ++i) {
        app->Post([&] { ++turns; });
        app->ProcessMessages();
        turnsWhileLoading += loaded() < 50 ? 1 : 0;
    }
    // Opening the gate releases the held loads. The loop below keeps processing messages so their
    // hand-overs reach the items.
    GatedFilter::Open();
    while (loaded() < 50 && std::chrono::steady_clock::now() < deadline) {
        app->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Restored before the checks, so that later code uses the previous filter again.
    DefaultFilterClass = previousFilter;
    EXPECT_EQ(loaded(), 50);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(turnsWhileLoading, 3) << "the loop did not turn while the pictures loaded";
    // Thumbnails fitted to the item's picture area (20 x 10 less 4 on each side: 12 x 2).
    TwzBitmap* first = ItemAt(*box, 0)->GetImage()->GetBitmap();
    // The picture area is 20 - 8 = 12 wide and 10 - 8 = 2 high.
    EXPECT_LE(first->GetWidth(), 12);
    EXPECT_LE(first->GetHeight(), 2);
    // Ensures no worker is still running when the test tears down.
    FinishLoads();
}

TEST_F(ImageListBox, OnlyPaintedItemsLoadAndFreedItemsGetNothing)
{
    const fs::path dir = FreshFolder("image-list-freed");
    for (int i = 0; i < 12; ++i)
        SavePicture(dir / ("q" + std::to_string(10 + i) + ".png"), 300, 200);
    auto* box = Add<TwzImageListBox>("box", { 0, 0, 200, 100 });
    // With 40-high items in a 100-high box, only the first items are in view and item 11 is not.
    box->SetItemHeight(40);
    box->AddFolder(dir.string());
    PaintAll();
    EXPECT_EQ(ItemAt(*box, 0)->GetTag(), 0);
    EXPECT_EQ(ItemAt(*box, 11)->GetTag(), 1) << "scrolled out of view: not requested";
    // Animation off, so selecting item 11 is expected to have brought it into view by the next
    // paint.
    box->SetAnimated(false);
    box->SetItemIndex(11);
    PaintAll();
    EXPECT_EQ(ItemAt(*box, 11)->GetTag(), 0) << "requested once it comes into view";

    // The list goes while its pictures load; so does a single item of another list.
    box->Clear();
    EXPECT_EQ(box->Count(), 0);
    auto* other = Add<TwzImageListBox>("other", { 0, 0, 200, 100 });
    other->AddFile((dir / "q10.png").string());
    PaintAll();
    // Freed straight after the paint that requested its picture, so the load is still outstanding.
    ItemAt(*other, 0)->Free();
    FinishLoads();
    EXPECT_EQ(other->Count(), 0);

    // And shut-down with loads still running.
    other->AddFolder(dir.string());
    PaintAll();
    // Shut-down begins with loads running. After the workers finish and messages are processed,
    // the first item still shows the width-1 placeholder.
    app->BeginShutdown();
    platform::ui::WaitForWorkers();
    app->ProcessMessages();
    EXPECT_EQ(ItemAt(*other, 0)->GetImage()->GetBitmap()->GetWidth(), 1);
}

TEST_F(ImageListBox, APictureDraggedFromTheStripLandsInAnImageControl)
{
    const fs::path dir = FreshFolder("image-list-drag");
    SavePicture(dir / "face.png", 64, 32);
    auto* box = Add<TwzImageListBox>("box", { 0, 0, 100, 100 });
    box->SetDragMode(wzDragAutomatic);
    // Full pictures instead of thumbnails, so the loaded bitmap keeps its 64 x 32 size.
    box->SetUseThumbnails(false);
    box->AddFolder(dir.string());
    PaintAll();
    FinishLoads();
    TwzImage* picture = ItemAt(*box, 0)->GetImage();
    ASSERT_EQ(picture->GetBitmap()->GetWidth(), 64);
    // The name is what shows up in the scene log as "drag:picture".
    picture->SetName("picture");

    auto* well = Add<TwzImageControl>("well", { 110, 0, 80, 80 });
    scene->ClearLog();
    // A click at (50, 50) lands on the only item, which is expected to start an automatic drag.
    scene->InjectMouseDown({ 50, 50 });
    scene->InjectMouseUp({ 50, 50 });
    EXPECT_NE(std::find(scene->Log().begin(), scene->Log().end(), "drag:picture"), scene->Log().end());

    // The drag is then rebuilt by hand, with the item's picture as its source.
    TwzDragObject drag;
    drag.Source = picture;
    // (150, 40) lies inside the well, which covers 110 to 190 across and 0 to 80 down.
    ASSERT_TRUE(scene->InjectDragOver({ 150, 40 }, drag));
    scene->InjectDrop({ 150, 40 }, drag);
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 64);
    EXPECT_EQ(well->GetBitmap()->GetHeight(), 32);
}

TEST_F(ImageListBox, TheHorizontalFormsLayOutInOneRow)
{
    auto* strip = Add<TwzHorzImageListBox>("strip", { 0, 0, 200, 60 });
    EXPECT_EQ(strip->GetListStyle(), wzListHorizontal);
    EXPECT_FLOAT_EQ(strip->GetItemHeight(), 0);
    EXPECT_FLOAT_EQ(strip->TwzListBox::GetItemWidth(), 110) << "10 + the height it was made with";
    auto* hud = new TwzHudHorzImageListBox(form.get());
    EXPECT_EQ(hud->GetResource(), "HudListBoxStyle");
    auto* hudList = new TwzHudImageListBox(form.get());
    EXPECT_EQ(hudList->GetResource(), "HudListBoxStyle");
}

// ---- image viewer -----------------------------------------------------------------------------

class ImageViewer : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Makes room for the 502 x 402 viewer.
        scene->SetSize(600, 500);
    }
    TwzImageViewer* AddViewer()
    {
        // The 502 x 402 size leaves a 500 x 400 viewport in the framed style, as the first viewer
        // test asserts.
        auto* viewer = Add<ImageViewerT>("viewer", { 0, 0, 502, 402 });
        // Animation off, so scale changes take effect at once.
        viewer->SetAnimated(false);
        return viewer;
    }
    static void SetPicture(TwzImageViewer& viewer, int32_t width, int32_t height)
    {
        TwzBitmap picture(width, height);
        picture.Clear(0xFF808080);
        viewer.SetBitmap(&picture);
    }
    using ImageViewerT = TwzImageViewer;
};

TEST_F(ImageViewer, BestFitShrinksToTheViewportButNeverEnlarges)
{
    TwzImageViewer* viewer = AddViewer();
    TwzVisualObject* part = viewer->GetContentPart();
    ASSERT_NE(part, nullptr);
    ASSERT_FLOAT_EQ(part->GetWidth(), 500) << "the framed style's viewport";
    ASSERT_FLOAT_EQ(part->GetHeight(), 400);

    SetPicture(*viewer, 2000, 1000);
    // Fit into 500 x 400: min(500/2000, 400/1000) = 0.25, giving 500 x 250, placed at y = (400 -
    // 250) / 2 = 75.
    viewer->BestFit();
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 0.25f);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetWidth(), 500);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetHeight(), 250);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetPosition()->GetY(), 75) << "centred vertically";

    SetPicture(*viewer, 100, 50);
    // A 100 x 50 picture already fits, so the scale stays 1. It is centred at x = (500 - 100) / 2
    // = 200 and y = (400 - 50) / 2 = 175.
    viewer->BestFit();
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 1);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetPosition()->GetX(), 200);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetPosition()->GetY(), 175);

    // A picture larger than the viewport at scale 1 shows its bars; fitting hides them.
    SetPicture(*viewer, 1000, 300);
    // Going to scale 2 and back to 1 leaves a picture wider than the viewport. BestFit then gives
    // min(500/1000, 400/300) = 0.5, which makes it 500 wide at x = 0.
    viewer->SetBitmapScale(2);
    viewer->SetBitmapScale(1);
    viewer->BestFit();
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 0.5f);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetPosition()->GetX(), 0);
}

TEST_F(ImageViewer, TheWheelZoomsInSteadyStepsWithinItsLimits)
{
    TwzImageViewer* viewer = AddViewer();
    SetPicture(*viewer, 200, 100);
    // Twenty notches up from scale 1 end at 1.8, which fits equal steps of 0.04 per notch. The
    // picture is then 200 x 1.8 = 360 wide.
    for (int i = 0; i < 20; ++i) {
        bool handled = false;
        viewer->MouseWheel({}, 120, handled);
        ASSERT_TRUE(handled);
    }
    EXPECT_NEAR(viewer->GetBitmapScale(), 1.8f, 1e-4f);
    EXPECT_NEAR(viewer->GetImage()->GetWidth(), 360, 0.05f);
    // A hundred notches down would pass zero, so the scale stops at its lower limit of 0.01.
    for (int i = 0; i < 100; ++i) {
        bool handled = false;
        viewer->MouseWheel({}, -120, handled);
    }
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 0.01f);
    // Values above 10 are clamped to 10. NaN is ignored and leaves the scale at 10.
    viewer->SetBitmapScale(1000);
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 10);
    viewer->SetBitmapScale(std::nanf(""));
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 10);

    // Without MouseScaling the wheel scrolls instead.
    viewer->SetMouseScaling(false);
    viewer->SetBitmapScale(1);
    bool handled = false;
    viewer->MouseWheel({}, 120, handled);
    EXPECT_FLOAT_EQ(viewer->GetBitmapScale(), 1);
}

TEST_F(ImageViewer, BoundValuesAndTheBackground)
{
    const fs::path dir = FreshFolder("image-viewer-data");
    const std::string png = SavePicture(dir / "shown.png", 30, 20);
    TwzImageViewer* viewer = AddViewer();
    // A string value is taken as a file name and loaded. GetData afterwards returns the loaded
    // bitmap as an object value.
    viewer->SetData(rtl::TValue(rtl::Utf8ToUtf16(png)));
    EXPECT_EQ(viewer->GetBitmap()->GetWidth(), 30);
    EXPECT_FLOAT_EQ(viewer->GetImage()->GetWidth(), 30) << "laid out again on the change";
    EXPECT_EQ(VariantToObject(viewer->GetData()), viewer->GetBitmap());
    TwzBitmap other(8, 6);
    // An object value holding a bitmap is shown directly, here 8 wide.
    viewer->SetData(ObjectToVariant(&other));
    EXPECT_EQ(viewer->GetBitmap()->GetWidth(), 8);

    viewer->SetShowBackground(true);
    viewer->GetBackgroundFill()->SetSolidColor(0xFF0000FF);
    PaintAll();
    // The 8 x 6 picture is smaller than the viewport, so its absolute rectangle is not expected to
    // start at the left edge.
    const TwzRect box = viewer->GetImage()->GetAbsoluteRect();
    EXPECT_NE(box.Left, 0);
}
