/*
 * Shows the published properties, and optionally the events, of one selected component as tree
 * rows, and writes edits made in the rows back into that component. Rebuild clears the tree and
 * refills it through AddProperties, which recurses into objects held by Class and Component
 * properties. Each row keeps the edited object as its tag object, the member name as its tag
 * string, and the id of its value label as its tag. Three shared editors (button, text box, popup
 * box) take turns covering the selected row's label: ShowEditor picks one through LoadEditor and
 * SelectedTarget, and EditorChange writes the edit back through TextChange, PopupChange or
 * ButtonClick. Free notifications on the selected object and on expanded Component links drop rows
 * that point at freed objects.
 */
#include "design/TwzInspector.h"

#include "controls/TwzLabel.h"
#include "controls/TwzPopupBox.h"
#include "controls/TwzTextBox.h"
#include "design/TwzBitmapEditor.h"
#include "design/TwzBrushDesign.h"
#include "design/TwzPathDataDesigner.h"
#include "design/TwzSelection.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzPathData.h"
#include "graphics/TwzPosition.h"
#include "graphics/TwzWideStrings.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ObjectIds.h"
#include "platform/rtl/Properties.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Locale.h"
#include "platform/ui/Types.h"
#include "platform/ui/Window.h"
#include "ui2d/Library2D.h"
#include "ui2d/SceneDesignerHook.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

namespace vk = platform::ui::vk;

