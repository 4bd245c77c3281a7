// Picture files chosen or dropped for the faces and design files, read aside: the face changes
// only once the picture is ready, decoded reduced to what a face shows and given its stored
// form (PNG when translucent, else JPEG at quality 100); a file that does not load changes
// nothing and says why, a picture too large from its header alone; while the work runs the
// window takes no input that starts anything, and it may be closed meanwhile, which stops the
// work at its next piece or row.

#include "tests/app/MainFormTestSupport.h"

#include "controls/TwzButtons.h"
#include "controls/TwzImageControl.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzStorage.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvBitmapObject.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvText3D.h"

#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FakeApplication.h"
#include "tests/support/BytesRead.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/FaultsBetweenQuestions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace apptest;
using platform::ui::FakeDialogs;
namespace fs = std::filesystem;
namespace raster = platform::raster;

namespace {

fs::path Folder()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = fs::path(GF_TEST_OUTPUT) / (std::string("pictures-") + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string ReadText(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<uint8_t> ReadBytes(const std::string& name)
{
    const std::string text = ReadText(name);
    return { text.begin(), text.end() };
}

// Waves of colour, translucent when `alpha` is below 255, saved under `name` (its extension
// names the format).
std::string SavePhoto(
    const fs::path& name, int32_t width, int32_t height, uint8_t alpha = 255, int quality = 90)
{
    TwzBitmap picture(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const auto wave = [&](double phase) {
                return static_cast<uint32_t>(
                    (127 + 100 * std::sin(x * 0.11 + phase) * std::cos(y * 0.07)) * alpha / 255);
            };
            picture.GetScanline(y)[x]
                = (uint32_t { alpha } << 24) | (wave(0) << 16) | (wave(2) << 8) | wave(4);
        }
    picture.SaveToFile(name.string(), "quality=" + std::to_string(quality));
    return name.string();
}

// The texture of the text's back and the picture of its well.
std::vector<uint32_t> BackTexture(TfrmMain& f)
{
    auto* resource = dynamic_cast<ThvBitmapObject*>(f.FindComponent("Back"));
    if (!resource || !resource->GetBitmap())
        return {};
    const ThvBitmap* bitmap = resource->GetBitmap();
    std::vector<uint32_t> pixels(bitmap->Bits().begin(), bitmap->Bits().end());
    pixels.push_back(static_cast<uint32_t>(bitmap->GetWidth()));
    return pixels;
}

std::vector<uint8_t> BackBlock(const std::string& design)
{
    TwzStorage store;
    store.LoadFromFile(design);
    const std::span<const uint8_t> bytes = store.GetItem("backbitmap").GetAsBinary();
    return { bytes.begin(), bytes.end() };
}

// Runs `check` from the loop, after the calls posted before it, for as long as `busy` holds:
// the fake loop keeps turning meanwhile. A call that finds `busy` false ends it.
void WhileBusy(platform::ui::FakeApplication& application, const std::function<bool()>& busy,
    const std::function<void()>& check)
{
    bool finished = false;
    std::function<void()> probe = [&] {
        if (!busy()) {
            finished = true;
            return;
        }
        check();
        application.Post(probe);
    };
    application.Post(probe);
    application.RunUntil([&] { return finished; });
}

// Work aside held at its first question (before a piece of a file, or a row of a picture)
// until the window has gone and the work is cancelled; the questions are counted.
struct HeldQuestions {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    std::atomic<int> asked { 0 };

    // On the GUI thread: until the work asked its first question. The bound keeps a build
    // that never asks from hanging.
    bool WaitReached()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return reached; });
    }
};
HeldQuestions* g_held = nullptr;

