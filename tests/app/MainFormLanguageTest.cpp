// The main window's translation table: what it holds, that it agrees with its readable form
// (app/MainForm.ru.txt), and the texts the windows show under a Russian locale and others.

#include "app/ExportForm.h"
#include "tests/app/MainFormTestSupport.h"
#include "tests/support/UserLocale.h"

#include "controls/TwzCompoundRows.h"
#include "controls/TwzImageViewer.h"
#include "controls/TwzLabel.h"
#include "controls/TwzPopupBox.h"
#include "controls/TwzTextControl.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzWideStrings.h"
#include "ui2d/TwzLang.h"
#include "ui2d/TwzText.h"

#include "platform/rtl/Text.h"
#include "platform/ui/FakeApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

namespace {

struct ReadableTable {
    std::vector<std::u16string> sources;
    std::vector<std::u16string> lines; // "source=translation"
};

// The table as people review it: one source text a line, "=" and its translation where it has
// one; "#" lines and blank lines are comments.
ReadableTable ReadReadableTable()
{
    ReadableTable table;
    std::ifstream in(GF_APP_SOURCE "/MainForm.ru.txt");
    EXPECT_TRUE(in) << "app/MainForm.ru.txt";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::u16string text = rtl::Utf8ToUtf16(line);
        table.sources.push_back(text.substr(0, text.find(u'=')));
        if (text.find(u'=') != std::u16string::npos)
            table.lines.push_back(text);
    }
    return table;
}

// Every caption the text controls under `owner` show, and the lines of its popup boxes.
void CollectShownTexts(const rtl::TComponent& owner, std::set<std::u16string>& texts)
{
    for (rtl::TComponent* component : owner.Components()) {
        if (auto* control = dynamic_cast<TwzTextControl*>(component); control && !control->GetText().empty())
            texts.insert(control->GetText());
        if (auto* popup = dynamic_cast<TwzPopupBox*>(component))
            for (int i = 0; i < popup->GetItems()->GetCount(); ++i)
                texts.insert(popup->GetItems()->Get(i));
        CollectShownTexts(*component, texts);
    }
}

// Every text control under `owner` that shows a caption.
void CollectTextControls(const rtl::TComponent& owner, std::vector<TwzTextControl*>& controls)
{
    for (rtl::TComponent* component : owner.Components()) {
        if (auto* control = dynamic_cast<TwzTextControl*>(component); control && !control->GetText().empty())
            controls.push_back(control);
        CollectTextControls(*component, controls);
    }
}

std::u16string TextOf(const rtl::TComponent& owner, const char* name)
{
    auto* control = dynamic_cast<TwzTextControl*>(owner.FindComponent(name));
    EXPECT_NE(control, nullptr) << name;
    return control ? control->GetText() : std::u16string();
}

struct Shown {
    const char* control;
    const char16_t* source;
    const char16_t* russian;
};

// A sample of every kind of text: tool bar buttons, inspector labels, radio and check boxes,
// the about panel (with the version FormCreate puts in) and the product name, which stays.
constexpr Shown kMainWindowTexts[] = {
    { "btnLoad", u"Load...", u"Загрузить..." },
    { "btnSave", u"Save...", u"Сохранить..." },
    { "btnExport", u"Render...", u"Рендер..." },
    { "btnAbout", u"About...", u"Сведения..." },
    { "labelFront", u"Front:", u"Лицо:" },
    { "labelFrameLeft", u"Left:", u"Бок:" },
    { "labelText", u"Type text here:", u"Введите текст:" },
    { "btnFont", u"Font...", u"Шрифт" },
    { "radioTransparent", u"Transparent", u"Прозрачный" },
    { "radioSolid", u"Solid:", u"Цвет:" },
    { "labelFrameOptions", u"Frame Options:", u"Опции рамки:" },
    { "checkFrame", u"Frame", u"Рамка" },
    { "labelHorz", u"Horz. margin:", u"Гориз. отступ:" },
    { "labelCorners", u"Corners:", u"Углы:" },
    { "labelVersion", u"Version 1.00", u"Версия 1.00" },
    { "Button1", u"OK", u"ОК" },
    { "Label14", u"Glyphforge", u"Glyphforge" },
};

