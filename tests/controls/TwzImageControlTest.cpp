// The image control: the fitted copy in its part, picture files dropped or chosen in the
// open dialog, pictures dragged from other image objects, bound values, and which file
// names count as pictures.

#include "ControlsTest.h"

#include "controls/TwzImageControl.h"
#include "graphics/TwzFilter.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/BytesRead.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/SparseFile.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace controlstest;

namespace {

namespace fs = std::filesystem;

/// A folder of its own under the test output, emptied first.
fs::path FreshFolder(const std::string& name)
{
    const fs::path dir = fs::path(GF_TEST_OUTPUT) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

/// Saves a picture of one opaque colour.
std::string SavePicture(const fs::path& file, int32_t width, int32_t height, TwzColor color = 0xFFFF0000)
{
    TwzBitmap picture(width, height);
    picture.Clear(color);
    picture.SaveToFile(file.string());
    return file.string();
}

TwzDragObject FileDrag(const std::string& fileName)
{
    TwzDragObject drag;
    drag.Files.push_back(rtl::Utf8ToUtf16(fileName));
    drag.Data = rtl::Utf8ToUtf16(fileName);
    return drag;
}

} // namespace

class ImageControl : public ControlsTest {
protected:
    void TearDown() override
    {
        platform::ui::FakeDialogs::Reset();
        ControlsTest::TearDown();
    }

    /// A 108 x 108 control, whose part "image" is 100 x 100 in the built-in style.
    TwzImageControl* AddWell()
    {
        auto* well = Add<TwzImageControl>("well", { 10, 0, 108, 100 });
        well->SetHeight(108);
        well->OnChange = form->ChangeHandler();
        return well;
    }

    static TwzImage* ImagePart(TwzImageControl& well) { return dynamic_cast<TwzImage*>(Part(well, "image")); }
};

TEST_F(ImageControl, ThePartShowsACopyFittedWithoutEnlargingIt)
{
    TwzImageControl* well = AddWell();
    TwzImage* part = ImagePart(*well);
    ASSERT_NE(part, nullptr);
    ASSERT_FLOAT_EQ(part->GetWidth(), 100);
    ASSERT_FLOAT_EQ(part->GetHeight(), 100);

    struct Case {
        int32_t width, height, copyWidth, copyHeight;
    };
    for (const Case& c : { Case { 1000, 500, 100, 50 }, Case { 50, 20, 50, 20 }, Case { 300, 1200, 25, 100 },
             Case { 101, 1, 100, 1 } }) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        form->log.clear();
        TwzBitmap picture(c.width, c.height);
        picture.Clear(0xFF00FF00);
        well->SetBitmap(&picture);
        EXPECT_EQ(well->GetBitmap()->GetWidth(), c.width) << "the control keeps the whole picture";
        EXPECT_EQ(part->GetBitmap()->GetWidth(), c.copyWidth);
        EXPECT_EQ(part->GetBitmap()->GetHeight(), c.copyHeight);
        EXPECT_EQ(part->GetBitmap()->GetScanline(c.copyHeight / 2)[c.copyWidth / 2], 0xFF00FF00u)
            << "the picture is drawn into the copy";
        EXPECT_EQ(form->log, (std::vector<std::string> { "change:well" }));
    }
}

TEST_F(ImageControl, WithoutItsStyleTheControlRaisesNothingUntilTheStyleShowsThePicture)
{
    auto* well = new TwzImageControl(form.get());
    well->SetName("well");
    well->OnChange = form->ChangeHandler();
    well->SetBounds(0, 0, 58, 58);
    TwzBitmap picture(200, 100);
    picture.Clear(0xFF0000FF);
    well->SetBitmap(&picture);
    EXPECT_TRUE(form->log.empty());
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 200);

    well->SetParent(root);
    well->LoadStyle();
    TwzImage* part = ImagePart(*well);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetBitmap()->GetWidth(), 50);
    EXPECT_EQ(part->GetBitmap()->GetHeight(), 25);
    // Applying the style shows the picture but is no change of it.
    EXPECT_TRUE(form->log.empty());
}

