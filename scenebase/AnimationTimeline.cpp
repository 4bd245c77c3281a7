#include "scenebase/AnimationTimeline.h"

namespace scenebase {

namespace {

// A run ends on the tick that reaches its end, and a delay on the tick that uses it up: time
// adds up differences of clock readings in double while Duration and Delay are single
// floats, so "reached" allows for the rounding between them.
constexpr double kTimeEpsilon = 1e-6;

} // namespace

bool AnimationTimeline::Waiting() const
{
    return m_delayTime > kTimeEpsilon;
}

float AnimationTimeline::Progress() const
{
    const double length = m_jumping ? 1.0 : m_duration;
    if (length <= 0)
        return 0;
    return static_cast<float>(Ease(m_interpolation, m_time, 0, 1, length, m_animationType));
}

void AnimationTimeline::Begin()
{
    m_delayTime = m_delay;
    m_running = true;
    m_time = m_inverse ? m_duration : 0;
}

void AnimationTimeline::ToEnd()
{
    m_delayTime = 0;
    m_time = m_inverse ? 0 : m_duration;
}

bool AnimationTimeline::Advance(double delta)
{
    // A tick either uses up delay or moves the time line, never both.
    if (Waiting()) {
        m_delayTime -= delta;
        return false;
    }
    const double length = m_duration;
    m_time += m_inverse ? -delta : delta;
    if (m_time >= length - kTimeEpsilon) {
        m_time = length;
        if (m_loop && m_autoReverse)
            m_inverse = true;
        else if (m_loop)
            m_time = 0;
        else
            m_running = false;
    } else if (m_time <= kTimeEpsilon) {
        m_time = 0;
        if (m_loop && m_autoReverse)
            m_inverse = false;
        else if (m_loop)
            m_time = length;
        else
            m_running = false;
    }
    return true;
}

bool AnimationTimeline::TickRun(double delta)
{
    if (ParentHidden()) {
        Stop();
        return false;
    }
    if (!m_running || !Advance(delta))
        return false;
    ProcessAnimation();
    return !m_running;
}

void AnimationTimeline::SwitchEnabled(bool value, bool loading)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    if (InDesignMode() || loading)
        return;
    if (value)
        Start();
    else
        Stop();
}

void AnimationTimeline::StartIfEnabled()
{
    if (m_enabled && !InDesignMode())
        Start();
}

void AnimationTimeline::StartRun()
{
    if (ParentHidden())
        return;
    if (TooShortToRun() || !CanPlay()) {
        LeaveClock();
        JumpToEnd();
        return;
    }
    Begin();
    ProcessAnimation();
    // A freed animation does not join the clock.
    JoinClock();
    m_enabled = true;
}

void AnimationTimeline::StopRun(bool writeEnd)
{
    if (!m_running)
        return;
    LeaveClock();
    // A delay still to wait would make the progress 0: the end value is what a stop promises.
    ToEnd();
    if (writeEnd)
        ProcessAnimation();
    m_running = false;
    m_enabled = false;
    RaiseFinish();
}

void AnimationTimeline::JumpToEnd()
{
    // Setting the value runs the object's handlers, which may free this animation.
    // NOTE: only a duration too short to run is replaced. One that could run but could not
    // play yet (no scene, or a designed one) is the user's, and must still run once it can.
    FinishAtOnce(FinishedDuration(), [this] { ProcessAnimation(); });
    m_enabled = false;
    RaiseFinish();
}

} // namespace scenebase
