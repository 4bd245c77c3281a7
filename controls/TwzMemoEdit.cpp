// The memo's edits: the two edit primitives, the line edits, keys, clipboard, context menu
// and undo.

#include "controls/TwzMemo.h"

#include "controls/TextEditor.h"
#include "controls/TextUnits.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Window.h"
#include "ui2d/IwzScene.h"
#include "ui2d/TwzCustomScene.h"

#include <algorithm>

namespace {

using controls::IsHighSurrogate;
using controls::IsLowSurrogate;

int32_t Size(std::u16string_view s)
{
    return static_cast<int32_t>(s.size());
}

// Captions double as lookup keys: UpdatePopupMenu finds the items that CreatePopupMenu added by
// these same strings, so both must use the constants.
constexpr const char* kUndoCaption = "Undo";
constexpr const char* kCutCaption = "Cut";
constexpr const char* kCopyCaption = "Copy";
constexpr const char* kPasteCaption = "Paste";
constexpr const char* kDeleteCaption = "Delete";
constexpr const char* kSelectAllCaption = "Select All";

} // namespace

// ---- the edit primitives ---------------------------------------------------------------------

void TwzMemo::InsertText(TwzCaretPosition p, std::u16string_view s, TwzEditOptions options)
{
    p = Normalized(p);
    // The caret's index is taken before the text changes, so it can be shifted by the inserted
    // length afterwards.
    const int32_t caretIndex = PosToIndex(m_caret);
    // Without MaxLength a pasted text still meets a limit of its own: lines and places count
    // in 32 bits, and a hostile clipboard must not cost minutes of layout.
    const int64_t limit = m_maxLength > 0 ? m_maxLength : kMaxMemoLength;
    {
        // Room left under the limit; when the text already fills it, nothing is inserted. Example:
        // limit 100, 97 units stored, 10 offered: the cut is 3, or 2 if the third unit would split
        // a pair.
        const int64_t room = limit - static_cast<int64_t>(m_text.size());
        size_t cut
            = room <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(s.size())));
        // A cut never keeps half of a surrogate pair, nor the CR of a CR LF break.
        if (cut < s.size() && controls::SplitsUnitPair(s, static_cast<int64_t>(cut)))
            --cut;
        s = s.substr(0, cut);
    }
    const int32_t length = Size(s);
    // InsertText works on 0-based indices: the text goes before the unit at this index, and the
    // undo record stores this same 0-based start.
    const int32_t at = PosToIndex(p);
    if ((options & eoRecordInsert) && length > 0)
        m_undo->FragmentInserted(at, length, (options & eoPaired) != 0);

    const bool stored = ReplaceText(at, 0, s);
    // Once the text is stored, p is recomputed from the index against the new text.
    if (stored)
        p = IndexToPos(at);
    if (!(options & eoSelect)) {
        if (!IsLoading()) {
            // Without eoSelect the caret keeps its place in the text, and an insertion at or
            // before it pushes it along. Example: caret at 10, three units inserted at 4 or at 10
            // put it at 13; inserted at 12, it stays at 10.
            SetCaretPosition(IndexToPos(caretIndex + (at <= caretIndex ? length : 0)));
            UpdateCaret(false);
        }
    } else {
        // With eoSelect the inserted text becomes the selection, anchored at its start with the
        // caret at its end.
        m_anchor = p;
        m_head = MovePosition(p, length);
        m_selected = true;
        SetCaretPosition(m_head);
    }
    Realign();
    if (stored)
        TextStored();
}

