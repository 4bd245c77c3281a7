// The GTK dialogs, answered from a timer of their own loop.

#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/ui/DialogTestDriver.h"
#include "platform/ui/Dialogs.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace platform::ui {
void PrintTo(const FontChoice& font, std::ostream* out)
{
    *out << "{ \"" << font.family << "\", " << font.size << ", " << font.style << " }";
}
} // namespace platform::ui

using namespace platform::ui;
using uitest::GtkTest;

namespace {

// Confirms the next dialog as soon as it runs, as a person pressing its confirming button
// at once would: the dialog answers with what it showed when it opened.
std::optional<FontChoice> ConfirmedAtOnce(Application& app, const FontChoice& start, Form* owner)
{
    bool confirmed = false;
    const uint32_t timer = app.StartTimer(20, [&](uint32_t) {
        if (!confirmed && test::DialogIsOpen())
            confirmed = test::ConfirmOpenDialog();
    });
    std::optional<FontChoice> chosen = Dialogs::ChooseFont(start, owner);
    app.StopTimer(timer);
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(test::DialogIsOpen());
    return chosen;
}

// Types `keys` (X key names) into the next dialog, one a tick, as soon as it runs.
class KeysForDialog {
public:
    KeysForDialog(Application& app, std::vector<std::string> keys)
        : m_app(app)
        , m_keys(std::move(keys))
    {
        m_timer = app.StartTimer(20, [this](uint32_t) {
            if (m_next < m_keys.size() && test::DialogIsOpen())
                test::SendKeyToOpenDialog(m_keys[m_next++]);
        });
    }
    ~KeysForDialog() { m_app.StopTimer(m_timer); }
    KeysForDialog(const KeysForDialog&) = delete;
    KeysForDialog& operator=(const KeysForDialog&) = delete;

    [[nodiscard]] bool AllTyped() const { return m_next == m_keys.size(); }

private:
    Application& m_app;
    std::vector<std::string> m_keys;
    size_t m_next = 0;
    uint32_t m_timer = 0;
};

} // namespace

TEST_F(GtkTest, TheSaveDialogOpensInTheFolderOfTheNameAndTypingOverTheNameNeverDoublesTheExtension)
{
    OpenForm(120, 90);
    // A folder of this run's own: two runs of the suite in one build may go side by side.
    const std::filesystem::path folder
        = std::filesystem::path(GF_TEST_OUTPUT) / ("save-dialog-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SaveFileOptions options;
    options.filter = "Glyphforge|*.qgf";
    options.defaultExtension = "qgf";
    options.owner = form.get();
    // The name of a design whose file went away: the dialog proposes it again.
    options.fileName = (folder / "design.qgf").string();
    const struct {
        std::vector<std::string> keys;
        std::string chosen;
    } cases[] = {
        { { "Return" }, "design.qgf" },
        { { "m", "i", "n", "e", "period", "q", "g", "f", "Return" }, "mine.qgf" },
        { { "m", "i", "n", "e", "Return" }, "mine.qgf" },
        { { "m", "i", "n", "e", "period", "p", "n", "g", "Return" }, "mine.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        KeysForDialog keys(App(), c.keys);
        EXPECT_EQ(Dialogs::SaveFile(options), (folder / c.chosen).string());
        EXPECT_TRUE(keys.AllTyped());
    }
    std::filesystem::remove_all(folder);
}

// GTK's file chooser shows its location entry only as the bar holding it slides in, a frame
// after Ctrl+L gave the entry the keyboard, and keys in between (the release of Ctrl+L itself)
// went to an entry without a window, with a critical warning. Every dialog runs without GTK's
// animations, also the question a save dialog asks, and leaves them as they were. (The warning
// itself comes only in the dialog's recent files, which GTK leaves a cancelled read's error
// behind for when it closes, so the leak checker would fail a test of it.)
TEST_F(GtkTest, DialogsRunWithoutGtksAnimationsAndLeaveThemAsTheyWere)
{
    OpenForm(120, 90);
    const bool before = test::GtkAnimationsEnabled();
    const std::filesystem::path folder
        = std::filesystem::path(GF_TEST_OUTPUT) / ("animations-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "taken.txt") << "there";
    // Each dialog's title and whether GTK animated while it ran: the save dialog, then the
    // question it asks about the file that is there.
    std::map<std::string, bool> animated;
    const uint32_t timer = App().StartTimer(20, [&](uint32_t) {
        if (!test::DialogIsOpen())
            return;
        const std::string title = test::OpenDialogTitle();
        animated[title] = animated[title] || test::GtkAnimationsEnabled();
        test::ConfirmOpenDialog();
    });
    SaveFileOptions options;
    options.owner = form.get();
    options.fileName = (folder / "taken.txt").string();
    EXPECT_EQ(Dialogs::SaveFile(options), options.fileName);
    App().StopTimer(timer);
    EXPECT_EQ(animated, (std::map<std::string, bool> { { "Save", false }, { "glyphforge-tests", false } }));
    EXPECT_EQ(test::GtkAnimationsEnabled(), before);
    std::filesystem::remove_all(folder);
}

TEST_F(GtkTest, MessageBoxesCarryTheApplicationsName)
{
    OpenForm(120, 90);
    std::vector<std::string> titles;
    const uint32_t timer = App().StartTimer(20, [&](uint32_t) {
        if (!test::DialogIsOpen())
            return;
        titles.push_back(test::OpenDialogTitle());
        test::ConfirmOpenDialog();
    });
    Dialogs::ShowMessage("A message", form.get());
    Dialogs::ShowError("An error", form.get());
    EXPECT_TRUE(Dialogs::Confirm("A question?", form.get()));
    App().StopTimer(timer);
    // The name the suite's application started with.
    EXPECT_EQ(titles, std::vector<std::string>(3, "glyphforge-tests"));
}

TEST_F(GtkTest, TheFontDialogOpensOnTheFontItIsGivenOrTheFamilyThatDrawsIt)
{
    OpenForm(120, 90);
    const struct {
        FontChoice start;
        FontChoice shown;
    } cases[] = {
        { { "DejaVu Serif", 20, 1 }, { "DejaVu Serif", 20, 1 } },
        { { "DejaVu Sans Mono", 72, 0 }, { "DejaVu Sans Mono", 72, 0 } },
        { { "dejavu serif", 16, 2 }, { "DejaVu Serif", 16, 2 } }, // the family in its own spelling
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.family);
        EXPECT_EQ(ConfirmedAtOnce(App(), c.start, form.get()), c.shown);
    }

    // A family the machine lacks is drawn with another one: the dialog opens on that one,
    // at the size and style given, and opens on it again when given it.
    const std::optional<FontChoice> drawn
        = ConfirmedAtOnce(App(), { "No Such Family Here", 30, 1 }, form.get());
    ASSERT_TRUE(drawn.has_value()) << "no font was selected";
    EXPECT_NE(drawn->family, "No Such Family Here");
    EXPECT_FALSE(drawn->family.empty());
    EXPECT_FLOAT_EQ(drawn->size, 30);
    EXPECT_EQ(drawn->style, 1);
    EXPECT_EQ(ConfirmedAtOnce(App(), *drawn, form.get()), drawn);
}
