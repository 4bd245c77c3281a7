/*
 * Builds MenuItem trees, runs a popup through PopupMenu::Popup, and provides FakePopupMenu, which
 * picks an item through a settable chooser instead of showing anything. Popup sets m_showing,
 * calls the virtual Show, then runs the chosen item's handler. The handler is posted to the
 * application when there is one. The fake's chooser, show count and last point are file-level
 * state shared by every fake menu, and SetChooser resets the count and the point.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/Application.h"

#include "platform/rtl/ScopeExit.h"

namespace platform::ui {

namespace {

// Shared by every FakePopupMenu; while it is empty, Show counts the showing but returns no choice.
FakePopupMenu::Chooser g_chooser;
int g_shown = 0;
Point g_lastPoint;

// True when `item` lies in the tree under `root` and could be chosen there: enabled, without
// items, under enabled submenus only.
bool Choosable(const MenuItem& root, const MenuItem* item)
{
    // An item that holds items is a submenu, not a command, so it cannot be chosen.
    if (!item || !item->Enabled || item->Count() != 0)
        return false;
    for (const MenuItem* parent = item->Parent(); parent; parent = parent->Parent()) {
        if (parent == &root)
            return true;
        if (!parent->Enabled)
            return false;
    }
    // No parent was root, so the item is root itself or lies in another tree.
    return false;
}

} // namespace

MenuItem::MenuItem(std::string caption, std::function<void()> onClick)
    : Caption(std::move(caption))
    , OnClick(std::move(onClick))
{ }

MenuItem& MenuItem::Add(std::string caption, std::function<void()> onClick)
{
    m_items.push_back(std::make_unique<MenuItem>(std::move(caption), std::move(onClick)));
    m_items.back()->m_parent = this;
    // The returned reference stays valid while more items are added, because each item lives in
    // its own unique_ptr.
    return *m_items.back();
}

// Checks this item's own items before descending into each item in turn, so a direct match wins
// over a deeper one.
MenuItem* MenuItem::FindByCaption(std::string_view caption)
{
    for (const auto& item : m_items) {
        if (item->Caption == caption)
            return item.get();
    }
    for (const auto& item : m_items) {
        if (MenuItem* found = item->FindByCaption(caption))
            return found;
    }
    return nullptr;
}

MenuItem* MenuItem::FindPath(std::initializer_list<std::string_view> captions)
{
    return FindPathOf(captions);
}

MenuItem* MenuItem::FindPath(std::span<const std::string> captions)
{
    return FindPathOf(captions);
}

// Each caption must match an item one level further down, and the first match wins among duplicate
// captions. An empty list returns this. For {"Edit", "Copy"}, it finds Edit among this item's
// items, then Copy among Edit's.
template <class Captions> MenuItem* MenuItem::FindPathOf(const Captions& captions)
{
    MenuItem* level = this;
    for (const std::string_view caption : captions) {
        MenuItem* next = nullptr;
        for (const auto& item : level->m_items) {
            if (item->Caption == caption) {
                next = item.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        level = next;
    }
    return level;
}

bool PopupMenu::Popup(Point screen, SceneHost* owner)
{
    // A nested call while the menu shows returns false without showing anything.
    if (m_showing)
        return false;
    const LifetimeWatch watch = m_life.GetWatch();
    Choice choice;
    {
        // Cleared on every way out, unless the menu was freed while it showed.
        m_showing = true;
        // m_showing belongs to the menu, so it is written only while the watch says the menu still
        // exists.
        rtl::ScopeExit shown([this, &watch] {
            if (!watch.Gone())
                m_showing = false;
        });
        choice = Show(screen, owner);
    }
    // A menu freed during Show returns false, and the chosen handler never runs.
    if (watch.Gone())
        return false;
    if (!choice.chosen)
        return false;
    if (choice.onClick) {
        // Posted: the handler that opened the menu finishes first, whatever the command does.
        if (Application* app = Application::TryCurrent())
            app->Post(std::move(choice.onClick));
        else
            choice.onClick();
    }
    return true;
}

void FakePopupMenu::SetChooser(Chooser chooser)
{
    g_chooser = std::move(chooser);
    // The count and point restart with each chooser, so they describe only the showings since it
    // was set.
    g_shown = 0;
    g_lastPoint = {};
}

void FakePopupMenu::ChooseCaptions(std::vector<std::string> captions)
{
    // The path is matched again on each showing; a path that reaches no item gives null, which
    // Show turns into no choice.
    SetChooser([captions = std::move(captions)](
                   MenuItem& items, Point) { return items.FindPath(std::span(captions)); });
}

int FakePopupMenu::ShownCount()
{
    return g_shown;
}

Point FakePopupMenu::LastPoint()
{
    return g_lastPoint;
}

PopupMenu::Choice FakePopupMenu::Show(Point screen, SceneHost*)
{
    // Counted and recorded even when there is no chooser.
    ++g_shown;
    g_lastPoint = screen;
    if (!g_chooser)
        return {};
    // The chooser may free this menu, like a handler running while a real menu shows.
    const Chooser chooser = g_chooser;
    const LifetimeWatch watch = GetWatch();
    MenuItem& items = Items();
    MenuItem* item = chooser(items, screen);
    // Choosable rejects null, disabled items, submenus and items outside this menu's tree.
    if (watch.Gone() || !Choosable(items, item))
        return {};
    return { true, item->OnClick };
}

} // namespace platform::ui
