#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Input.h"
#include "platform/ui/Types.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDrag.h"
#include "scenebase/Forward.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace scenebase {

/// What a scene control (the 2D and the 3D one) keeps of its native window: the form it sits
/// in, the scene host made while the form shows it, its bounds and cursor, moving or resizing
/// the form with the mouse, and the keys of the window turned into the scene's key dispatch.
///
/// `Scene` derives from this class and from rtl::TComponent, befriends
/// SceneHostAdapter<Scene> and SceneWindow<Scene>, overrides the input entry points and the
/// key dispatch below, and answers the adapter's other hooks plus:
///   void DestroyWnd();                          the window goes (also before a new form)
///   void SizedWithoutWindow();                  new bounds while no host reports its size
template <class Scene> class SceneWindow {
public:
    // ---- the window's input, in control pixels; the scene routes it to its objects ------
    virtual void MouseDown(
        platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y)
        = 0;
    virtual void MouseMove(platform::ui::ShiftState shift, int32_t x, int32_t y) = 0;
    virtual void MouseUp(
        platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y)
        = 0;
    /// True when the wheel was handled.
    virtual bool DoMouseWheel(
        platform::ui::ShiftState shift, int32_t wheelDelta, platform::ui::Point mousePos)
        = 0;
    /// The mouse left the control.
    virtual void CMMouseLeave() = 0;
    /// The hint to show at a client point, with the square within which it stays; nothing
    /// when no object under the point has one to show.
    [[nodiscard]] virtual std::optional<platform::ui::HintInfo> CMHintShow(platform::ui::Point p) = 0;

    [[nodiscard]] int32_t GetLeft() const { return m_left; }
    void SetLeft(int32_t value) { SetBounds(value, m_top, m_width, m_height); }
    [[nodiscard]] int32_t GetTop() const { return m_top; }
    void SetTop(int32_t value) { SetBounds(m_left, value, m_width, m_height); }
    /// The control's size in pixels; 100 x 100 at creation.
    [[nodiscard]] int32_t GetWidth() const { return m_width; }
    void SetWidth(int32_t value) { SetBounds(m_left, m_top, value, m_height); }
    [[nodiscard]] int32_t GetHeight() const { return m_height; }
    void SetHeight(int32_t value) { SetBounds(m_left, m_top, m_width, value); }
    /// The size alone.
    void SetSize(int32_t width, int32_t height) { SetBounds(m_left, m_top, width, height); }
    /// The control's cursor by toolkit number; shown where no object asks for its own.
    [[nodiscard]] int32_t GetCursor() const { return m_cursor; }
    void SetCursor(int32_t value)
    {
        if (value == m_cursor)
            return;
        m_cursor = value;
        if (m_host)
            m_host->SetCursor(value);
    }

    /// Puts the control into `form` at its bounds; its native window exists while the form
    /// shows it. Null takes it out (the window goes). The form must outlive the control or
    /// be taken away first.
    void SetParentForm(platform::ui::Form* form)
    {
        if (form == m_form)
            return;
        if (m_host) {
            self().DestroyWnd();
            m_host.reset();
        }
        m_form = form;
        if (m_form && !self().IsDestroying())
            CreateHost();
    }
    [[nodiscard]] platform::ui::Form* GetParentForm() const { return m_form; }
    /// The native window; null while the control has no form.
    [[nodiscard]] platform::ui::SceneHost* GetHost() const { return m_host.get(); }
    /// True while the native window exists.
    [[nodiscard]] bool HandleAllocated() const { return m_host && m_host->HasWindow(); }
    /// Moves and sizes the control in its form's client area. The window reports the size it
    /// takes (the scene's HostResized), which then rebuilds what depends on it.
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
    {
        width = std::max(width, 0);
        height = std::max(height, 0);
        if (left == m_left && top == m_top && width == m_width && height == m_height)
            return;
        m_left = left;
        m_top = top;
        m_width = width;
        m_height = height;
        if (m_host)
            m_host->SetBounds({ left, top, left + width, top + height });
        else
            self().SizedWithoutWindow();
    }

    [[nodiscard]] bool GetWindowDragging() const
    {
        return m_windowDrag.GetMode() == platform::ui::WindowDrag::Mode::Move;
    }
    [[nodiscard]] bool GetWindowResizing() const
    {
        return m_windowDrag.GetMode() == platform::ui::WindowDrag::Mode::Resize;
    }

    /// The window's keys. Setting `key` to 0 consumes it (it then types no character).
    virtual void KeyDown(uint16_t& key, platform::ui::ShiftState shift)
    {
        m_keyShiftState = shift;
        if (shift.Has(platform::ui::ShiftFlag::Meta)
            && (key == 'C' || key == 'V' || key == 'X' || key == 'Z')) {
            // The clipboard keys of the Meta modifier reach the objects as Ctrl and the letter.
            char16_t keyChar = static_cast<char16_t>(key - 'A' + 'a');
            key = 0;
            uint16_t none = 0;
            DispatchKeyDown(none, keyChar, platform::ui::ShiftState { platform::ui::ShiftFlag::Ctrl });
            none = 0;
            DispatchKeyUp(none, keyChar, platform::ui::ShiftState { platform::ui::ShiftFlag::Ctrl });
            return;
        }
        char16_t keyChar = 0;
        DispatchKeyDown(key, keyChar, shift);
    }
    virtual void KeyUp(uint16_t& key, platform::ui::ShiftState shift)
    {
        m_keyShiftState = {};
        char16_t keyChar = 0;
        DispatchKeyUp(key, keyChar, shift);
    }
    /// One typed UTF-16 unit; a character beyond the basic plane arrives as two calls.
    virtual void KeyPress(char16_t unit)
    {
        // The control characters that Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z type reach the
        // objects as the letters themselves.
        char16_t keyChar = unit;
        switch (unit) {
        case 3:
            keyChar = u'c';
            break;
        case 22:
            keyChar = u'v';
            break;
        case 24:
            keyChar = u'x';
            break;
        case 26:
            keyChar = u'z';
            break;
        default:
            break;
        }
        const platform::ui::ShiftState shift = m_keyShiftState;
        uint16_t key = 0;
        DispatchKeyDown(key, keyChar, shift);
        key = 0;
        DispatchKeyUp(key, keyChar, shift);
    }
    /// The shift state of the key held down; typed characters carry it.
    [[nodiscard]] platform::ui::ShiftState GetKeyShiftState() const { return m_keyShiftState; }

protected:
    SceneWindow() = default;
    SceneWindow(const SceneWindow&) = delete;
    SceneWindow& operator=(const SceneWindow&) = delete;
    virtual ~SceneWindow() = default;

    /// The key routing shared by the key and the character paths: a key press has `keyChar`
    /// 0, a typed character `key` 0. Setting `key` to 0 consumes it.
    virtual void DispatchKeyDown(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift) = 0;
    virtual void DispatchKeyUp(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift) = 0;

    /// The window and the form are let go for good (the scene's teardown).
    void ReleaseWindow()
    {
        self().DestroyWnd();
        m_host.reset();
        m_form = nullptr;
    }

    [[nodiscard]] platform::ui::Point ScreenPointOf(int32_t x, int32_t y) const
    {
        return m_host ? m_host->ClientToScreen({ x, y }) : platform::ui::Point { x, y };
    }
    /// Starts moving or resizing the form from the client point (x, y), until the button is
    /// released. Screen pixels throughout: the form moves under the pointer while it is
    /// dragged, so coordinates inside it would run away.
    void BeginFormDrag(platform::ui::WindowDrag::Mode mode, int32_t x, int32_t y)
    {
        if (!m_form)
            return;
        m_windowDrag.Begin(mode, *m_form, ScreenPointOf(x, y));
        if (m_host)
            m_host->SetCapture(true);
    }
    /// True, following the pointer, while the form is being moved or resized.
    bool TrackFormDrag(int32_t x, int32_t y)
    {
        if (!m_windowDrag.Active())
            return false;
        m_windowDrag.Track(ScreenPointOf(x, y));
        return true;
    }
    /// The release ends a form drag; the window keeps the capture only for a captured object.
    void EndFormDrag(bool objectCaptured)
    {
        if (!m_windowDrag.Active())
            return;
        m_windowDrag.End();
        if (m_host)
            m_host->SetCapture(objectCaptured);
    }

    platform::ui::Form* m_form = nullptr; // not owned
    std::unique_ptr<platform::ui::SceneHost> m_host;
    platform::ui::WindowDrag m_windowDrag;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_width = 100;
    int32_t m_height = 100;
    int32_t m_cursor = 0;

private:
    Scene& self() { return static_cast<Scene&>(*this); }

    /// Defined in SceneHostAdapter.h, whose hooks reach every part of the scene: the scene's
    /// own source, where they are all known, instantiates it.
    void CreateHost();

    std::unique_ptr<SceneHostAdapter<Scene>> m_hostEvents;
    platform::ui::ShiftState m_keyShiftState;
};

} // namespace scenebase
