// Modal loops on the display: under a modal form or a message box a window refuses a drop from
// another window (its source hears no), the modal window stays above the window it belongs to,
// and the window manager's close or a press meant for that window brings the dialog forward.

#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/ui/DialogTestDriver.h"
#include "platform/ui/Dialogs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using uitest::GtkTest;
using uitest::RunUntil;

namespace {

struct CloseLog final : FormEvents {
    int closes = 0;
    void FormCloseRequest() override { ++closes; }
};

} // namespace

TEST_F(GtkTest, AWindowUnderAModalLoopRefusesDropsAndItsCloseOrPressBringsTheDialogForward)
{
    OpenForm(120, 90);
    CloseLog events;
    form->SetEvents(&events);
    FormOptions options;
    options.caption = "modal";
    options.clientWidth = 100;
    options.clientHeight = 70;
    options.decorated = false;
    options.owner = form.get();
    options.position = form->ClientToScreen({ 10, 10 });
    std::unique_ptr<Form> dialog = App().CreateForm(options);

    struct Loop {
        const char* name;
        std::function<void()> run;
        std::function<bool()> running;
        std::function<bool()> belongsToWindow; // the loop's window is transient for `form`
        std::function<bool()> above; // the loop's window lies above `form`
        std::function<void()> end;
    };
    const Loop loops[] = {
        { "a modal form", [&] { dialog->ShowModal(); }, [&] { return dialog->IsVisible(); },
            [&] { return test::IsTransientFor(*dialog, *form); },
            [&] { return test::IsStackedAbove(*dialog, *form); }, [&] { dialog->SetModalResult(kModalOk); } },
        { "a message box", [&] { Dialogs::ShowMessage("A message", form.get()); },
            [] { return test::DialogIsOpen(); }, [&] { return test::OpenDialogIsTransientFor(*form); },
            [&] { return test::OpenDialogIsAbove(*form); }, [] { test::ConfirmOpenDialog(); } },
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.name);
        bool stepped = false;
        const uint32_t timer = App().StartTimer(20, [&](uint32_t id) {
            if (!loop.running())
                return;
            App().StopTimer(id);
            stepped = true;
            EXPECT_TRUE(loop.belongsToWindow()) << "the modal window has no transient parent";

            scene.Take();
            const test::DropResult dropped
                = test::DropUris(*host, { "file:///tmp/picture.png" }, Point { 20, 30 });
            EXPECT_TRUE(dropped.completed);
            EXPECT_FALSE(dropped.accepted) << "the source heard that its drop was taken";
            EXPECT_TRUE(scene.drops.empty());
            EXPECT_EQ(scene.Take(), std::vector<std::string> {}) << "the scene heard of the drag";

            // The window comes above the dialog (as a click on it raises it under a window
            // manager); its close and a press on it bring the dialog back above it.
            test::Raise(*form);
            ASSERT_FALSE(loop.above());
            test::SendCloseRequest(*form);
            EXPECT_TRUE(loop.above()) << "the close did not bring the dialog forward";
            EXPECT_EQ(events.closes, 0);
            EXPECT_TRUE(form->IsVisible());
            test::Raise(*form);
            test::SendButton(*host, RawButtonEvent::Type::Press, 1, 5, 5);
            EXPECT_TRUE(loop.above()) << "the press did not bring the dialog forward";
            EXPECT_EQ(scene.Take(), std::vector<std::string> {});
            loop.end();
        });
        loop.run();
        App().StopTimer(timer);
        EXPECT_TRUE(stepped);
    }
    // No loop runs: the close reaches the window.
    test::SendCloseRequest(*form);
    EXPECT_EQ(events.closes, 1);
    dialog.reset();
    form->SetEvents(nullptr);
}
