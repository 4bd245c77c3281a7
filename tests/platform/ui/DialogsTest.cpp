/*
 * Checks the dialog helpers: parsing toolkit filter text into named pattern lists, matching file
 * names against them, adding a default extension, and working out the folder and name a save
 * dialog is shown. FakeDialogs stands in for real dialogs. It records the options of each call and
 * the messages and questions shown, and gives back answers set by the test, or nullopt when none
 * is set. Tests that use it create a FakeApplication first and call Reset, so answers and records
 * from earlier tests do not carry over.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/FakeApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace platform::ui;

TEST(FileFilter, ReadsTheToolkitsFilterText)
{
    // Bars split the text into alternating names and semicolon-separated pattern lists. Patterns
    // are trimmed, and a missing or empty list becomes *. An empty name takes the pattern text,
    // and empty text gives no filters.
    struct Case {
        const char* text;
        std::vector<FileFilter> filters;
    };
    const Case cases[] = {
        { "Helvane Files|*.helvane", { { "Helvane Files", { "*.helvane" } } } },
        { "Pictures|*.png;*.jpg; *.gif |All|*.*",
            { { "Pictures", { "*.png", "*.jpg", "*.gif" } }, { "All", { "*.*" } } } },
        { "Name only", { { "Name only", { "*" } } } },
        { "|*.txt", { { "*.txt", { "*.txt" } } } },
        { "Empty list|;;", { { "Empty list", { "*" } } } },
        { "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFileFilter(c.text), c.filters);
    }
}

TEST(FileFilter, MatchesNamesWithoutRegardToCase)
{
    // Patterns use * for any run of characters, the empty run included, and ? for exactly one,
    // compared without case. photo12.jpg has two characters where ? takes one, and .png matches
    // *.png with an empty star.
    const FileFilter pictures { "Pictures", { "*.png", "photo?.jpg" } };
    struct Case {
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        { "a.png", true },
        { "PHOTO.PNG", true },
        { "photo1.JPG", true },
        { "photo12.jpg", false },
        { "a.png.txt", false },
        { "png", false },
        { ".png", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchesFileFilter(pictures, c.name), c.matches);
    }
    // *.* also matches a name that has no dot at all.
    EXPECT_TRUE(MatchesFileFilter({ "All", { "*.*" } }, "README")) << "every file, extension or not";
}

TEST(FakeDialogs, AnswerOpenDialogsAndRecordMessages)
{
    FakeApplication app;
    FakeDialogs::Reset();
    // With no answer set, the fake cancels but still records the options passed, as LastOpenFile
    // shows.
    EXPECT_EQ(Dialogs::OpenFile({ .filter = "A|*.a" }), std::nullopt) << "cancelled without an answer";
    ASSERT_TRUE(FakeDialogs::LastOpenFile());
    EXPECT_EQ(FakeDialogs::LastOpenFile()->filter, "A|*.a");

    // The answer function receives the options, so the returned path proves that filterIndex 2
    // reached it.
    FakeDialogs::SetOpenFileAnswer([](const OpenFileOptions& options) -> std::optional<std::string> {
        return "/tmp/chosen" + std::to_string(options.filterIndex);
    });
    EXPECT_EQ(Dialogs::OpenFile({ .filterIndex = 2 }), "/tmp/chosen2");

    Dialogs::ShowMessage("No object in clipboard");
    EXPECT_EQ(FakeDialogs::Messages(), std::vector<std::string> { "No object in clipboard" });
    FakeDialogs::Reset();
    EXPECT_TRUE(FakeDialogs::Messages().empty());
}

TEST(Dialogs, TheDefaultExtensionIsAddedOnlyToNamesWithoutOne)
{
    // The extension is added only when the last path part has none. A trailing dot counts as none
    // and is reused, so design. becomes design.qgf. An empty name, or an empty extension, leaves
    // the name unchanged.
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        { "/home/u/design", "/home/u/design.qgf" },
        { "/home/u/design.qgf", "/home/u/design.qgf" },
        { "/home/u/design.txt", "/home/u/design.txt" },
        { "/home/u/design.", "/home/u/design.qgf" },
        { "/home/u.v/design", "/home/u.v/design.qgf" }, // a dot in a folder is no extension
        { "design", "design.qgf" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithDefaultExtension(c.name, "qgf"), c.expected);
    }
    EXPECT_EQ(WithDefaultExtension("/home/u/design", ""), "/home/u/design");
}

TEST(Dialogs, TheSaveDialogGetsTheFolderAndTheBareNameWithoutTheDefaultExtension)
{
    // The folder comes from the file name's own directory, or else from initialFolder. The name
    // drops the default extension in any case but keeps any other. A name made only of a dot and
    // the extension, like .qgf, counts as having none.
    const struct {
        const char* folder;
        const char* fileName;
        const char* shownFolder;
        const char* shownName;
    } cases[] = {
        { "", "/home/u/designs/mine.qgf", "/home/u/designs", "mine" },
        { "", "mine.QGF", "", "mine" }, // the extension in any case
        { "", "/mine.qgf", "/", "mine" },
        { "/home/u", "mine.qgf", "/home/u", "mine" },
        { "", "/home/u/notes.txt", "/home/u", "notes.txt" }, // another extension is kept
        { "", "/home/u/v1.2", "/home/u", "v1.2" },
        { "", "/home/u/.qgf", "/home/u", ".qgf" }, // a hidden file's name has no extension
        { "", "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        SaveFileOptions options;
        options.defaultExtension = "qgf";
        options.initialFolder = c.folder;
        options.fileName = c.fileName;
        const SaveProposal proposal = ProposedSave(options);
        EXPECT_EQ(proposal.folder, c.shownFolder);
        EXPECT_EQ(proposal.name, c.shownName);
    }
}

TEST(FakeDialogs, AnswerSaveQuestionAndFontDialogs)
{
    FakeApplication app;
    FakeDialogs::Reset();
    const std::string existing = std::string(GF_TEST_OUTPUT) + "/dialogs-existing.qgf";
    FILE* f = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // stem is the existing file's path without .qgf, so only the added default extension makes it
    // name a file that exists.
    const std::string stem = existing.substr(0, existing.size() - 4);

    EXPECT_EQ(Dialogs::SaveFile({ .filter = "G|*.qgf" }), std::nullopt) << "cancelled without an answer";
    ASSERT_TRUE(FakeDialogs::LastSaveFile());
    // The final name (with the extension) exists: asked, and "No" shows the dialog again.
    int shown = 0;
    // The answer returns stem twice and then cancels. Each stem becomes the existing file, and the
    // overwrite question gets No while no confirm answer is set, so the dialog is shown again: 3
    // showings and 2 questions.
    FakeDialogs::SetSaveFileAnswer([&](const SaveFileOptions&) -> std::optional<std::string> {
        return ++shown <= 2 ? std::optional<std::string>(stem) : std::nullopt;
    });
    EXPECT_EQ(Dialogs::SaveFile({ .defaultExtension = "qgf" }), std::nullopt);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(FakeDialogs::Questions().size(), 2u);
    shown = 0;
    // With Yes, the first showing already returns the full existing path.
    FakeDialogs::SetConfirmAnswer(true);
    EXPECT_EQ(Dialogs::SaveFile({ .defaultExtension = "qgf" }), existing);
    // Without the prompt nobody is asked.
    const size_t asked = FakeDialogs::Questions().size();
    shown = 0;
    EXPECT_EQ(Dialogs::SaveFile({ .defaultExtension = "qgf", .overwritePrompt = false }), existing);
    EXPECT_EQ(FakeDialogs::Questions().size(), asked);

    // Without an answer the font dialog cancels but records the initial choice; the answer below
    // keeps the family and replaces the other two values.
    EXPECT_EQ(Dialogs::ChooseFont({ "Serif", 12, 1 }), std::nullopt);
    EXPECT_EQ(FakeDialogs::LastFont(), (FontChoice { "Serif", 12, 1 }));
    FakeDialogs::SetFontAnswer([](const FontChoice& f) -> std::optional<FontChoice> {
        return FontChoice { f.family, 20, 3 };
    });
    EXPECT_EQ(Dialogs::ChooseFont({ "Serif", 12, 0 }), (FontChoice { "Serif", 20, 3 }));
    FakeDialogs::Reset();
    // The empty file made for this test is deleted.
    std::remove(existing.c_str());
}
