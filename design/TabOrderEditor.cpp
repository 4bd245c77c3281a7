/*
 * Builds a small modal editor that lists a selected visual object and its siblings in tab order
 * and lets Up and Down move one of them. The constructor creates an undecorated kWidth by kHeight
 * form. On it goes a transparent scene holding a HUD window, with a list filling the window inside
 * its margins and two buttons to the list's right. Fill then lists the parent's tab order with the
 * selection chosen. Run shows the form modally, and while it runs Running returns it. Each button
 * calls Move, which shifts the chosen object's tab order by one and refills the list.
 */
#include "design/TabOrderEditor.h"

#include "controls/TwzButtons.h"
#include "controls/TwzComboBox.h"
#include "controls/TwzListBox.h"
#include "controls/TwzWindows.h"
#include "graphics/TwzBounds.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "ui2d/TwzScene.h"
#include "ui2d/TwzVisualObject.h"

#include <vector>

RTL_IMPLEMENT_CLASS(design::TabOrderEditor)

namespace design {

namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;

// The editor whose modal run is in progress. It is a watch, so it reads as null once that editor
// is freed.
rtl::Watch<TabOrderEditor> s_running;

} // namespace

TabOrderEditor::TabOrderEditor(TwzVisualObject& selection)
    : rtl::TComponent(nullptr)
{
    TwzObject* parent = selection.GetParent();
    // m_parent stays null when the selection has no parent or its parent is not visual. Fill then
    // leaves the list empty and Move does nothing.
    m_parent = parent ? parent->AsVisual() : nullptr;

    platform::ui::FormOptions options;
    options.caption = "TabOrder Editor";
    options.clientWidth = kWidth;
    options.clientHeight = kHeight;
    options.decorated = false;
    m_form = platform::ui::Application::Current().CreateForm(options);

    m_scene = new TwzScene(this);
    m_scene->SetBounds(0, 0, kWidth, kHeight);
    m_scene->SetTransparency(true);
    m_window = new TwzHudWindow(this);
    m_window->SetText(u"TabOrder Editor");
    m_window->SetShowSizeGrip(false);
    m_scene->AddObject(m_window);

    m_list = new TwzHudListBox(this);
    m_list->SetAlign(vaClient);
    m_list->GetMargins()->SetRect({ 26, 45, 86, 33 });
    m_list->SetHideSelectionUnfocused(false);
    m_list->SetItemHeight(20);
    m_window->AddObject(m_list);

    const auto button = [&](const char16_t* text, float y) {
        auto* b = new TwzHudButton(this);
        // Both buttons are 50 by 26 and stand 70 in from the right edge, at y 50 and y 90. Each is
        // tagged with the list.
        b->SetBounds(static_cast<float>(kWidth - 70), y, 50, 26);
        b->SetText(text);
        b->SetTagObject(m_list);
        m_window->AddObject(b);
        return b;
    };
    m_up = button(u"Up", 50);
    m_up->OnClick.Bind<&TabOrderEditor::UpClick>(this);
    m_down = button(u"Down", 90);
    m_down->OnClick.Bind<&TabOrderEditor::DownClick>(this);

    m_scene->SetParentForm(m_form.get());
    // Fill runs last, once the list exists and the scene is on the form, and chooses the
    // selection's row.
    Fill(&selection);
}

TabOrderEditor::~TabOrderEditor() = default;

void TabOrderEditor::BeforeDestruction()
{
    // The scene leaves its window before the window goes.
    if (m_scene)
        m_scene->SetParentForm(nullptr);
    Inherited::BeforeDestruction();
    // The form is released only after the inherited teardown has run.
    m_form.reset();
}

void TabOrderEditor::Run()
{
    if (!m_form)
        return;
    // Keeping the previous running editor and restoring it afterwards lets runs nest. An editor
    // opened during another's run reports itself while it runs, and then the outer editor reports
    // itself again.
    rtl::Watch<TabOrderEditor> outer = s_running;
    s_running = this;
    (void)m_form->ShowModal();
    s_running = outer;
}

TabOrderEditor* TabOrderEditor::Running()
{
    return s_running.Get();
}

void TabOrderEditor::Fill(TwzVisualObject* chosen)
{
    m_list->Clear();
    TwzVisualObject* parent = m_parent;
    if (!parent)
        return;
    std::vector<TwzVisualObject*> order;
    parent->GetTabOrderList(order, false);
    // chosenIndex stays -1 when the chosen object is not among the listed ones, so the list then
    // shows nothing selected.
    int32_t chosenIndex = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        TwzVisualObject* object = order[i];
        auto* item = new TwzListBoxItem(this);
        const std::string name
            = object->GetName().empty() ? std::string(object->ClassName()) : object->GetName();
        item->SetText(rtl::Utf8ToUtf16(name));
        item->SetTagObject(object);
        m_list->AddObject(item);
        if (object == chosen)
            chosenIndex = static_cast<int32_t>(i);
    }
    // Counting numbers the new items, which the index refers to.
    (void)m_list->Count();
    m_list->SetItemIndex(chosenIndex);
}

void TabOrderEditor::Move(int32_t delta)
{
    TwzListBoxItem* item = m_list->Selected();
    auto* object = item ? dynamic_cast<TwzVisualObject*>(item->GetTagObject()) : nullptr;
    // Move acts only when the selected row's tagged object is visual and still has m_parent as its
    // parent. An object that has moved elsewhere, or a row with no tag, changes nothing.
    if (!object || !m_parent || object->GetParent() != m_parent.Get())
        return;
    // Up on an object with tab order 3 sets it to 2. The refill rebuilds the rows from the new
    // order and chooses the same object again, so repeated clicks keep moving it.
    object->SetTabOrder(object->GetTabOrder() + delta);
    // One its handlers freed has left the parent: the list chooses nothing.
    Fill(object);
}

void TabOrderEditor::UpClick(rtl::TObject*)
{
    Move(-1);
}

void TabOrderEditor::DownClick(rtl::TObject*)
{
    Move(1);
}

void RunTabOrderEditor(TwzVisualObject& selection)
{
    // The editor is held by TOwned for the length of its single modal run.
    rtl::TOwned<TabOrderEditor> editor(new TabOrderEditor(selection));
    editor->Run();
}

} // namespace design
