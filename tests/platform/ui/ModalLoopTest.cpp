// Modal loops of the program headless: while a modal form, a dialog or work the person waits for
// runs, the windows under it take nothing that starts something, work posted for them waits
// for its end, and a close or a press meant for them brings the dialog forward instead; a close
// under a popup menu ends the menu and goes on.

#include "platform/ui/Dialogs.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/FakeApplication.h"
#include "tests/platform/ui/Recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using uitest::Recorder;
using Lines = std::vector<std::string>;

namespace {

struct CloseLog final : FormEvents {
    int closes = 0;
    void FormCloseRequest() override { ++closes; }
};

// A shown window with one host filling it.
struct Window {
    Window(Application& app, Point at)
    {
        FormOptions options;
        options.position = at;
        options.clientWidth = 60;
        options.clientHeight = 40;
        form = app.CreateForm(options);
        form->SetEvents(&events);
        host = form->CreateHost(scene, Rect { 0, 0, 60, 40 });
        host->SetVisible(true);
        form->Show();
        app.ProcessMessages();
        scene.logMoves = false;
        scene.logFocus = false;
        scene.Take();
    }
    FakeSceneHost& Host() { return static_cast<FakeSceneHost&>(*host); }
    FakeForm& Fake() { return static_cast<FakeForm&>(*form); }

    Recorder scene;
    CloseLog events;
    std::unique_ptr<Form> form;
    std::unique_ptr<SceneHost> host;
};

// Presses and releases each far from the last in time, so none makes a double click.
uint32_t g_clock = 0;

RawButtonEvent Press(double x, double y)
{
    RawButtonEvent e;
    e.x = x;
    e.y = y;
    e.time = g_clock += 10000;
    return e;
}

RawButtonEvent Release(double x, double y)
{
    RawButtonEvent e = Press(x, y);
    e.type = RawButtonEvent::Type::Release;
    e.modifiers.button1 = true;
    return e;
}

RawKeyEvent KeyA()
{
    RawKeyEvent e;
    e.keyval = KeyvalFromName("a");
    e.entries = { KeyEntry { e.keyval, 0, 0 } };
    return e;
}

class ModalLoops : public ::testing::Test {
public:
    void TearDown() override { FakeDialogs::Reset(); }

    /// Runs `step` inside the dialog's modal loop, then ends the loop.
    void InDialog(const std::function<void()>& step)
    {
        app.Post([&] {
            step();
            dialog.form->SetModalResult(kModalOk);
        });
        EXPECT_EQ(dialog.form->ShowModal(), kModalOk);
    }
    /// Runs `step` while a (headless) file dialog is open.
    static void InFileDialog(const std::function<void()>& step)
    {
        FakeDialogs::SetOpenFileAnswer([&](const OpenFileOptions&) {
            step();
            return std::nullopt;
        });
        EXPECT_EQ(Dialogs::OpenFile({}), std::nullopt);
        FakeDialogs::SetOpenFileAnswer({});
    }

    FakeApplication app;
    Window main { app, { 0, 0 } };
    Window dialog { app, { 200, 0 } }; // made before its loop runs, as a dialog is
};

} // namespace

