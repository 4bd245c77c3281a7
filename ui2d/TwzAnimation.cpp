/*
 * Registers the animation's published properties and its OnFinish event, and ties the shared time
 * line to one lazily made global timer. That timer reads milliseconds from a replaceable time
 * source and turns them into seconds since it was made before calling Tick. TakesTick lets a caret
 * animation through on every third call only. ProcessTick ignores ticks in design mode or while
 * the animation is being destroyed. Once TickRun reports the end and a scene is present, the
 * animation leaves the clock before OnFinish is raised.
 */
#include "ui2d/TwzAnimation.h"

#include "ui2d/IwzScene.h"
#include "ui2d/TwzTriggers.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <utility>

namespace {

constexpr rtl::TPropInfo kAnimationProps[] = {
    RTL_PROP(TwzAnimation, AnimationType, Enum, wzAnimationIn),
    RTL_PROP(TwzAnimation, AutoReverse, Boolean, false),
    RTL_PROP(TwzAnimation, Delay, Float, rtl::kNoDefault),
    RTL_PROP(TwzAnimation, Duration, Float, rtl::kNoDefault),
    RTL_PROP(TwzAnimation, Enabled, Boolean, false),
    RTL_PROP(TwzAnimation, HideOnFinish, Boolean, rtl::kNoDefault),
    RTL_PROP(TwzAnimation, Interpolation, Enum, wzInterpolationLinear),
    RTL_PROP(TwzAnimation, Inverse, Boolean, false),
    RTL_PROP(TwzAnimation, Loop, Boolean, false),
    RTL_PROP(TwzAnimation, Trigger, String, ""),
};

constexpr rtl::TEventInfo kAnimationEvents[] = {
    RTL_EVENT(TwzAnimation, OnFinish),
};

// At 33 ms the clock ticks about 30 times a second (1000 / 33 ≈ 30.3).
constexpr uint32_t kClockInterval = 33;
// What a duration too short to run becomes once it has finished at once; stored styles carry it.
constexpr float kFinishedDuration = 0.00001f;

// Created by the first normal Start; freed by FreeAniThread.
TwzAniThread* Clock = nullptr;
// Null means the application's tick counter is read instead.
ui2d::AnimationTimeSource TimeSource = nullptr;

int64_t ApplicationTickMs()
{
    const platform::ui::Application* app = platform::ui::Application::TryCurrent();
    // Without a current application the time reads 0, so a clock made then measures from 0.
    return app ? app->TickMs() : 0;
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzAnimation, .props = kAnimationProps, .events = kAnimationEvents)
RTL_IMPLEMENT_CLASS(TwzAniThread)

// ---- TwzAnimation -------------------------------------------------------------------------

bool TwzAnimation::InDesignMode() const
{
    const IwzScene* scene = GetScene();
    return scene && scene->GetDesignTime();
}

bool TwzAnimation::IsCaretAnimation() const
{
    return rtl::SameText(GetBindingName(), "caret");
}

void TwzAnimation::LeaveClock()
{
    if (Clock)
        Clock->Remove(this);
}

float TwzAnimation::NormalizedTime() const
{
    return Waiting() ? 0 : Progress();
}

float TwzAnimation::FinishedDuration() const
{
    return kFinishedDuration;
}

void TwzAnimation::JoinClock()
{
    EnsureAniThread().Add(this);
}

void TwzAnimation::StopAtCurrent()
{
    StopRun(false);
}

void TwzAnimation::StartTrigger(TwzObject* instance, const std::string& trigger)
{
    // Only a Holds verdict starts the animation; any other verdict leaves it as it is.
    if (ui2d::EvaluateTrigger(m_trigger, instance, trigger) == ui2d::TriggerVerdict::Holds)
        Start();
}

void TwzAnimation::ProcessTick(double, double deltaTime)
{
    // Such ticks are dropped without leaving the clock, so the animation stays registered and
    // resumes once the condition clears.
    if (InDesignMode() || IsDestroying())
        return;
    // With no scene a finished run neither leaves the clock nor raises OnFinish. With a scene it
    // is off the clock before any OnFinish handler runs.
    if (TickRun(deltaTime) && GetScene()) {
        LeaveClock();
        OnFinish(this);
    }
}

// ---- the clock ----------------------------------------------------------------------------

TwzAniThread::TwzAniThread(rtl::TComponent* owner)
    : TwzTimer(owner)
    , AnimationClock(0)
    , m_startTime(ui2d::AnimationTimeMs())
{
    SetInterval(kClockInterval);
    rtl::TNotifyEvent handler;
    handler.Bind<&TwzAniThread::OnClockTimer>(this);
    SetOnTimer(handler);
}

void TwzAniThread::OnClockTimer(rtl::TObject*)
{
    DoTimer();
}

void TwzAniThread::DoTimer()
{
    // A clock made at 5000 ms and ticking at 6650 ms calls Tick(1.65).
    Tick(static_cast<double>(ui2d::AnimationTimeMs() - m_startTime) / 1000.0);
}

bool TwzAniThread::TakesTick(TwzAnimation& animation)
{
    if (!animation.IsCaretAnimation())
        return true;
    // Tag counts the ticks from its current value: from 0 the values 1 and 2 are skipped and 3
    // passes, so ticks 3, 6 and 9 advance it.
    animation.SetTag(animation.GetTag() + 1);
    return animation.GetTag() % 3 == 0;
}

TwzAniThread* AniThread()
{
    return Clock;
}

TwzAniThread& EnsureAniThread()
{
    // It has no owner, so only FreeAniThread frees it.
    if (!Clock)
        Clock = new TwzAniThread(nullptr);
    return *Clock;
}

void FreeAniThread()
{
    // The global is cleared before Free, so a LeaveClock reached while freeing finds no clock and
    // does nothing.
    if (TwzAniThread* clock = std::exchange(Clock, nullptr))
        clock->Free();
}

namespace ui2d {

void SetAnimationTimeSource(AnimationTimeSource source)
{
    TimeSource = source;
}

int64_t AnimationTimeMs()
{
    return TimeSource ? TimeSource() : ApplicationTickMs();
}

} // namespace ui2d
