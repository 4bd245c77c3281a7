// The main window under its modal dialogs on the real window system: while the render dialog
// (idle or rendering), a message box or a file dialog is open, a picture dropped on a face's
// well from another window is refused and the design stays as it is, and a picture chosen just
// before waits for the dialog's end; the render dialog and its message boxes stay above the
// window they belong to, and a click on the main window or its close brings the dialog forward.
// Closing the window while the text's right-click menu shows ends the menu and closes it.

#include "app/ExportForm.h"
#include "app/MainForm.h"

#include "controls/TwzCheckBoxes.h"
#include "controls/TwzCompoundRows.h"
#include "controls/TwzMemo.h"
#include "graphics/TwzBitmap.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvText3D.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/DialogTestDriver.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PopupMenuTestDriver.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace test = platform::ui::test;

namespace {

class ModalDialogs : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        red = SolidPictureFile("modal-red", 0xFFD02020u);
        green = SolidPictureFile("modal-green", 0xFF20A040u);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove(red, ignored);
        std::filesystem::remove(green, ignored);
        MainWindowTest::TearDown();
    }

    /// Opens the render dialog from the tool bar and runs `step` in its modal loop once its
    /// first render is done; the dialog ends after the step unless the step ended it.
    void InRenderDialog(const std::function<void(TfrmExport&)>& step)
    {
        bool stepped = false;
        const uint32_t timer = WhenRenderDialogReady(step, stepped);
        ClickOn("btnExport");
        uitest::Gui()->StopTimer(timer);
        EXPECT_TRUE(stepped);
        EXPECT_EQ(form->FindComponent("frmExport"), nullptr) << "the dialog did not end";
    }

    /// Runs `open`, which opens a GTK dialog and returns once it closed, and `step` in the
    /// dialog's loop; then `end` ends the dialog.
    static void InGtkDialog(const std::function<void()>& open, const std::function<void()>& step,
        const std::function<void()>& end)
    {
        platform::ui::Application& app = *uitest::Gui();
        bool stepped = false;
        const uint32_t timer = app.StartTimer(20, [&](uint32_t id) {
            if (!test::DialogIsOpen())
                return;
            app.StopTimer(id);
            stepped = true;
            step();
            end();
        });
        open();
        app.StopTimer(timer);
        EXPECT_TRUE(stepped);
        EXPECT_FALSE(test::DialogIsOpen());
    }

    [[nodiscard]] std::string FrontPicture() const { return form->Text->GetMaterial()->GetBitmap(); }

    /// Drops `file` from another window onto the front face's well.
    test::DropResult DropOnFront(const std::string& file)
    {
        return test::DropUris(Host(), { "file://" + file }, MiddleOf(*form->imageFront));
    }

    std::string red;
    std::string green;
};

} // namespace