// Whatever the loop: presses, the wheel, keys, drops from other programs and in-process drags
// reach no window under it; its own form and the windows it opens take them; once it ends the
// windows take everything again.
TEST_F(ModalLoops, TheWindowsUnderAModalLoopTakeNothingThatStartsSomething)
{
    const struct {
        const char* name;
        std::function<void(ModalLoops&, const std::function<void()>&)> run;
        bool dialogTakesInput; // the dialog form's own host takes input during the loop
    } loops[] = {
        { "a modal form", [](ModalLoops& t, const auto& step) { t.InDialog(step); }, true },
        { "a file dialog", [](ModalLoops&, const auto& step) { InFileDialog(step); }, false },
        { "a file dialog over a modal form",
            [](ModalLoops& t, const auto& step) { t.InDialog([&] { InFileDialog(step); }); }, false },
        { "work aside",
            [](ModalLoops&, const auto& step) {
                const ModalScope aside;
                step();
            },
            false },
    };
    DropData files;
    files.files = { u"/tmp/picture.png" };
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.name);
        bool ran = false;
        loop.run(*this, [&] {
            ran = true;
            for (Window* under : { &main, &dialog }) {
                const bool takes = under == &dialog && loop.dialogTakesInput;
                EXPECT_EQ(under->form->IsEnabled(), takes);
                under->Host().Inject(Press(5, 6));
                under->Host().Inject(RawScrollEvent {});
                under->Host().InjectKey(KeyA(), std::string("a"));
                EXPECT_EQ(under->Host().SimulateDragOver(files, { 5, 5 }) != DropEffect::None, takes);
                EXPECT_EQ(under->Host().SimulateDrop(files, { 5, 5 }), takes);
                const Lines all = { "down left [L] 5,6", "wheel 120 []", "keydown 65 []", "char 97",
                    "drag enter 1", "drag over 5,5", "drop 5,5" };
                EXPECT_EQ(under->scene.Take(), takes ? all : Lines {})
                    << (under == &main ? "main" : "dialog");
            }
            // A window the loop opens (a list of the dialog) takes input; a drag from it finds no
            // place to drop on the windows under the loop.
            Window popup(app, { 400, 0 });
            popup.Host().Inject(Press(5, 6));
            EXPECT_EQ(popup.scene.Take(), Lines { "down left [L] 5,6" });
            std::vector<bool> ends;
            DragSession::Begin(*popup.host, 1, [&](bool dropped) { ends.push_back(dropped); });
            RawMotionEvent move;
            move.x = 10 - 400; // over the main window
            move.y = 10;
            move.modifiers.button1 = true;
            popup.Host().Inject(move);
            popup.Host().Inject(Release(10 - 400, 10));
            EXPECT_EQ(ends, std::vector<bool> { false });
            EXPECT_EQ(main.scene.Take(), Lines {});
        });
        EXPECT_TRUE(ran);
        // Ended: everything reaches the windows again.
        for (Window* window : { &main, &dialog }) {
            EXPECT_TRUE(window->form->IsEnabled());
            window->Host().Inject(Press(7, 8));
            EXPECT_EQ(window->scene.Take(), Lines { "down left [L] 7,8" });
            window->Host().Inject(Release(7, 8));
            window->scene.Take();
        }
    }
}

// Work posted for a window (reading a file into it) waits while a modal loop holds the window,
// in order, and runs once the loop ends; work for a window that went meanwhile is dropped unrun.
// Other posted calls, and work for the dialog itself, run inside the loop as before.
TEST_F(ModalLoops, WorkPostedForAWindowWaitsUntilNoModalLoopHoldsIt)
{
    Lines ran;
    int dropped = 0;
    auto doomed = std::make_unique<Window>(app, Point { 400, 0 });
    InDialog([&] {
        app.PostFor(*main.form, [&] { ran.push_back("main 1"); });
        app.Post([&] { ran.push_back("plain"); });
        app.PostFor(*dialog.form, [&] { ran.push_back("dialog"); });
        const PostId cancelled = app.PostFor(*main.form, [&] { ran.push_back("cancelled"); });
        app.PostFor(*main.form, [&] { ran.push_back("main 2"); });
        struct Counted {
            int* count = nullptr;
            ~Counted() { ++*count; }
        };
        auto counted = std::make_shared<Counted>();
        counted->count = &dropped;
        app.PostFor(*doomed->form, [&ran, counted = std::move(counted)] { ran.push_back("doomed"); });
        app.ProcessMessages();
        EXPECT_EQ(ran, (Lines { "plain", "dialog" }));
        EXPECT_TRUE(app.CancelPost(cancelled)) << "a waiting call cannot be withdrawn";
        doomed.reset();
        app.ProcessMessages();
        EXPECT_EQ(ran, (Lines { "plain", "dialog" }));
    });
    app.ProcessMessages();
    EXPECT_EQ(ran, (Lines { "plain", "dialog", "main 1", "main 2" }));
    EXPECT_EQ(dropped, 1) << "the call for the window that went was not let go";

    // A disabled window holds its work the same way.
    ran.clear();
    main.form->SetEnabled(false);
    app.PostFor(*main.form, [&] { ran.push_back("main 3"); });
    app.ProcessMessages();
    EXPECT_EQ(ran, Lines {});
    main.form->SetEnabled(true);
    app.ProcessMessages();
    EXPECT_EQ(ran, Lines { "main 3" });
}