constexpr Shown kRenderDialogTexts[] = {
    { "btnSave", u"Save...", u"Сохранить..." }, { "btnFit", u"Best Fit", u"Вписать" },
    { "btnOriginal", u"1:1", u"1:1" }, { "checkTransparent", u"Transparent", u"Прозрачный" },
    { "labelExt", u"Output Format:", u"Формат:" }, { "btnCancelRender", u"Cancel", u"Отмена" },
    { "popupExt", u"PNG", u"PNG" }, // a format's name is its file's extension too
};

class MainFormLanguageTest : public MainFormTest {
protected:
    /// The main window and the render dialog as they start under `locale`.
    void OpenUnder(const char* locale)
    {
        dialog.reset();
        form.reset();
        testsupport::ScopedUserLocale::Set(locale);
        form.reset(TfrmMain::Create(nullptr));
        dialog.reset(new TfrmExport(nullptr, *form));
    }
    void ExpectTexts(bool russian)
    {
        for (const Shown& shown : kMainWindowTexts) {
            SCOPED_TRACE(shown.control);
            EXPECT_EQ(TextOf(*form, shown.control), russian ? shown.russian : shown.source);
        }
        for (const Shown& shown : kRenderDialogTexts) {
            SCOPED_TRACE(std::string("render dialog: ") + shown.control);
            EXPECT_EQ(TextOf(*dialog, shown.control), russian ? shown.russian : shown.source);
        }
        ASSERT_NE(dialog->numberWidth, nullptr);
        EXPECT_EQ(
            dialog->numberWidth->GetTextLabel()->GetText(), russian ? u"Ширина, пикс.:" : u"Width (px):");
    }
    void TearDown() override
    {
        dialog.reset();
        MainFormTest::TearDown();
    }

    rtl::TOwned<TfrmExport> dialog;
};

} // namespace

TEST_F(MainFormLanguageTest, TheStoredTableHoldsTheWindowsTextsWithARussianLineForEachThatChanges)
{
    ASSERT_NE(form->wzLang1, nullptr);
    TwzLang& lang = *form->wzLang1;
    EXPECT_EQ(lang.GetLang(), "en");
    TwzWideStringList& sources = lang.GetSourceTexts();
    ASSERT_EQ(sources.GetCount(), 37);
    ASSERT_EQ(lang.GetLanguages().GetCount(), 1);
    EXPECT_EQ(lang.GetLanguages().Get(0), u"ru");
    const TwzWideStringList* russian = lang.FindTable(u"ru");
    ASSERT_NE(russian, nullptr);
    ASSERT_EQ(russian->GetCount(), 31);

    std::set<std::u16string> translations;
    for (int i = 0; i < russian->GetCount(); ++i) {
        const std::u16string source = russian->GetName(i);
        const std::u16string translation = russian->GetValue(source);
        SCOPED_TRACE(rtl::Utf16ToUtf8(russian->Get(i)));
        EXPECT_GE(sources.IndexOf(source), 0) << "a line for a text the table does not list";
        EXPECT_FALSE(translation.empty());
        EXPECT_NE(translation, source);
        // Going back to the source texts looks each translation up: it must name one source.
        EXPECT_TRUE(translations.insert(translation).second) << "two texts share a translation";
    }

    // Every source text is one the windows show: the main window's, the render dialog's (the
    // translation is the whole program's), and the status text the dialog shows while saving.
    dialog.reset(new TfrmExport(nullptr, *form));
    std::set<std::u16string> shown { u"Saving..." };
    CollectShownTexts(*form, shown);
    CollectShownTexts(*dialog, shown);
    for (int i = 0; i < sources.GetCount(); ++i)
        EXPECT_TRUE(shown.contains(sources.Get(i))) << rtl::Utf16ToUtf8(sources.Get(i));

    // The stored table is its readable form, line for line.
    const ReadableTable readable = ReadReadableTable();
    std::vector<std::u16string> stored;
    for (int i = 0; i < sources.GetCount(); ++i)
        stored.push_back(sources.Get(i));
    EXPECT_EQ(stored, readable.sources) << "run scripts/make-lang-table.py";
    std::vector<std::u16string> storedLines;
    for (int i = 0; i < russian->GetCount(); ++i)
        storedLines.push_back(russian->Get(i));
    std::vector<std::u16string> readableLines = readable.lines;
    std::sort(storedLines.begin(), storedLines.end());
    std::sort(readableLines.begin(), readableLines.end());
    EXPECT_EQ(storedLines, readableLines) << "run scripts/make-lang-table.py";
}

