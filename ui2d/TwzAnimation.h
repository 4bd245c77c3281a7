#pragma once

#include "graphics/Easing.h"
#include "graphics/TwzTimer.h"
#include "scenebase/AnimationTimeline.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h" // a hidden visual parent stops a run

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Events.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The time line of a 2D property animation. An animation is a child of the object whose
// property it changes; it runs for Duration seconds along an eased curve, may wait first,
// loop, run backwards and turn round at each end, and is started by code, by Enabled, by
// name through its parent or by a trigger condition (ui2d/TwzTriggers.h). This class only
// keeps the time; the property animations write their value in ProcessAnimation.
//
// Time comes from one process-wide clock (TwzAniThread) ticking every 33 ms on the GUI
// thread. Times are kept in double seconds so that a long-running process does not lose
// resolution; the published Duration and Delay stay single floats.
class TwzAnimation : public scenebase::TimelineAnimation<TwzObject, ui2d::IAnimationChild> {
    using Timeline = scenebase::TimelineAnimation<TwzObject, ui2d::IAnimationChild>;
    RTL_CLASS(TwzAnimation, Timeline)
public:
    using Timeline::Timeline;

    // Published (besides the time line's settings, Enabled and Trigger).
    /// Stored and streamed; nothing acts on it.
    [[nodiscard]] bool GetHideOnFinish() const { return m_hideOnFinish; }
    void SetHideOnFinish(bool value) { m_hideOnFinish = value; }

    /// The eased progress every ProcessAnimation writes: 0 when Duration is not positive or
    /// a delay remains; back and elastic curves leave [0, 1] on the way.
    [[nodiscard]] float NormalizedTime() const;
    /// The animation's BindingName is "caret" (ASCII case ignored): the clock advances it on
    /// every third tick only, counting in its Tag.
    [[nodiscard]] bool IsCaretAnimation() const;

    /// Stop without writing a value: the property keeps its current value.
    virtual void StopAtCurrent();
    /// Starts the animation when Trigger concerns `trigger` and holds on `instance`
    /// (ui2d::EvaluateTrigger).
    void StartTrigger(TwzObject* instance, const std::string& trigger) override;

    /// One clock tick of `deltaTime` seconds: the delay runs out or the time line moves.
    virtual void ProcessTick(double time, double deltaTime);

protected:
    ~TwzAnimation() override = default;

    /// The scene is being designed.
    [[nodiscard]] bool InDesignMode() const override;

private:
    /// Plays only with a scene that is not designed: without one, Start writes the end value
    /// at once and raises OnFinish.
    [[nodiscard]] bool CanPlay() const override { return GetScene() && !InDesignMode(); }
    void JoinClock() override;
    void LeaveClock() override;
    [[nodiscard]] float FinishedDuration() const override;

    bool m_hideOnFinish = false;
};

// The process-wide clock of the 2D animations: a window-less timer ticking every 33 ms that
// advances every running animation it holds (scenebase::AnimationClock). Its time is seconds
// since it was made, read from the animation time source; a caret animation moves on every
// third tick only. Animations join it at Start and leave it when they finish with a scene, are
// stopped or are freed; the clock does not own them.
class TwzAniThread : public TwzTimer, public scenebase::AnimationClock<TwzAniThread, TwzAnimation> {
    RTL_CLASS(TwzAniThread, TwzTimer)
public:
    /// Interval 33, ticking into DoTimer; its time starts at 0 now.
    explicit TwzAniThread(rtl::TComponent* owner);

    /// Milliseconds of the animation time source when the clock was made.
    [[nodiscard]] int64_t GetStartTime() const { return m_startTime; }

    /// One tick: reads the time source and advances the running animations (Tick).
    void DoTimer();

protected:
    ~TwzAniThread() override = default;

private:
    friend class scenebase::AnimationClock<TwzAniThread, TwzAnimation>;

    void OnClockTimer(rtl::TObject* sender);
    /// The caret blinks at a third of its nominal speed: it counts the ticks in its Tag and
    /// moves on every third.
    [[nodiscard]] bool TakesTick(TwzAnimation& animation);

    int64_t m_startTime = 0;
};

/// The clock; null until an animation starts normally, and after it was freed.
[[nodiscard]] TwzAniThread* AniThread();
/// The clock, made (without owner) when there is none.
TwzAniThread& EnsureAniThread();
/// Frees the clock, not the animations in it: they are not ticked until a Start makes a new
/// clock. Called when the last 2D host goes and at the library's shut-down; safe without a
/// clock and from inside one of its ticks.
void FreeAniThread();

namespace ui2d {

/// Milliseconds of a monotonic clock.
using AnimationTimeSource = int64_t (*)();
/// Replaces the clock's time source (the application's tick counter; 0 without an
/// application); null restores it. Tests install a virtual clock here.
void SetAnimationTimeSource(AnimationTimeSource source);
[[nodiscard]] int64_t AnimationTimeMs();

} // namespace ui2d