TEST_F(ImageControl, ADroppedPictureFileReplacesThePicture)
{
    const fs::path dir = FreshFolder("image-control-drop");
    const std::string png = SavePicture(dir / "face.png", 40, 30);
    const std::string upper = SavePicture(dir / "FACE2.PNG", 20, 10);
    const std::string text = (dir / "notes.txt").string();
    std::ofstream(text) << "not a picture";
    fs::create_directories(dir / "folder.png");
    TwzImageControl* well = AddWell();

    struct Case {
        std::string name;
        TwzDragObject drag;
        bool accepted;
    };
    TwzDragObject two = FileDrag(text);
    two.Files.push_back(rtl::Utf8ToUtf16(png));
    const Case cases[] = {
        { "a picture file", FileDrag(png), true },
        { "an extension in capitals", FileDrag(upper), true },
        { "a missing file", FileDrag((dir / "missing.png").string()), false },
        { "a text file", FileDrag(text), false },
        { "a folder with a picture's extension", FileDrag((dir / "folder.png").string()), false },
        { "only the first file counts", two, false },
        { "no files at all", TwzDragObject {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scene->InjectDragOver({ 50, 50 }, c.drag), c.accepted);
        scene->InjectDragLeave();
    }

    ASSERT_TRUE(scene->InjectDragOver({ 50, 50 }, FileDrag(upper)));
    scene->InjectDrop({ 50, 50 }, FileDrag(upper));
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 20);
    EXPECT_EQ(well->GetBitmap()->GetHeight(), 10);
    EXPECT_EQ(ImagePart(*well)->GetBitmap()->GetWidth(), 20);
    EXPECT_EQ(form->log, (std::vector<std::string> { "change:well" }));

    // A file that turns out not to decode leaves the picture as it was.
    form->log.clear();
    const std::string broken = (dir / "broken.png").string();
    std::ofstream(broken) << "not a picture either";
    ASSERT_TRUE(scene->InjectDragOver({ 50, 50 }, FileDrag(broken)));
    scene->InjectDrop({ 50, 50 }, FileDrag(broken));
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 20);
    EXPECT_TRUE(form->log.empty());
}

TEST_F(ImageControl, APictureDraggedFromAnImageObjectIsCopied)
{
    TwzImageControl* well = AddWell();
    auto* strip = new TwzImage(form.get());
    strip->SetName("thumb");
    strip->SetBounds(150, 0, 40, 40);
    strip->SetParent(root);
    TwzBitmap picture(64, 48);
    picture.Clear(0xFF123456);
    strip->SetBitmap(&picture);

    TwzDragObject drag;
    drag.Source = strip;
    ASSERT_TRUE(scene->InjectDragOver({ 50, 50 }, drag));
    scene->InjectDrop({ 50, 50 }, drag);
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 64);
    EXPECT_EQ(well->GetBitmap()->GetScanline(0)[0], 0xFF123456u);
    EXPECT_EQ(form->log, (std::vector<std::string> { "change:well" }));

    // Another object dragged in is refused.
    drag.Source = root;
    EXPECT_FALSE(scene->InjectDragOver({ 50, 50 }, drag));
}

TEST_F(ImageControl, AClickAsksForAPictureFile)
{
    const fs::path dir = FreshFolder("image-control-click");
    const std::string png = SavePicture(dir / "chosen.png", 30, 60);
    TwzImageControl* well = AddWell();
    well->OnClick = form->ClickHandler();

    ClickAt({ 50, 50 });
    ASSERT_TRUE(platform::ui::FakeDialogs::LastOpenFile());
    const std::vector<platform::ui::FileFilter> filter
        = platform::ui::ParseFileFilter(platform::ui::FakeDialogs::LastOpenFile()->filter);
    ASSERT_EQ(filter.size(), 1u);
    EXPECT_TRUE(platform::ui::MatchesFileFilter(filter[0], "x.JPEG"));
    EXPECT_FALSE(platform::ui::MatchesFileFilter(filter[0], "x.txt"));
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 1) << "cancelled";
    EXPECT_EQ(form->log, (std::vector<std::string> { "click:well" }));

    form->log.clear();
    platform::ui::FakeDialogs::SetOpenFileAnswer([&](const platform::ui::OpenFileOptions&) { return png; });
    ClickAt({ 50, 50 });
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 30);
    EXPECT_EQ(well->GetBitmap()->GetHeight(), 60);
    EXPECT_EQ(form->log, (std::vector<std::string> { "click:well", "change:well" }));
}