// The window manager's close, or a press, meant for a window under a dialog brings the dialog
// forward and goes no further: the person sees what to answer first, and nothing is lost. The
// dialog's own close ends it. Under work without a dialog the close goes through, and the work
// ends early.
TEST_F(ModalLoops, ACloseOrAPressMeantForAWindowUnderADialogBringsTheDialogForward)
{
    InDialog([&] {
        dialog.Fake().SimulateActivation(false);
        main.Fake().SimulateCloseRequest();
        EXPECT_EQ(main.events.closes, 0);
        EXPECT_TRUE(dialog.form->IsActive()) << "the dialog was not brought forward by the close";

        dialog.Fake().SimulateActivation(false);
        main.Host().Inject(Press(5, 6));
        EXPECT_TRUE(dialog.form->IsActive()) << "the dialog was not brought forward by the press";
        EXPECT_EQ(main.scene.Take(), Lines {});

        // A file dialog over the modal form holds both.
        InFileDialog([&] {
            dialog.Fake().SimulateCloseRequest();
            main.Fake().SimulateCloseRequest();
        });
        EXPECT_EQ(dialog.events.closes, 0);
        EXPECT_EQ(main.events.closes, 0);

        dialog.Fake().SimulateCloseRequest();
        EXPECT_EQ(dialog.events.closes, 1);
    });
    {
        const ModalScope aside;
        main.Fake().SimulateCloseRequest();
        EXPECT_EQ(main.events.closes, 1) << "the close was held by work without a dialog";
    }
    main.Fake().SimulateCloseRequest();
    EXPECT_EQ(main.events.closes, 2);
}

// The window manager's close meant for a window under a popup menu ends the menu, nothing
// chosen, and goes on as though no menu had shown: to the window, to the dialog under the menu
// (which comes forward for a window under it, and takes its own close), or through work without
// a dialog to the window.
TEST_F(ModalLoops, ACloseUnderAPopupMenuEndsTheMenuAndGoesOnAsThoughNoMenuHadShown)
{
    int menusEnded = 0;
    const auto underMenu = [&](const std::function<void()>& step) {
        const ModalScope menu(ModalScope::EndedByClose { [&] { ++menusEnded; } });
        step();
    };

    underMenu([&] {
        EXPECT_FALSE(main.form->IsEnabled());
        main.Fake().SimulateCloseRequest();
        EXPECT_EQ(menusEnded, 1);
        EXPECT_EQ(main.events.closes, 1) << "the close was lost under the menu";
        EXPECT_TRUE(main.form->IsEnabled()) << "the menu that ended still holds the window";
        main.Fake().SimulateCloseRequest();
        EXPECT_EQ(menusEnded, 1) << "a menu was ended twice";
        EXPECT_EQ(main.events.closes, 2);
    });

    InDialog([&] {
        underMenu([&] {
            dialog.Fake().SimulateActivation(false);
            main.Fake().SimulateCloseRequest();
            EXPECT_EQ(menusEnded, 2);
            EXPECT_EQ(main.events.closes, 2) << "the close reached the window under the dialog";
            EXPECT_TRUE(dialog.form->IsActive()) << "the dialog was not brought forward";
            EXPECT_FALSE(main.form->IsEnabled()) << "the dialog no longer holds the window";
        });
        underMenu([&] {
            dialog.Fake().SimulateCloseRequest();
            EXPECT_EQ(menusEnded, 3);
            EXPECT_EQ(dialog.events.closes, 1) << "the dialog's own close did not reach it";
        });
    });

    {
        const ModalScope aside;
        underMenu([&] {
            main.Fake().SimulateCloseRequest();
            EXPECT_EQ(menusEnded, 4);
            EXPECT_EQ(main.events.closes, 3) << "the close was held by work without a dialog";
        });
    }
}
