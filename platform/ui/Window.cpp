#include "platform/ui/Window.h"

#include "platform/ui/Application.h"

namespace platform::ui {
namespace {

uint64_t g_newestFormSerial = 0; // GUI thread only, as forms are

} // namespace

Form::Form()
    : m_serial(++g_newestFormSerial)
{ }

uint64_t Form::NewestSerial()
{
    return g_newestFormSerial;
}

void Form::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        if (Application* app = Application::TryCurrent())
            app->ReleaseHeldCalls();
}

bool Form::IsEnabled() const
{
    if (!m_enabled)
        return false;
    const Application* app = Application::TryCurrent();
    return !app || !app->BlockedByModal(*this);
}

int32_t Form::ShowModal()
{
    const LifetimeWatch alive = GetWatch();
    m_modalResult = kModalNone;
    SetModal(true);
    Show();
    {
        // The other windows take no input until the loop ends; a close or a press meant for
        // one of them brings this form forward instead.
        const ModalScope modal(this, [this, alive] {
            if (!alive.Gone())
                Activate();
        });
        // The form may be freed by a handler inside the loop: nothing of it is read once it went.
        Application::Current().RunUntil(
            [&] { return alive.Gone() || m_modalResult != kModalNone || !IsVisible(); }, alive);
    }
    if (alive.Gone())
        return kModalCancel;
    const int32_t result = m_modalResult;
    SetModal(false);
    Hide();
    return result;
}

} // namespace platform::ui
