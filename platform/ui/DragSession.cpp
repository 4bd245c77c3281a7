/*
 * Runs one in-process drag at a time, owned by the file-level session pointer and paired with a
 * fresh lifetime marker. Begin replaces any running session by cancelling it, saves the source's
 * cursor, takes capture if needed and shows the no-drop cursor. PointerMoved tracks the enabled
 * host under the pointer: it sends leave to the old host and drag-over to the current one, then
 * sets the source cursor from the answer. Released makes a final move, drops on an accepting
 * target and finishes; Cancel and Finish restore cursor and capture and destroy the session before
 * the end handler runs. Each step that calls a handler checks a lifetime watch, because the
 * handler may end the session.
 */
#include "platform/ui/DragSession.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Application.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

#include <memory>

namespace platform::ui {
namespace {

// The running session and its lifetime marker: handlers called from a session may end it.
std::unique_ptr<DragSession> g_session;
std::unique_ptr<Lifetime> g_sessionLife;

} // namespace

DragSession::DragSession(SceneHost& source, std::any payload, EndProc onEnd)
    : m_source(&source)
    , m_payload(std::move(payload))
    , m_onEnd(std::move(onEnd))
{ }

DragSession& DragSession::Begin(SceneHost& source, std::any payload, EndProc onEnd)
{
    // Cancelling runs the old session's end handler with false before the new session exists.
    if (g_session)
        g_session->Cancel();
    g_session.reset(new DragSession(source, std::move(payload), std::move(onEnd)));
    // Finish resets this marker, so a watch taken by a session reports Gone once that session has
    // ended.
    g_sessionLife = std::make_unique<Lifetime>();
    DragSession& s = *g_session;
    s.m_savedCursor = source.GetCursor();
    // Finish releases capture only when this flag is set, so a source that already held capture
    // keeps it.
    if (!source.HasCapture()) {
        source.SetCapture(true);
        s.m_ownCapture = true;
    }
    source.SetCursor(cursor::kNoDrop);
    return s;
}

DragSession* DragSession::Current()
{
    return g_session.get();
}

DragSession& DragSession::BeginObjectDrag(SceneHost& source, rtl::TComponent* object, EndProc onEnd)
{
    return Begin(source, std::any(rtl::Watch<rtl::TComponent>(object)), std::move(onEnd));
}

rtl::TObject* DragSession::PayloadObject() const
{
    // BeginObjectDrag stores a Watch and other callers may store a raw TObject*; a payload of any
    // other type gives null.
    if (const auto* watched = std::any_cast<rtl::Watch<rtl::TComponent>>(&m_payload))
        return watched->Get();
    const auto* object = std::any_cast<rtl::TObject*>(&m_payload);
    return object ? *object : nullptr;
}

void DragSession::LeaveTarget()
{
    // The target is cleared before the leave handler runs, so a handler that re-enters the session
    // sees no target.
    SceneHost* old = m_target;
    m_target = nullptr;
    m_accepted = false;
    if (old) {
        const rtl::DispatchGuard held(old->Events().HeldDuringCalls());
        old->Events().HostSessionDragLeave(*this);
    }
}

void DragSession::PointerMoved(Point screen)
{
    const LifetimeWatch alive = g_sessionLife->GetWatch();
    SceneHost* host = Application::Current().HostAtScreenPoint(screen);
    // A window that takes no input (a modal dialog runs over it) is no place to drop.
    if (host && !host->GetForm().IsEnabled())
        host = nullptr;
    if (host != m_target) {
        LeaveTarget();
        if (alive.Gone())
            return;
        m_target = host;
    }
    // Acceptance is asked anew on every move; with no target it stays false and the cursor shows
    // no-drop.
    m_accepted = false;
    if (m_target) {
        const rtl::DispatchGuard held(m_target->Events().HeldDuringCalls());
        const bool accepted = m_target->Events().HostSessionDragOver(*this, m_target->ScreenToClient(screen));
        if (alive.Gone())
            return;
        // The drag-over handler may destroy the target, which HostGone turns into a null m_target,
        // so acceptance is dropped then.
        m_accepted = accepted && m_target != nullptr;
    }
    // HostGone nulls m_source when the source host dies.
    if (m_source)
        m_source->SetCursor(m_accepted ? cursor::kDrag : cursor::kNoDrop);
}

void DragSession::Released(Point screen)
{
    const LifetimeWatch alive = g_sessionLife->GetWatch();
    // A final move makes the target and acceptance match the release point before the drop
    // decision.
    PointerMoved(screen);
    if (alive.Gone())
        return;
    const bool drop = m_accepted && m_target;
    if (drop) {
        const rtl::DispatchGuard held(m_target->Events().HeldDuringCalls());
        m_target->Events().HostSessionDrop(*this, m_target->ScreenToClient(screen));
        if (alive.Gone())
            return;
    }
    Finish(drop);
}

void DragSession::Cancel()
{
    const LifetimeWatch alive = g_sessionLife->GetWatch();
    LeaveTarget();
    if (alive.Gone())
        return;
    Finish(false);
}

void DragSession::Finish(bool dropped)
{
    if (m_source) {
        m_source->SetCursor(m_savedCursor);
        if (m_ownCapture)
            m_source->SetCapture(false);
    }
    // The handler is moved out first because destroying the session destroys m_onEnd.
    EndProc onEnd = std::move(m_onEnd);
    // The session is gone before the end handler runs, so the handler may start another.
    std::unique_ptr<DragSession> self = std::move(g_session);
    g_sessionLife.reset();
    self.reset();
    if (onEnd)
        onEnd(dropped);
}

void DragSession::HostGone(SceneHost& host)
{
    DragSession* s = g_session.get();
    if (!s)
        return;
    if (s->m_target == &host) {
        s->m_target = nullptr;
        s->m_accepted = false;
    }
    // m_source is nulled before Cancel, so Finish does not touch the dying host's cursor or
    // capture.
    if (s->m_source == &host) {
        s->m_source = nullptr;
        s->Cancel();
    }
}

} // namespace platform::ui
