/*
 * Implements a single-line text editor whose state is UTF-16 text, a caret, a selection kept as a
 * moving end plus a signed length, and a 1-based first visible character, beside free helpers for
 * word moves, the clipboard and modifier tests. Key and mouse handlers end in SetCaretPosition,
 * which clamps the caret, keeps it off the second half of a surrogate pair, scrolls through
 * ScrollToCaret and FirstFitting, and invalidates. Edits build the new text with
 * TextWithoutSelection and hand it to SetText. Measuring maps positions to x and back, counts
 * password text as fixed-width units and caps runs at kMaxShownChars. Clipboard reads and menu
 * commands can run loops that free the host, so those paths test a watch on it first.
 */
#include "controls/TextEditor.h"

#include "controls/TextUnits.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopupMenu.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace controls {
namespace {

namespace vk = platform::ui::vk;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;

// Characters a single line can show at once whatever its width: painting and measuring never
// lay out more than this, so a pasted megabyte costs no more per paint than a screenful.
constexpr int32_t kMaxShownChars = 4096;

/// The selection length after its moving end went `moved` further: the fixed end stays.
int32_t MovedLength(int32_t length, int32_t moved)
{
    // m_selStart is the moving end and m_selStart + length the fixed one, so a move is taken off
    // the length. Caret 5 with no selection: Shift+Right twice gives lengths -1 then -2 with
    // m_selStart 7, so the fixed end stays at 5. The difference is taken in 64 bits and clamped,
    // because both values may come from code.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(length) - moved, INT32_MIN, INT32_MAX));
}

platform::ui::Clipboard* TextClipboard()
{
    // With no current application there is no clipboard; the callers then read empty text and
    // write nothing.
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    return app ? &app->GetClipboard() : nullptr;
}

} // namespace

// ---- editing shared by the text editors ----------------------------------------------------

int32_t WordStart(std::u16string_view text, int32_t position)
{
    // Walks left over any spaces, then over the word, stopping at the space before it. For "ab
    // cd", position 5 gives 3 and position 3 gives 0.
    int32_t col = std::clamp(position, 0, static_cast<int32_t>(text.size()));
    bool passedWord = false;
    while (col > 0 && (text[static_cast<size_t>(col - 1)] != u' ' || !passedWord)) {
        if (text[static_cast<size_t>(col - 1)] != u' ')
            passedWord = true;
        --col;
    }
    return col;
}

int32_t WordEnd(std::u16string_view text, int32_t position)
{
    // Moves past the current word and the spaces after it. The loop stops one unit short of the
    // end, and the step after it covers the last character when no space was seen last: "ab cd"
    // from 0 gives 3, and from 3 gives 5.
    const auto length = static_cast<int32_t>(text.size());
    int32_t col = std::clamp(position, 0, length);
    bool space = false;
    bool word = false;
    while (col + 2 <= length) {
        const char16_t c = text[static_cast<size_t>(col)];
        if (c != u' ' && space && word)
            break;
        if (c == u' ') {
            space = true;
        } else {
            word = true;
            space = false;
        }
        ++col;
    }
    if (!space)
        ++col;
    return col;
}

std::u16string ClipboardText()
{
    platform::ui::Clipboard* clipboard = TextClipboard();
    if (!clipboard)
        return {};
    // A clipboard without text reads as empty.
    return clipboard->GetText().value_or(std::u16string());
}

void CopyTextToClipboard(std::u16string_view text)
{
    // Empty text leaves the clipboard as it was.
    if (text.empty())
        return;
    if (platform::ui::Clipboard* clipboard = TextClipboard())
        clipboard->SetText(text);
}

bool ModifiersAre(ShiftState shift, std::initializer_list<ShiftFlag> flags)
{
    constexpr uint16_t kModifiers = static_cast<uint16_t>(ShiftFlag::Shift)
        | static_cast<uint16_t>(ShiftFlag::Ctrl) | static_cast<uint16_t>(ShiftFlag::Alt)
        | static_cast<uint16_t>(ShiftFlag::Meta);
    // Only Shift, Ctrl, Alt and Meta are compared, and they must match exactly: Ctrl+Shift does
    // not pass for { Ctrl }. Other bits, such as Double or Triple, are ignored.
    return (shift.Bits() & kModifiers) == ShiftState(flags).Bits();
}