// A chosen or dropped file that does not load says why, naming the file, and the picture
// stays as it was.
TEST_F(ImageControl, AFileThatDoesNotLoadSaysWhyAndChangesNothing)
{
    const fs::path dir = FreshFolder("image-control-broken");
    std::ofstream(dir / "text.png") << "this is no picture";
    const std::string good = SavePicture(dir / "good.png", 40, 20);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.png");
    std::ofstream(dir / "empty.png").flush();
    // Pictures too large, told by their headers: a bitmap, and a JPEG picture whose frame header
    // follows 300 KB of metadata (as a camera's can).
    const auto write = [&dir](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("huge.bmp", testsupport::BmpDeclaring(20000, 20000));
    write("huge-metadata.jpg",
        testsupport::JpegWithLeadingSegments(testsupport::JpegDeclaring(20000, 20000), size_t(300) << 10));
    // Sides libjpeg does not take, and libtiff's SSHORT sides.
    write("huge-frame.jpg", testsupport::JpegDeclaring(65535, 65535));
    std::vector<testsupport::TiffEntry> shortSides = testsupport::GreyTiffEntries(20000, 20000);
    shortSides[0] = { 256, testsupport::kTiffSshort, 1, testsupport::LeBytes(20000, 2) };
    shortSides[1] = { 257, testsupport::kTiffSshort, 1, testsupport::LeBytes(20000, 2) };
    write("huge-short-sides.tif", testsupport::TiffOf(shortSides, std::vector<uint8_t>(16)));
    // A width beyond what a signed 32-bit side holds, which libtiff reads as a LONG.
    write("huge-long-width.tif",
        testsupport::TiffOf(testsupport::GreyTiffEntries(0x80000000u, 5), std::vector<uint8_t>(16)));
    // Samples no decoder reads.
    const auto samples = [](uint16_t count, uint16_t bits, uint16_t photometric, uint16_t format) {
        std::vector<testsupport::TiffEntry> entries = testsupport::GreyTiffEntries(4, 4);
        std::vector<uint8_t> perSample;
        for (uint16_t i = 0; i < count; ++i)
            testsupport::AppendLe16(perSample, bits);
        entries[2] = { 258, testsupport::kTiffShort, count, perSample };
        entries[4] = { 262, testsupport::kTiffShort, 1, testsupport::LeBytes(photometric, 2) };
        entries[6] = { 277, testsupport::kTiffShort, 1, testsupport::LeBytes(count, 2) };
        entries.push_back({ 339, testsupport::kTiffShort, 1, testsupport::LeBytes(format, 2) });
        return testsupport::TiffOf(entries, std::vector<uint8_t>(size_t(16) * count * bits / 8));
    };
    write("cmyk16.tif", samples(4, 16, 5, 1));
    write("float32.tif", samples(1, 32, 1, 3));
    write("int32.tif", samples(1, 32, 1, 2));
    // A picture of 40 x 20 whose second chunk claims more than the file holds.
    std::vector<uint8_t> pastTheEnd(bytes.begin(), bytes.begin() + 33);
    testsupport::AppendBe32(pastTheEnd, 0x7FFFFFF0u);
    pastTheEnd.insert(pastTheEnd.end(), { 't', 'E', 'X', 't' });
    pastTheEnd.insert(pastTheEnd.end(), bytes.begin() + 33, bytes.end());
    write("chunk-past-the-end.png", pastTheEnd);

    struct Case {
        const char* name;
        const char* why;
    } const cases[] = {
        { "huge.bmp", "The picture is too large: 20000 x 20000 pixels, where a picture may have at most" },
        { "huge-metadata.jpg",
            "The picture is too large: 20000 x 20000 pixels, where a picture may have at most" },
        { "huge-frame.jpg",
            "The picture is too large: 65535 x 65535 pixels, where a picture may have at most" },
        { "huge-short-sides.tif",
            "The picture is too large: 20000 x 20000 pixels, where a picture may have at most" },
        { "huge-long-width.tif",
            "The picture is too large: 2147483648 x 5 pixels, where a picture may have at most" },
        { "chunk-past-the-end.png",
            "The picture of 40 x 20 pixels is damaged: the file ends inside its headers." },
        { "cmyk16.tif", "The picture is a TIFF of 16-bit CMYK samples, which the program does not read." },
        { "float32.tif",
            "The picture is a TIFF of 32-bit floating-point samples, which the program does not read." },
        { "int32.tif", "The picture is a TIFF of 32-bit integer samples, which the program does not read." },
        { "text.png", "not a picture in a format the program reads" },
        { "cut.png", "The picture of 40 x 20 pixels is damaged" },
        { "pipe.png", "It is a named pipe, not a file." },
        { "folder.png", "It is a folder, not a file." },
        { "missing.png", "does not exist" },
        { "empty.png", "The file is empty." },
    };
    TwzImageControl* well = AddWell();
    TwzBitmap start(7, 5);
    well->SetBitmap(&start);
    well->OnClick = form->ClickHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.name).string();
        for (const bool dropped : { false, true }) {
            platform::ui::FakeDialogs::Reset();
            form->log.clear();
            if (dropped) {
                well->DragDrop(FileDrag(file), { 50, 50 });
            } else {
                platform::ui::FakeDialogs::SetOpenFileAnswer(
                    [&](const platform::ui::OpenFileOptions&) { return file; });
                ClickAt({ 50, 50 });
            }
            ASSERT_EQ(platform::ui::FakeDialogs::Messages().size(), 1u);
            const std::string& message = platform::ui::FakeDialogs::Messages().front();
            EXPECT_NE(message.find(file), std::string::npos) << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
            EXPECT_EQ(well->GetBitmap()->GetWidth(), 7);
            EXPECT_EQ(well->GetBitmap()->GetHeight(), 5);
            EXPECT_EQ(std::count(form->log.begin(), form->log.end(), "change:well"), 0);
        }
    }
}