void Hold(const std::atomic<bool>& cancel)
{
    HeldQuestions& held = *g_held;
    ++held.asked;
    {
        const std::lock_guard lock(held.mutex);
        held.reached = true;
    }
    held.changed.notify_all();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cancel && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HoldPiece(const std::atomic<bool>& cancel)
{
    Hold(cancel);
}

// The loop's turns, counted by a test's check; work aside is held at each of its questions
// until the loop has turned this often, so that it is still at work while the loop turns,
// however fast the machine. Work that ran on the loop's own thread would wait at its first
// question for the turns that cannot come, until the bound, and then go on with none counted.
constexpr int kTurnsWhileHeld = 3;
std::atomic<int> g_turns { kTurnsWhileHeld };
std::chrono::steady_clock::time_point g_turnsBound;

void AwaitTurns()
{
    while (g_turns.load() < kTurnsWhileHeld && std::chrono::steady_clock::now() < g_turnsBound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HoldRow(const std::atomic<bool>* cancel)
{
    if (cancel)
        Hold(*cancel);
}

} // namespace

// A file that is no picture the program reads leaves the face and the design as they were and
// says why, naming the file.
TEST_F(MainFormTest, APictureFileThatDoesNotLoadChangesNothingAndSaysWhy)
{
    const fs::path folder = Folder();
    std::ofstream(folder / "empty.png").flush();
    std::ofstream(folder / "text.png") << "this is no picture";
    const std::vector<uint8_t> photo = ReadBytes(SavePhoto(folder / "photo.jpg", 120, 80));
    std::ofstream(folder / "cut.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size() / 2));
    const std::vector<uint8_t> huge = testsupport::PngDeclaring(60000, 60000);
    std::ofstream(folder / "huge.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    std::ofstream(folder / "large.png").flush();
    fs::resize_file(folder / "large.png", (std::uintmax_t(1) << 30) + 1); // sparse: no disk used
    fs::create_directories(folder / "folder.png");
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        { "empty.png", "The file is empty." },
        { "text.png", "not a picture in a format the program reads" },
        { "cut.jpg", "The picture of 120 x 80 pixels is damaged" },
        { "huge.png",
            "The picture is too large: 60000 x 60000 pixels, where a picture may have at most 67108864 "
            "pixels "
            "(8192 x 8192)." },
        { "large.png", "The file is too large to be a picture (1025 MB; at most 1024 MB)." },
        { "folder.png", "It is a folder, not a file." },
        { "missing.png", "The file does not exist." },
    };
    const std::string before = (folder / "before.qgf").string();
    form->SaveDesign(before);
    const std::vector<uint32_t> texture = BackTexture(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialogs::Reset();
        const std::string file = (folder / c.name).string();
        bool handled = false;
        form->PictureFileChosen(form->imageBack, file, handled);
        EXPECT_TRUE(handled);
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        const std::string& message = FakeDialogs::Messages().front();
        EXPECT_NE(message.find("The picture " + file + " could not be loaded."), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "");
        EXPECT_TRUE(BackTexture(*form) == texture);
        const std::string after = (folder / "after.qgf").string();
        form->SaveDesign(after);
        EXPECT_EQ(ReadText(after), ReadText(before)) << "the design changed";
    }
    FakeDialogs::Reset();
}

// A chosen picture in any encoding its library reads is taken: TIFF pictures whose directory
// ends the file without the offset of a next one, whose sides are of a signed type, or that hold
// a value past the file's end, which libtiff passes over.
TEST_F(MainFormTest, AChosenPictureInAnyEncodingItsLibraryReadsIsTaken)
{
    namespace ts = testsupport;
    const fs::path folder = Folder();
    std::vector<ts::TiffEntry> signedSides = ts::GreyTiffEntries(4, 4);
    signedSides[0] = { 256, ts::kTiffSshort, 1, ts::LeBytes(4, 2) };
    signedSides[1] = { 257, ts::kTiffSlong, 1, ts::LeBytes(4, 4) };
    std::vector<ts::TiffEntry> farValue = ts::GreyTiffEntries(4, 4);
    farValue.push_back({ 270, ts::kTiffAscii, 100, {}, 0x10000000u });
    // Each a grey of its own, so that each is seen taken.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t grey;
    } cases[] = {
        { "no-next-directory.tif",
            ts::TiffOf(ts::GreyTiffEntries(4, 4), std::vector<uint8_t>(16, 0x80), false), 0xFF808080u },
        { "signed-sides.tif", ts::TiffOf(signedSides, std::vector<uint8_t>(16, 0x90)), 0xFF909090u },
        { "far-value.tif", ts::TiffOf(farValue, std::vector<uint8_t>(16, 0xA0)), 0xFFA0A0A0u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (folder / c.name).string();
        std::ofstream(file, std::ios::binary)
            .write(
                reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        FakeDialogs::Reset();
        bool handled = false;
        form->PictureFileChosen(form->imageBack, file, handled);
        EXPECT_TRUE(FakeDialogs::Messages().empty()) << ::testing::PrintToString(FakeDialogs::Messages());
        ASSERT_TRUE(app::PictureOf(form->imageBack));
        EXPECT_EQ(app::PictureOf(form->imageBack)->GetWidth(), 4);
        EXPECT_EQ(app::PictureOf(form->imageBack)->GetScanline(3)[2], c.grey);
    }
    FakeDialogs::Reset();
}

// A chosen picture reaches its face only once it is ready: decoded reduced to what a face shows
// and stored by the rule. While it is read the window takes no input that starts anything; a
// design saved and loaded afterwards shows the very same texture.
TEST_F(MainFormTest, AChosenPictureShowsOnItsFaceOnlyOnceReadyAndIsStoredByTheRule)
{
    platform::ui::FakeApplication application;
    form->CreateWindowHandle();
    ASSERT_NE(form->GetWindow(), nullptr);
    const fs::path folder = Folder();
    const struct {
        const char* name;
        std::string file;
        bool keptWhole; // a translucent PNG and a JPEG at quality 100 are their own stored form
    } cases[] = {
        { "opaque JPEG", SavePhoto(folder / "opaque.jpg", 300, 200), false },
        { "JPEG at quality 100", SavePhoto(folder / "best.jpg", 300, 200, 255, 100), true },
        { "opaque PNG", SavePhoto(folder / "opaque.png", 200, 300), false },
        { "translucent PNG", SavePhoto(folder / "glass.png", 240, 160, 128), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->colorBack->SetColor("#FF726F69");
        const std::vector<uint32_t> texture = BackTexture(*form);
        g_turns = 0;
        g_turnsBound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const app::ReadPieceHook previousPiece
            = app::SetReadPieceHook([](const std::atomic<bool>&) { AwaitTurns(); });
        const raster::CancelPollHook previousRow
            = raster::SetCancelPollHook([](const std::atomic<bool>*) { AwaitTurns(); });
        bool handled = false;
        form->PictureFileChosen(form->imageBack, c.file, handled);
        ASSERT_TRUE(handled);
        EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "") << "changed before the picture was read";
        struct {
            bool faceChanged = false;
            bool windowEnabled = false;
        } meanwhile;
        // The picture is taken by a call posted before the first check: the checks run while it
        // works, held at its questions until they have run a few times, and the first that
        // finds the window idle ends them.
        WhileBusy(
            application, [&] { return form->Busy(); },
            [&] {
                ++g_turns;
                meanwhile.faceChanged |= !form->Text->GetMaterialBack()->GetBitmap().empty()
                    || !(BackTexture(*form) == texture);
                meanwhile.windowEnabled |= form->GetWindow()->IsEnabled();
            });
        application.ProcessMessages();
        app::SetReadPieceHook(previousPiece);
        raster::SetCancelPollHook(previousRow);
        EXPECT_GE(g_turns.load(), kTurnsWhileHeld) << "the loop did not run while the picture was read";
        EXPECT_FALSE(meanwhile.faceChanged) << "the face changed before the picture was ready";
        EXPECT_FALSE(meanwhile.windowEnabled) << "the window took input while the picture was read";
        EXPECT_TRUE(form->GetWindow()->IsEnabled());
        EXPECT_TRUE(FakeDialogs::Messages().empty()) << ::testing::PrintToString(FakeDialogs::Messages());
        EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "Back");

        const std::string design = (folder / "chosen.qgf").string();
        form->SaveDesign(design);
        const std::vector<uint8_t> block = BackBlock(design);
        const std::vector<uint8_t> source = ReadBytes(c.file);
        const std::optional<raster::Image> whole = raster::DecodeImage(source);
        ASSERT_TRUE(whole);
        if (c.keptWhole) {
            EXPECT_TRUE(block == source) << "the picture is not kept as it is";
        } else {
            EXPECT_EQ(raster::DetectImageFormat(block), raster::ImageFormat::Jpeg);
            EXPECT_TRUE(block == raster::EncodeImage(*whole, raster::ImageFormat::Jpeg, { .quality = 100 }))
                << "an opaque picture is stored as JPEG at quality 100";
        }
        const std::vector<uint32_t> shown = BackTexture(*form);
        rtl::TOwned<TfrmMain> loaded(TfrmMain::Create(nullptr));
        ASSERT_TRUE(loaded->OpenDesign(design)) << ::testing::PrintToString(FakeDialogs::Messages());
        EXPECT_TRUE(BackTexture(*loaded) == shown) << "the texture differs after saving and loading";
    }
    // The window goes before the application it was made in.
    form.reset();
}

// A design is read whole aside and applied at once; closing the window while a picture or a
// design is read frees everything and applies nothing.
TEST_F(MainFormTest, ADesignIsReadAsideAndTheWindowMayBeClosedMeanwhile)
{
    platform::ui::FakeApplication application;
    form->CreateWindowHandle();
    const fs::path folder = Folder();
    const std::string design = (folder / "deep.qgf").string();
    form->trackDepth->SetValue(2.5f);
    form->SaveDesign(design);
    form->trackDepth->SetValue(1);

    bool sawBusy = false;
    float depthMeanwhile = 0;
    application.Post([&] {
        sawBusy = form->Busy();
        depthMeanwhile = form->trackDepth->GetValue();
    });
    ASSERT_TRUE(form->OpenDesign(design));
    EXPECT_TRUE(sawBusy);
    EXPECT_FLOAT_EQ(depthMeanwhile, 1) << "the design changed before the file was read whole";
    EXPECT_FLOAT_EQ(form->trackDepth->GetValue(), 2.5f);
    EXPECT_FALSE(form->Busy());

    // Closed while a picture is read: nothing is left running on a freed window.
    const std::string photo = SavePhoto(folder / "photo.png", 600, 400);
    bool handled = false;
    form->PictureFileChosen(form->imageBack, photo, handled);
    bool closed = false;
    WhileBusy(
        application, [&] { return !closed && form->Busy(); },
        [&] {
            form.reset();
            closed = true;
        });
    application.ProcessMessages();
    EXPECT_TRUE(closed);

    // Closed while a design is read: the same.
    form.reset(TfrmMain::Create(nullptr));
    form->CreateWindowHandle();
    closed = false;
    application.Post([&] {
        form.reset();
        closed = true;
    });
    TfrmMain* reading = form.get();
    EXPECT_FALSE(reading->OpenDesign(design));
    EXPECT_TRUE(closed);
    application.ProcessMessages();
}

// A picture in any format the program reads whose header declares more pixels than it takes is
// refused from the file's start (its first piece, or as far as a JPEG picture's metadata reaches
// before its frame header, or a TIFF picture's directory at the file's end, read where it lies),
// with the message a 1 KB file declaring as much gets: the rest is never read, nor the file read
// again to say why.
TEST_F(MainFormTest, APictureTooLargeIsRefusedFromItsHeaderWithoutReadingTheRest)
{
    const fs::path folder = Folder();
    constexpr std::uintmax_t kFileBytes = std::uintmax_t(64) << 20;
    std::vector<testsupport::TiffEntry> shortSides = testsupport::GreyTiffEntries(20000, 20000);
    shortSides[0] = { 256, testsupport::kTiffSshort, 1, testsupport::LeBytes(20000, 2) };
    shortSides[1] = { 257, testsupport::kTiffSshort, 1, testsupport::LeBytes(20000, 2) };
    std::vector<testsupport::TiffEntry> farValue = testsupport::GreyTiffEntries(20000, 20000);
    farValue.push_back({ 270, testsupport::kTiffAscii, 100, {}, 0x7FFFFFF0u });
    // As libtiff writes a picture: a row a strip, the directory and the strips' lists last.
    const std::vector<testsupport::TiffEntry> striped
        = testsupport::StripedTiffEntries(20000, 20000, 1, 1, 8);
    const uint64_t directoryBytes
        = testsupport::TiffPartsOf(striped, {}, { .directoryAt = 8 }).directory.size();
    const testsupport::TiffParts directoryLast
        = testsupport::TiffPartsOf(striped, {}, { .directoryAt = kFileBytes - directoryBytes });
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        const char* size = "20000 x 20000";
        std::vector<uint8_t> end = {}; // the file's last bytes
    } cases[] = {
        { "huge-directory-last.tif", directoryLast.head, "20000 x 20000", directoryLast.directory },
        { "huge.png", testsupport::PngDeclaring(20000, 20000) },
        { "huge-frame.jpg", testsupport::JpegDeclaring(65535, 65535), "65535 x 65535" },
        { "huge-short-sides.tif", testsupport::TiffOf(shortSides, std::vector<uint8_t>(16)) },
        { "huge-far-value.tif", testsupport::TiffOf(farValue, std::vector<uint8_t>(16)) },
        { "huge.jpg", testsupport::JpegDeclaring(20000, 20000) },
        { "huge-late-header.jpg",
            testsupport::JpegWithLeadingSegments(testsupport::JpegDeclaring(20000, 20000), size_t(3) << 19) },
        { "huge.bmp", testsupport::BmpDeclaring(20000, 20000) },
        { "huge.gif", testsupport::GifDeclaring(20000, 20000) },
        { "huge.tif", testsupport::TiffDeclaring(20000, 20000) },
        { "huge.ico", testsupport::IconOf({ testsupport::PngDeclaring(20000, 20000) }) },
    };
    const std::vector<uint32_t> texture = BackTexture(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (folder / c.name).string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.header.data()),
                static_cast<std::streamsize>(c.header.size()));
        fs::resize_file(file, kFileBytes - c.end.size()); // the rest reads as zeros, and takes no disk
        std::ofstream(file, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(c.end.data()), static_cast<std::streamsize>(c.end.size()));
        FakeDialogs::Reset();
        const uint64_t before = testsupport::BytesReadSoFar();
        bool handled = false;
        form->PictureFileChosen(form->imageBack, file, handled);
        const uint64_t read = testsupport::BytesReadSoFar() - before;
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        EXPECT_NE(FakeDialogs::Messages().front().find(std::string("The picture is too large: ") + c.size
                      + " pixels, where a picture may have at most 67108864 pixels (8192 x 8192)."),
            std::string::npos)
            << FakeDialogs::Messages().front();
        EXPECT_LT(read, kFileBytes / 16) << "the file was read beyond its header";
        EXPECT_TRUE(BackTexture(*form) == texture);
    }
    FakeDialogs::Reset();
}