void TwzMemo::DeleteText(TwzCaretPosition p, int32_t count, TwzEditOptions options)
{
    p = Normalized(p);
    const std::u16string_view text(m_text);
    const int32_t length = Size(text);
    // DeleteText counts 1-based: b is the first deleted unit's number, and b - 1 is its 0-based
    // index.
    int32_t b = PosToIndex(p) + 1;
    // The count is clamped to the units from p to the end. Example: length 10 and p at index 7
    // give b 8 and at most 3 units; a negative count deletes nothing.
    int32_t n = std::clamp(count, 0, std::max(0, length - b + 1));
    if (n > 0) {
        // Neither a break pair nor a surrogate pair loses one half.
        if (controls::SplitsUnitPair(text, b + n - 1))
            ++n;
        // If the start splits a pair, the deletion starts one unit earlier and p moves back with
        // it.
        if (controls::SplitsUnitPair(text, b - 1)) {
            ++n;
            --b;
            p = IndexToPos(b - 1);
        }
    }
    bool stored = false;
    if (n > 0) {
        // The undo record keeps the 1-based start b; RollBackAction subtracts one when it
        // reinserts the fragment.
        if (options & eoRecordDelete)
            m_undo->FragmentDeleted(b, text.substr(static_cast<size_t>(b) - 1, static_cast<size_t>(n)));
        stored = ReplaceText(b - 1, n, {});
        if (stored)
            p = IndexToPos(b - 1);
    }
    // The caret moves only with eoSelect or when a selection exists; otherwise it is left where it
    // was.
    if ((options & eoSelect) || SelLength() != 0) {
        m_selected = false;
        SetCaretPosition(p);
    }
    Realign();
    if (stored)
        TextStored();
}

void TwzMemo::InsertLine(int32_t index, const std::u16string& s)
{
    // Edits from outside the user's editing leave undo records that no longer fit.
    m_undo->Clear();
    const int32_t count = LineCount();
    // Inside the list, the text and a break go before line index. Past the end, a break and the
    // text are appended after the last line. An empty memo just receives the text.
    if (index < count)
        InsertText({ index, 0 }, s + u"\r\n", 0);
    else if (count > 0)
        InsertText({ count - 1, Size(LineRaw(count - 1)) }, u"\r\n" + s, 0);
    else
        InsertText({ index, 0 }, s, 0);
}

void TwzMemo::DeleteLine(int32_t index)
{
    const int32_t count = LineCount();
    if (index < 0 || index >= count)
        return;
    m_undo->Clear();
    if (index < count - 1) {
        // A line with another line after it goes together with its own break, as its raw length
        // includes that break.
        DeleteText({ index, 0 }, Size(LineRaw(index)), 0);
    } else if (index > 0) {
        // The last line takes the break before it along. Example: a previous line "ab" ending in
        // CR LF has raw length 4 and text length 2, so 2 units plus the last line's length go,
        // starting just after "ab".
        const int32_t previous = index - 1;
        const int32_t breakLength = Size(LineRaw(previous)) - Size(LineText(previous));
        DeleteText({ previous, Size(LineText(previous)) }, breakLength + Size(LineRaw(index)), 0);
    } else {
        // The only line: the whole text goes.
        DeleteText({ 0, 0 }, Size(m_text), 0);
    }
}

void TwzMemo::Change()
{
    // Nothing is reported unless the memo is modified; bound controls are updated before OnChange
    // fires.
    if (!m_modified)
        return;
    if (!BoundControls().empty())
        UpdateBinding();
    OnChange(this);
}

// ---- clipboard ---------------------------------------------------------------------------------

void TwzMemo::CopyToClipboard()
{
    controls::CopyTextToClipboard(SelText());
}

void TwzMemo::CutToClipboard()
{
    // In a read-only memo DeleteSelection refuses, so Cut then only copies.
    CopyToClipboard();
    DeleteSelection();
}

void TwzMemo::DeleteSelection()
{
    if (m_readOnly || SelLength() == 0)
        return;
    DeleteText(SelectionBegin(), SelLength(), eoSelect | eoRecordDelete);
}

void TwzMemo::PasteFromClipboard()
{
    if (m_readOnly)
        return;
    const std::u16string text = controls::ClipboardText();
    // Reading the clipboard may run other handlers.
    if (m_readOnly)
        return;
    // A selection is replaced: its deletion and the insertion are recorded apart, and eoPaired
    // makes one undo step take back both.
    if (SelLength() != 0) {
        const TwzCaretPosition begin = SelectionBegin();
        DeleteText(begin, SelLength(), eoSelect | eoRecordDelete);
        InsertText(begin, text, eoSelect | eoRecordDelete | eoRecordInsert | eoPaired);
    } else {
        // With eoSelect the pasted text ends up selected.
        InsertText(m_caret, text, eoSelect | eoRecordDelete | eoRecordInsert);
    }
    Change();
}

void TwzMemo::Undo()
{
    // Takes back the last record and any records paired with it; the result is unused here.
    m_undo->RollBackAction();
}

// ---- context menu --------------------------------------------------------------------------------