// A TIFF file of 1 GB whose directory, at its end, shows damage is refused from its entries,
// naming the cause, after a few kilobytes read beyond its first piece: a picture of 100 x 100
// without the offsets of its strips beside 900 MB of JPEG tables, and one compressed in a way no
// codec reads beside a Predictor of 900 MB. Before, the start read 921,657 KB of each (every
// value of every tag the program reads) and did not refuse either; the first was then sized
// 0 x 0, the second 100 x 100, and only the decode refused it.
TEST_F(ImageControl, AFileWhoseHeadersShowDamageIsRefusedFromThemReadingLittle)
{
    namespace ts = testsupport;
    const fs::path dir = FreshFolder("image-control-damaged-headers");
    constexpr uint64_t kFileBytes = uint64_t(1) << 30;
    constexpr uint64_t kValuesAt = uint64_t(16) << 20;
    constexpr uint64_t kValueBytes = uint64_t(900) << 20;
    // A grey picture of 100 x 100, its strip after the header, its directory 64 KB before the
    // file's end; `change` edits its entries.
    const auto picture = [&](const std::function<void(std::vector<ts::TiffEntry>&)>& change) {
        std::vector<ts::TiffEntry> entries = ts::GreyTiffEntries(100, 100);
        change(entries);
        std::stable_sort(entries.begin(), entries.end(),
            [](const ts::TiffEntry& a, const ts::TiffEntry& b) { return a.tag < b.tag; });
        return ts::TiffPartsOf(
            entries, std::vector<uint8_t>(100 * 100, 0x80), { .directoryAt = kFileBytes - (64 << 10) });
    };
    const ts::TiffParts noOffsets = picture([&](std::vector<ts::TiffEntry>& e) {
        std::erase_if(e, [](const ts::TiffEntry& entry) { return entry.tag == 273; });
        e[3] = { 259, ts::kTiffShort, 1, ts::LeBytes(7, 2) }; // JPEG, whose tables libtiff reads
        e.push_back({ 347, ts::kTiffUndefined, kValueBytes, {}, kValuesAt });
    });
    const ts::TiffParts noCodec = picture([&](std::vector<ts::TiffEntry>& e) {
        e[3] = { 259, ts::kTiffShort, 1, ts::LeBytes(12345, 2) };
        e.push_back({ 317, ts::kTiffShort, kValueBytes / 2, {}, kValuesAt });
    });
    // 16-bit CMYK: samples no decoder reads, told from the headers as well.
    const ts::TiffParts cmyk16 = picture([&](std::vector<ts::TiffEntry>& e) {
        e[2] = { 258, ts::kTiffShort, 4, { 16, 0, 16, 0, 16, 0, 16, 0 } };
        e[4] = { 262, ts::kTiffShort, 1, ts::LeBytes(5, 2) };
        e[6] = { 277, ts::kTiffShort, 1, ts::LeBytes(4, 2) };
    });
    const struct {
        const char* name;
        const ts::TiffParts& parts;
        const char* why;
    } cases[] = {
        { "no-strip-offsets.tif", noOffsets,
            "The picture of 100 x 100 pixels is damaged: its directory does not say where its strips lie." },
        { "compression-12345.tif", noCodec,
            "The picture is a TIFF compressed in a way (number 12345) the program does not read." },
        { "cmyk16.tif", cmyk16,
            "The picture is a TIFF of 16-bit CMYK samples, which the program does not read." },
    };
    TwzImageControl* well = AddWell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.name).string();
        ts::WriteSparseFile(
            file, kFileBytes, { { 0, c.parts.head }, { c.parts.directoryAt, c.parts.directory } });
        uint64_t before = testsupport::BytesReadSoFar();
        TwzPictureStart start;
        {
            rtl::TFileStream stream(file, rtl::fmOpenRead | rtl::fmShareDenyNone);
            start = ReadPictureStart(stream);
        }
        EXPECT_LT(testsupport::BytesReadSoFar() - before, uint64_t(4) << 20) << "bytes read";
        EXPECT_TRUE(start.Refused());
        EXPECT_EQ(controls::WhyNotAPicture(start), c.why);
        EXPECT_FALSE(platform::raster::ReadImageSize(start.Known()).has_value()) << "a size";
        // Chosen for the well, it is refused as its start is read, and says why.
        platform::ui::FakeDialogs::Reset();
        before = testsupport::BytesReadSoFar();
        well->DragDrop(FileDrag(file), { 50, 50 });
        EXPECT_LT(testsupport::BytesReadSoFar() - before, uint64_t(4) << 20) << "bytes read";
        ASSERT_EQ(platform::ui::FakeDialogs::Messages().size(), 1u);
        EXPECT_NE(platform::ui::FakeDialogs::Messages().front().find(c.why), std::string::npos)
            << platform::ui::FakeDialogs::Messages().front();
        fs::remove(file);
    }
}