// Whatever dialog runs, the drop is refused (its source hears no) and nothing of the design
// changes, then or once the dialog ends; with no dialog the same drop is taken.
TEST_F(ModalDialogs, APictureDroppedOnAWellWhileADialogRunsIsRefusedAndTheDesignStays)
{
    ASSERT_EQ(FrontPicture(), "");
    const auto refused = [&] {
        const test::DropResult dropped = DropOnFront(red);
        EXPECT_TRUE(dropped.completed);
        EXPECT_FALSE(dropped.accepted) << "the drop was taken";
        Settle();
        EXPECT_FALSE(form->Busy()) << "the dropped picture is being read";
        EXPECT_EQ(FrontPicture(), "");
    };
    const struct {
        const char* name;
        std::function<void(const std::function<void()>& drop)> run;
    } dialogs[] = {
        { "the render dialog, idle",
            [this](const auto& drop) { InRenderDialog([&](TfrmExport&) { drop(); }); } },
        { "the render dialog, rendering",
            [this](const auto& drop) {
                InRenderDialog([&](TfrmExport& dialog) {
                    platform::ui::Application& app = *uitest::Gui();
                    bool dropped = false;
                    // The render's progress turns the loop, where this timer drops the file.
                    const uint32_t timer = app.StartTimer(5, [&](uint32_t id) {
                        if (!dialog.IsRendering())
                            return;
                        app.StopTimer(id);
                        dropped = true;
                        drop();
                    });
                    dialog.checkProp->SetIsChecked(false);
                    dialog.numberWidth->SetValue(1024);
                    dialog.numberHeight->SetValue(1024);
                    EXPECT_TRUE(dialog.RenderPreview()) << "the render did not end whole";
                    app.StopTimer(timer);
                    EXPECT_TRUE(dropped) << "no drop came while the dialog rendered";
                });
            } },
        { "a message box",
            [this](const auto& drop) {
                InGtkDialog([&] { platform::ui::Dialogs::ShowError("An error", form->GetWindow()); }, drop,
                    [] { test::ConfirmOpenDialog(); });
            } },
        // The Load dialog's file dialog; opened on a folder, not on the recent files, whose
        // read GTK leaves an error of behind when the dialog closes at once.
        { "a file dialog",
            [this](const auto& drop) {
                InGtkDialog(
                    [&] {
                        (void)platform::ui::Dialogs::OpenFile(
                            { .initialFolder = GF_TEST_OUTPUT, .owner = form->GetWindow() });
                    },
                    drop, [] { test::SendKeyToOpenDialog("Escape"); });
            } },
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        dialog.run(refused);
        Settle();
        EXPECT_FALSE(form->Busy());
        EXPECT_EQ(FrontPicture(), "") << "the refused drop was taken once the dialog ended";
    }
    const test::DropResult dropped = DropOnFront(green);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_TRUE(uitest::RunUntil([&] { return FrontPicture() == "Front" && !form->Busy(); }));
}

// A picture chosen for a face (the well's file dialog or a drop handed it over) is read once
// the dialog that opened meanwhile has ended, never under it.
TEST_F(ModalDialogs, APictureChosenJustBeforeADialogOpensIsReadOnceTheDialogEnds)
{
    InRenderDialog([&](TfrmExport&) {
        bool handled = false;
        form->PictureFileChosen(form->imageFront, red, handled);
        ASSERT_TRUE(handled);
        for (int i = 0; i < 5; ++i)
            Settle();
        EXPECT_FALSE(form->Busy()) << "the picture is read under the dialog";
        EXPECT_EQ(FrontPicture(), "") << "the design changed under the dialog";
    });
    EXPECT_TRUE(uitest::RunUntil([&] { return FrontPicture() == "Front" && !form->Busy(); }))
        << "the picture was not read once the dialog ended";
}

