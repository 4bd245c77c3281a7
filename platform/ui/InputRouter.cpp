/*
 * Turns a scene host's raw window-system input into the scene's events on m_host.Events(). Button,
 * Motion, GrabBroken and Key first ask whether a drag session started by this host is running; if
 * so, pointer moves, the release and Escape go to that session instead of the scene. Button keeps
 * the held-button mask and the click counter, and Scroll keeps the wheel accumulator. Key and
 * Commit share m_committed: Key clears it before offering the key to the input method, and Commit
 * sets it, so a control character is typed only when the method neither consumed the key nor
 * committed text. Any handler may free the host, so a LifetimeWatch taken up front guards every
 * step after a call.
 */
#include "platform/ui/InputRouter.h"

#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragSession.h"

#include <gdk/gdk.h>

#include <cmath>

namespace platform::ui {
namespace {

// NaN and infinities give 0; other values are floored and clamped to ±1e9 so the cast fits
// int32_t. For example, 12.9 gives 12 and -0.5 gives -1.
int32_t Pixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::fmax(-1e9, std::fmin(1e9, std::floor(v))));
}

Point ScreenPoint(double x, double y)
{
    return Point { Pixel(x), Pixel(y) };
}

// Button 2 gives 0b100, and any number outside 1 to 3 gives 0, so setting or clearing with it
// leaves m_buttonsDown unchanged.
uint32_t ButtonBit(uint32_t button)
{
    return button >= 1 && button <= 3 ? 1u << button : 0u;
}

// The session this host started, when one runs.
DragSession* SessionFrom(SceneHost& host)
{
    DragSession* s = DragSession::Current();
    return s && s->Source() == &host ? s : nullptr;
}

} // namespace

char32_t KeyvalToUnicode(uint32_t keyval)
{
    return static_cast<char32_t>(gdk_keyval_to_unicode(keyval));
}

void InputRouter::Button(const RawButtonEvent& e)
{
    // The plain presses that come before these arrive as Press and are counted by m_clicks, so
    // passing these on would send a second MouseDown.
    if (e.type == RawButtonEvent::Type::DoublePress || e.type == RawButtonEvent::Type::TriplePress)
        return;
    const std::optional<MouseButton> button = MouseButtonFromNumber(e.button);
    if (!button)
        return;
    // The mask is updated before the drag and disabled-form checks, so ButtonHeld stays right even
    // when the event goes nowhere in the scene.
    const bool press = e.type == RawButtonEvent::Type::Press;
    if (press)
        m_buttonsDown |= ButtonBit(e.button);
    else
        m_buttonsDown &= ~ButtonBit(e.button);

    // During a drag, presses are swallowed; the release reaches the session in screen coordinates,
    // which stay valid over any host.
    if (DragSession* session = SessionFrom(m_host)) {
        if (!press)
            session->Released(ScreenPoint(e.rootX, e.rootY));
        return;
    }

    // Only presses stop here; a release on a disabled form still reaches HostMouseUp.
    if (press && !m_host.GetForm().IsEnabled()) {
        // A press on a window under a modal dialog shows the dialog the person has to answer.
        if (Application* app = Application::TryCurrent())
            app->BringModalForward(m_host.GetForm());
        return;
    }
    ShiftState shift = ShiftForButton(e.modifiers, *button, press);
    if (press) {
        // Press returns true for a second press within the double-click time and distance;
        // otherwise Triple is asked whether this completes a triple click.
        if (m_clicks.Press(*button, e.x, e.y, e.time))
            shift.Add(ShiftFlag::Double);
        else if (m_clicks.Triple())
            shift.Add(ShiftFlag::Triple);
        m_host.Events().HostMouseDown(*button, shift, Pixel(e.x), Pixel(e.y));
    } else {
        m_host.Events().HostMouseUp(*button, shift, Pixel(e.x), Pixel(e.y));
    }
}

void InputRouter::Motion(const RawMotionEvent& e)
{
    if (DragSession* session = SessionFrom(m_host)) {
        session->PointerMoved(ScreenPoint(e.rootX, e.rootY));
        return;
    }
    m_host.Events().HostMouseMove(ShiftFromModifiers(e.modifiers), Pixel(e.x), Pixel(e.y));
}