// Every way the rest of a picture file goes unread says why: a read its start refused, or that
// was stopped, said nothing, and a well loading such a file would have reported success.
TEST_F(ImageControl, EveryRestNotReadSaysWhy)
{
    const TwzPictureRest unread[] = { TwzPictureRest::Refused, TwzPictureRest::Stopped,
        TwzPictureRest::CutShort, TwzPictureRest::Changed };
    std::vector<std::string> texts;
    for (const TwzPictureRest rest : unread) {
        const std::string why = controls::WhyTheRestIsNotRead(rest);
        EXPECT_FALSE(why.empty()) << int(rest);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), why), 0) << "said of another way too: " << why;
        texts.push_back(why);
    }
    EXPECT_EQ(controls::WhyTheRestIsNotRead(TwzPictureRest::Read), "");
}

// Every picture its library reads loads, read once: a TIFF picture whose directory ends the file
// without the offset of a next one, whose sides are of a signed type, that holds a value past the
// file's end (which libtiff passes over), or whose directory lies after 8 MB of strip; a BigTIFF
// picture in either byte order, also of a directory after its strip.
TEST_F(ImageControl, EveryPictureItsLibraryReadsLoadsReadingItsFileOnce)
{
    namespace ts = testsupport;
    const fs::path dir = FreshFolder("image-control-tiff");
    const auto grey = [](uint32_t side, size_t stripBytes) {
        std::vector<uint8_t> strip(stripBytes);
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = uint8_t(i);
        return std::pair(ts::GreyTiffEntries(side, side), strip);
    };
    auto [plain, strip16] = grey(4, 16);
    std::vector<ts::TiffEntry> signedSides = plain;
    signedSides[0] = { 256, ts::kTiffSshort, 1, ts::LeBytes(4, 2) };
    signedSides[1] = { 257, ts::kTiffSlong, 1, ts::LeBytes(4, 4) };
    std::vector<ts::TiffEntry> farValue = plain;
    farValue.push_back({ 270, ts::kTiffAscii, 100, {}, 0x10000000u });
    auto [large, strip8M] = grey(100, size_t(8) << 20);
    const ts::TiffLayout big { .bigTiff = true };
    const ts::TiffLayout bigBigEndian { .bigEndian = true, .bigTiff = true };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t side;
    } cases[] = {
        { "no-next-directory.tif", ts::TiffOf(plain, strip16, false), 4 },
        { "signed-sides.tif", ts::TiffOf(signedSides, strip16), 4 },
        { "far-value.tif", ts::TiffOf(farValue, strip16), 4 },
        { "directory-last.tif", ts::TiffOf(large, strip8M), 100 },
        { "bigtiff.tif", ts::TiffPartsOf(ts::GreyTiffEntries(4, 4, 16), strip16, big).Whole(), 4 },
        { "bigtiff-big-endian.tif",
            ts::TiffPartsOf(ts::GreyTiffEntries(4, 4, 16), strip16, bigBigEndian).Whole(), 4 },
        { "bigtiff-directory-last.tif",
            ts::TiffPartsOf(ts::GreyTiffEntries(100, 100, 16), strip8M, big).Whole(), 100 },
    };
    TwzImageControl* well = AddWell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.name).string();
        std::ofstream(file, std::ios::binary)
            .write(
                reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        platform::ui::FakeDialogs::Reset();
        const uint64_t before = testsupport::BytesReadSoFar();
        well->DragDrop(FileDrag(file), { 50, 50 });
        const uint64_t read = testsupport::BytesReadSoFar() - before;
        EXPECT_TRUE(platform::ui::FakeDialogs::Messages().empty())
            << ::testing::PrintToString(platform::ui::FakeDialogs::Messages());
        EXPECT_EQ(well->GetBitmap()->GetWidth(), c.side);
        EXPECT_EQ(well->GetBitmap()->GetHeight(), c.side);
        const auto grey = static_cast<uint32_t>(c.side + 1) & 0xFFu; // the byte of the pixel at (1, 1)
        EXPECT_EQ(well->GetBitmap()->GetScanline(1)[1], 0xFF000000u | grey * 0x010101u);
        EXPECT_LT(read, c.bytes.size() + c.bytes.size() / 2 + (64 << 10));
    }
}

