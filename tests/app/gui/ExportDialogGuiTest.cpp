// The render dialog on the real window system, opened from the main window's tool bar: it
// renders the lettering fitted and centred, saves every format at the chosen size (read back
// by an independent decoder), a cancelled render leaves no file, and the first click after a
// typed size acts while plain pointer moves change no size; a long typed size left with Tab
// shows the size it was held to from its start; a large save leaves the dialog answering, and
// closing it waits for the file; Save... is greyed while a render runs.

#include "app/ExportForm.h"
#include "app/MainForm.h"
#include "app/Modules.h"

#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzCompoundRows.h"
#include "controls/TwzImageViewer.h"
#include "controls/TwzLabel.h"
#include "controls/TwzMemo.h"
#include "controls/TwzNumberBox.h"
#include "controls/TwzPopupBox.h"
#include "controls/TwzScrollBars.h"
#include "controls/TwzTextControl.h"
#include "controls/TwzTracks.h"
#include "graphics/Geometry.h"
#include "graphics/TwzBitmap.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvScene.h"
#include "tests/MissingDisplay.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogTestDriver.h"
#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

using platform::ui::RawButtonEvent;
namespace test = platform::ui::test;

namespace {

class ExportDialog : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A folder of each test's own, and of this run's own: the tests run side by side, and
        // so may two runs of the suite in one build.
        folder = std::filesystem::path(GF_TEST_OUTPUT) / "export-dialog"
            / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-"
                + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (timer && uitest::Gui())
            uitest::Gui()->StopTimer(timer); // a test that failed before its dialog was ready
        MainWindowTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// Runs `step` inside the dialog's modal loop once the dialog is open and its first
    /// render is done, then closes the dialog.
    void WhenOpen(const std::function<void(TfrmExport&)>& step)
    {
        timer = WhenRenderDialogReady(step, stepped);
    }

    /// Clicks "Render..." in the main window's tool bar.
    void ClickRender()
    {
        auto* button = dynamic_cast<TwzVisualObject*>(form->FindComponent("btnExport"));
        ASSERT_NE(button, nullptr);
        const TwzRect r = button->GetAbsoluteRect();
        const TwzRect layer = form->ToolBar->GetScreenBounds();
        const double x = layer.Left + (r.Left + r.Right) / 2;
        const double y = layer.Top + (r.Top + r.Bottom) / 2;
        test::SendMotion(Host(), x, y);
        test::SendButton(Host(), RawButtonEvent::Type::Press, 1, x, y);
        test::SendButton(Host(), RawButtonEvent::Type::Release, 1, x, y, { .button1 = true });
    }

