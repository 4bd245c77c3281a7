// Design files of the main window: a design saved and loaded back restores every control of
// the 37 keys, upper-case keys and the initial camera entry, the save dialog's options and
// overwriting, and damaged files that are refused as a whole with one message.

#include "tests/app/MainFormTestSupport.h"

#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzImageControl.h"
#include "controls/TwzMemo.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzStorage.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvBitmapObject.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvLight.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvRectangle3D.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"

#include "platform/rtl/ScopedAssign.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/CountingCanvas.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <utility>
#include <vector>

using namespace apptest;
using platform::ui::FakeDialogs;

namespace {

std::string TempName(const std::string& stem)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(GF_TEST_OUTPUT) + "/" + info->name() + "-" + stem;
}

void WriteText(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

std::string ReadText(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the controls of the 37 keys show, as one comparable text.
std::string Snapshot(TfrmMain& f)
{
    std::ostringstream s;
    s << f.CameraX->GetRotateAngle()->GetX() << " " << f.CameraZ->GetRotateAngle()->GetZ() << " "
      << f.Camera1->GetPosition()->GetY() << "|" << hvPointToStr(f.Light1->GetRotateAngle()->GetPoint())
      << "|" << hvPointToStr(f.Light1->GetPosition()->GetPoint()) << "|" << f.colorBackground->GetColor()
      << " " << f.radioTransparent->GetIsChecked() << " " << f.hvScene1->GetFillColor() << "|"
      << rtl::Utf16ToUtf8(f.Text->GetText()) << "|" << f.Text->GetFont()->GetFamily() << " "
      << f.Text->GetFont()->GetSize() << " " << f.trackSize->GetValue() << " " << f.trackDepth->GetValue()
      << "|";
    for (TwzColorButton* color :
        { f.colorFront, f.colorLeft, f.colorBack, f.frameFrontColor, f.frameLeftColor, f.frameBackColor })
        s << color->GetColor() << " ";
    for (ThvMaterial* m : { f.Text->GetMaterial(), f.Text->GetMaterialLeft(), f.Text->GetMaterialBack(),
             f.Frame->GetMaterial(), f.Frame->GetMaterialLeft(), f.Frame->GetMaterialBack() })
        s << m->GetDiffuse() << "/" << m->GetBitmap() << " ";
    s << "|" << f.Frame->GetVisible() << f.checkFrame->GetIsChecked() << " " << f.trackFrameDepth->GetValue()
      << " " << f.trackFramePaddingHorz->GetValue() << " " << f.trackFramePaddingVert->GetValue() << " "
      << f.checkFrameTopLeft->GetIsChecked() << f.checkFrameTopRight->GetIsChecked()
      << f.checkFrameBottomLeft->GetIsChecked() << f.checkFrameBottomRight->GetIsChecked() << " "
      << f.trackFrameRadius->GetValue() << " " << static_cast<int>(f.Frame->GetCornerType());
    return s.str();
}

void ChangeEverything(TfrmMain& f)
{
    f.CameraX->GetRotateAngle()->SetX(50);
    f.CameraZ->GetRotateAngle()->SetZ(-20);
    f.Camera1->GetPosition()->SetY(-7.5f);
    f.Light1->GetPosition()->SetPoint({ 1, 2, 3 });
    f.colorBackground->SetColor("#FF203040");
    f.textEditor->SetText(u"Line one\r\nLine \u00e9 two");
    f.Text->GetFont()->SetFamily("DejaVu Serif");
    f.trackSize->SetValue(20.5f);
    f.trackDepth->SetValue(1.25f);
    f.colorFront->SetColor("#FF010203");
    f.colorLeft->SetColor("#FF040506");
    f.colorBack->SetColor("#FF070809");
    f.frameFrontColor->SetColor("#FF0A0B0C");
    f.frameLeftColor->SetColor("#FF0D0E0F");
    f.frameBackColor->SetColor("#FF101112");
    f.trackFrameDepth->SetValue(0.75f);
    f.trackFramePaddingHorz->SetValue(-0.5f);
    f.trackFramePaddingVert->SetValue(1.5f);
    f.checkFrameTopLeft->SetIsChecked(false);
    f.checkFrameTopRight->SetIsChecked(true);
    f.checkFrameBottomLeft->SetIsChecked(true);
    f.trackFrameRadius->SetValue(1.1f);
    f.checkFrame->SetIsChecked(false);
}

// A TIFF picture of side x side grey bytes whose sides are SSHORT values.
std::vector<uint8_t> ShortSidedTiff(uint32_t side)
{
    std::vector<testsupport::TiffEntry> entries = testsupport::GreyTiffEntries(side, side);
    entries[0] = { 256, testsupport::kTiffSshort, 1, testsupport::LeBytes(side, 2) };
    entries[1] = { 257, testsupport::kTiffSshort, 1, testsupport::LeBytes(side, 2) };
    return testsupport::TiffOf(entries, std::vector<uint8_t>(16, 0x80));
}

using Pictures = std::vector<std::pair<const char*, std::vector<uint8_t>>>;

// The design of `from` with the picture keys given holding the bytes given.
void WriteDesignWithPictures(const std::string& from, const std::string& to, const Pictures& pictures)
{
    TwzStorage store;
    store.LoadFromFile(from);
    for (const auto& [key, bytes] : pictures) {
        rtl::TMemoryStream& block = store.GetItem(key).MakeBinary();
        block.SetSize(0);
        block.WriteBuffer(bytes.data(), bytes.size());
        block.SetPosition(0);
    }
    store.SaveToFile(to);
}

// The picture's stored form: PNG when translucent, else JPEG.
std::vector<uint8_t> Stored(TwzBitmap& picture)
{
    rtl::TMemoryStream stream;
    picture.SaveToStream(stream);
    return { stream.Bytes().begin(), stream.Bytes().end() };
}

// Two premultiplied colours, side by side or one above the other.
std::unique_ptr<TwzBitmap> Halves(int32_t width, int32_t height, uint32_t first, uint32_t second)
{
    auto picture = std::make_unique<TwzBitmap>(width, height);
    const bool across = width >= height;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture->GetScanline(y)[x] = (across ? x >= width / 2 : y >= height / 2) ? second : first;
    return picture;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace

TEST_F(MainFormTest, ADesignSavedAndLoadedBackRestoresEveryControl)
{
    const std::string file = TempName("design.qgf");
    ChangeEverything(*form);
    const std::string saved = Snapshot(*form);
    form->SaveDesign(file);

    rtl::TOwned<TfrmMain> other(TfrmMain::Create(nullptr));
    EXPECT_NE(Snapshot(*other), saved);
    ASSERT_TRUE(other->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
    EXPECT_EQ(Snapshot(*other), saved);
    EXPECT_EQ(other->GetFileName(), file);
    // A solid background reloads solid with its colour, whatever the state before.
    EXPECT_FALSE(other->radioTransparent->GetIsChecked());
    EXPECT_EQ(other->hvScene1->GetFillColor(), "#FF203040");
    EXPECT_FALSE(other->Frame->GetVisible());

    // And a transparent one reloads transparent.
    other->radioTransparent->SetIsChecked(true);
    other->SaveDesign(file);
    ASSERT_TRUE(form->OpenDesign(file));
    EXPECT_TRUE(form->radioTransparent->GetIsChecked());
}

TEST_F(MainFormTest, TheFileKeepsTheKeysInTheirOrderWithTheFontStyleLast)
{
    const std::string file = TempName("order.qgf");
    form->Camera1->GetPosition()->SetY(-10);
    form->SaveDesign(file);
    const std::string text = ReadText(file);
    const char* const keys[] = { "camera", "lightrot", "lightpos", "backgroundcolor", "background", "text",
        "font", "fontsize", "textdepth", "front", "frontdiffuse", "frontbitmap", "left", "leftdiffuse",
        "leftbitmap", "back", "backdiffuse", "backbitmap", "framevis", "framedepth", "framepaddinghorz",
        "framepaddingvert", "framecorner", "frametopleft", "frametopright", "framebottomleft",
        "framebottomright", "frameradius", "framefront", "framefrontdiffuse", "framefrontbitmap", "frameleft",
        "frameleftdiffuse", "frameleftbitmap", "frameback", "framebackdiffuse", "framebackbitmap",
        "fontstyle" };
    size_t at = 0;
    for (const char* key : keys) {
        const size_t found = text.find("\n  " + std::string(key) + " = ", at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found + 1;
    }
    EXPECT_EQ(text.rfind("object Root", 0), 0u);
    EXPECT_NE(text.find("camera = '(33,0,-10)'"), std::string::npos);
}

TEST_F(MainFormTest, TheFontSizeTheLetteringShowsIsSavedAndLoadsBackBeyondTheSlider)
{
    FakeDialogs::Reset();
    FakeDialogs::SetFontAnswer(
        [](const platform::ui::FontChoice&) -> std::optional<platform::ui::FontChoice> {
            return platform::ui::FontChoice { "DejaVu Serif", 72, 1 };
        });
    form->btnFontClick(nullptr);
    FakeDialogs::Reset();
    ASSERT_FLOAT_EQ(form->Text->GetFont()->GetSize(), 72);
    const std::string file = TempName("large.qgf");
    form->SaveDesign(file);
    EXPECT_NE(ReadText(file).find("fontsize =  7.2000000000000000E+0001"), std::string::npos)
        << ReadText(file);

    rtl::TOwned<TfrmMain> other(TfrmMain::Create(nullptr));
    ASSERT_TRUE(other->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
    EXPECT_FLOAT_EQ(other->Text->GetFont()->GetSize(), 72);
    EXPECT_FLOAT_EQ(other->trackSize->GetValue(), 36) << "as far as the slider goes";
    EXPECT_EQ(Snapshot(*other), Snapshot(*form));

    // Sizes written by hand: the smallest is the slider's minimum, the largest the lettering's.
    const struct {
        const char* entry;
        float size;
    } cases[] = { { "fontsize = 500.0", 500 }, { "fontsize = 1.0", 2 }, { "fontsize = 1.0E9", 1000 },
        { "textdepth = 1.0", 2 } }; // a missing size reads as 0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        WriteText(file, std::string("object Root\n  ") + c.entry + "\nend\n");
        ASSERT_TRUE(other->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
        EXPECT_FLOAT_EQ(other->Text->GetFont()->GetSize(), c.size);
        EXPECT_FLOAT_EQ(other->trackSize->GetValue(), std::min(c.size, 36.0f));
    }
}

TEST_F(MainFormTest, PointsAreWrittenWithSixSignificantDigits)
{
    const std::string file = TempName("points.qgf");
    form->Camera1->GetPosition()->SetY(-9.6f);
    form->SaveDesign(file);
    EXPECT_NE(ReadText(file).find("camera = '(33,0,-9.6)'"), std::string::npos) << ReadText(file);
    EXPECT_NE(ReadText(file).find("lightrot = '(12.304,0,27.8556)'"), std::string::npos);
    EXPECT_NE(ReadText(file).find("lightpos = '(-5.05237,-1.25569,-0.795477)'"), std::string::npos);

    const struct {
        ThvPoint point;
        const char* text;
    } cases[] = {
        { { -0.795477f, 0.0123456f, 1.5e-6f }, "(-0.795477,0.0123456,1.5E-6)" },
        { { 123.4567f, -99999.94f, 0.1f }, "(123.457,-99999.9,0.1)" },
        { { 9.9999996f, 1234567.5f, -0.0000123456f }, "(10,1.23457E6,-0.0000123456)" },
        { { 0, -3, 1e10f }, "(0,-3,10000000000)" },
    };
    rtl::TOwned<TfrmMain> other(TfrmMain::Create(nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form->Light1->GetPosition()->SetPoint(c.point);
        form->SaveDesign(file);
        EXPECT_NE(ReadText(file).find(std::string("lightpos = '") + c.text + "'"), std::string::npos)
            << ReadText(file).substr(0, 120);
        ASSERT_TRUE(other->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
        const ThvPoint back = other->Light1->GetPosition()->GetPoint();
        for (auto [read, written] :
            { std::pair(back.X, c.point.X), std::pair(back.Y, c.point.Y), std::pair(back.Z, c.point.Z) })
            EXPECT_NEAR(read, written, std::fabs(written) * 5e-6);
    }
}

TEST_F(MainFormTest, UpperCaseKeysAndTheInitialCameraEntryLoad)
{
    ChangeEverything(*form);
    const std::string file = TempName("upper.qgf");
    WriteText(file,
        "object Root\n"
        "  CAMERA = '(33,0,-10)'\n"
        "  BACKGROUNDCOLOR = '#FF445566'\n"
        "  BACKGROUND = False\n"
        "  TEXT = 'Upper'\n"
        "  FONTSIZE = 12.0\n"
        "  TEXTDEPTH = 0.5\n"
        "  FRONTDIFFUSE = '#FF123456'\n"
        "  FRAMEVIS = True\n"
        "  FRAMECORNER = 1\n"
        "  FRAMEBOTTOMLEFT = True\n"
        "end\n");
    ASSERT_TRUE(form->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
    EXPECT_FLOAT_EQ(form->CameraX->GetRotateAngle()->GetX(), 33);
    EXPECT_FLOAT_EQ(form->CameraZ->GetRotateAngle()->GetZ(), 0);
    EXPECT_FLOAT_EQ(form->Camera1->GetPosition()->GetY(), -10);
    EXPECT_EQ(form->hvScene1->GetFillColor(), "#FF445566");
    EXPECT_EQ(form->Text->GetText(), u"Upper");
    EXPECT_FLOAT_EQ(form->trackSize->GetValue(), 12);
    EXPECT_FLOAT_EQ(form->Text->GetFont()->GetSize(), 12);
    EXPECT_EQ(form->Text->GetMaterial()->GetDiffuse(), "#FF123456");
    EXPECT_TRUE(form->Frame->GetVisible());
    EXPECT_TRUE(form->checkFrameBottomLeft->GetIsChecked());
    // Missing keys read as empty values: a zero slider value is clamped to the minimum.
    EXPECT_FLOAT_EQ(form->trackFrameDepth->GetValue(), form->trackFrameDepth->GetMin());
    EXPECT_FALSE(form->checkFrameTopLeft->GetIsChecked());
}

TEST_F(MainFormTest, DamagedFilesAreRefusedWithOneMessageAndChangeNothing)
{
    ChangeEverything(*form);
    const std::string good = TempName("good.qgf");
    form->SaveDesign(good);
    ASSERT_TRUE(form->OpenDesign(good));
    const std::string before = Snapshot(*form);
    FakeDialogs::Reset();

    struct Case {
        const char* name;
        std::string text;
        const char* named = nullptr; // the message names this key
        const char* says = nullptr; // the message gives this cause
        const char* lead = nullptr; // and says this before it
    };
    auto entry
        = [](const std::string& line) { return "object Root\n  text = 'changed'\n  " + line + "\nend\n"; };
    // A picture's block of 64 kB: the file is read a piece at a time, and its faults may lie
    // far beyond what was read first.
    std::string block = "  frontbitmap = {\n";
    for (int line = 0; line < 2048; ++line)
        block += "    " + std::string(64, "0123456789ABCDEF"[line % 16]) + "\n";
    const std::string head = "object Root\n  text = 'changed'\n" + block;
    const Case cases[] = {
        { "not object text", "this is not a design\n" },
        { "truncated", "object Root\n  camera = '(1,2,3)'\n  text = 'x" },
        { "another object", "object Form1: TForm\n  Left = 3\nend\n" },
        { "picture that does not decode",
            "object Root\n  camera = '(1,2,3)'\n  frontbitmap = {\n    0102030405060708\n  }\nend\n" },
        { "colour that is not one",
            "object Root\n  camera = '(1,2,3)'\n  frontdiffuse = 'red please'\nend\n" },
        { "empty file", "" },
        { "text too long to extrude", "object Root\n  text = '" + std::string(10001, 'x') + "'\nend\n" },
        { "font name too long", entry("font = '" + std::string(300, 'f') + "'"), nullptr,
            "The design's font name is too long (300 characters; at most 256)." },
        // A value of another kind than the key's would read as an empty value of its kind.
        { "integer size", entry("fontsize = 20"), "fontsize" },
        { "text size", entry("fontsize = 'big'"), "fontsize" },
        { "identifier size", entry("fontsize = big"), "fontsize" },
        { "list depth", entry("textdepth = (\n    1\n  )"), "textdepth" },
        { "number background", entry("background = 1"), "background" },
        { "float corner", entry("framecorner = 1.0"), "framecorner" },
        { "text picture", entry("frontbitmap = 'picture'"), "frontbitmap" },
        { "number point", entry("camera = 3.0"), "camera" },
        { "Boolean colour", entry("framebackdiffuse = True"), "framebackdiffuse" },
        { "upper-case key", entry("FONTSTYLE = 'bold'"), "fontstyle" },
        { "a picture cut short", head.substr(0, head.size() - 1000), "frontbitmap", "Unterminated byte value",
            "The design file is damaged in the picture of the lettering's front face (\"frontbitmap\"):\n" },
        { "a picture with an odd number of digits", head + "    ABC\n  }\nend\n", "frontbitmap",
            "Unterminated byte value (at 2052,7",
            "The design file is damaged in the picture of the lettering's front face (\"frontbitmap\"):\n" },
        { "a frame picture with a character that is no digit",
            "object Root\n  text = 'changed'\n  framebackbitmap = {\n    FFD8FFXX\n  }\nend\n",
            "framebackbitmap", "Unterminated byte value (at 4,11",
            "The design file is damaged in the picture of the frame's back face (\"framebackbitmap\"):\n" },
        { "bad only in its last line, after a picture", head + "  }\n  font = 'never closed\nend\n", "font",
            "Unterminated string (at 2053,10", "The design file is damaged in the value of \"font\":\n" },
        // Loaded and saved again, what follows the design's end would be gone.
        { "text after the end", head + "  }\nend\nleft over\n", nullptr,
            "Text after the end of the object: left over (at 2054,1",
            "The design file is damaged: text follows the end of the design.\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = TempName("bad.qgf");
        WriteText(file, c.text);
        FakeDialogs::Reset();
        EXPECT_FALSE(form->OpenDesign(file));
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        EXPECT_NE(FakeDialogs::Messages().front().find(file), std::string::npos);
        if (c.named) {
            EXPECT_NE(
                FakeDialogs::Messages().front().find('"' + std::string(c.named) + '"'), std::string::npos)
                << FakeDialogs::Messages().front();
        }
        if (c.says) {
            EXPECT_NE(FakeDialogs::Messages().front().find(c.says), std::string::npos)
                << FakeDialogs::Messages().front();
        }
        if (c.lead) {
            const std::string& message = FakeDialogs::Messages().front();
            const size_t lead = message.find(c.lead);
            EXPECT_NE(lead, std::string::npos) << message;
            EXPECT_EQ(message.find(c.says), lead + std::string(c.lead).size()) << message;
        }
        EXPECT_EQ(Snapshot(*form), before);
        // The next Save still goes to the design loaded before, never to the bad file.
        EXPECT_EQ(form->GetFileName(), good);
    }
    FakeDialogs::Reset();
    EXPECT_FALSE(form->OpenDesign(TempName("missing.qgf")));
    EXPECT_EQ(FakeDialogs::Messages().size(), 1u);
    EXPECT_EQ(Snapshot(*form), before);

    // What editors and copies leave after the end loads: blank lines, blanks, padding bytes.
    FakeDialogs::Reset();
    const std::string padded = TempName("padded.qgf");
    WriteText(padded, ReadText(good) + "\r\n\r\n  \t\n" + std::string(3, '\0'));
    EXPECT_TRUE(form->OpenDesign(padded)) << ::testing::PrintToString(FakeDialogs::Messages());
    EXPECT_EQ(Snapshot(*form), before);
}

TEST_F(MainFormTest, SaveAsksForANameOnceAndThenOverwritesThatFile)
{
    FakeDialogs::Reset();
    // Cancelled: nothing is written and no name is kept.
    form->btnSaveClick(nullptr);
    ASSERT_TRUE(FakeDialogs::LastSaveFile().has_value());
    EXPECT_EQ(FakeDialogs::LastSaveFile()->filter, "Glyphforge|*.qgf");
    EXPECT_EQ(FakeDialogs::LastSaveFile()->defaultExtension, "qgf");
    EXPECT_TRUE(FakeDialogs::LastSaveFile()->overwritePrompt);
    EXPECT_TRUE(form->GetFileName().empty());

    // A name typed without the extension gets it.
    const std::string stem = TempName("typed");
    std::filesystem::remove(stem + ".qgf");
    FakeDialogs::SetSaveFileAnswer([&](const platform::ui::SaveFileOptions&) { return stem; });
    form->btnSaveClick(nullptr);
    EXPECT_EQ(form->GetFileName(), stem + ".qgf");
    ASSERT_TRUE(std::filesystem::exists(stem + ".qgf"));

    // The next save writes the same file without a dialog.
    FakeDialogs::Reset();
    form->trackDepth->SetValue(2.5f);
    form->btnSaveClick(nullptr);
    EXPECT_FALSE(FakeDialogs::LastSaveFile().has_value());
    EXPECT_NE(ReadText(stem + ".qgf").find("textdepth =  2.5"), std::string::npos);

    // Once the file is gone, the dialog comes back in its folder, proposing its bare name.
    const std::filesystem::path saved(stem + ".qgf");
    std::filesystem::rename(saved, stem + ".moved");
    form->btnSaveClick(nullptr);
    ASSERT_TRUE(FakeDialogs::LastSaveFile().has_value());
    EXPECT_EQ(FakeDialogs::LastSaveFile()->initialFolder, saved.parent_path().string());
    EXPECT_EQ(FakeDialogs::LastSaveFile()->fileName, saved.filename().string());
    std::filesystem::rename(stem + ".moved", saved);

    // Choosing an existing file asks first; "No" brings the dialog back, here cancelled.
    rtl::TOwned<TfrmMain> other(TfrmMain::Create(nullptr));
    int asked = 0;
    FakeDialogs::SetSaveFileAnswer([&](const platform::ui::SaveFileOptions&) -> std::optional<std::string> {
        if (asked++ == 0)
            return stem + ".qgf";
        return std::nullopt;
    });
    FakeDialogs::SetConfirmAnswer(false);
    other->btnSaveClick(nullptr);
    EXPECT_EQ(FakeDialogs::Questions().size(), 1u);
    EXPECT_TRUE(other->GetFileName().empty());
    EXPECT_NE(ReadText(stem + ".qgf").find("textdepth =  2.5"), std::string::npos);
    FakeDialogs::Reset();
}

TEST_F(MainFormTest, APictureFaceReloadsInPictureModeAndAColourFaceKeepsItsUnusedPicture)
{
    auto* front = dynamic_cast<TwzImageControl*>(form->imageFront);
    auto* back = dynamic_cast<TwzImageControl*>(form->imageBack);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    TwzBitmap picture(40, 30);
    picture.Clear(0xFF336699); // opaque: stored as JPEG
    front->SetBitmap(&picture);
    form->imageFrontChange(front);
    TwzBitmap other(20, 20);
    other.Clear(0x80FF0000); // translucent: stored as PNG
    back->SetBitmap(&other);
    form->imageBackChange(back);
    form->colorBack->SetColor("#FF224466"); // back face in colour mode, its picture unused
    form->trackSize->SetValue(20);
    const std::string file = TempName("faces.qgf");
    form->SaveDesign(file);

    rtl::TOwned<TfrmMain> loaded(TfrmMain::Create(nullptr));
    ASSERT_TRUE(loaded->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
    EXPECT_EQ(loaded->Text->GetMaterial()->GetBitmap(), "Front");
    EXPECT_EQ(loaded->Text->GetMaterial()->GetDiffuse(), "#FFFFFFFF");
    auto* resource = dynamic_cast<ThvBitmapObject*>(loaded->FindComponent("Front"));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetBitmap()->GetWidth(), static_cast<int32_t>(100 * loaded->Text->GetWidth() + 1e-3f))
        << "rebuilt for the loaded sizes";
    EXPECT_EQ(loaded->Text->GetMaterialBack()->GetBitmap(), "");
    EXPECT_EQ(loaded->Text->GetMaterialBack()->GetDiffuse(), "#FF224466");
    auto* loadedBack = dynamic_cast<TwzImageControl*>(loaded->imageBack);
    ASSERT_NE(loadedBack, nullptr);
    EXPECT_EQ(loadedBack->GetBitmap()->GetWidth(), 20);
    EXPECT_EQ(loadedBack->GetBitmap()->GetScanline(5)[5] >> 24, 0x80u) << "the PNG keeps the alpha";

    // Save after Load writes the loaded file without asking.
    FakeDialogs::Reset();
    loaded->btnSaveClick(nullptr);
    EXPECT_FALSE(FakeDialogs::LastSaveFile().has_value());
    EXPECT_TRUE(FakeDialogs::Messages().empty());
}

// The pictures of a design are decoded before anything changes: one whose header declares a
// size its data does not hold, or more than the picture reader takes, refuses the file
// naming its face and key and saying why: too large (its size and the limit), or damaged.
TEST_F(MainFormTest, APictureThatDoesNotDecodeRefusesTheDesignNamingTheKey)
{
    ChangeEverything(*form);
    const std::string good = TempName("good.qgf");
    form->SaveDesign(good);
    ASSERT_TRUE(form->OpenDesign(good));
    const std::string before = Snapshot(*form);

    struct Case {
        const char* name;
        Pictures pictures;
        const char* named;
        const char* says;
    } const cases[] = {
        { "a header without its data", { { "leftbitmap", testsupport::PngDeclaring(8192, 8192) } },
            "leftbitmap",
            "The design file is damaged: the picture of the lettering's left face (\"leftbitmap\"), of 8192 "
            "x "
            "8192 pixels, does not decode." },
        { "beyond what the reader takes", { { "framebackbitmap", testsupport::PngDeclaring(16384, 16384) } },
            "framebackbitmap",
            "The picture of the frame's back face (\"framebackbitmap\") is too large: 16384 x 16384 pixels, "
            "where a picture may have at most 67108864 pixels (8192 x 8192)." },
        { "a PNG declaring 60000 x 60000", { { "frontbitmap", testsupport::PngDeclaring(60000, 60000) } },
            "frontbitmap", "is too large: 60000 x 60000 pixels" },
        { "a JPEG declaring 20000 x 20000", { { "backbitmap", testsupport::JpegDeclaring(20000, 20000) } },
            "backbitmap", "is too large: 20000 x 20000 pixels" },
        { "a bitmap declaring 20000 x 20000", { { "leftbitmap", testsupport::BmpDeclaring(20000, 20000) } },
            "leftbitmap", "is too large: 20000 x 20000 pixels" },
        { "a GIF declaring 20000 x 20000",
            { { "framefrontbitmap", testsupport::GifDeclaring(20000, 20000) } }, "framefrontbitmap",
            "is too large: 20000 x 20000 pixels" },
        { "a JPEG declaring 65535 x 65535", { { "backbitmap", testsupport::JpegDeclaring(65535, 65535) } },
            "backbitmap", "is too large: 65535 x 65535 pixels" },
        { "a TIFF declaring 20000 x 20000 in SSHORT sides", { { "leftbitmap", ShortSidedTiff(20000) } },
            "leftbitmap", "is too large: 20000 x 20000 pixels" },
        // Within the pixel limit, a side longer than the format's library reads.
        { "a JPEG declaring 65535 x 1", { { "backbitmap", testsupport::JpegDeclaring(65535, 1) } },
            "backbitmap",
            "The picture of the lettering's back face (\"backbitmap\") is too wide: 65535 x 1 pixels, where "
            "a "
            "JPEG picture may be at most 65500 pixels wide." },
        { "a JPEG declaring 8 x 65501", { { "framefrontbitmap", testsupport::JpegDeclaring(8, 65501) } },
            "framefrontbitmap",
            "is too high: 8 x 65501 pixels, where a JPEG picture may be at most 65500 pixels high." },
        { "a PNG of 16 bits a sample declaring 33554425 x 1",
            { { "frontbitmap", testsupport::PngHeaderDeclaring(33554425, 1, 16, 6, 300000) } }, "frontbitmap",
            "is too wide: 33554425 x 1 pixels, where a PNG picture of 16 bits a sample may be at most "
            "33554424 "
            "pixels wide." },
        { "not a picture", { { "frontbitmap", { 1, 2, 3, 4, 5, 6, 7, 8 } } }, "frontbitmap",
            "is no picture the program reads: its header is damaged or its format unknown." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = TempName("damaged.qgf");
        WriteDesignWithPictures(good, file, c.pictures);
        FakeDialogs::Reset();
        EXPECT_FALSE(form->OpenDesign(file));
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        const std::string& message = FakeDialogs::Messages().front();
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find('"' + std::string(c.named) + '"'), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(Snapshot(*form), before);
        EXPECT_EQ(form->GetFileName(), good);
    }
    FakeDialogs::Reset();
}

// A design whose faces hold pictures in any encoding their library reads loads: TIFF pictures
// whose directory ends the file without the offset of a next one, whose sides are of a signed
// type, or that hold a value past their end.
TEST_F(MainFormTest, ADesignLoadsEveryPictureItsLibraryReads)
{
    const std::string good = TempName("good.qgf");
    form->SaveDesign(good);
    std::vector<testsupport::TiffEntry> farValue = testsupport::GreyTiffEntries(4, 4);
    farValue.push_back({ 270, testsupport::kTiffAscii, 100, {}, 0x10000000u });
    const std::vector<uint8_t> strip(16, 0x80);
    const Pictures pictures {
        { "frontbitmap", testsupport::TiffOf(testsupport::GreyTiffEntries(4, 4), strip, false) },
        { "leftbitmap", ShortSidedTiff(4) },
        { "backbitmap", testsupport::TiffOf(farValue, strip) },
    };
    const std::string file = TempName("tiff.qgf");
    WriteDesignWithPictures(good, file, pictures);
    FakeDialogs::Reset();
    EXPECT_TRUE(form->OpenDesign(file));
    EXPECT_TRUE(FakeDialogs::Messages().empty()) << ::testing::PrintToString(FakeDialogs::Messages());
    for (TwzControl* well : { form->imageFront, form->imageLeft, form->imageBack }) {
        ASSERT_TRUE(app::PictureOf(well));
        EXPECT_EQ(app::PictureOf(well)->GetWidth(), 4);
        EXPECT_EQ(app::PictureOf(well)->GetScanline(2)[3], 0xFF808080u);
    }
    FakeDialogs::Reset();
}

// A folder, a named pipe or a device named like a design is refused at once (reading a pipe
// would wait for a writer forever), and so is a file beyond the size limit, saying its size.
TEST_F(MainFormTest, WhatCannotBeADesignIsRefusedAtOnceSayingWhy)
{
    namespace fs = std::filesystem;
    const std::string pipe = TempName("pipe.qgf");
    const std::string folder = TempName("folder.qgf");
    const std::string large = TempName("large.qgf");
    fs::remove_all(pipe);
    fs::remove_all(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder);
    {
        std::ofstream(large, std::ios::binary) << "object Root\nend\n";
        fs::resize_file(large, (std::uintmax_t(3) << 29) + 10); // sparse: 1536 MB
    }
    const std::string before = Snapshot(*form);
    const struct {
        std::string file;
        std::vector<const char*> says;
    } cases[] = {
        { pipe, { "It is a named pipe, not a design file." } },
        { folder, { "It is a folder, not a design file." } },
        { "/dev/zero", { "It is a device, not a design file." } },
        { large, { "too large", "1536 MB", "1024 MB" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FakeDialogs::Reset();
        EXPECT_FALSE(form->OpenDesign(c.file));
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        const std::string& message = FakeDialogs::Messages().front();
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        for (const char* part : c.says)
            EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_EQ(Snapshot(*form), before);
    }
    fs::remove(large);
    FakeDialogs::Reset();
}

namespace {

// Smooth waves of colour with fine stripes across them, as photographs and patterns are.
std::unique_ptr<TwzBitmap> Photo(int32_t width, int32_t height, uint8_t alpha = 255)
{
    auto picture = std::make_unique<TwzBitmap>(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const auto wave = [&](double phase) {
                return static_cast<uint32_t>(
                    (127 + 100 * std::sin(x * 0.11 + phase) * std::cos(y * 0.07) + ((x / 3) % 2) * 20) * alpha
                    / 255);
            };
            picture->GetScanline(y)[x]
                = (uint32_t { alpha } << 24) | (wave(0) << 16) | (wave(2) << 8) | wave(4);
        }
    return picture;
}

std::vector<uint8_t> BlockOf(TwzStorage& store, const char* key)
{
    const std::span<const uint8_t> bytes = store.GetItem(key).GetAsBinary();
    return { bytes.begin(), bytes.end() };
}

constexpr const char* kPictureKeys[]
    = { "frontbitmap", "leftbitmap", "backbitmap", "framefrontbitmap", "frameleftbitmap", "framebackbitmap" };
constexpr const char* kResources[] = { "Front", "Left", "Back", "frameFront", "frameLeft", "frameBack" };

// The textures the six faces show, pixel for pixel.
std::vector<std::vector<uint32_t>> FaceTextures(TfrmMain& f)
{
    std::vector<std::vector<uint32_t>> textures;
    for (const char* name : kResources) {
        auto* resource = dynamic_cast<ThvBitmapObject*>(f.FindComponent(name));
        if (!resource || !resource->GetBitmap()) {
            textures.emplace_back();
            continue;
        }
        const ThvBitmap* bitmap = resource->GetBitmap();
        textures.emplace_back(bitmap->Bits().begin(), bitmap->Bits().end());
        textures.back().push_back(static_cast<uint32_t>(bitmap->GetWidth()));
    }
    return textures;
}

} // namespace

// Opening a design whose text's walls show a picture lays the text out as often as a change
// of the text would: measured for the frame once, and its outline built once, in the box the
// frame gives it, for the walls' texture and the frame alike.
TEST_F(MainFormTest, ADesignWithAPictureOnTheTextsWallsLaysItsTextOutOnceAsItOpens)
{
    const std::unique_ptr<TwzBitmap> stripes = Photo(48, 48);
    const std::string start = TempName("walls-start.qgf");
    form->textEditor->SetText(u"Opened\r\nonce");
    form->SaveDesign(start);
    const std::string design = TempName("walls.qgf");
    WriteDesignWithPictures(start, design, { { "leftbitmap", Stored(*stripes) } });
    {
        TwzStorage store;
        store.LoadFromFile(design);
        store.GetItem("left").SetAsString(u"Left");
        store.SaveToFile(design);
    }
    form->textEditor->SetText(u"Glyphforge");
    testsupport::ScopedCountingCanvas counting;
    ASSERT_TRUE(form->LoadDesign(design));
    EXPECT_EQ(form->Text->GetText(), u"Opened\r\nonce");
    EXPECT_EQ(form->Text->GetMaterialLeft()->GetBitmap(), "Left");
    EXPECT_EQ(testsupport::CountingCanvas::made, 2) << "one measure and one outline";
    // The walls' texture runs along the outline the frame shows, built once.
    const float length = form->Text->GetOutlineLength();
    EXPECT_GT(length, 0);
    EXPECT_EQ(testsupport::CountingCanvas::made, 2);
}

// A design loaded and saved unchanged keeps every picture stream byte for byte, and loaded
// again shows the very same textures; a picture the person changed is the only one encoded
// anew, whole.
TEST_F(MainFormTest, ADesignSavedUnchangedKeepsItsPicturesAndShowsTheSamePixels)
{
    const rtl::ScopedAssign edge(hvMaxTextureWidth, 128);
    const std::unique_ptr<TwzBitmap> photo = Photo(300, 200); // JPEG, larger than a face uses
    const std::unique_ptr<TwzBitmap> glass = Photo(90, 60, 128); // PNG
    const std::unique_ptr<TwzBitmap> stripes = Photo(48, 48); // JPEG, on the sides
    const std::string start = TempName("start.qgf");
    form->trackSize->SetValue(20);
    form->SaveDesign(start);
    const std::string design = TempName("design.qgf");
    WriteDesignWithPictures(start, design,
        { { "frontbitmap", Stored(*photo) }, { "leftbitmap", Stored(*stripes) },
            { "backbitmap", Stored(*glass) }, { "framefrontbitmap", Stored(*glass) },
            { "frameleftbitmap", Stored(*stripes) }, { "framebackbitmap", Stored(*photo) } });
    {
        TwzStorage store;
        store.LoadFromFile(design);
        for (const auto& [mode, resource] :
            { std::pair { "front", "Front" }, { "left", "Left" }, { "back", "Back" },
                { "framefront", "frameFront" }, { "frameleft", "frameLeft" }, { "frameback", "frameBack" } })
            store.GetItem(mode).SetAsString(rtl::Utf8ToUtf16(resource));
        store.GetItem("framevis").SetAsBoolean(true);
        store.SaveToFile(design);
    }
    TwzStorage original;
    original.LoadFromFile(design);

    ASSERT_TRUE(form->OpenDesign(design)) << ::testing::PrintToString(FakeDialogs::Messages());
    const std::vector<std::vector<uint32_t>> shown = FaceTextures(*form);
    const std::string saved = TempName("saved.qgf");
    form->SaveDesign(saved);
    TwzStorage store;
    store.LoadFromFile(saved);
    for (const char* key : kPictureKeys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(BlockOf(store, key), BlockOf(original, key));
    }

    rtl::TOwned<TfrmMain> reloaded(TfrmMain::Create(nullptr));
    ASSERT_TRUE(reloaded->OpenDesign(saved)) << ::testing::PrintToString(FakeDialogs::Messages());
    const std::vector<std::vector<uint32_t>> again = FaceTextures(*reloaded);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(kResources[i]);
        EXPECT_GT(shown[i].size(), 1u);
        EXPECT_TRUE(shown[i] == again[i]) << "the texture differs after saving and loading";
    }

    // The person changes the picture of the text's sides: only that one is encoded anew,
    // whole, and the others are still written as they were.
    auto* left = dynamic_cast<TwzImageControl*>(reloaded->imageLeft);
    ASSERT_NE(left, nullptr);
    const std::unique_ptr<TwzBitmap> chosen = Photo(400, 100);
    left->SetBitmap(chosen.get());
    reloaded->imageLeftChange(left);
    reloaded->SaveDesign(saved);
    TwzStorage changed;
    changed.LoadFromFile(saved);
    for (const char* key : kPictureKeys) {
        SCOPED_TRACE(key);
        if (std::string(key) == "leftbitmap") {
            rtl::TMemoryStream& block = changed.GetItem(key).MakeBinary();
            EXPECT_EQ(TwzBitmap::GetStreamImageSize(block), MakePoint(400, 100)) << "stored whole";
        } else {
            EXPECT_EQ(BlockOf(changed, key), BlockOf(original, key));
        }
    }
}

// Pictures the person chooses show, from the start, what their stored form loads as: a design
// saved and loaded shows the same pixels as before saving. A striped picture wider than a
// face texture on the letters' sides once came back shifted: its reduced copy kept the
// proportions only to a pixel, and the side strip's squares follow them.
TEST_F(MainFormTest, PicturesChosenForTheFacesShowTheSamePixelsAfterSavingAndLoading)
{
    const rtl::ScopedAssign edge(hvMaxTextureWidth, 128);
    form->trackSize->SetValue(20);
    form->checkFrame->SetIsChecked(true);
    using Handler = void (TfrmMain::*)(rtl::TObject*);
    const struct {
        TwzControl* control;
        Handler handler;
        std::unique_ptr<TwzBitmap> picture;
    } chosen[] = {
        { form->imageFront, &TfrmMain::imageFrontChange, Photo(200, 150) },
        { form->imageLeft, &TfrmMain::imageLeftChange, Photo(300, 19) }, // wider than any texture here
        { form->imageBack, &TfrmMain::imageBackChange, Photo(90, 60, 128) },
        { form->frameFrontImage, &TfrmMain::frameFrontImageChange, Photo(40, 40) },
        { form->frameLeftImage, &TfrmMain::frameLeftImageChange, Photo(1000, 33, 200) },
        { form->frameBackImage, &TfrmMain::frameBackImageChange, Photo(129, 7) },
    };
    for (const auto& c : chosen) {
        auto* image = dynamic_cast<TwzImageControl*>(c.control);
        ASSERT_NE(image, nullptr);
        image->SetBitmap(c.picture.get());
        // The look of the controls is not applied here, so they raise no change: run the handler.
        ((*form).*c.handler)(image);
    }
    const std::vector<std::vector<uint32_t>> shown = FaceTextures(*form);
    const std::string file = TempName("chosen.qgf");
    form->SaveDesign(file);

    rtl::TOwned<TfrmMain> loaded(TfrmMain::Create(nullptr));
    ASSERT_TRUE(loaded->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
    const std::vector<std::vector<uint32_t>> again = FaceTextures(*loaded);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(kResources[i]);
        EXPECT_GT(shown[i].size(), 1u);
        EXPECT_TRUE(shown[i] == again[i]) << "the texture differs after saving and loading";
    }
    // Stored whole: the sides' stripes keep all their 300 pixels.
    TwzStorage store;
    store.LoadFromFile(file);
    EXPECT_EQ(TwzBitmap::GetStreamImageSize(store.GetItem("leftbitmap").MakeBinary()), MakePoint(300, 19));
    EXPECT_EQ(
        TwzBitmap::GetStreamImageSize(store.GetItem("frameleftbitmap").MakeBinary()), MakePoint(1000, 33));
}

// A face texture has at most hvMaxTextureWidth pixels along each edge; a larger picture is
// reduced to that as it is read (proportions kept, each pixel the mean of what it stands for).
TEST_F(MainFormTest, PicturesLargerThanAFaceTextureCanUseAreReducedWhenLoaded)
{
    const rtl::ScopedAssign edge(hvMaxTextureWidth, 64);
    const std::unique_ptr<TwzBitmap> wide = Halves(300, 100, 0x80800000, 0x80000080); // PNG
    const std::unique_ptr<TwzBitmap> tall = Halves(100, 200, 0xFF00FF00, 0xFFFFFFFF); // JPEG
    const std::unique_ptr<TwzBitmap> small = Halves(40, 30, 0xFF000000, 0xFFFFFFFF);
    const std::string good = TempName("good.qgf");
    form->SaveDesign(good);
    const std::string file = TempName("pictures.qgf");
    WriteDesignWithPictures(good, file,
        { { "frontbitmap", Stored(*wide) }, { "leftbitmap", Stored(*tall) },
            { "backbitmap", Stored(*small) } });

    ASSERT_TRUE(form->OpenDesign(file)) << ::testing::PrintToString(FakeDialogs::Messages());
    struct Expected {
        const char* name;
        TwzControl* control;
        int32_t width, height;
        int32_t firstX, firstY, secondX, secondY;
        uint32_t first, second;
    } const expected[] = {
        { "wide", form->imageFront, 64, 21, 12, 10, 52, 10, 0x80800000, 0x80000080 },
        { "tall", form->imageLeft, 32, 64, 16, 12, 16, 52, 0xFF00FF00, 0xFFFFFFFF },
        { "small", form->imageBack, 40, 30, 5, 15, 35, 15, 0xFF000000, 0xFFFFFFFF },
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        auto* image = dynamic_cast<TwzImageControl*>(e.control);
        ASSERT_NE(image, nullptr);
        TwzBitmap* picture = image->GetBitmap();
        ASSERT_EQ(picture->GetWidth(), e.width);
        ASSERT_EQ(picture->GetHeight(), e.height);
        EXPECT_LE(ChannelDistance(picture->GetScanline(e.firstY)[e.firstX], e.first), 8);
        EXPECT_LE(ChannelDistance(picture->GetScanline(e.secondY)[e.secondX], e.second), 8);
    }
}