// A picture within the pixel limit loads however long a side, as far as the library of its
// format reads it: a PNG picture of 1 x 2000000 or 1000001 x 1 did not, and a JPEG picture of
// 65535 x 1 was said to be damaged. A side longer than the library reads is refused from the
// file's header (the rest of a 64 MB file is never read), naming the side and the limit.
TEST_F(ImageControl, APictureOfALongSideLoadsOrItsHeaderNamesTheSideAndTheLimit)
{
    namespace ts = testsupport;
    const fs::path dir = FreshFolder("image-control-long-sides");
    const auto write = [&dir](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string file = (dir / name).string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    };
    TwzImageControl* well = AddWell();
    for (const ts::LongSidedPicture& picture : ts::LongSidedPictures()) {
        SCOPED_TRACE(picture.name);
        const std::string file = write(picture.name, picture.bytes);
        platform::ui::FakeDialogs::Reset();
        well->DragDrop(FileDrag(file), { 50, 50 });
        EXPECT_TRUE(platform::ui::FakeDialogs::Messages().empty())
            << ::testing::PrintToString(platform::ui::FakeDialogs::Messages());
        ASSERT_EQ(well->GetBitmap()->GetWidth(), picture.size.width);
        ASSERT_EQ(well->GetBitmap()->GetHeight(), picture.size.height);
        const int32_t x = picture.size.width - 1;
        const int32_t y = picture.size.height - 1;
        const uint32_t expected = picture.name == std::string("strip-a-row.tif")
            ? 0xFF000000u | uint32_t(y % 256) * 0x010101u
            : ts::LongSidePixel(uint32_t(x), uint32_t(y));
        EXPECT_EQ(well->GetBitmap()->GetScanline(y)[x], expected) << "the last pixel";
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        const char* why;
    } const cases[] = {
        { "wide.jpg", ts::JpegDeclaring(65535, 1),
            "The picture is too wide: 65535 x 1 pixels, where a JPEG picture may be at most 65500 pixels "
            "wide." },
        { "wider.jpg", ts::JpegDeclaring(65501, 8),
            "The picture is too wide: 65501 x 8 pixels, where a JPEG picture may be at most 65500 pixels "
            "wide." },
        { "high.jpg", ts::JpegDeclaring(8, 65501),
            "The picture is too high: 8 x 65501 pixels, where a JPEG picture may be at most 65500 pixels "
            "high." },
        { "wide-16-bit.png", ts::PngHeaderDeclaring(33554425, 1, 16, 2),
            "The picture is too wide: 33554425 x 1 pixels, where a PNG picture of 16 bits a sample may be at "
            "most 33554424 pixels wide." },
        { "wide-8-bit.png", ts::PngHeaderDeclaring(67108849, 1, 8, 6),
            "The picture is too wide: 67108849 x 1 pixels, where a PNG picture of up to 8 bits a sample may "
            "be at most 67108848 pixels wide." },
    };
    TwzBitmap start(7, 5);
    well->SetBitmap(&start);
    constexpr std::uintmax_t kFileBytes = std::uintmax_t(64) << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.header);
        fs::resize_file(file, kFileBytes); // the rest reads as zeros, and takes no disk
        platform::ui::FakeDialogs::Reset();
        form->log.clear();
        const uint64_t before = testsupport::BytesReadSoFar();
        well->DragDrop(FileDrag(file), { 50, 50 });
        const uint64_t read = testsupport::BytesReadSoFar() - before;
        ASSERT_EQ(platform::ui::FakeDialogs::Messages().size(), 1u);
        const std::string& message = platform::ui::FakeDialogs::Messages().front();
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_LT(read, kFileBytes / 16) << "the file was read beyond its header";
        EXPECT_EQ(well->GetBitmap()->GetWidth(), 7);
        EXPECT_EQ(well->GetBitmap()->GetHeight(), 5);
        EXPECT_EQ(std::count(form->log.begin(), form->log.end(), "change:well"), 0);
    }
}