    /// The size, mode and smallest alpha of a picture file as PIL reads it; empty without PIL.
    static std::string ReadByPil(const std::filesystem::path& file)
    {
        const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                    "im = Image.open(sys.argv[1]); im.load(); "
                                    "a = im.convert('RGBA').getextrema()[3][0]; "
                                    "print(im.size[0], im.size[1], im.format, a)\" '"
            + file.string() + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return {};
        std::array<char, 256> line {};
        std::string out;
        while (fgets(line.data(), static_cast<int>(line.size()), pipe))
            out += line.data();
        pclose(pipe);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    static void SaveWindowPicture(TfrmExport& dialog, const char* name)
    {
        platform::ui::SceneHost* host = dialog.wzScene1 ? dialog.wzScene1->GetHost() : nullptr;
        if (!host)
            return;
        for (int i = 0; i < 5; ++i) {
            test::Sync();
            uitest::Gui()->ProcessMessages();
        }
        const int32_t w = dialog.GetClientWidth(), h = dialog.GetClientHeight();
        const std::vector<uint32_t> pixels = test::ReadPixels(*host, { 0, 0, w, h });
        if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
            return;
        TwzBitmap shot(w, h);
        std::copy(pixels.begin(), pixels.end(), shot.Pixels().begin());
        for (uint32_t& p : shot.Pixels())
            p |= 0xFF000000u;
        shot.SaveToFile(std::string(GF_TEST_OUTPUT) + "/" + name);
    }

    std::filesystem::path folder;
    uint32_t timer = 0;
    bool stepped = false;
};

struct Box {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Box OpaqueBox(const TwzBitmap& picture)
{
    Box box;
    for (int32_t y = 0; y < picture.GetHeight(); ++y)
        for (int32_t x = 0; x < picture.GetWidth(); ++x)
            if ((picture.Pixels()[static_cast<size_t>(y) * picture.GetWidth() + x] >> 24) > 128) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

} // namespace

TEST_F(ExportDialog, OpensFromTheToolBarRendersFittedAndSavesEveryFormat)
{
    std::vector<std::string> written;
    WhenOpen([&](TfrmExport& dialog) {
        // The dialog starts from the lettering's size on the screen, transparent as the view.
        const TwzRect onScreen = form->Preview->GetScreenBounds();
        EXPECT_NEAR(dialog.numberWidth->GetValue(), std::clamp(RectWidth(onScreen), 10.0f, 2048.0f), 1);
        EXPECT_TRUE(dialog.checkTransparent->GetIsChecked());

        dialog.checkProp->SetIsChecked(false);
        dialog.numberWidth->SetValue(1200);
        dialog.numberHeight->SetValue(600);
        ASSERT_TRUE(dialog.RenderPreview());
        const TwzBitmap& picture = *dialog.Preview->GetBitmap();
        ASSERT_EQ(picture.GetWidth(), 1200);
        ASSERT_EQ(picture.GetHeight(), 600);
        // The lettering's rectangle on the screen is fitted into the picture and centred:
        // the lettering lies inside that rectangle and fills most of it.
        const TwzRect screen = form->Preview->GetScreenBounds();
        const float scale = std::min(1200 / RectWidth(screen), 600 / RectHeight(screen));
        const float w = RectWidth(screen) * scale, h = RectHeight(screen) * scale;
        const float left = (1200 - w) / 2, top = (600 - h) / 2;
        const Box box = OpaqueBox(picture);
        ASSERT_GT(box.right, box.left) << "nothing was rendered";
        EXPECT_TRUE(left <= 1 || top <= 1) << "fitted: the rectangle reaches two opposite edges";
        EXPECT_GE(box.left, left - 3);
        EXPECT_GE(box.top, top - 3);
        EXPECT_LE(box.right, left + w + 3);
        EXPECT_LE(box.bottom, top + h + 3);
        EXPECT_GT(box.right - box.left, 0.8 * w);
        EXPECT_GT(box.bottom - box.top, 0.6 * h);

        // The dialog as the user sees it, fitted, left as an artefact.
        dialog.btnFitClick(nullptr);
        SaveWindowPicture(dialog, "export-dialog.png");

        for (int32_t format = 0; format < 4; ++format) {
            dialog.popupExt->SetItemIndex(format);
            EXPECT_FALSE(dialog.IsRendering());
            const std::string name
                = app::ExportFileName((folder / "render.old").string(), dialog.FormatText());
            dialog.SavePicture(name);
            written.push_back(name);
        }

        // A render cancelled with its button leaves the last picture in the viewer, never a
        // blank one, and saving then renders first: cancelled again, nothing is asked and no
        // file is written.
        const std::vector<uint32_t> shown(picture.Pixels().begin(), picture.Pixels().end());
        dialog.numberWidth->SetValue(2048);
        dialog.numberHeight->SetValue(2048);
        uitest::Gui()->Post([&dialog] { dialog.btnCancelRenderClick(nullptr); });
        EXPECT_FALSE(dialog.RenderPreview());
        EXPECT_FALSE(dialog.IsPictureComplete());
        const TwzBitmap& kept = *dialog.Preview->GetBitmap();
        EXPECT_EQ(kept.GetWidth(), 1200);
        EXPECT_EQ(kept.GetHeight(), 600);
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), kept.Pixels().begin(), kept.Pixels().end()))
            << "the cancelled render changed the picture shown";
        uitest::Gui()->Post([&dialog] { dialog.btnCancelRenderClick(nullptr); });
        dialog.btnSaveClick(nullptr);
        EXPECT_FALSE(dialog.IsPictureComplete());
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
    EXPECT_EQ(form->FindComponent("frmExport"), nullptr) << "the dialog is freed when it closes";