// ---- the single-line editor ------------------------------------------------------------------

TextEditor::TextEditor(rtl::TComponent& host)
    : m_host(host)
{ }

TextEditor::~TextEditor() = default;

// ---- selection and caret -----------------------------------------------------------------

// Start and length come from code as any Int32: the sums are taken wide so that no value
// overflows, and every user of them limits them to the text.
int32_t TextEditor::GetSelStart() const
{
    // A positive length runs forward from m_selStart.
    if (m_selLength > 0)
        return m_selStart;
    // A negative length ends at m_selStart, so the start is m_selStart + m_selLength: 7 with -2
    // gives 5.
    if (m_selLength < 0)
        return static_cast<int32_t>(std::max<int64_t>(int64_t(m_selStart) + m_selLength, INT32_MIN));
    // With nothing selected, the start is the caret.
    return m_caret;
}

int32_t TextEditor::GetSelLength() const
{
    // The magnitude of INT32_MIN does not fit in Int32, so it is taken in 64 bits and capped.
    return static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t(m_selLength)), INT32_MAX));
}

std::u16string TextEditor::GetSelText() const
{
    const int32_t start = std::clamp(GetSelStart(), 0, Length());
    // The count is cut to what remains after the clamped start, so substr stays inside the text.
    const int32_t count = std::min(GetSelLength(), Length() - start);
    return m_text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

void TextEditor::SetSelStart(int32_t value)
{
    // The value is compared with the effective start, so setting the current start keeps the
    // selection.
    if (value == GetSelStart())
        return;
    m_selLength = 0;
    m_selStart = value;
    SetCaretPosition(value);
    EditInvalidate();
}

void TextEditor::SetSelLength(int32_t value)
{
    // The far end reaches over a pair of units it would split.
    const int64_t end = int64_t(m_selStart) + value;
    // If the far end lands between the halves of a surrogate pair, it is pushed one unit outward:
    // 1 becomes 2, and -1 becomes -2. The comparison below uses the adjusted value.
    if (value != 0 && SplitsPair(end))
        value = value > 0 ? value + 1 : value - 1;
    if (value == m_selLength)
        return;
    m_selLength = value;
    EditInvalidate();
}

void TextEditor::SetCaretPosition(int32_t position)
{
    // The position is clamped to 0..Length(), then stepped back off the second half of a pair.
    m_caret = std::clamp(position, 0, Length());
    if (SplitsPair(m_caret))
        --m_caret;
    ScrollToCaret();
    // With no selection the anchor follows the caret, so a later SetSelLength measures from it.
    if (GetSelLength() == 0)
        m_selStart = m_caret;
    EditInvalidate();
    CaretMoved();
}

void TextEditor::StoreText(const std::u16string& value)
{
    m_text = value;
    // A line that already starts at its first character cannot be pulled back further.
    if (m_firstVisible <= 1)
        return;
    // A shorter text may end before the line's old start (a committed number replacing the
    // digits typed), which would leave the line blank or showing its last few characters.
    const int32_t full = std::clamp(FirstFitting(1, Length()), 1, std::max(Length(), 1));
    // full is the earliest start from which the text through its end fits the frame. For example,
    // text cut to 10 characters that all fit, with m_firstVisible at 50, resets the start to 1.
    if (full >= m_firstVisible)
        return;
    m_firstVisible = full;
    EditInvalidate();
    CaretMoved();
}

std::u16string_view TextEditor::Span(int32_t from, int32_t to) const
{
    // Positions are 1-based and inclusive: Span(2, 4) of "abcde" is "bcd". An empty range gives an
    // empty view.
    from = std::max(from, 1);
    to = std::min(to, Length());
    if (to < from)
        return {};
    return std::u16string_view(m_text).substr(
        static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

void TextEditor::RemoveAt(int32_t index, int32_t count)
{
    // Both values are clamped so the erase stays inside the text.
    index = std::clamp(index, 0, Length());
    count = std::clamp(count, 0, Length() - index);
    m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
}

std::pair<std::u16string, int32_t> TextEditor::TextWithoutSelection() const
{
    // Returns the text with the selection cut out, together with the 0-based place where the cut
    // was.
    const int32_t start = std::clamp(GetSelStart(), 0, Length());
    std::u16string changed = m_text;
    changed.erase(
        static_cast<size_t>(start), static_cast<size_t>(std::min(GetSelLength(), Length() - start)));
    return { std::move(changed), start };
}

void TextEditor::InsertText(std::u16string_view text)
{
    if (m_readOnly)
        return;
    auto [changed, start] = TextWithoutSelection();
    changed.insert(static_cast<size_t>(start), text);
    SetText(changed);
    // The caret lands after the inserted text. The min keeps start plus size from passing
    // INT32_MAX.
    SetCaretPosition(start + static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX - start)));
    m_selLength = 0;
}

void TextEditor::DeleteSelection()
{
    if (m_readOnly)
        return;
    const auto [changed, start] = TextWithoutSelection();
    // start is no greater than the new length, so the caret is the same whether it moves before or
    // after SetText.
    SetCaretPosition(start);
    SetText(changed);
    m_selLength = 0;
}

void TextEditor::CopyToClipboard()
{
    CopyTextToClipboard(GetSelText());
}

void TextEditor::CutToClipboard()
{
    // The copy comes first. In a read-only editor DeleteSelection returns at once, so a cut only
    // copies.
    CopyToClipboard();
    DeleteSelection();
}

void TextEditor::PasteFromClipboard()
{
    // Read-only is tested before the clipboard is read.
    if (m_readOnly)
        return;
    InsertText(ClipboardText());
}

void TextEditor::SelectAll()
{
    // The caret and the moving end sit at the end with the fixed end at 0: for 5 characters,
    // m_selStart is 5 and m_selLength is -5, so GetSelStart is 0 and GetSelLength is 5.
    SetCaretPosition(Length());
    m_selStart = Length();
    m_selLength = -Length();
    EditInvalidate();
}

int32_t TextEditor::WordStart(int32_t position) const
{
    return controls::WordStart(m_text, position);
}

int32_t TextEditor::WordEnd(int32_t position) const
{
    return controls::WordEnd(m_text, position);
}

// ---- measuring -----------------------------------------------------------------------------

float TextEditor::TextWidth(std::u16string_view text)
{
    // In password mode the width of one "a" stands for any text.
    return MeasureWidth(m_password ? std::u16string_view(u"a") : text);
}

float TextEditor::SpanWidth(std::u16string_view text)
{
    // A password counts each UTF-16 unit as one character width.
    if (m_password)
        return static_cast<float>(text.size()) * CharWidth();
    return text.empty() ? 0 : MeasureWidth(text);
}

float TextEditor::GetCharX(int32_t position)
{
    const TextEditFrame frame = EditFrame();
    const int32_t n = std::min(position, Length());
    float width = 0;
    float x = frame.left;
    if (m_password) {
        width = static_cast<float>(Length()) * CharWidth();
        // Position n sits n - m_firstVisible + 1 widths from the left: with m_firstVisible 1, n 3
        // and width 7, that is left + 21.
        if (n > 0)
            x = frame.left + static_cast<float>(n - m_firstVisible + 1) * CharWidth();
    } else {
        // A text longer than any line can show is wider than the frame: no alignment offset.
        width = Length() > kMaxShownChars ? frame.width : MeasureWidth(m_text.empty() ? u"a" : m_text);
        // The measured run stops kMaxShownChars after the first visible character. An empty text
        // is measured as one "a".
        if (n > 0)
            x = frame.left + SpanWidth(Span(m_firstVisible, std::min(n, m_firstVisible + kMaxShownChars)));
    }
    // The alignment offset applies only when the whole text is narrower than the frame.
    if (width < frame.width) {
        if (frame.align == wzTextAlignCenter)
            x += (frame.width - width) / 2;
        else if (frame.align == wzTextAlignFar)
            x += frame.width - width;
    }
    return x;
}

int32_t TextEditor::GetPositionAt(float x)
{
    // m_firstVisible - 1 is the 0-based position of the first character shown.
    int32_t result = m_firstVisible - 1;
    if (m_text.empty())
        return result;
    const TextEditFrame frame = EditFrame();
    float width = 0;
    if (m_password)
        width = static_cast<float>(Length()) * CharWidth();
    else
        width = Length() > kMaxShownChars ? frame.width : MeasureWidth(m_text);
    // This undoes GetCharX's alignment offset so that x is relative to where the text starts.
    if (width < frame.width) {
        if (frame.align == wzTextAlignCenter)
            x -= (frame.width - width) / 2;
        else if (frame.align == wzTextAlignFar)
            x -= frame.width - width;
    }
    x -= frame.left;
    if (m_password) {
        const float charWidth = CharWidth();
        // A zero character width would divide by zero below.
        if (charWidth <= 0)
            return std::clamp(result, 0, Length());
        // The quotient is truncated toward zero: x 20 with width 7 moves 2 characters.
        const int64_t steps = rtl::Trunc(x / charWidth);
        return static_cast<int32_t>(std::clamp<int64_t>(result + steps, 0, Length()));
    }
    result = std::clamp(result, 0, Length());
    // Character by character, a surrogate pair being one character.
    float before = SpanWidth(Span(m_firstVisible, result));
    // A point past a character's middle lands after it. With before 0 and after 10, x 6 passes the
    // half-width of 5, giving next; x 4 stops at result.
    while (before < x && result < Length()) {
        const int32_t next = NextPosition(result);
        const float after = SpanWidth(Span(m_firstVisible, next));
        const float half = (after - before) / 2;
        if (before + half < x && x < after) {
            result = next;
            break;
        }
        if (x < after)
            break;
        result = next;
        before = after;
    }
    return result;
}

int32_t TextEditor::FirstFitting(int32_t lowest, int32_t through)
{
    // Gives the smallest start, at least `lowest`, from which Span(start, through) fits the frame.
    const float limit = EditFrame().width;
    // Found from `through` backwards so that no measured run is much longer than a line.
    auto fits = [&](int32_t first) { return SpanWidth(Span(first, through)) <= limit; };
    int32_t fitting = through + 1;
    int32_t tooWide = lowest - 1;
    // The run doubles as 8, 16, 32 and so on until a start does not fit. For through 100 the
    // starts are 93, 85, 69, 37; if 37 is too wide, the answer lies between 37 and 69.
    for (int32_t run = 8;; run *= 2) {
        const int32_t first = std::max(lowest, through + 1 - run);
        if (!fits(first)) {
            tooWide = first;
            break;
        }
        fitting = first;
        // After kMaxShownChars the run stops growing. With no too-wide start recorded, the last
        // fitting start is taken without narrowing.
        if (first == lowest || run > kMaxShownChars)
            break;
    }
    if (tooWide >= lowest)
        fitting = FirstFittingPlace(tooWide, fitting, fits);
    // The line never starts with the second half of a pair.
    if (SplitsPair(fitting - 1))
        ++fitting;
    return fitting;
}

void TextEditor::ScrollToCaret()
{
    // caret is a 0-based position, so it also names the last character before it in 1-based terms.
    // The view moves forward just far enough to show that character.
    if (m_firstVisible <= m_caret) {
        // The smallest first character from which the text through the caret fits.
        if (m_firstVisible < Length())
            m_firstVisible = std::max(1, std::min(FirstFitting(m_firstVisible, m_caret), Length()));
    } else {
        // The caret left the view, so the view restarts at the character just before the caret (at
        // least 1), or one earlier when that character would split a pair.
        m_firstVisible = std::max(SplitsPair(m_caret - 1) ? m_caret - 1 : m_caret, 1);
    }
    EditInvalidate();
}

std::u16string_view TextEditor::VisibleText() const
{
    // At most kMaxShownChars characters are shown, counted from the first visible one.
    return Span(m_firstVisible, std::min(Length(), m_firstVisible + kMaxShownChars - 1));
}

// ---- input -----------------------------------------------------------------------------------

void TextEditor::EditKeyDown(uint16_t& key, char16_t& keyChar, ShiftState shift)
{
    // This watch is tested after the clipboard reads below; when it no longer holds, the handler
    // returns without touching members.
    rtl::Watch<rtl::TComponent> alive(&m_host);
    // The caret's old place is kept so that a Shift move can adjust the selection length
    // afterwards.
    const int32_t caretBefore = m_caret;
    switch (key) {
    case vk::kBack:
    case vk::kDelete:
        if (m_readOnly)
            break;
        if (GetSelLength() > 0) {
            // With a selection, Shift+Delete and Shift+Back both cut.
            if (ModifiersAre(shift, { ShiftFlag::Shift }))
                CutToClipboard();
            else
                DeleteSelection();
        } else {
            // A CR LF break or a surrogate pair goes as one character.
            std::u16string changed = m_text;
            if (key == vk::kBack) {
                // count is 2 for a CR LF or a surrogate pair and 0 at the start of the text, where
                // nothing is erased.
                const int32_t count = m_caret - PreviousPosition(m_caret);
                if (m_caret >= count)
                    changed.erase(static_cast<size_t>(m_caret - count), static_cast<size_t>(count));
                SetCaretPosition(m_caret - count);
            } else if (m_caret < Length()) {
                changed.erase(
                    static_cast<size_t>(m_caret), static_cast<size_t>(NextPosition(m_caret) - m_caret));
            }
            SetText(changed);
            Typing();
        }
        break;
    case vk::kReturn:
        Change();
        break;
    case vk::kEnd:
        SetCaretPosition(Length());
        break;
    case vk::kHome:
        SetCaretPosition(0);
        break;
    case vk::kLeft:
        // Ctrl+Left moves to the start of the word.
        SetCaretPosition(shift.Has(ShiftFlag::Ctrl) ? WordStart(m_caret) : PreviousPosition(m_caret));
        break;
    case vk::kRight:
        if (shift.Has(ShiftFlag::Ctrl))
            SetCaretPosition(WordEnd(m_caret));
        else
            SetCaretPosition(NextPosition(m_caret));
        break;
    case vk::kInsert:
        // The modifiers must match exactly: Ctrl+Insert copies and Shift+Insert pastes.
        if (ModifiersAre(shift, { ShiftFlag::Ctrl })) {
            CopyToClipboard();
        } else if (ModifiersAre(shift, { ShiftFlag::Shift })) {
            PasteFromClipboard();
            // Reading the clipboard runs a loop of its own, whose teardown may take the box.
            if (!alive)
                return;
            Typing();
        }
        break;
    default:
        break;
    }

    // What the window system types for Ctrl+A is a command, not a character: no filter of
    // accepted characters (a number box's digits) drops it.
    if (keyChar == u'\x01' && ModifiersAre(shift, { ShiftFlag::Ctrl }) && SelectAllShortcut()) {
        SelectAll();
        keyChar = 0;
    }
    // A non-empty m_filter lists the accepted characters: with "0123456789", typing "x" is
    // dropped.
    if (keyChar != 0 && !m_filter.empty() && m_filter.find(keyChar) == std::u16string::npos)
        keyChar = 0;

    // Only Ctrl on its own counts here. Ctrl+Z is swallowed without any further action.
    if (keyChar != 0 && ModifiersAre(shift, { ShiftFlag::Ctrl })) {
        switch (keyChar) {
        case u'a':
        case u'A':
            if (!SelectAllShortcut())
                break;
            SelectAll();
            keyChar = 0;
            break;
        case u'c':
        case u'C':
            CopyToClipboard();
            keyChar = 0;
            break;
        case u'v':
        case u'V':
            // The character is cleared before the paste, so it cannot be typed into the pasted
            // text below.
            keyChar = 0;
            PasteFromClipboard();
            // Reading the clipboard runs a loop of its own, whose teardown may take the box.
            if (!alive)
                return;
            Typing();
            break;
        case u'x':
        case u'X':
            keyChar = 0;
            CutToClipboard();
            break;
        case u'z':
        case u'Z':
            keyChar = 0;
            break;
        default:
            break;
        }
    }

    // Without Shift, a movement key drops the selection. With Shift, the moving end follows the
    // caret and the fixed end stays where it was.
    if (key == vk::kEnd || key == vk::kHome || key == vk::kLeft || key == vk::kRight) {
        if (!shift.Has(ShiftFlag::Shift)) {
            m_selLength = 0;
        } else {
            m_selStart = m_caret;
            m_selLength = MovedLength(m_selLength, m_caret - caretBefore);
        }
        EditInvalidate();
    }

    // A character outside the basic plane goes in whole once both its halves are here.
    std::u16string typed(m_typed.Take(key, keyChar));
    // A single unit of 31 or below, such as the 8 that Backspace produces, is not inserted.
    if (typed.size() == 1 && typed[0] <= 31)
        typed.clear(); // a control character
    if (!typed.empty() && !m_readOnly) {
        InsertText(typed);
        Typing();
    }
    // This final pass re-clamps and re-scrolls the caret after whatever the key changed.
    SetCaretPosition(m_caret);
}

void TextEditor::EditMouseDown(float x, ShiftState shift)
{
    m_pressed = true;
    // A double press only marks the button as down.
    if (shift.Has(ShiftFlag::Double))
        return;
    // The third press of a triple click keeps the whole text selected, as in every text box,
    // so that what is typed next replaces it.
    if (shift.Has(ShiftFlag::Triple)) {
        SelectAll();
        return;
    }
    // A single press places the caret at the point and drops the selection.
    SetCaretPosition(GetPositionAt(x));
    m_selLength = 0;
    EditInvalidate();
}

void TextEditor::EditMouseMove(float x)
{
    // The editor moves only while its button is down.
    if (!m_pressed)
        return;
    const int32_t caretBefore = m_caret;
    const TextEditFrame frame = EditFrame();
    int32_t position = GetPositionAt(x);
    // Dragging past the right edge reaches one position further, so the selection grows and the
    // view scrolls.
    if (x > frame.left + frame.width)
        position = NextPosition(position);
    SetCaretPosition(position);
    m_selStart = m_caret;
    m_selLength = MovedLength(m_selLength, m_caret - caretBefore);
    EditInvalidate();
}

// ---- context menu ----------------------------------------------------------------------------

platform::ui::PopupMenu& TextEditor::EditMenu()
{
    // The menu is built once. UpdatePopupMenu enables its items by index, so this order must
    // match.
    if (!m_menu) {
        m_menu = platform::ui::PopupMenu::Create();
        platform::ui::MenuItem& items = m_menu->Items();
        // A command runs once the menu's loop has returned, which may have freed the host.
        const auto add = [&](const char* caption, void (TextEditor::*command)()) {
            // Each command carries its own watch and does nothing if the host has gone by the time
            // it runs.
            items.Add(caption, [this, command, alive = rtl::Watch<rtl::TComponent>(&m_host)] {
                if (alive)
                    (this->*command)();
            });
        };
        add("Cut", &TextEditor::CutToClipboard);
        add("Copy", &TextEditor::CopyToClipboard);
        add("Paste", &TextEditor::PasteFromClipboard);
        add("Delete", &TextEditor::DeleteSelection);
        add("Select All", &TextEditor::SelectAll);
    }
    return *m_menu;
}

void TextEditor::UpdatePopupMenu()
{
    platform::ui::MenuItem& items = EditMenu().Items();
    const std::u16string selected = GetSelText();
    platform::ui::Clipboard* clipboard = TextClipboard();
    // Paste is offered only for a writable editor with non-empty clipboard text.
    const bool canPaste = !m_readOnly && clipboard && !ClipboardText().empty();
    items.Item(0).Enabled = !selected.empty() && !m_readOnly;
    items.Item(1).Enabled = !selected.empty();
    items.Item(2).Enabled = canPaste;
    items.Item(3).Enabled = !selected.empty() && !m_readOnly;
    // Select All is disabled when the selection already covers the whole text, which includes
    // empty text.
    items.Item(4).Enabled = selected != m_text;
}

void TextEditor::PopupEditMenu(const TwzPoint& screen)
{
    UpdatePopupMenu();
    // The screen point is rounded to whole pixels.
    const platform::ui::Point at { static_cast<int32_t>(rtl::Round(screen.X)),
        static_cast<int32_t>(rtl::Round(screen.Y)) };
    EditMenu().Popup(at);
}

} // namespace controls