void InputRouter::Scroll(const RawScrollEvent& e)
{
    // A zero delta sends nothing, which covers smooth scrolling that has not yet built up a whole
    // amount.
    int32_t delta = 0;
    switch (e.direction) {
    case RawScrollEvent::Direction::Up:
        delta = m_wheel.Step(true);
        break;
    case RawScrollEvent::Direction::Down:
        delta = m_wheel.Step(false);
        break;
    case RawScrollEvent::Direction::Smooth:
        delta = m_wheel.Smooth(e.deltaY);
        break;
    case RawScrollEvent::Direction::Left:
    case RawScrollEvent::Direction::Right:
        return;
    }
    // The wheel accumulator still advances on a disabled form; only the event is withheld.
    if (delta != 0 && m_host.GetForm().IsEnabled())
        m_host.Events().HostMouseWheel(ShiftFromModifiers(e.modifiers), delta, Pixel(e.x), Pixel(e.y));
}

void InputRouter::Crossing(const RawCrossingEvent& e)
{
    // A crossing caused by a grab or by entering a child window leaves the pointer within the
    // host, so only a plain leave is reported.
    if (!e.leave || e.grabTransition || e.inferior)
        return;
    m_host.Events().HostMouseLeave();
}

void InputRouter::Key(const RawKeyEvent& e, InputMethod* inputMethod)
{
    // Each handler below may free the host and this router, so alive.Gone() is checked after every
    // call before any member is touched.
    const LifetimeWatch alive = m_host.GetWatch();
    const uint16_t code = VirtualKeyFor(e.keyval, e.entries);
    const ShiftState shift = ShiftFromModifiers(e.modifiers);

    if (DragSession* session = SessionFrom(m_host)) {
        // Escape ends the drag and goes no further; other keys continue to the scene as usual.
        if (e.press && code == vk::kEscape) {
            session->Cancel();
            return;
        }
    }

    // Releases skip the disabled-form check; HostKeyUp sees the key before the input method does.
    if (!e.press) {
        if (code != 0) {
            uint16_t key = code;
            m_host.Events().HostKeyUp(key, shift);
            if (alive.Gone())
                return;
        }
        if (inputMethod)
            inputMethod->Filter(e);
        return;
    }

    if (!m_host.GetForm().IsEnabled())
        return;
    if (code != 0) {
        uint16_t key = code;
        // The handler gets key by reference and sets it to 0 to mark the key consumed.
        m_host.Events().HostKeyDown(key, shift);
        if (alive.Gone())
            return;
        // A consumed key types nothing: Enter, Backspace and Tab would otherwise reach text
        // controls twice.
        if (key == 0)
            return;
    }
    // This is cleared before Filter, so a Commit made during that call marks this key as having
    // typed its text.
    m_committed = false;
    const bool consumed = inputMethod && inputMethod->Filter(e);
    if (alive.Gone())
        return;
    if (consumed || m_committed)
        return;
    if (const std::optional<char16_t> c = SynthesizedChar(e.keyval, code, e.modifiers))
        m_host.Events().HostChar(*c);
}

void InputRouter::Commit(std::string_view utf8)
{
    const LifetimeWatch alive = m_host.GetWatch();
    // This is set even on a disabled form, so the current Key call synthesizes no character
    // either.
    m_committed = true;
    if (!m_host.GetForm().IsEnabled())
        return;
    // A character outside the BMP becomes two surrogate units and so arrives as two HostChar
    // calls.
    const std::u16string text = rtl::Utf8ToUtf16(utf8);
    for (char16_t unit : text) {
        m_host.Events().HostChar(unit);
        if (alive.Gone())
            return;
    }
}

void InputRouter::Focus(bool in)
{
    if (in)
        m_host.Events().HostFocusIn();
    else
        m_host.Events().HostFocusOut();
}

void InputRouter::GrabBroken()
{
    // The pointer grab is gone, so held buttons and click counting restart and the next press
    // counts as a first click.
    m_buttonsDown = 0;
    m_clicks.Reset();
    // A running drag is cancelled in place of reporting a lost capture to the scene.
    if (DragSession* session = SessionFrom(m_host)) {
        session->Cancel();
        return;
    }
    m_host.Events().HostCaptureLost();
}

} // namespace platform::ui