// A handler that frees the well and leaves the file to it: the freed well reads nothing and
// says nothing about a file it could not read.
TEST_F(ImageControl, AWellItsPictureFileHandlerFreedTakesNoFile)
{
    const fs::path dir = FreshFolder("image-control-freed");
    const std::string text = (dir / "text.png").string();
    std::ofstream(text) << "this is no picture";
    struct Owner final : rtl::TObject {
        int calls = 0;
        void PictureFile(rtl::TObject* sender, const std::string&, bool&)
        {
            ++calls;
            dynamic_cast<rtl::TComponent&>(*sender).Free();
        }
    } owner;
    platform::ui::FakeDialogs::SetOpenFileAnswer([&](const platform::ui::OpenFileOptions&) { return text; });
    for (const bool dropped : { false, true }) {
        SCOPED_TRACE(dropped ? "dropped" : "chosen");
        owner.calls = 0;
        TwzImageControl* well = AddWell();
        well->OnPictureFile.Bind<&Owner::PictureFile>(&owner);
        if (dropped) {
            ASSERT_TRUE(scene->InjectDragOver({ 50, 50 }, FileDrag(text)));
            scene->InjectDrop({ 50, 50 }, FileDrag(text));
        } else {
            ClickAt({ 50, 50 });
        }
        EXPECT_EQ(owner.calls, 1);
        EXPECT_TRUE(platform::ui::FakeDialogs::Messages().empty());
        rtl::TearDownFreed();
    }
}