// A chosen picture within the pixel limit is taken however long a side: an opaque picture with a
// side longer than JPEG holds had no stored form and was said to be damaged, and a PNG picture
// of more than a million rows, or pixels a row, did not decode. Each is now kept as PNG, shows on
// its face, and comes back the same from a design saved and loaded, which writes it back as it
// was. A side longer than its library reads, or than a stored form holds, is refused from the
// file's header, naming the side and the limit.
TEST_F(MainFormTest, AChosenPictureOfALongSideIsTakenOrRefusedFromItsHeaderNamingTheSide)
{
    namespace ts = testsupport;
    const fs::path folder = Folder();
    const auto write = [&folder](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string file = (folder / name).string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    };
    for (const ts::LongSidedPicture& picture : ts::LongSidedPictures()) {
        SCOPED_TRACE(picture.name);
        const std::string file = write(picture.name, picture.bytes);
        FakeDialogs::Reset();
        form->colorBack->SetColor("#FF726F69");
        bool handled = false;
        form->PictureFileChosen(form->imageBack, file, handled);
        EXPECT_TRUE(FakeDialogs::Messages().empty()) << ::testing::PrintToString(FakeDialogs::Messages());
        EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "Back");
        const TwzBitmap* shown = app::PictureOf(form->imageBack);
        ASSERT_TRUE(shown);
        EXPECT_EQ(std::max(shown->GetWidth(), shown->GetHeight()), hvMaxTextureWidth)
            << "reduced for the face";
        EXPECT_EQ(shown->GetWidth() > shown->GetHeight(), picture.size.width > picture.size.height);

        const std::string design = (folder / "long.qgf").string();
        form->SaveDesign(design);
        const std::vector<uint8_t> block = BackBlock(design);
        // Lossless: the raster tests see it read back to the very pixels.
        EXPECT_EQ(raster::DetectImageFormat(block), raster::ImageFormat::Png);
        const std::vector<uint32_t> texture = BackTexture(*form);
        rtl::TOwned<TfrmMain> loaded(TfrmMain::Create(nullptr));
        ASSERT_TRUE(loaded->OpenDesign(design)) << ::testing::PrintToString(FakeDialogs::Messages());
        EXPECT_TRUE(BackTexture(*loaded) == texture) << "the texture differs after saving and loading";
        const std::string again = (folder / "again.qgf").string();
        loaded->SaveDesign(again);
        EXPECT_TRUE(BackBlock(again) == block) << "the loaded picture is not written back as it was";
    }

    constexpr std::uintmax_t kFileBytes = std::uintmax_t(64) << 20;
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        const char* why;
    } cases[] = {
        { "wide.jpg", ts::JpegDeclaring(65535, 1),
            "The picture is too wide: 65535 x 1 pixels, where a JPEG picture may be at most 65500 pixels "
            "wide." },
        { "wider.jpg", ts::JpegDeclaring(65501, 8),
            "The picture is too wide: 65501 x 8 pixels, where a JPEG picture may be at most 65500 pixels "
            "wide." },
        { "high.jpg", ts::JpegDeclaring(8, 65501),
            "The picture is too high: 8 x 65501 pixels, where a JPEG picture may be at most 65500 pixels "
            "high." },
        { "wide-16-bit.png", ts::PngHeaderDeclaring(33554425, 1, 16, 0),
            "The picture is too wide: 33554425 x 1 pixels, where a PNG picture of 16 bits a sample may be at "
            "most 33554424 pixels wide." },
        // Its stored form would be a PNG picture of 8 bits a sample, which is no wider.
        { "widest.bmp", ts::BmpDeclaring(67108864, 1),
            "The picture is too wide: 67108864 x 1 pixels, where a picture may be at most 67108848 pixels "
            "wide." },
    };
    const std::vector<uint32_t> texture = BackTexture(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.header);
        fs::resize_file(file, kFileBytes); // the rest reads as zeros, and takes no disk
        FakeDialogs::Reset();
        const uint64_t before = testsupport::BytesReadSoFar();
        bool handled = false;
        form->PictureFileChosen(form->imageBack, file, handled);
        const uint64_t read = testsupport::BytesReadSoFar() - before;
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        const std::string& message = FakeDialogs::Messages().front();
        EXPECT_NE(message.find("The picture " + file + " could not be loaded."), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_LT(read, kFileBytes / 16) << "the file was read beyond its header";
        EXPECT_TRUE(BackTexture(*form) == texture);
    }
    FakeDialogs::Reset();
}