    ASSERT_EQ(written.size(), 4u);
    const char* formats[] = { "PNG", "JPEG", "GIF", "BMP" };
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]);
        ASSERT_TRUE(std::filesystem::exists(written[i]));
        const std::string read = ReadByPil(written[i]);
        if (read.empty()) {
            std::printf("python3 with PIL is missing: %s not checked independently\n", written[i].c_str());
            continue;
        }
        EXPECT_EQ(read.substr(0, read.rfind(' ')), std::string("1200 600 ") + formats[i]);
        // Only the PNG keeps transparent pixels.
        EXPECT_EQ(read.substr(read.rfind(' ') + 1) == "0", i == 0) << read;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 4u) << "a cancelled render wrote a file";
}

// A render cancelled after a new size was typed says so in the status bar, naming the earlier
// picture the viewer keeps while the size boxes show the new size, until a render is whole.
// "Best Fit" shows the whole 2048-pixel picture: no scroll bar, and the zoom beside the track
// is the fit's, not the track's next step.
TEST_F(ExportDialog, ACancelledRenderSaysSoAndBestFitShowsTheWholePicture)
{
    WhenOpen([&](TfrmExport& dialog) {
        ASSERT_TRUE(dialog.checkProp->GetIsChecked());
        dialog.numberWidth->SetValue(2048);
        dialog.numberWidthChange(dialog.numberWidth);
        ASSERT_TRUE(dialog.IsPictureComplete());
        const int32_t height = dialog.Preview->GetBitmap()->GetHeight();
        EXPECT_FALSE(dialog.labelStatus->GetVisible());

        // 2000 typed and entered; "Cancel" while the render runs.
        dialog.numberWidth->SetValue(2000);
        uitest::Gui()->Post([&dialog] { dialog.btnCancelRenderClick(nullptr); });
        dialog.numberWidthChange(dialog.numberWidth);
        ASSERT_FALSE(dialog.IsPictureComplete());
        EXPECT_EQ(dialog.Preview->GetBitmap()->GetWidth(), 2048);
        EXPECT_TRUE(dialog.labelStatus->GetVisible());
        EXPECT_EQ(dialog.labelStatus->GetText(),
            u"Render cancelled: the picture shown is the earlier one, of 2048 x "
                + rtl::Utf8ToUtf16(std::to_string(height)) + u".");
        const TwzRect label = dialog.labelStatus->GetAbsoluteRect();
        EXPECT_LE(label.Right, static_cast<float>(dialog.GetClientWidth()));

        // The whole picture at once: the track's nearest step would be too large to fit.
        dialog.btnFitClick(nullptr);
        TwzImageViewer& viewer = *dialog.Preview;
        const float scale = viewer.GetBitmapScale();
        EXPECT_LT(scale, 0.4f) << "the fit lies below the track's step of 40 %";
        EXPECT_LE(2048 * scale, viewer.GetContentPart()->GetWidth() + 0.5f);
        EXPECT_LE(height * scale, viewer.GetContentPart()->GetHeight() + 0.5f);
        for (TwzScrollBar* bar : { viewer.GetHScrollBar(), viewer.GetVScrollBar() })
            EXPECT_TRUE(!bar || !bar->GetVisible() || !bar->GetEnabled()) << "a scroll bar stayed";
        auto* value = dynamic_cast<TwzTextControl*>(dialog.FindComponent("ValueLabel1"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetText(), rtl::Utf8ToUtf16(std::to_string(rtl::Round(scale * 100))));
        SaveWindowPicture(dialog, "export-dialog-cancelled-and-fitted.png");

        // A whole render of the size asked for ends the mark.
        ASSERT_TRUE(dialog.RenderPreview());
        EXPECT_EQ(dialog.Preview->GetBitmap()->GetWidth(), 2000);
        EXPECT_FALSE(dialog.labelStatus->GetVisible());
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
}

TEST_F(ExportDialog, LetteringReachingPastTheCameraRendersWhatTheViewShows)
{
    // Twenty-one long lines at the start view run past the window and past the camera.
    std::u16string text;
    for (int line = 0; line < 21; ++line)
        text += std::u16string(line ? u"\r\n" : u"") + u"Forty characters of lettering per line.!";
    form->textEditor->SetText(text);
    Settle();
    const int32_t viewWidth = form->hvScene1->GetCanvas()->GetWidth();
    const int32_t viewHeight = form->hvScene1->GetCanvas()->GetHeight();
    const TwzRect screen = form->Preview->GetScreenBounds();
    ASSERT_TRUE(screen.Left < 0 && screen.Right > static_cast<float>(viewWidth)) << RectToText(screen);
    EXPECT_EQ(form->Preview->GetScreenshotBounds(),
        MakeRect(0, 0, static_cast<float>(viewWidth), static_cast<float>(viewHeight)));

    WhenOpen([&](TfrmExport& dialog) {
        dialog.checkProp->SetIsChecked(false);
        dialog.numberWidth->SetValue(400);
        dialog.numberHeight->SetValue(400);
        ASSERT_TRUE(dialog.RenderPreview());
        // The view fitted into the square: the letters fill its width and most of the height
        // it takes, where a picture of the box behind the camera showed a thin line.
        const TwzBitmap& picture = *dialog.Preview->GetBitmap();
        const float taken = 400.0f * static_cast<float>(viewHeight) / static_cast<float>(viewWidth);
        const Box box = OpaqueBox(picture);
        ASSERT_GT(box.right, box.left) << "nothing was rendered";
        EXPECT_GT(box.right - box.left, 0.9 * 400);
        EXPECT_GT(box.bottom - box.top, 0.8 * taken);
        SaveWindowPicture(dialog, "export-dialog-past-the-camera.png");
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
}

TEST_F(ExportDialog, ALargePictureIsSavedWhileTheDialogGoesOnAnsweringAndClosingWaitsForTheFile)
{
    const std::filesystem::path file = folder / "large.png";
    struct {
        bool handled = false;
        bool saving = false;
        bool saveEnabled = true;
        bool statusShown = false;
    } meanwhile;
    bool written = false;
    WhenOpen([&](TfrmExport& dialog) {
        dialog.checkProp->SetIsChecked(false);
        dialog.numberWidth->SetValue(2048);
        dialog.numberHeight->SetValue(2048);
        ASSERT_TRUE(dialog.RenderPreview());
        // Handled by the window system's loop while the file is written; the person closes
        // the dialog then.
        uitest::Gui()->Post([&] {
            meanwhile.handled = true;
            meanwhile.saving = dialog.IsSaving();
            meanwhile.saveEnabled = dialog.btnSave->GetEnabled();
            meanwhile.statusShown = dialog.labelStatus->GetVisible();
            SaveWindowPicture(dialog, "export-dialog-saving.png");
            dialog.SetModalResult(platform::ui::kModalOk);
        });
        written = dialog.SaveShowingProgress(file.string());
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
    EXPECT_TRUE(written);
    EXPECT_TRUE(meanwhile.handled) << "no event was handled while the picture was written";
    EXPECT_TRUE(meanwhile.saving);
    EXPECT_FALSE(meanwhile.saveEnabled);
    EXPECT_TRUE(meanwhile.statusShown);
    EXPECT_EQ(form->FindComponent("frmExport"), nullptr) << "the dialog is freed when it closes";
    TwzBitmap read(1, 1);
    ASSERT_TRUE(read.LoadFromFile(file.string())) << "the file is not whole once the dialog is gone";
    EXPECT_EQ(read.GetWidth(), 2048);
    EXPECT_EQ(read.GetHeight(), 2048);
}

TEST_F(ExportDialog, TheFirstClickAfterATypedSizeActsAndPlainMovesChangeNoSize)
{
    WhenOpen([&](TfrmExport& dialog) {
        platform::ui::SceneHost& host = *dialog.wzScene1->GetHost();
        const auto centre = [](TwzVisualObject& object) {
            const TwzRect r = object.GetAbsoluteRect();
            return std::pair { static_cast<double>(r.Left + r.Right) / 2,
                static_cast<double>(r.Top + r.Bottom) / 2 };
        };
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                test::Sync();
                uitest::Gui()->ProcessMessages();
            }
        };
        // A click as a person makes it: the release is on its way while the press is handled,
        // and arrives as soon as the dialog lets messages through (its renders do).
        const auto click = [&](TwzVisualObject& object) {
            const auto [x, y] = centre(object);
            test::SendMotion(host, x, y);
            uitest::Gui()->Post([&host, x, y] {
                test::SendButton(host, RawButtonEvent::Type::Release, 1, x, y, { .button1 = true });
            });
            test::SendButton(host, RawButtonEvent::Type::Press, 1, x, y);
            settle();
        };
        const auto type = [&](const std::vector<std::string>& keys) {
            for (const std::string& key : keys) {
                test::SendKey(host, true, key);
                test::SendKey(host, false, key);
            }
            settle();
        };
        TwzNumberBox& width = *dialog.numberWidth->GetNumberBox();
        TwzNumberBox& height = *dialog.numberHeight->GetNumberBox();
        auto& fit = *dynamic_cast<TwzVisualObject*>(dialog.FindComponent("btnFit"));
        auto& original = *dynamic_cast<TwzVisualObject*>(dialog.FindComponent("btnOriginal"));

        // A width typed and entered, then the proportion chain: the click unchains.
        click(width);
        width.SelectAll();
        type({ "3", "0", "0", "Return" });
        EXPECT_EQ(width.GetValue(), 300);
        const float keptHeight = height.GetValue();
        ASSERT_TRUE(dialog.checkProp->GetIsChecked());
        click(*dialog.checkProp);
        EXPECT_FALSE(dialog.checkProp->GetIsChecked()) << "the first click after Enter was swallowed";
        EXPECT_EQ(dialog.wzScene1->GetCaptured(), nullptr);

        // Plain pointer moves over the boxes and beside them change no size.
        const auto [wx, wy] = centre(width);
        for (const auto& [dx, dy] : { std::pair { 3.0, 8.0 }, std::pair { -20.0, 2.0 },
                 std::pair { 5.0, 30.0 }, std::pair { 40.0, -6.0 }, std::pair { 0.0, 27.0 } }) {
            test::SendMotion(host, wx + dx, wy + dy);
            settle();
        }
        EXPECT_EQ(width.GetValue(), 300);
        EXPECT_EQ(height.GetValue(), keptHeight);

        // A height typed without Enter, then "1:1" and "Best Fit": leaving the box commits it,
        // and both clicks act.
        dialog.trackScale->SetValue(50);
        click(height);
        height.SelectAll();
        type({ "1", "2", "0" });
        click(original);
        EXPECT_EQ(height.GetValue(), 120);
        EXPECT_EQ(dialog.trackScale->GetValue(), 100) << "the click on \"1:1\" was swallowed";
        dialog.trackScale->SetValue(50);
        click(fit);
        EXPECT_NE(dialog.trackScale->GetValue(), 50) << "the click on \"Best Fit\" was swallowed";
        EXPECT_EQ(dialog.wzScene1->GetCaptured(), nullptr);
        EXPECT_EQ(width.GetValue(), 300);
        EXPECT_EQ(height.GetValue(), 120);
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
}

TEST_F(ExportDialog, TypingOverTheSelectionOfASizeBoxReplacesItAndEveryTypedDigitCounts)
{
    WhenOpen([&](TfrmExport& dialog) {
        platform::ui::SceneHost& host = *dialog.wzScene1->GetHost();
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                test::Sync();
                uitest::Gui()->ProcessMessages();
            }
        };
        // Presses as the window system reports a person's quick clicks: their times lie within
        // the double-click time.
        const auto clicks = [&](TwzVisualObject& object, int count) {
            const TwzRect r = object.GetAbsoluteRect();
            const double x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
            test::SendMotion(host, x, y);
            for (int i = 0; i < count; ++i) {
                const uint32_t time = 1000 + 60 * static_cast<uint32_t>(i);
                test::SendButton(host, RawButtonEvent::Type::Press, 1, x, y, {}, time);
                test::SendButton(
                    host, RawButtonEvent::Type::Release, 1, x, y, { .button1 = true }, time + 20);
            }
            settle();
        };
        // Keys one after the other without waiting for the window to answer in between, as
        // fast typing sends them.
        const auto type
            = [&](const std::vector<std::string>& keys, const platform::ui::RawModifiers& mods = {}) {
                  for (const std::string& key : keys) {
                      test::SendKey(host, true, key, mods);
                      test::SendKey(host, false, key, mods);
                  }
                  settle();
              };
        dialog.checkProp->SetIsChecked(false);
        TwzNumberBox& width = *dialog.numberWidth->GetNumberBox();
        TwzNumberBox& height = *dialog.numberHeight->GetNumberBox();

        // A triple click selects the whole number, as in every text box: what is typed
        // replaces it.
        clicks(width, 3);
        EXPECT_EQ(width.GetSelLength(), static_cast<int32_t>(width.GetText().size()));
        type({ "2", "4", "0", "Return" });
        EXPECT_EQ(width.GetValue(), 240);
        EXPECT_EQ(width.GetText(), u"240");

        // Ctrl+A selects all in a box that takes only digits.
        clicks(height, 1);
        ASSERT_EQ(height.GetSelLength(), 0);
        type({ "a" }, { .ctrl = true });
        EXPECT_EQ(height.GetSelLength(), static_cast<int32_t>(height.GetText().size()));
        type({ "1", "3", "5", "Return" });
        EXPECT_EQ(height.GetValue(), 135);

        // Digits typed while a render runs all reach the box.
        clicks(height, 2);
        bool typedDuringRender = false;
        uitest::Gui()->Post([&] {
            typedDuringRender = dialog.IsRendering();
            type({ "2", "0", "4" });
        });
        EXPECT_TRUE(dialog.RenderPreview());
        EXPECT_TRUE(typedDuringRender);
        type({ "Return" });
        EXPECT_EQ(height.GetValue(), 204);

        // Twenty digits among letters, more than the box shows, left with Tab: the box shows
        // the size held to its largest from the first digit, not the end of the typed line.
        clicks(height, 3);
        std::vector<std::string> keys;
        for (const char c : std::string("12ab34cd56ef78gh90ij12kl34mn56op78qr90"))
            keys.emplace_back(1, c);
        type(keys);
        ASSERT_EQ(height.GetText(), u"12345678901234567890");
        ASSERT_GT(height.GetFirstVisible(), 1) << "the typing scrolled the line";
        type({ "Tab" });
        EXPECT_FALSE(height.GetIsFocused());
        EXPECT_EQ(height.GetValue(), 2048);
        EXPECT_EQ(height.GetText(), u"2048");
        EXPECT_EQ(height.GetFirstVisible(), 1);
        EXPECT_EQ(height.VisibleText(), std::u16string_view(u"2048"));
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
}

// Save... takes no click while a render runs, and shows it: it is greyed from the render's
// start to its end, a click on it then opens nothing, and once the render ends it looks as it
// did before and a click opens the save dialog.
TEST_F(ExportDialog, SaveIsGreyedForTheWholeRenderAndComesBackWhenItEnds)
{
    struct {
        int turns = 0; // of the render's progress
        int enabledTurns = 0;
        bool lookedAsBefore = true;
        bool clickOpenedADialog = false;
    } during;
    bool lookedAsBeforeAfterwards = false;
    bool saveDialogOpened = false;
    WhenOpen([&](TfrmExport& dialog) {
        platform::ui::Application& app = *uitest::Gui();
        platform::ui::Form& window = *dialog.GetWindow();
        platform::ui::SceneHost& host = *dialog.wzScene1->GetHost();
        TwzButton& save = *dialog.btnSave;
        const TwzRect r = save.GetAbsoluteRect();
        const platform::ui::Rect area { static_cast<int32_t>(r.Left), static_cast<int32_t>(r.Top),
            static_cast<int32_t>(r.Right), static_cast<int32_t>(r.Bottom) };
        const double x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        // The look of the button at rest, with the pointer away from it.
        const auto look = [&] {
            test::SendMotion(host, 2, 2);
            test::Raise(window);
            uitest::WaitUntilStill(host);
            return test::ReadPixels(host, area);
        };
        const auto click = [&] {
            test::SendMotion(host, x, y);
            test::SendButton(host, RawButtonEvent::Type::Press, 1, x, y);
            test::SendButton(host, RawButtonEvent::Type::Release, 1, x, y, { .button1 = true });
            for (int i = 0; i < 3; ++i) {
                test::Sync();
                app.ProcessMessages();
            }
        };
        ASSERT_TRUE(save.GetAbsoluteEnabled());
        const std::vector<uint32_t> before = look();

        // Each turn of the render's progress runs this timer in the render's loop; the render
        // goes on only once it returns.
        const uint32_t timer = app.StartTimer(5, [&](uint32_t) {
            if (!dialog.IsRendering())
                return;
            if (save.GetAbsoluteEnabled())
                ++during.enabledTurns;
            if (during.turns++ > 0)
                return;
            during.lookedAsBefore = look() == before;
            click();
            during.clickOpenedADialog = test::DialogIsOpen();
            if (during.clickOpenedADialog)
                test::SendKeyToOpenDialog("Escape");
        });
        dialog.checkProp->SetIsChecked(false);
        dialog.numberWidth->SetValue(1024);
        dialog.numberHeight->SetValue(1024);
        EXPECT_TRUE(dialog.RenderPreview()) << "the render did not end whole";
        app.StopTimer(timer);
        EXPECT_TRUE(save.GetAbsoluteEnabled());
        lookedAsBeforeAfterwards = look() == before;

        const uint32_t escape = app.StartTimer(20, [&](uint32_t) {
            if (!saveDialogOpened && test::DialogIsOpen())
                saveDialogOpened = test::SendKeyToOpenDialog("Escape");
        });
        click();
        app.StopTimer(escape);
    });
    ClickRender();
    ASSERT_TRUE(uitest::RunUntil([&] { return stepped; }));
    ASSERT_GT(during.turns, 0) << "the render let no messages through";
    EXPECT_EQ(during.enabledTurns, 0) << "Save... was enabled while the render ran";
    EXPECT_FALSE(during.lookedAsBefore) << "Save... looked as it does when it takes clicks";
    EXPECT_FALSE(during.clickOpenedADialog);
    EXPECT_TRUE(lookedAsBeforeAfterwards) << "Save... did not come back as it was";
    EXPECT_TRUE(saveDialogOpened) << "a click on Save... after the render opened nothing";
}
