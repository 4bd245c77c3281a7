/*
 * Holds the file-filter parsing, glob matching and save-name helpers behind the file dialogs, and
 * the headless fake dialogs that tests drive. A test sets answers with the FakeDialogs setters;
 * each detail fake records the options it was given in the matching global, then calls the stored
 * answer, or returns nullopt when none is set. Every fake except the message and the confirm holds
 * a HeadlessDialog for its whole run, so a modal loop is counted while the answer runs. Reset
 * returns all answers and records to empty.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/Application.h"

namespace platform::ui {

namespace {

// Shared by the FakeDialogs setters and readers, the detail fakes that write into them, and Reset;
// no lock guards them.
FakeDialogs::OpenFileAnswer g_openFileAnswer;
std::vector<std::string> g_messages;
std::optional<OpenFileOptions> g_lastOpenFile;
FakeDialogs::ColorAnswer g_colorAnswer;
std::optional<uint32_t> g_lastColor;
FakeDialogs::SaveFileAnswer g_saveFileAnswer;
std::optional<SaveFileOptions> g_lastSaveFile;
bool g_confirmAnswer = false;
std::vector<std::string> g_questions;
FakeDialogs::FontAnswer g_fontAnswer;
std::optional<FontChoice> g_lastFont;
FakeDialogs::InputTextAnswer g_inputTextAnswer;
std::optional<InputTextOptions> g_lastInputText;

// Strips only spaces and tabs from both ends; an all-blank view comes back empty.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters only, so bytes outside 'A'..'Z' compare exactly.
char Folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Glob matching with "*" and "?", ASCII letters folded.
bool Matches(std::string_view pattern, std::string_view name)
{
    // Backtracks to the last '*' only: starP is its position in the pattern, starN the part of the
    // name it has swallowed. On a mismatch the star swallows one more character and matching
    // resumes after it. For "*.txt" against "a.txt", '.' fails against 'a', the star takes "a",
    // and the rest matches.
    size_t p = 0;
    size_t n = 0;
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty remainder, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view text)
{
    // Keeps empty parts: "a||b" gives three parts, and a trailing '|' gives an empty last part.
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t bar = text.find('|', start);
        const size_t end = bar == std::string_view::npos ? text.size() : bar;
        parts.push_back(text.substr(start, end - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    // Blank text gives no filters at all, rather than one catch-all filter.
    if (Trimmed(text).empty())
        return filters;
    // Parts pair up as name then pattern list. "Text|*.txt; *.md|All" gives Text with *.txt and
    // *.md, and All with "*", because All has no list.
    for (size_t i = 0; i < parts.size(); i += 2) {
        FileFilter filter;
        filter.name = std::string(Trimmed(parts[i]));
        if (i + 1 < parts.size()) {
            const std::string_view list = parts[i + 1];
            size_t from = 0;
            // Splits the list on ';' and trims each pattern; empty patterns are skipped.
            while (from <= list.size()) {
                const size_t semicolon = list.find(';', from);
                const size_t to = semicolon == std::string_view::npos ? list.size() : semicolon;
                const std::string_view pattern = Trimmed(list.substr(from, to - from));
                if (!pattern.empty())
                    filter.patterns.emplace_back(pattern);
                if (semicolon == std::string_view::npos)
                    break;
                from = semicolon + 1;
            }
        }
        if (filter.patterns.empty())
            filter.patterns.emplace_back("*");
        // A nameless filter shows its first pattern, so "|*.png" is named "*.png".
        if (filter.name.empty())
            filter.name = filter.patterns.front();
        filters.push_back(std::move(filter));
    }
    return filters;
}

bool MatchesFileFilter(const FileFilter& filter, std::string_view fileName)
{
    // "*.*" of the toolkit means every file, with or without an extension.
    for (const std::string& pattern : filter.patterns) {
        // Matches would need a literal dot for "*.*", so it is taken as every file before
        // matching.
        if (pattern == "*.*" || Matches(pattern, fileName))
            return true;
    }
    return false;
}

void FakeDialogs::SetOpenFileAnswer(OpenFileAnswer answer)
{
    g_openFileAnswer = std::move(answer);
}

const std::vector<std::string>& FakeDialogs::Messages()
{
    return g_messages;
}

const std::optional<OpenFileOptions>& FakeDialogs::LastOpenFile()
{
    return g_lastOpenFile;
}

void FakeDialogs::SetColorAnswer(ColorAnswer answer)
{
    g_colorAnswer = std::move(answer);
}

const std::optional<uint32_t>& FakeDialogs::LastColor()
{
    return g_lastColor;
}

// Only the part after the last '/' is checked for a dot. "v1.2/a" with "txt" becomes "v1.2/a.txt",
// "a." becomes "a.txt", and "a.b" is left as it is.
std::string WithDefaultExtension(const std::string& name, const std::string& extension)
{
    if (extension.empty() || name.empty())
        return name;
    const size_t slash = name.rfind('/');
    const std::string_view file
        = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
    if (file.find('.') != std::string_view::npos && file.back() != '.')
        return name;
    return file.empty() || file.back() != '.' ? name + "." + extension : name + extension;
}

// The folder comes from initialFolder when set. Otherwise it is the path before the last '/', or
// "/" when that slash is the first character. The name has the default extension removed when it
// matches it without regard to case: "/tmp/Report.TXT" with "txt" gives folder "/tmp" and name
// "Report".
SaveProposal ProposedSave(const SaveFileOptions& options)
{
    SaveProposal proposal;
    const size_t slash = options.fileName.rfind('/');
    proposal.name = slash == std::string::npos ? options.fileName : options.fileName.substr(slash + 1);
    if (!options.initialFolder.empty())
        proposal.folder = options.initialFolder;
    else if (slash != std::string::npos)
        proposal.folder = slash == 0 ? std::string("/") : options.fileName.substr(0, slash);
    const std::string& extension = options.defaultExtension;
    const size_t dot = proposal.name.rfind('.');
    // dot > 0 keeps a name such as ".txt" whole; the length test keeps "a.txtx" from being cut.
    if (!extension.empty() && dot != std::string::npos && dot > 0
        && proposal.name.size() - dot - 1 == extension.size()) {
        bool same = true;
        for (size_t i = 0; i < extension.size(); ++i)
            same = same && Folded(proposal.name[dot + 1 + i]) == Folded(extension[i]);
        if (same)
            proposal.name.resize(dot);
    }
    return proposal;
}

void FakeDialogs::SetSaveFileAnswer(SaveFileAnswer answer)
{
    g_saveFileAnswer = std::move(answer);
}

const std::optional<SaveFileOptions>& FakeDialogs::LastSaveFile()
{
    return g_lastSaveFile;
}

void FakeDialogs::SetConfirmAnswer(bool yes)
{
    g_confirmAnswer = yes;
}

const std::vector<std::string>& FakeDialogs::Questions()
{
    return g_questions;
}

void FakeDialogs::SetFontAnswer(FontAnswer answer)
{
    g_fontAnswer = std::move(answer);
}

const std::optional<FontChoice>& FakeDialogs::LastFont()
{
    return g_lastFont;
}

void FakeDialogs::SetInputTextAnswer(InputTextAnswer answer)
{
    g_inputTextAnswer = std::move(answer);
}

const std::optional<InputTextOptions>& FakeDialogs::LastInputText()
{
    return g_lastInputText;
}

// Empty answers make every fake return nullopt, and the confirm answers false.
void FakeDialogs::Reset()
{
    g_inputTextAnswer = {};
    g_lastInputText.reset();
    g_saveFileAnswer = {};
    g_lastSaveFile.reset();
    g_confirmAnswer = false;
    g_questions.clear();
    g_fontAnswer = {};
    g_lastFont.reset();
    g_colorAnswer = {};
    g_lastColor.reset();
    g_openFileAnswer = {};
    g_messages.clear();
    g_lastOpenFile.reset();
}

// The headless side of Dialogs; DialogsGtk.cpp sends the calls here unless the GTK
// application runs.
namespace detail {

namespace {

// A headless dialog is a modal loop of the program while its answer is made, as a dialog on
// the display is: what the answer does meanwhile meets the windows as the person would.
class HeadlessDialog {
public:
    // The modal loop has no form, so it blocks every form made before it. Its bringForward is not
    // empty, so BringModalForward takes a close or press meant for a blocked form, which then goes
    // no further.
    HeadlessDialog()
        : m_modal(nullptr, [] {})
    { }

private:
    ModalScope m_modal;
};

} // namespace

std::optional<std::string> FakeOpenFile(const OpenFileOptions& options)
{
    // The options are recorded while the loop is counted. The answer is copied before the call, so
    // it stays alive if it replaces itself through SetOpenFileAnswer.
    const HeadlessDialog running;
    g_lastOpenFile = options;
    if (!g_openFileAnswer)
        return std::nullopt;
    const FakeDialogs::OpenFileAnswer answer = g_openFileAnswer;
    return answer(options);
}

void FakeShowMessage(const std::string& text)
{
    // No HeadlessDialog here or in FakeConfirm: these count no modal loop and only record their
    // text.
    g_messages.push_back(text);
}

std::optional<std::string> FakeSaveFile(const SaveFileOptions& options)
{
    const HeadlessDialog running;
    g_lastSaveFile = options;
    if (!g_saveFileAnswer)
        return std::nullopt;
    const FakeDialogs::SaveFileAnswer answer = g_saveFileAnswer;
    return answer(options);
}

bool FakeConfirm(const std::string& text)
{
    g_questions.push_back(text);
    return g_confirmAnswer;
}

std::optional<FontChoice> FakeChooseFont(const FontChoice& font)
{
    const HeadlessDialog running;
    g_lastFont = font;
    if (!g_fontAnswer)
        return std::nullopt;
    const FakeDialogs::FontAnswer answer = g_fontAnswer;
    return answer(font);
}

std::optional<uint32_t> FakeChooseColor(uint32_t color)
{
    const HeadlessDialog running;
    // Only the low 24 bits are kept, on the recorded value and on the answer alike: 0xFF123456
    // becomes 0x123456.
    color &= 0x00FFFFFFu;
    g_lastColor = color;
    if (!g_colorAnswer)
        return std::nullopt;
    const FakeDialogs::ColorAnswer answer = g_colorAnswer;
    const std::optional<uint32_t> chosen = answer(color);
    if (!chosen)
        return std::nullopt;
    return *chosen & 0x00FFFFFFu;
}

std::optional<std::string> FakeInputText(const InputTextOptions& options)
{
    const HeadlessDialog running;
    g_lastInputText = options;
    if (!g_inputTextAnswer)
        return std::nullopt;
    const FakeDialogs::InputTextAnswer answer = g_inputTextAnswer;
    return answer(options);
}

} // namespace detail

} // namespace platform::ui