// A chosen picture is read and decoded in steps that each ask whether the work goes on, and
// none touches more than a few megabytes of fresh memory between two questions, on any thread:
// closing the window stops the work at once, also for the largest picture, where clearing the
// memory of the whole file or of the whole picture in one go would hold it for most of a second.
TEST_F(MainFormTest, AChosenPictureIsReadInStepsThatTouchLittleMemoryBetweenQuestions)
{
    platform::ui::FakeApplication application;
    form->CreateWindowHandle();
    const fs::path folder = Folder();
    TwzBitmap noise(4096, 2048); // 24 MB as a bitmap file, 32 MB of pixels: 8192 pages
    uint32_t seed = 0x9E3779B9u;
    for (int32_t y = 0; y < noise.GetHeight(); ++y)
        for (int32_t x = 0; x < noise.GetWidth(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.GetScanline(y)[x] = 0xFF000000u | (seed >> 8);
        }
    const std::string bmp = (folder / "noise.bmp").string();
    noise.SaveToFile(bmp);
    // A TIFF picture of 100 x 100 whose directory lies at the end of 64 MB: its start is read
    // there, and the rest takes the file's memory while the start holds one piece.
    const std::string tiff = (folder / "directory-last.tif").string();
    {
        std::vector<uint8_t> bytes = testsupport::TiffOf(
            testsupport::GreyTiffEntries(100, 100), std::vector<uint8_t>(100 * 100, 0x80));
        const std::vector<uint8_t> directory(bytes.begin() + 8 + 100 * 100, bytes.end());
        bytes.resize(8 + 100 * 100);
        constexpr uint32_t kDirectory = uint32_t(64) << 20;
        bytes[4] = 0;
        bytes[5] = 0;
        bytes[6] = 0;
        bytes[7] = uint8_t(kDirectory >> 24);
        std::ofstream(tiff, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fs::resize_file(tiff, kDirectory); // the rest reads as zeros, and takes no disk
        std::ofstream(tiff, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(directory.data()),
                static_cast<std::streamsize>(directory.size()));
    }
    using testsupport::FaultsBetweenQuestions;
    const app::ReadPieceHook previousPiece
        = app::SetReadPieceHook([](const std::atomic<bool>&) { FaultsBetweenQuestions::Question(); });
    const raster::CancelPollHook previousRow
        = raster::SetCancelPollHook([](const std::atomic<bool>*) { FaultsBetweenQuestions::Question(); });
    for (const std::string& file : { bmp, tiff }) {
        SCOPED_TRACE(file);
        FaultsBetweenQuestions::Start();
        bool handled = false;
        form->PictureFileChosen(form->imageBack, file, handled);
        WhileBusy(
            application, [&] { return form->Busy(); }, [] {});
        application.ProcessMessages();
        EXPECT_TRUE(FakeDialogs::Messages().empty()) << ::testing::PrintToString(FakeDialogs::Messages());
        EXPECT_EQ(form->Text->GetMaterialBack()->GetBitmap(), "Back");
        if (file == tiff) {
            EXPECT_EQ(app::PictureOf(form->imageBack)->GetWidth(), 100);
        }
        EXPECT_LT(FaultsBetweenQuestions::Most(), 4096) << "pages"; // 16 MB
    }
    app::SetReadPieceHook(previousPiece);
    raster::SetCancelPollHook(previousRow);
    form.reset();
}

// Closing the window while a design or a chosen picture is read stops the work at its next
// question, before the next piece of the file (a megabyte) or the next row of a picture, and
// says nothing: six pictures of 2100 rows are not decoded to their end, nor the rest of a file
// read, while the program waits for the work to end before it can go.
TEST_F(MainFormTest, ClosingTheWindowStopsAReadAsideAtItsNextPieceOrRow)
{
    platform::ui::FakeApplication application;
    const fs::path folder = Folder();
    // Grain in the lowest bits, so the pictures' data comes to several pieces of the files.
    TwzBitmap picture(2100, 2100);
    uint32_t seed = 0x2545F491u;
    for (int32_t y = 0; y < picture.GetHeight(); ++y)
        for (int32_t x = 0; x < picture.GetWidth(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.GetScanline(y)[x] = 0xFF000000u | static_cast<uint32_t>((x / 9) & 0xFF) << 16
                | static_cast<uint32_t>((y / 9) & 0xFF) << 8 | ((seed >> 24) & 0x03);
        }
    const std::string png = (folder / "grain.png").string();
    const std::string bmp = (folder / "grain.bmp").string();
    picture.SaveToFile(png);
    picture.SaveToFile(bmp);
    // A design whose six faces hold that picture.
    const std::string design = (folder / "six.qgf").string();
    {
        form->SaveDesign(design);
        TwzStorage store;
        store.LoadFromFile(design);
        const auto bytes = std::make_shared<const std::vector<uint8_t>>(ReadBytes(png));
        for (const char* key : { "frontbitmap", "leftbitmap", "backbitmap", "framefrontbitmap",
                 "frameleftbitmap", "framebackbitmap" })
            store.GetItem(key).SetAsBinary(bytes);
        store.SaveToFile(design);
    }
    ASSERT_GT(fs::file_size(design), std::uintmax_t(8) << 20);
    ASSERT_GT(fs::file_size(bmp), std::uintmax_t(8) << 20);
    const struct {
        const char* name;
        std::string file;
        bool design; // opened, or chosen for a face
        bool rows; // held at a picture's first row, or at the file's first piece
        int most; // questions asked in all: one on each thread the work runs on
    } cases[] = {
        { "the text of a design", design, true, false, 1 },
        { "the six pictures of a design", design, true, true, 6 },
        { "a chosen picture's file", bmp, false, false, 1 },
        // Its rows are decoded on a thread of their own while the caller writes them.
        { "a chosen picture's rows", png, false, true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialogs::Reset();
        form.reset(TfrmMain::Create(nullptr));
        form->CreateWindowHandle();
        HeldQuestions held;
        g_held = &held;
        const app::ReadPieceHook previousPiece = app::SetReadPieceHook(c.rows ? nullptr : HoldPiece);
        const raster::CancelPollHook previousRow = raster::SetCancelPollHook(c.rows ? HoldRow : nullptr);
        bool closed = false;
        const auto close = [&] {
            EXPECT_TRUE(held.WaitReached()) << "the work never asked whether to stop";
            form.reset();
            closed = true;
        };
        if (c.design) {
            application.Post(close);
            TfrmMain* reading = form.get();
            EXPECT_FALSE(reading->OpenDesign(c.file));
        } else {
            bool handled = false;
            form->PictureFileChosen(form->imageBack, c.file, handled);
            application.Post(close);
            application.RunUntil([&] { return closed; });
        }
        application.ProcessMessages();
        app::SetReadPieceHook(previousPiece);
        raster::SetCancelPollHook(previousRow);
        g_held = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_GE(held.asked, 1);
        EXPECT_LE(held.asked, c.most) << "the work went on after it was cancelled";
        EXPECT_TRUE(FakeDialogs::Messages().empty()) << ::testing::PrintToString(FakeDialogs::Messages());
    }
    FakeDialogs::Reset();
}