void TwzMemo::CreatePopupMenu()
{
    m_contextMenu = platform::ui::PopupMenu::Create();
    platform::ui::MenuItem& items = m_contextMenu->Items();
    // The chosen item's handler is posted and watches the memo: one freed meanwhile is left
    // alone.
    const auto command = [self = rtl::Watch<TwzMemo>(this)](void (TwzMemo::*method)()) {
        return [self, method] {
            if (TwzMemo* memo = self.Get())
                (memo->*method)();
        };
    };
    // Each item calls its method through a pointer to member on the watched memo.
    items.Add(kUndoCaption, command(&TwzMemo::Undo));
    items.Add(kCutCaption, command(&TwzMemo::CutToClipboard));
    items.Add(kCopyCaption, command(&TwzMemo::CopyToClipboard));
    items.Add(kPasteCaption, command(&TwzMemo::PasteFromClipboard));
    items.Add(kDeleteCaption, command(&TwzMemo::DeleteSelection));
    items.Add(kSelectAllCaption, command(&TwzMemo::SelectAll));
}

void TwzMemo::UpdatePopupMenu()
{
    if (!m_contextMenu)
        return;
    platform::ui::MenuItem& items = m_contextMenu->Items();
    const std::u16string selected = SelText();
    // Items are found by caption; a caption not found is skipped.
    const auto enable = [&items](const char* caption, bool value) {
        if (platform::ui::MenuItem* item = items.FindByCaption(caption))
            item->Enabled = value;
    };
    // Undo needs a record and a writable memo. Paste reads the clipboard on each update. Select
    // All is disabled once the whole text is selected.
    enable(kUndoCaption, !m_undo->Empty() && !m_readOnly);
    enable(kCutCaption, !selected.empty() && !m_readOnly);
    enable(kCopyCaption, !selected.empty());
    enable(kPasteCaption, !m_readOnly && !controls::ClipboardText().empty());
    enable(kDeleteCaption, !selected.empty() && !m_readOnly);
    enable(kSelectAllCaption, selected != m_text);
}

void TwzMemo::ContextMenu(const TwzPoint& point)
{
    // A menu of the program's own replaces the built-in one.
    if (GetPopupMenu()) {
        Inherited::ContextMenu(point);
        return;
    }
    // In design mode, or when no menu was created, nothing shows.
    if (IsDesigned() || !m_contextMenu)
        return;
    UpdatePopupMenu();
    // The menu blocks: not for a memo the update freed.
    if (IsFreed())
        return;
    // The menu gets the scene's host only when the scene's component is a TwzCustomScene;
    // otherwise it pops up with no host.
    platform::ui::SceneHost* host = nullptr;
    if (IwzScene* scene = GetScene()) {
        if (auto* custom = dynamic_cast<TwzCustomScene*>(scene->GetComponent()))
            host = custom->GetHost();
    }
    // The point is only rounded to whole pixels, with no conversion here.
    m_contextMenu->Popup(
        { static_cast<int32_t>(rtl::Round(point.X)), static_cast<int32_t>(rtl::Round(point.Y)) }, host);
}

// ---- keys ----------------------------------------------------------------------------------------

void TwzMemo::MoveCaretLines(int32_t n)
{
    const int32_t count = LineCount();
    const int32_t line = count == 0 ? 0 : std::clamp(m_caret.Line + n, 0, count - 1);
    // The caret keeps its horizontal place. y comes from the target line and x from the current
    // caret, both rounded, and the position under that point gives the new column. The caret is
    // set directly; KeyDown updates it on screen afterwards.
    const float y = static_cast<float>(rtl::Round(PositionToPoint({ line, m_caret.Pos }).Y));
    const float x = static_cast<float>(rtl::Round(PositionToPoint(m_caret).X));
    m_caret.Line = line;
    m_caret.Pos = PointToPosition({ x, y }).Pos;
}

void TwzMemo::TypeText(std::u16string_view s)
{
    // Typing over a selection deletes it first, and the insertion is paired so one undo restores
    // the selection. Example: "ab" selected at index 4 and "x" typed leave a delete record at 5
    // (1-based) and a paired insert of length 1 at 4.
    const bool replaced = SelLength() != 0;
    if (replaced)
        DeleteText(SelectionBegin(), SelLength(), eoSelect | eoRecordDelete);
    // After the deletion the caret sits at the selection's start, so an insertion at the caret
    // moves it past the typed text.
    InsertText(m_caret, s, eoRecordDelete | eoRecordInsert | (replaced ? eoPaired : 0));
}