// The render dialog belongs to the main window, and a message box without an owner to the
// dialog: each stays above. A click on the main window, its keys and its close reach nothing
// of it and bring the dialog forward; the dialog's own close ends it, and then the main window
// closes. Under work without a dialog (a picture read aside) the close goes through.
TEST_F(ModalDialogs, TheRenderDialogStaysAboveTheMainWindowWhichTakesNothingUnderIt)
{
    platform::ui::Form& main = *form->GetWindow();
    const std::u16string text = form->textEditor ? form->textEditor->GetText() : std::u16string();
    InRenderDialog([&](TfrmExport& dialog) {
        platform::ui::Form& window = *dialog.GetWindow();
        EXPECT_TRUE(test::IsTransientFor(window, main)) << "the dialog has no transient parent";

        // A window manager raises a clicked window: the press brings the dialog back above.
        test::Raise(main);
        ASSERT_FALSE(test::IsStackedAbove(window, main));
        ClickOn("btnExport");
        EXPECT_TRUE(test::IsStackedAbove(window, main)) << "the click left the dialog behind";
        Type("x");
        EXPECT_EQ(form->textEditor ? form->textEditor->GetText() : std::u16string(), text);

        test::Raise(main);
        test::SendCloseRequest(main);
        Settle();
        EXPECT_TRUE(test::IsStackedAbove(window, main)) << "the close left the dialog behind";
        EXPECT_TRUE(main.IsVisible());
        EXPECT_TRUE(window.IsVisible());

        // A message box of the dialog's own, as a control shows one without naming a window.
        InGtkDialog([] { platform::ui::Dialogs::ShowError("A message of the dialog"); },
            [&] {
                EXPECT_TRUE(test::OpenDialogIsTransientFor(window)) << "the message box has no parent";
                test::Raise(main);
                test::SendCloseRequest(main);
                test::SendCloseRequest(window);
                Settle();
                EXPECT_TRUE(test::OpenDialogIsAbove(main));
                EXPECT_TRUE(test::OpenDialogIsAbove(window));
                EXPECT_TRUE(window.IsVisible());
            },
            [] { test::ConfirmOpenDialog(); });

        test::SendCloseRequest(window);
    });
    EXPECT_TRUE(main.IsVisible());
    test::SendCloseRequest(main);
    Settle();
    EXPECT_FALSE(main.IsVisible()) << "the close of the main window did not reach it";

    // A large picture read aside: the close reaches the window at once.
    form->Show();
    Settle();
    const std::string large
        = std::string(GF_TEST_OUTPUT) + "/modal-large-" + std::to_string(getpid()) + ".png";
    {
        TwzBitmap picture(2048, 2048);
        uint32_t seed = 0x2545F491u;
        for (uint32_t& p : picture.Pixels()) {
            seed = seed * 1664525u + 1013904223u;
            p = 0xFF000000u | (seed >> 8);
        }
        picture.SaveToFile(large);
    }
    platform::ui::Application& app = *uitest::Gui();
    bool closedWhileBusy = false;
    const uint32_t closer = app.StartTimer(2, [&](uint32_t id) {
        if (!form->Busy())
            return;
        app.StopTimer(id);
        test::SendCloseRequest(main);
        closedWhileBusy = !main.IsVisible();
    });
    bool handled = false;
    form->PictureFileChosen(form->imageFront, large, handled);
    EXPECT_TRUE(uitest::RunUntil([&] { return FrontPicture() == "Front" && !form->Busy(); }));
    app.StopTimer(closer);
    EXPECT_TRUE(closedWhileBusy) << "the close was held while the picture was read";
    std::filesystem::remove(large);
}

// The right-click menu of the lettering's text holds the window as a dialog does, but asks
// nothing that must be answered first: closing the window while it shows ends the menu,
// nothing chosen, and the window closes, as it does with no menu open.
TEST_F(ModalDialogs, ClosingTheWindowWhileTheTextsMenuShowsEndsTheMenuAndClosesTheWindow)
{
    ASSERT_NE(form->textEditor, nullptr);
    platform::ui::Form& main = *form->GetWindow();
    const std::u16string text = form->textEditor->GetText();
    platform::ui::Application& app = *uitest::Gui();
    bool closeSent = false;
    bool menuOutlivedTheClose = false;
    bool visibleAfterTheClose = true;
    // A menu still open a tick after the close is dismissed, so that a lost close fails the
    // test instead of hanging it.
    const uint32_t timer = app.StartTimer(20, [&](uint32_t) {
        if (!test::MenuIsOpen())
            return;
        if (!closeSent) {
            closeSent = true;
            test::SendCloseRequest(main);
            visibleAfterTheClose = main.IsVisible();
            return;
        }
        menuOutlivedTheClose = true;
        test::SendKeyToOpenMenu("Escape");
    });
    // The menu cannot open while another client of the display holds a grab (a test running
    // beside this one); the right click is made again until it did.
    const platform::ui::Point at = MiddleOf(*form->textEditor);
    for (int attempt = 0; !closeSent && attempt < 50; ++attempt) {
        test::SendMotion(Host(), at.x, at.y);
        test::SendButton(Host(), platform::ui::RawButtonEvent::Type::Press, 3, at.x, at.y);
        test::SendButton(
            Host(), platform::ui::RawButtonEvent::Type::Release, 3, at.x, at.y, { .button3 = true });
        Settle();
        if (!closeSent)
            uitest::LetOtherClientsRun();
    }
    app.StopTimer(timer);
    ASSERT_TRUE(closeSent) << "the menu never showed";
    EXPECT_FALSE(menuOutlivedTheClose) << "the menu stayed open after the close";
    EXPECT_FALSE(test::MenuIsOpen());
    EXPECT_FALSE(visibleAfterTheClose) << "the close did not reach the window";
    Settle();
    EXPECT_FALSE(main.IsVisible());
    EXPECT_EQ(form->textEditor->GetText(), text) << "the menu's choice acted";
}