namespace {

// Published properties, registered through RTL_IMPLEMENT_CLASS below; ShowProperties defaults to
// true and ShowEvents to false.
constexpr rtl::TPropInfo kInspectorProps[] = {
    RTL_PROP(TwzInspector, SelectedObject, Component, nullptr),
    RTL_PROP(TwzInspector, DisabledProperties, Class, rtl::kNoDefault),
    RTL_PROP(TwzInspector, ShowProperties, Boolean, true),
    RTL_PROP(TwzInspector, ShowEvents, Boolean, false),
};

/// A float in the user's notation: the shortest text that reads back, with the user's
/// decimal separator.
std::string UserFloatText(const rtl::TObject& object, const rtl::TPropInfo& prop)
{
    std::string text = rtl::GetPropText(object, prop);
    // Only the first dot is replaced; with a comma separator, "1.5" becomes "1,5".
    if (const size_t dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, platform::ui::UserDecimalSeparator());
    return text;
}

/// The object a Class or Component property holds, or null.
rtl::TObject* ObjectValue(const rtl::TObject& object, const rtl::TPropInfo& prop)
{
    // Other kinds return null without reading the value at all.
    if (prop.kind != rtl::TPropKind::Class && prop.kind != rtl::TPropKind::Component)
        return nullptr;
    const rtl::TValue value = rtl::GetPropValue(object, prop);
    // The value may hold a non-object alternative, which also counts as null here.
    const auto* held = std::get_if<rtl::TObject*>(&value);
    return held ? *held : nullptr;
}

/// True for the values the "Edit..." button opens an editor for.
bool HasValueEditor(const rtl::TObject* value)
{
    // Values of any other class, and null, get no "Edit..." button in LoadEditor.
    return dynamic_cast<const TwzBrush*>(value) || dynamic_cast<const TwzBitmap*>(value)
        || dynamic_cast<const TwzPathData*>(value) || dynamic_cast<const TwzFont*>(value);
}

/// The text a row shows for a property's value.
std::string ValueText(const rtl::TObject& object, const rtl::TPropInfo& prop)
{
    switch (prop.kind) {
    case rtl::TPropKind::Float:
        return UserFloatText(object, prop);
    case rtl::TPropKind::Class:
    case rtl::TPropKind::Component: {
        rtl::TObject* value = ObjectValue(object, prop);
        if (!value)
            return {};
        // Named objects show their name; an unnamed one falls back to its resource name, and any
        // other object shows its class name.
        if (auto* object2D = dynamic_cast<TwzObject*>(value))
            return object2D->GetName().empty() ? object2D->GetResourceName() : object2D->GetName();
        return std::string(value->ClassName());
    }
    default:
        // Integers in decimal, value names, sets as "[a, b]", characters and texts as they are.
        return rtl::GetPropText(object, prop);
    }
}

/// The designer's name for an event's handler; empty without a designer.
std::string HandlerText(const rtl::TEventBase& event)
{
    // SceneDesigner is a global; while it is null, event rows and the event editor show empty
    // text.
    return SceneDesigner ? SceneDesigner->MethodName(event) : std::string();
}

/// Hands an error of the write-back to the application, as an error of any other handler
/// would be; without an application it goes on to the caller.
void ReportError(const std::exception_ptr& error)
{
    // TryCurrent yields null when no application is running, and the error is then rethrown to the
    // caller.
    if (platform::ui::Application* app = platform::ui::Application::TryCurrent()) {
        app->HandleException(error);
        return;
    }
    std::rethrow_exception(error);
}

template <class T> T* MakeEditor(TwzInspector* inspector)
{
    // Each editor starts hidden, unstored and at x 2000, until ShowEditor places it over a row.
    auto* editor = new T(inspector);
    editor->SetResourceName(TwzInspector::kEditorResource);
    editor->SetDisableFocusEffect(true);
    editor->SetStored(false);
    editor->SetVisible(false);
    editor->GetPosition()->SetX(2000);
    editor->SetParent(inspector);
    return editor;
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzInspector, .props = kInspectorProps)

TwzInspector::TwzInspector(rtl::TComponent* owner)
    : TwzTreeView(owner)
    , m_disabledProperties(std::make_unique<TwzWideStringList>())
{
    StoreResource("treeviewstyle");
    // Keeps the selected row highlighted while focus sits in one of the editors.
    SetHideSelectionUnfocused(false);

    rtl::TNotifyEvent change;
    // One handler serves all three editors; EditorChange tells them apart by the sender.
    change.Bind<&TwzInspector::EditorChange>(this);

    m_button = MakeEditor<TwzButton>(this);
    m_button->OnClick = change;

    m_textBox = MakeEditor<TwzTextBox>(this);
    m_textBox->GetMargins()->SetRect({ 0, 0, 0, 0 });
    m_textBox->OnChange = change;

    m_popupBox = MakeEditor<TwzPopupBox>(this);
    m_popupBox->SetTextAlign(wzTextAlignNear);
    m_popupBox->OnChange = change;
}

TwzInspector::~TwzInspector() = default;

// ---- published ------------------------------------------------------------------------------

void TwzInspector::SetSelectedObject(rtl::TComponent* value)
{
    // Setting the same object again neither rebuilds nor touches its free notification.
    if (value == m_selectedObject)
        return;
    // The old object's notification is removed so that freeing it later no longer reaches
    // ForgetObject.
    if (m_selectedObject)
        m_selectedObject->RemoveFreeNotification(this);
    m_selectedObject = value;
    if (m_selectedObject)
        m_selectedObject->FreeNotification(this);
    Rebuild();
}

TwzWideStrings* TwzInspector::GetDisabledProperties() const
{
    return m_disabledProperties.get();
}

void TwzInspector::SetDisabledProperties(TwzWideStrings* value)
{
    // A null value leaves the list unchanged, and the inspector always keeps its own list object.
    // Nothing is rebuilt, so a change takes effect at the next Rebuild.
    if (value)
        m_disabledProperties->Assign(*value);
}

void TwzInspector::SetShowProperties(bool value)
{
    if (value == m_showProperties)
        return;
    m_showProperties = value;
    Rebuild();
}

void TwzInspector::SetShowEvents(bool value)
{
    if (value == m_showEvents)
        return;
    m_showEvents = value;
    Rebuild();
}

// ---- rows -----------------------------------------------------------------------------------

TwzLabel* TwzInspector::ValueLabel(const TwzTreeViewItem* row)
{
    // The row's tag holds the id of its value label, set in AddRow; a null row gives null.
    return row ? rtl::IdToObject<TwzLabel>(static_cast<rtl::TObjectId>(row->GetTag())) : nullptr;
}

bool TwzInspector::IsDisabled(std::string_view name) const
{
    // Each entry is compared in UTF-16 against the whole name, one by one.
    const std::u16string wide = rtl::Utf8ToUtf16(name);
    for (int i = 0; i < m_disabledProperties->GetCount(); ++i)
        if (m_disabledProperties->Get(i) == wide)
            return true;
    return false;
}

void TwzInspector::Rebuild()
{
    // While the update count is raised, EditorChange ignores any change the editors report.
    BeginUpdate();
    // The tag objects point at labels that Clear is about to free, so they are reset before Clear
    // runs.
    for (TwzVisualObject* editor :
        { static_cast<TwzVisualObject*>(m_button.Get()), static_cast<TwzVisualObject*>(m_textBox.Get()),
            static_cast<TwzVisualObject*>(m_popupBox.Get()) })
        if (editor)
            editor->SetTagObject(nullptr);
    for (auto& [component, row] : m_expandedLinks)
        if (component != m_selectedObject)
            component->RemoveFreeNotification(this);
    m_expandedLinks.clear();
    Clear();
    if (m_selectedObject) {
        // Seeding the set with the selected object keeps a link back to it from being expanded
        // again.
        std::unordered_set<const rtl::TObject*> listed { m_selectedObject };
        AddProperties(*m_selectedObject, this, 0, listed);
    }
    EndUpdate();
    // After Clear there may be no selected row; ShowEditor then hides every editor.
    ShowEditor();
}

TwzTreeViewItem* TwzInspector::AddRow(
    TwzObject* parent, rtl::TObject& object, std::string_view name, const std::string& value)
{
    auto* row = new TwzTreeViewItem(this);
    row->SetText(rtl::Utf8ToUtf16(name));
    row->SetLocked(true);
    row->SetStored(false);
    // The tag object and tag string together let SelectedTarget find the property again from the
    // row alone.
    row->SetTagObject(&object);
    row->SetTagString(std::string(name));
    row->SetParent(parent);

    auto* label = new TwzLabel(this);
    label->SetLocked(true);
    label->SetStored(false);
    label->SetResourceName(kEditorResource);
    // A value is shown as it is, never through the translation table.
    label->SetAutoTranslate(false);
    label->SetWordWrap(false);
    label->SetTextAlign(wzTextAlignNear);
    // The label covers the right half of the row and is two pixels taller than the row.
    label->SetBounds(GetWidth() / 2, 0, GetWidth(), row->GetHeight() + 2);
    label->SetText(rtl::Utf8ToUtf16(value));
    label->SetParent(row);
    // The label's id is stored rather than its pointer; ValueLabel and the write-back resolve it
    // back.
    row->SetTag(static_cast<int64_t>(rtl::ObjectToId(label)));
    return row;
}

void TwzInspector::AddProperties(
    rtl::TObject& object, TwzObject* parent, int depth, std::unordered_set<const rtl::TObject*>& listed)
{
    // Events are listed only for the selected object itself; nested objects show only their
    // properties.
    const bool events = m_showEvents && &object == m_selectedObject;
    if (m_showProperties) {
        for (const rtl::TPropInfo* prop : object.ClassInfo().PropList()) {
            // Disabled and read-only properties get no row at all.
            if (IsDisabled(prop->name) || prop->ReadOnly())
                continue;
            TwzTreeViewItem* row = AddRow(parent, object, prop->name, ValueText(object, *prop));
            rtl::TObject* value = ObjectValue(object, *prop);
            // Each object's properties are listed once per rebuild, however many links lead
            // to it: links may form cycles.
            if (!value || dynamic_cast<TwzObject*>(value) || depth >= kMaxDepth
                || !listed.insert(value).second)
                continue;
            // Only Component values get a free notification; Class values are not tracked.
            if (prop->kind == rtl::TPropKind::Component)
                if (auto* link = dynamic_cast<rtl::TComponent*>(value)) {
                    m_expandedLinks.emplace(link, row);
                    link->FreeNotification(this);
                }
            AddProperties(*value, row, depth + 1, listed);
        }
    }
    if (events) {
        for (const rtl::TEventInfo* event : object.ClassInfo().EventList()) {
            if (IsDisabled(event->name))
                continue;
            // An event row shows the designer's name for its handler.
            AddRow(parent, object, event->name, HandlerText(event->access(object)));
        }
    }
}

// ---- the editor of the selected row -----------------------------------------------------------

TwzInspector::RowTarget TwzInspector::SelectedTarget() const
{
    // A target with a null object means there is nothing to edit; the row is still filled in when
    // one is selected.
    RowTarget target;
    target.row = GetSelected();
    if (!target.row || !target.row->GetTagObject())
        return target;
    rtl::TObject* object = target.row->GetTagObject();
    const std::string& name = target.row->GetTagString();
    // A read-only property falls through to the event lookup; a name that matches neither leaves
    // the object null.
    if (const rtl::TPropInfo* prop = object->ClassInfo().FindProp(name); prop && !prop->ReadOnly())
        target.prop = prop;
    else if (const rtl::TEventInfo* event = object->ClassInfo().FindEvent(name))
        target.event = event;
    else
        return target;
    target.object = object;
    return target;
}

void TwzInspector::PlaceEditor(TwzVisualObject& editor, TwzTreeViewItem& row)
{
    // The indent grows one row height per level; at level 2 with 20-pixel rows, the editor starts
    // 40 pixels right of the midpoint.
    const float indent = static_cast<float>(row.Level()) * row.GetHeight();
    const float half = GetWidth() / 2;
    const float contentWidth = GetContent() ? GetContent()->GetWidth() : GetWidth();
    // The width runs from there to the content's right edge, less the horizontal scroll offset and
    // a one-pixel margin.
    editor.SetBounds(indent + half, GetItemRect(&row).Top + 1,
        contentWidth - half - GetHScrollOffset() - indent - 1, row.GetHeight() - 2);
}

void TwzInspector::ShowEditor()
{
    IwzScene* scene = GetScene();
    // Read before the editors are hidden, because afterwards none of them counts as focused.
    const bool editorFocused = scene && IsEditor(scene->GetFocused());
    for (TwzVisualObject* editor :
        { static_cast<TwzVisualObject*>(m_button.Get()), static_cast<TwzVisualObject*>(m_textBox.Get()),
            static_cast<TwzVisualObject*>(m_popupBox.Get()) }) {
        if (!editor)
            continue;
        // Each editor is hidden and the label it covered is shown again before the next editor is
        // chosen.
        editor->SetVisible(false);
        if (auto* label = dynamic_cast<TwzLabel*>(editor->GetTagObject()))
            label->SetVisible(true);
        editor->SetTagObject(nullptr);
    }
    TwzVisualObject* editor = LoadEditor();
    if (!editor) {
        // Focus left on a hidden editor would swallow the arrow keys; give it to the tree.
        if (editorFocused)
            FocusObject();
        return;
    }
    const RowTarget target = SelectedTarget();
    if (editor == m_textBox.Get()) {
        // The text starts fully selected and unmodified, so typing replaces it.
        m_textBox->SelectAll();
        m_textBox->SetModified(false);
    }
    editor->SetVisible(true);
    editor->SetLocked(true);
    editor->SetStored(false);
    TwzLabel* label = ValueLabel(target.row);
    editor->SetTagObject(label);
    if (label)
        label->SetVisible(false);
    // LoadEditor returns an editor only when the target has an object, and that implies a selected
    // row.
    PlaceEditor(*editor, *target.row);
    editor->FocusObject();
}

bool TwzInspector::IsEditor(const TwzObject* object) const
{
    return object && (object == m_textBox.Get() || object == m_popupBox.Get() || object == m_button.Get());
}

TwzVisualObject* TwzInspector::LoadEditor()
{
    const RowTarget target = SelectedTarget();
    // With any of the three editors gone, no editor is shown.
    if (!target.object || !m_textBox || !m_popupBox || !m_button)
        return nullptr;

    TwzVisualObject* editor = nullptr;
    if (target.event) {
        // Without a designer there is no handler name to show.
        m_textBox->SetText(rtl::Utf8ToUtf16(HandlerText(target.event->access(*target.object))));
        editor = m_textBox.Get();
    } else {
        const rtl::TPropInfo& prop = *target.prop;
        switch (prop.kind) {
        case rtl::TPropKind::Enum:
        case rtl::TPropKind::Boolean: {
            TwzWideStringList items;
            // The items follow the order of the value names, so the item index equals the stored
            // ordinal.
            for (std::string_view name : prop.enumInfo->names)
                items.Add(rtl::Utf8ToUtf16(name));
            m_popupBox->SetItems(&items);
            const rtl::TValue value = rtl::GetPropValue(*target.object, prop);
            int32_t ordinal = -1;
            // Booleans map to 0 for false and 1 for true; a value that is neither bool nor integer
            // leaves the index at -1.
            if (const auto* b = std::get_if<bool>(&value))
                ordinal = *b ? 1 : 0;
            else if (const auto* i = std::get_if<int64_t>(&value))
                ordinal = static_cast<int32_t>(*i);
            m_popupBox->SetItemIndex(ordinal);
            editor = m_popupBox.Get();
            break;
        }
        case rtl::TPropKind::Class:
        case rtl::TPropKind::Component:
            // Objects of other classes get no editor, and their row shows only its label.
            if (HasValueEditor(ObjectValue(*target.object, prop))) {
                m_button->SetText(u"Edit...");
                editor = m_button.Get();
            }
            break;
        case rtl::TPropKind::Float:
            m_textBox->SetText(rtl::Utf8ToUtf16(UserFloatText(*target.object, prop)));
            editor = m_textBox.Get();
            break;
        default:
            m_textBox->SetText(rtl::Utf8ToUtf16(rtl::GetPropText(*target.object, prop)));
            editor = m_textBox.Get();
            break;
        }
    }
    return editor;
}

void TwzInspector::VScrollChange(rtl::TObject* sender)
{
    // The editors sit at fixed coordinates, so a visible one is placed again to follow its row
    // after a scroll.
    Inherited::VScrollChange(sender);
    TwzTreeViewItem* row = GetSelected();
    for (TwzVisualObject* editor :
        { static_cast<TwzVisualObject*>(m_button.Get()), static_cast<TwzVisualObject*>(m_textBox.Get()),
            static_cast<TwzVisualObject*>(m_popupBox.Get()) })
        if (editor && editor->GetVisible() && row)
            PlaceEditor(*editor, *row);
}

// ---- write-back -----------------------------------------------------------------------------

void TwzInspector::EditorChange(rtl::TObject* sender)
{
    // LoadEditor fills the editors while they are hidden, and Rebuild runs inside an update; these
    // tests keep such fills from being written back.
    if (GetUpdateCount() > 0 || !GetSelected())
        return;
    auto* editor = dynamic_cast<TwzVisualObject*>(sender);
    if (!editor || !editor->GetVisible())
        return;
    const RowTarget target = SelectedTarget();
    if (!target.object)
        return;
    if (editor == m_button.Get())
        ButtonClick(target);
    else if (editor == m_textBox.Get())
        TextChange(target);
    else if (editor == m_popupBox.Get())
        PopupChange(target);
}

void TwzInspector::TextChange(const RowTarget& target)
{
    const std::string text = rtl::Utf16ToUtf8(m_textBox->GetText());
    // The label id is read before any write, since the setter runs the object's code.
    const rtl::TObjectId labelId = static_cast<rtl::TObjectId>(target.row->GetTag());
    if (target.event) {
        if (!SceneDesigner)
            return;
        rtl::TEventBase& event = target.event->access(*target.object);
        // A handler is bound only when both the designer's method and the event share the same
        // signature; any other text, such as an empty name, clears the event.
        const ui2d::DesignerMethod method = SceneDesigner->FindMethod(text, target.event->signature);
        if (method.target && method.method && method.method->signature == target.event->signature)
            method.method->bind(event, *method.target);
        else
            event.Clear();
        // The label takes the typed name only when a handler ended up assigned.
        if (event.Assigned())
            if (auto* label = rtl::IdToObject<TwzLabel>(labelId))
                label->SetText(rtl::Utf8ToUtf16(text));
        return;
    }
    TwzTextBox* textBox = m_textBox.Get();
    try {
        const rtl::TPropInfo& prop = *target.prop;
        if (prop.kind == rtl::TPropKind::Float) {
            // Floats are shown and typed in the user's notation.
            const std::optional<double> number
                = platform::ui::ParseUserNumber(text, platform::ui::UserDecimalSeparator());
            // A single-precision property rejects a number that overflows float, such as 1e39, and
            // a setter returning false is treated as invalid too.
            if (!number || (prop.single && std::isinf(static_cast<float>(*number)))
                || !rtl::SetPropValue(*target.object, prop, *number))
                throw rtl::ConvertError(
                    "'" + text + "' is not a valid value for the property " + std::string(prop.name));
        } else {
            // Any other kind is parsed from text by the property system, which throws on bad
            // input.
            rtl::SetPropText(*target.object, prop, text);
        }
    } catch (const std::exception&) {
        // The value and its label stay as they were; the editor shows the value again, so
        // that leaving the row does not report the same text twice.
        if (TwzLabel* label = rtl::IdToObject<TwzLabel>(labelId); label && textBox) {
            textBox->SetText(label->GetText());
            textBox->SetModified(false);
        }
        ReportError(std::current_exception());
        return;
    }
    // The label shows the typed text as it is, not the value read back.
    if (auto* label = rtl::IdToObject<TwzLabel>(labelId))
        label->SetText(rtl::Utf8ToUtf16(text));
}

void TwzInspector::PopupChange(const RowTarget& target)
{
    if (!target.prop)
        return;
    const int32_t index = m_popupBox->GetItemIndex();
    const std::u16string text = m_popupBox->GetText();
    const rtl::TObjectId labelId = static_cast<rtl::TObjectId>(target.row->GetTag());
    // For Boolean, index 1 means true; the checks below reject negative indexes and, for Boolean
    // only, indexes above 1.
    const rtl::TValue value = target.prop->kind == rtl::TPropKind::Boolean
        ? rtl::TValue(index == 1)
        : rtl::TValue(static_cast<int64_t>(index));
    if (index < 0 || (target.prop->kind == rtl::TPropKind::Boolean && index > 1)
        || !rtl::SetPropValue(*target.object, *target.prop, value))
        return;
    if (auto* label = rtl::IdToObject<TwzLabel>(labelId))
        label->SetText(text);
}

void TwzInspector::ButtonClick(const RowTarget& target)
{
    if (!target.prop)
        return;
    rtl::TObject* value = ObjectValue(*target.object, *target.prop);
    // The watch lets stillShown notice that the inspector was freed while the dialog ran.
    rtl::Watch<TwzInspector> self(this);
    // A modal editor runs the loop: the value is written only when its row still shows it.
    const auto stillShown = [&] {
        if (!self)
            return false;
        const RowTarget now = SelectedTarget();
        // The value is compared as a pointer: the same object must still be held by the same
        // property.
        return now.object == target.object && now.prop == target.prop
            && ObjectValue(*now.object, *now.prop) == value;
    };
    if (auto* brush = dynamic_cast<TwzBrush*>(value)) {
        // The brush designer stays open beside the inspector and edits the brush as it goes.
        auto* holder = dynamic_cast<rtl::TComponent*>(target.object);
        // The designer gets the component that holds the property, or the selected object when the
        // holder is not a component.
        ShowBrushDesigner(brush, holder ? holder : m_selectedObject);
    } else if (auto* bitmap = dynamic_cast<TwzBitmap*>(value)) {
        rtl::TOwned<TwzBitmapEditor> editor(new TwzBitmapEditor(nullptr));
        editor->AssignFromBitmap(bitmap);
        if (editor->ShowModal() == platform::ui::kModalOk && stillShown())
            editor->AssignToBitmap(bitmap);
    } else if (auto* path = dynamic_cast<TwzPathData*>(value)) {
        rtl::TOwned<TwzPathDataDesigner> designer(new TwzPathDataDesigner(nullptr));
        designer->SetPathText(path->GetData());
        if (designer->ShowModal() == platform::ui::kModalOk && stillShown())
            path->SetData(designer->GetPathText());
    } else if (auto* font = dynamic_cast<TwzFont*>(value)) {
        // The dialog measures in points, the font in pixels at 96 per inch.
        platform::ui::FontChoice start;
        start.family = font->GetFamily();
        // The pixel size is rounded first: 16 pixels gives 16 × 72 / 96 = 12 points.
        start.size = static_cast<float>(std::nearbyint(font->GetSize())) * 72.0F / 96.0F;
        switch (font->GetStyle()) {
        case wzFontBold:
            start.style = 1;
            break;
        case wzFontItalic:
            start.style = 2;
            break;
        case wzFontBoldItalic:
            start.style = 3;
            break;
        default:
            start.style = 0;
            break;
        }
        const std::optional<platform::ui::FontChoice> chosen = platform::ui::Dialogs::ChooseFont(start);
        if (!chosen || !stillShown())
            return;
        static constexpr TwzFontStyle kStyles[]
            = { wzFontRegular, wzFontBold, wzFontItalic, wzFontBoldItalic };
        // A fresh font is assigned as a whole, so family, size and style change together; 12
        // points gives 16 pixels again.
        TwzFont edited;
        edited.SetFamily(chosen->family);
        // The absolute value turns a negative size from the dialog into a positive one.
        edited.SetSize(static_cast<float>(std::nearbyint(std::abs(chosen->size) * 96.0F / 72.0F)));
        // An out-of-range style from the dialog is clamped to the nearest of the four styles.
        edited.SetStyle(kStyles[std::clamp(chosen->style, 0, 3)]);
        font->Assign(edited);
    }
}

void TwzInspector::CommitEditor()
{
    // Only the text box and popup box hold a pending value; the button writes when it is clicked.
    if (m_textBox && m_textBox->GetVisible())
        EditorChange(m_textBox.Get());
    else if (m_popupBox && m_popupBox->GetVisible())
        EditorChange(m_popupBox.Get());
}

// ---- tree view ------------------------------------------------------------------------------

void TwzInspector::SetSelected(TwzTreeViewItem* item)
{
    if (item == GetSelected())
        return;
    // The commit runs the edited object's code, which may run a loop of its own (a modal
    // dialog) and rebuild the rows or free the inspector there. Held, the inspector and its
    // rows stay whole to the end of this change, whoever called it (a posted call or a timer
    // holds nothing).
    const rtl::DispatchGuard held(this);
    CommitEditor();
    // A row the commit's handlers freed (a rebuild drops every row) is selected for nobody.
    Inherited::SetSelected(item && item->IsFreed() ? nullptr : item);
    ShowEditor();
}

void TwzInspector::DialogKey(uint16_t& key, TShiftState shift)
{
    Inherited::DialogKey(key, shift);
    // A key already consumed by the tree itself, or an empty tree, ends the handling here.
    if (key == 0 || GetCount() == 0)
        return;
    TwzTreeViewItem* selected = GetSelected();
    IwzScene* scene = GetScene();
    if (!selected || !scene)
        return;
    TwzObject* focused = scene->GetFocused();
    const bool editorFocused = focused
        && ((focused == m_textBox.Get() && m_textBox->GetVisible())
            || (focused == m_popupBox.Get() && m_popupBox->GetVisible())
            || (focused == m_button.Get() && m_button->GetVisible()));
    // Without a visible, focused editor, the tree's own key handling applies.
    if (!editorFocused)
        return;
    const bool textEditor = focused == m_textBox.Get();
    const int32_t row = selected->GetGlobalIndex();
    switch (key) {
    case vk::kHome:
        // Home and End stay with the text box for moving the caret.
        if (textEditor)
            return;
        key = 0;
        SetSelected(ItemByVisibleIndex(0));
        break;
    case vk::kEnd:
        if (textEditor)
            return;
        key = 0;
        SetSelected(ItemByVisibleIndex(GetRowCount() - 1));
        break;
    case vk::kUp:
        // The key is consumed even on the first row, where Up moves nothing.
        key = 0;
        if (row > 0)
            SetSelected(ItemByVisibleIndex(row - 1));
        break;
    case vk::kDown:
        key = 0;
        if (row < GetRowCount() - 1)
            SetSelected(ItemByVisibleIndex(row + 1));
        break;
    case vk::kAdd:
        key = 0;
        // Add and Subtract expand or collapse the selected row while an editor has focus.
        selected->SetIsExpanded(true);
        break;
    case vk::kSubtract:
        key = 0;
        selected->SetIsExpanded(false);
        break;
    default:
        break;
    }
}

// ---- lifetime -------------------------------------------------------------------------------

void TwzInspector::ForgetObject(rtl::TComponent* component)
{
    // A freed selection leaves an empty tree; while the inspector is being destroyed, nothing is
    // rebuilt.
    if (component == m_selectedObject) {
        m_selectedObject = nullptr;
        if (!IsDestroying())
            Rebuild();
        return;
    }
    auto it = m_expandedLinks.find(component);
    if (it == m_expandedLinks.end())
        return;
    // The rows of the freed object's properties keep their values but edit nothing more.
    if (TwzTreeViewItem* row = it->second.Get()) {
        std::vector<TwzObject*> rows;
        // The list includes the link's own row, which is skipped: it edits the holder's property,
        // not the freed object.
        row->AddObjectsToList(rows);
        for (TwzObject* object : rows)
            if (auto* item = dynamic_cast<TwzTreeViewItem*>(object); item && item != row)
                item->SetTagObject(nullptr);
    }
    // Erasing the link keeps Rebuild from removing a notification on the freed component.
    m_expandedLinks.erase(it);
    if (!IsDestroying())
        ShowEditor();
}

void TwzInspector::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // Only removals are handled; other operations go to the inherited handler alone.
    if (operation == rtl::opRemove && component)
        ForgetObject(component);
}