void TwzMemo::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    namespace vk = platform::ui::vk;
    using platform::ui::ShiftFlag;
    // The base class sees the key first; oldCaret is kept to anchor a Shift selection.
    Inherited::KeyDown(key, keyChar, shift);
    const TwzCaretPosition oldCaret = m_caret;
    const bool ctrl = shift.Has(ShiftFlag::Ctrl);
    const bool shifted = shift.Has(ShiftFlag::Shift);

    // Return is typed as a CR LF break and the key is cleared, so the switch below ignores it.
    if (key == vk::kReturn && !m_readOnly) {
        TypeText(u"\r\n");
        key = 0;
    }

    switch (key) {
    case vk::kBack:
    case vk::kDelete:
        if (m_readOnly)
            break;
        if (SelLength() != 0) {
            // Shift with Delete or Backspace cuts a selection to the clipboard.
            if (shifted)
                CutToClipboard();
            else
                DeleteSelection();
        } else if (key == vk::kDelete) {
            // DeleteText widens the single unit to a whole pair when needed.
            DeleteText(m_caret, 1, eoSelect | eoRecordDelete);
        } else if (PosToIndex(m_caret) > 0) {
            // Backspace deletes the unit before the caret, and nothing at the text's start.
            DeleteText(MovePosition(m_caret, -1), 1, eoSelect | eoRecordDelete);
        }
        break;
    case vk::kPrior:
        // The Page keys move by the visible line count, rounded.
        MoveCaretLines(-static_cast<int32_t>(rtl::Round(VisibleLineCount())));
        break;
    case vk::kNext:
        MoveCaretLines(static_cast<int32_t>(rtl::Round(VisibleLineCount())));
        break;
    case vk::kEnd:
        if (ctrl) {
            const int32_t count = LineCount();
            // Ctrl+End goes to the end of the last line's text, or to the origin in an empty memo.
            // End goes to the end of the current line's text, before its break.
            m_caret = count == 0 ? TwzCaretPosition {}
                                 : TwzCaretPosition { count - 1, Size(LineText(count - 1)) };
        } else {
            m_caret.Pos = Size(LineText(m_caret.Line));
        }
        break;
    case vk::kHome:
        if (ctrl)
            m_caret = {};
        else
            m_caret.Pos = 0;
        break;
    case vk::kLeft:
        // Left and Right go through SetCaretPosition; with Ctrl they move by words.
        SetCaretPosition(ctrl ? WordLeft(m_caret) : MovePosition(m_caret, -1));
        break;
    case vk::kUp:
        MoveCaretLines(-1);
        break;
    case vk::kRight:
        SetCaretPosition(ctrl ? WordRight(m_caret) : MovePosition(m_caret, 1));
        break;
    case vk::kDown:
        MoveCaretLines(1);
        break;
    case vk::kInsert:
        // Ctrl+Insert copies and Shift+Insert pastes.
        if (ctrl)
            CopyToClipboard();
        else if (shifted)
            PasteFromClipboard();
        break;
    default:
        break;
    }

    // Shortcuts: Ctrl alone.
    if (controls::ModifiersAre(shift, { ShiftFlag::Ctrl }) && keyChar != 0) {
        bool shortcut = true;
        switch (keyChar) {
        case u'\x01': // what the window system types for Ctrl+A
        case u'A':
        case u'a':
            SelectAll();
            break;
        case u'C':
        case u'c':
            CopyToClipboard();
            break;
        case u'V':
        case u'v':
            PasteFromClipboard();
            break;
        case u'X':
        case u'x':
            CutToClipboard();
            break;
        case u'Z':
        case u'z':
            break;
        default:
            shortcut = false;
            break;
        }
        if (shortcut)
            keyChar = 0;
    }

    // A character outside the basic plane goes in whole once both its halves are here.
    const std::u16string typed(m_typed.Take(key, keyChar));
    // A surrogate half is never typed alone. m_typed collects the halves, the pair goes in only
    // once Take returns both units, and the half is cleared either way.
    if (IsHighSurrogate(keyChar) || IsLowSurrogate(keyChar)) {
        if (typed.size() == 2 && !m_readOnly)
            TypeText(typed);
        keyChar = 0;
    }
    // Control characters are not typed, except 13, which becomes a CR LF break.
    if ((keyChar > 31 || keyChar == 13) && !m_readOnly) {
        const char16_t unit = keyChar;
        TypeText(unit == 13 ? std::u16string_view(u"\r\n") : std::u16string_view(&unit, 1));
        keyChar = 0;
    }

    // The navigation keys from Page Up through Down manage the selection. Without Shift it is
    // dropped. With Shift, a new selection is anchored at the caret from before the move and then
    // extended to the new caret.
    if (key >= vk::kPrior && key <= vk::kDown) {
        if (!shifted) {
            m_selected = false;
            InvalidateObject();
        } else {
            if (!m_selected)
                ExtendSelection(oldCaret);
            ExtendSelection(m_caret);
            InvalidateObject();
        }
    }
    UpdateCaret(true);
}