TEST_F(ImageControl, BoundValuesAreThePictureOrAFileName)
{
    const fs::path dir = FreshFolder("image-control-data");
    const std::string png = SavePicture(dir / "bound.png", 12, 8);
    TwzImageControl* well = AddWell();
    EXPECT_EQ(VariantToObject(well->GetData()), well->GetBitmap());

    well->SetData(rtl::TValue(rtl::Utf8ToUtf16(png)));
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 12);

    TwzBitmap other(7, 5);
    well->SetData(ObjectToVariant(&other));
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 7);

    well->SetData(rtl::TValue(std::string((dir / "missing.png").string())));
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 7) << "a missing file leaves the picture";
}

TEST_F(ImageControl, PictureFileNamesAreMatchedByWholeMasksInLowerCase)
{
    ASSERT_NE(DefaultFilterClass, nullptr);
    const struct {
        const char* name;
        bool picture;
    } cases[] = {
        { "photo.png", true },
        { "PHOTO.PNG", true },
        { "/some/folder/Holiday.JpG", true },
        { "scan.tiff", true },
        { "scan.tif", true },
        { "x.g", false }, // would be a part of "*.gif"
        { "x.pn", false },
        { "x.pngx", false },
        { "x.txt", false },
        { "noextension", false },
        { "trailing.", false },
        { "folder.png/file", false },
        { "", false },
        { "archive.png.txt", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controls::IsPictureFileName(c.name), c.picture);
    }
}

// The well's owner may take a chosen or dropped file itself (to read it elsewhere): the well
// then loads nothing and says nothing; a handler that leaves it lets the well load it.
TEST_F(ImageControl, AnOwnerTakesAChosenOrDroppedFileFromTheWell)
{
    const fs::path dir = FreshFolder("image-control-taken");
    const std::string png = SavePicture(dir / "taken.png", 30, 20);
    const std::string text = (dir / "text.png").string();
    std::ofstream(text) << "this is no picture";
    TwzImageControl* well = AddWell();
    std::vector<std::string> taken;
    bool take = true;
    struct Owner final : rtl::TObject {
        std::vector<std::string>* taken = nullptr;
        bool* take = nullptr;
        void PictureFile(rtl::TObject*, const std::string& fileName, bool& handled)
        {
            taken->push_back(fileName);
            handled = *take;
        }
    } owner;
    owner.taken = &taken;
    owner.take = &take;
    well->OnPictureFile.Bind<&Owner::PictureFile>(&owner);
    for (const std::string& file : { png, text }) {
        SCOPED_TRACE(file);
        for (const bool dropped : { false, true }) {
            form->log.clear();
            taken.clear();
            if (dropped) {
                well->DragDrop(FileDrag(file), { 50, 50 });
            } else {
                platform::ui::FakeDialogs::SetOpenFileAnswer(
                    [&](const platform::ui::OpenFileOptions&) { return file; });
                ClickAt({ 50, 50 });
            }
            EXPECT_EQ(taken, std::vector<std::string> { file });
            EXPECT_EQ(well->GetBitmap()->GetWidth(), 1);
            EXPECT_TRUE(form->log.empty());
            EXPECT_TRUE(platform::ui::FakeDialogs::Messages().empty());
        }
    }
    take = false;
    taken.clear();
    form->log.clear();
    well->DragDrop(FileDrag(png), { 50, 50 });
    EXPECT_EQ(taken, std::vector<std::string> { png });
    EXPECT_EQ(well->GetBitmap()->GetWidth(), 30);
    EXPECT_EQ(form->log, (std::vector<std::string> { "change:well" }));
}
