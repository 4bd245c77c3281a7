#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/ui/PopupMenu.h"
#include "platform/ui/PopupMenuTestDriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using uitest::GtkTest;

namespace {

struct CloseLog final : FormEvents {
    int closes = 0;
    void FormCloseRequest() override { ++closes; }
};

// Pops `menu` up at `at` over `host` until it showed; true when an item was chosen.
bool PopupUntilShown(PopupMenu& menu, uitest::KeysForMenu& keys, Point at, SceneHost& host)
{
    bool chosen = false;
    uitest::PopupUntilShown(keys, [&] { chosen = menu.Popup(at, &host); });
    return chosen;
}

} // namespace

TEST_F(GtkTest, PopupMenuBlocksAndPostsTheChosenCommand)
{
    OpenForm(120, 90);
    auto menu = PopupMenu::Create();
    ASSERT_EQ(dynamic_cast<FakePopupMenu*>(menu.get()), nullptr) << "a GTK menu";
    std::vector<std::string> log;
    menu->Items().Add("First", [&] { log.push_back("first"); });
    menu->Items().Add("Disabled", [&] { log.push_back("disabled"); }).Enabled = false;
    menu->Items().Add("Third", [&] { log.push_back("third"); }).Checked = true;

    uitest::KeysForMenu keys({ "Down", "Down", "Return" });
    const Point at = host->ClientToScreen({ 10, 10 });
    EXPECT_TRUE(PopupUntilShown(*menu, keys, at, *host));
    EXPECT_TRUE(keys.SawMenu());
    EXPECT_FALSE(test::MenuIsOpen());
    EXPECT_TRUE(log.empty()) << "the command runs after the popup returned";
    EXPECT_TRUE(uitest::RunUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<std::string> { "third" }) << "the disabled item is skipped";
}

TEST_F(GtkTest, PopupMenuDismissedWithEscapeRunsNothing)
{
    OpenForm(120, 90);
    auto menu = PopupMenu::Create();
    bool ran = false;
    menu->Items().Add("Sub").Add("Inner", [&] { ran = true; });
    uitest::KeysForMenu keys({ "Escape" });
    EXPECT_FALSE(PopupUntilShown(*menu, keys, host->ClientToScreen({ 5, 5 }), *host));
    EXPECT_TRUE(keys.SawMenu());
    App().ProcessMessages();
    EXPECT_FALSE(ran);
}

TEST_F(GtkTest, PopupMenuFreedWhileItShowsEndsItsLoop)
{
    OpenForm(120, 90);
    auto menu = PopupMenu::Create();
    menu->Items().Add("Item", [] {});
    bool formTookInput = true;
    const uint32_t timer = App().StartTimer(20, [&](uint32_t) {
        if (test::MenuIsOpen()) {
            formTookInput = form->IsEnabled();
            menu.reset();
        }
    });
    // Until the menu could show (see PopupUntilShown) and was freed while it showed.
    for (int attempt = 0; menu && attempt < 50; ++attempt) {
        EXPECT_FALSE(menu->Popup(host->ClientToScreen({ 5, 5 }), host.get()));
        if (menu)
            uitest::LetOtherClientsRun();
    }
    App().StopTimer(timer);
    EXPECT_EQ(menu, nullptr);
    EXPECT_FALSE(test::MenuIsOpen());
    EXPECT_FALSE(formTookInput) << "the window under a showing menu takes no drop or posted work";
    EXPECT_TRUE(form->IsEnabled());
}

// The window manager's close of a window while a menu shows is never lost: the menu ends,
// nothing chosen, as a press outside it would end it, and the close goes on as it would without
// the menu: it reaches the window, or, under a modal form, brings that form forward. GTK drops
// such a close under the menu's grab, and nothing at all happened.
TEST_F(GtkTest, TheCloseOfAWindowUnderAPopupMenuEndsTheMenuAndGoesOn)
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
    uitest::Recorder dialogScene;
    std::unique_ptr<SceneHost> dialogHost = dialog->CreateHost(dialogScene, Rect { 0, 0, 100, 70 });
    dialogHost->SetVisible(true);

    auto menu = PopupMenu::Create();
    bool ran = false;
    menu->Items().Add("Item", [&] { ran = true; });
    struct Outcome {
        bool closeSent = false;
        bool menuOutlivedTheClose = false;
        bool chosen = true;
    };
    // Shows the menu over `anchor` until the close of the main window could be sent while it
    // showed (a menu cannot open while another client of the display holds a grab); a menu
    // still open a tick after the close is dismissed with Escape, so that a lost close fails
    // the test instead of hanging it.
    const auto closeUnderMenu = [&](SceneHost& anchor) {
        Outcome outcome;
        const uint32_t timer = App().StartTimer(20, [&](uint32_t) {
            if (!test::MenuIsOpen())
                return;
            if (!outcome.closeSent) {
                outcome.closeSent = true;
                test::SendCloseRequest(*form);
                return;
            }
            outcome.menuOutlivedTheClose = true;
            test::SendKeyToOpenMenu("Escape");
        });
        for (int attempt = 0; !outcome.closeSent && attempt < 50; ++attempt) {
            outcome.chosen = menu->Popup(anchor.ClientToScreen({ 5, 5 }), &anchor);
            if (!outcome.closeSent)
                uitest::LetOtherClientsRun();
        }
        App().StopTimer(timer);
        EXPECT_TRUE(outcome.closeSent) << "the menu never showed";
        EXPECT_FALSE(outcome.menuOutlivedTheClose) << "the menu stayed open after the close";
        EXPECT_FALSE(outcome.chosen);
        EXPECT_FALSE(test::MenuIsOpen());
        return outcome;
    };

    // The menu over the window: the window hears the close.
    closeUnderMenu(*host);
    EXPECT_EQ(events.closes, 1) << "the close was lost under the menu";
    EXPECT_TRUE(form->IsEnabled());

    // The menu of a modal form: the modal form comes forward above the window, which hears
    // nothing, as when no menu shows.
    bool stepped = false;
    const uint32_t opener = App().StartTimer(20, [&](uint32_t id) {
        if (!dialog->IsVisible() || !test::IsTransientFor(*dialog, *form))
            return;
        App().StopTimer(id);
        stepped = true;
        test::Raise(*form);
        EXPECT_FALSE(test::IsStackedAbove(*dialog, *form));
        closeUnderMenu(*dialogHost);
        EXPECT_TRUE(test::IsStackedAbove(*dialog, *form)) << "the close did not bring the modal form forward";
        EXPECT_TRUE(dialog->IsVisible());
        dialog->SetModalResult(kModalOk);
    });
    dialog->ShowModal();
    App().StopTimer(opener);
    EXPECT_TRUE(stepped);
    EXPECT_EQ(events.closes, 1) << "the close under the modal form reached the window";

    App().ProcessMessages();
    EXPECT_FALSE(ran);
    dialogHost.reset();
    dialog.reset();
    form->SetEvents(nullptr);
}