// ---- undo ----------------------------------------------------------------------------------------

void TEdtActionStack::FragmentDeleted(int32_t startPos, std::u16string_view fragment)
{
    // An empty fragment leaves no record.
    if (fragment.empty())
        return;
    // Consecutive deletions merge into one record. Forward deletes repeat the same 1-based start
    // and append. Backspaces end where the record starts and go in front. Example: "c" deleted at
    // 3, then "b" at 2: 2 + 1 equals 3, so the record becomes "bc" at 2.
    if (!m_actions.empty() && m_actions.back().ActionType == TEdtAction::atDeleted) {
        TEdtAction& top = m_actions.back();
        if (startPos == top.StartPosition) {
            top.DeletedFragment.append(fragment);
            return;
        }
        if (startPos + Size(fragment) == top.StartPosition) {
            top.DeletedFragment.insert(0, fragment);
            top.StartPosition = startPos;
            return;
        }
    }
    TEdtAction action;
    action.ActionType = TEdtAction::atDeleted;
    action.StartPosition = startPos;
    action.DeletedFragment = std::u16string(fragment);
    m_actions.push_back(std::move(action));
}

void TEdtActionStack::FragmentInserted(int32_t startPos, int32_t count, bool paired)
{
    if (count == 0)
        return;
    if (!m_actions.empty() && m_actions.back().ActionType == TEdtAction::atInserted) {
        TEdtAction& top = m_actions.back();
        // An insertion right after the last inserted run extends that run. Example: a run of 3
        // units at 5, then one unit inserted at 8, give one run of 4. The run keeps its own paired
        // flag.
        if (top.StartPosition + top.InsertedCount == startPos) {
            top.InsertedCount += count;
            return;
        }
    }
    TEdtAction action;
    action.ActionType = TEdtAction::atInserted;
    action.StartPosition = startPos;
    action.InsertedCount = count;
    action.PairedWithPrevious = paired;
    m_actions.push_back(std::move(action));
}

bool TEdtActionStack::RollBackAction()
{
    if (m_actions.empty())
        return false;
    // Records are popped until one not paired with the previous one has been undone, so a pair
    // undoes as one step.
    bool paired = true;
    while (paired && !m_actions.empty()) {
        const TEdtAction action = std::move(m_actions.back());
        m_actions.pop_back();
        paired = action.PairedWithPrevious;
        const int32_t length = Size(m_owner.m_text);
        // The records fit the text they were made on; a place beyond it is held at its end.
        if (action.ActionType == TEdtAction::atDeleted) {
            // A deletion record holds a 1-based start, which is turned back to 0-based here. A
            // restored CR LF break is not selected; any other restored text is.
            const int32_t at = std::clamp(action.StartPosition - 1, 0, length);
            const TwzEditOptions options
                = action.DeletedFragment == u"\r\n" ? eoRecordDelete : (eoRecordDelete | eoSelect);
            m_owner.InsertText(m_owner.IndexToPos(at), action.DeletedFragment, options);
        } else {
            // An insertion record's start is 0-based; its count is cut to the text left after that
            // start.
            const int32_t at = std::clamp(action.StartPosition, 0, length);
            m_owner.DeleteText(m_owner.IndexToPos(at), std::min(action.InsertedCount, length - at), eoSelect);
        }
    }
    // True whenever there was a record to undo.
    return true;
}