TEST_F(MainFormLanguageTest, ARussianLocaleShowsRussianTextsAndGoingBackShowsTheSourceTexts)
{
    for (const char* locale : { "en_US.UTF-8", "de_DE.UTF-8", "C" }) {
        SCOPED_TRACE(locale);
        OpenUnder(locale);
        ExpectTexts(false);
    }

    OpenUnder("ru_RU.UTF-8");
    EXPECT_EQ(form->wzLang1->GetLang(), "ru");
    ExpectTexts(true);
    // The status the dialog shows while it saves, each time.
    platform::ui::FakeApplication application;
    ASSERT_NE(dialog->labelStatus, nullptr);
    dialog->Preview->GetBitmap()->SetSize(16, 16);
    const std::filesystem::path folder = std::filesystem::path(GF_TEST_OUTPUT) / "language";
    std::filesystem::create_directories(folder);
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(dialog->SaveShowingProgress((folder / "saved.png").string()));
        EXPECT_EQ(dialog->labelStatus->GetText(), u"Сохранение...") << "save " << save;
    }

    form->wzLang1->SetLang("en");
    {
        SCOPED_TRACE("back to the source texts");
        ExpectTexts(false);
    }
    form->wzLang1->SetLang("ru");
    {
        SCOPED_TRACE("Russian again");
        ExpectTexts(true);
    }
}

TEST_F(MainFormLanguageTest, EveryRussianTextFitsTheControlItIsShownIn)
{
    // The controls have fixed sizes: a translation longer than its control runs over its
    // edges or wraps under the next control. The text may take the control's margins (the
    // style's text area is narrower): no Russian word for font fits the font button's.
    OpenUnder("ru_RU.UTF-8");
    std::unique_ptr<TwzCanvas> canvas = DefaultCanvasClass->Create(16, 16);
    const TwzWideStringList* russian = form->wzLang1->FindTable(u"ru");
    ASSERT_NE(russian, nullptr);
    std::vector<TwzTextControl*> controls;
    CollectTextControls(*form, controls);
    CollectTextControls(*dialog, controls);
    int checked = 0;
    for (TwzTextControl* control : controls) {
        if (russian->IndexOfValue(control->GetText()) < 0)
            continue; // not a translation
        auto* part = dynamic_cast<TwzText*>(control->FindResource("text"));
        if (!part)
            continue;
        SCOPED_TRACE(control->GetName() + ": " + rtl::Utf16ToUtf8(control->GetText()));
        canvas->GetFont().Assign(*part->GetFont());
        if (part->GetWordWrap()) {
            TwzRect r { 0, 0, part->GetWidth(), 1000 };
            canvas->MeasureText(r, r, control->GetText(), true, wzTextAlignNear, wzTextAlignNear);
            EXPECT_LE(r.Bottom, control->GetHeight()) << "wraps below its control";
        } else {
            TwzRect r { 0, 0, 10000, 1000 };
            canvas->MeasureText(r, r, control->GetText(), false, wzTextAlignNear, wzTextAlignNear);
            EXPECT_LE(r.Right, control->GetWidth()) << "wider than its control";
        }
        ++checked;
    }
    EXPECT_GE(checked, 31) << "the texts were not found in their controls";
}
