#pragma once

#include "graphics/Easing.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/rtl/ScopeExit.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace scenebase {

// The time line that the 2D and the 3D property animations both keep: how long a run lasts,
// how long it waits first, which way it runs, whether it loops or turns round at each end,
// and where it is now; and the life of a run: Enabled, start, stop and the jump to the end.
// It knows nothing of clocks, objects or properties: the animation that derives from it
// answers the hooks below (which clock, which scene, how it writes its value) and publishes
// the settings under their names.
//
// Times are double seconds (a long-running process must not lose resolution), while the
// published Duration and Delay stay single floats.
class AnimationTimeline {
public:
    /// Seconds of one run.
    [[nodiscard]] float GetDuration() const { return m_duration; }
    void SetDuration(float value) { m_duration = value; }
    /// Seconds to wait after a start before the time line moves.
    [[nodiscard]] float GetDelay() const { return m_delay; }
    void SetDelay(float value) { m_delay = value; }
    /// At the end of a run: start again (or turn round with AutoReverse) instead of finishing.
    [[nodiscard]] bool GetLoop() const { return m_loop; }
    void SetLoop(bool value) { m_loop = value; }
    /// With Loop: run back and forth, flipping Inverse at each end.
    [[nodiscard]] bool GetAutoReverse() const { return m_autoReverse; }
    void SetAutoReverse(bool value) { m_autoReverse = value; }
    /// Time runs from Duration down to 0.
    [[nodiscard]] bool GetInverse() const { return m_inverse; }
    void SetInverse(bool value) { m_inverse = value; }
    [[nodiscard]] TwzInterpolationType GetInterpolation() const { return m_interpolation; }
    void SetInterpolation(TwzInterpolationType value) { m_interpolation = value; }
    [[nodiscard]] TwzAnimationType GetAnimationType() const { return m_animationType; }
    void SetAnimationType(TwzAnimationType value) { m_animationType = value; }

    /// True starts and false stops the animation, except while it is loaded or its scene is
    /// designed (a stored true starts it once loaded).
    [[nodiscard]] bool GetEnabled() const { return m_enabled; }

    /// Seconds into the run, 0 .. Duration.
    [[nodiscard]] double GetCurrentTime() const { return m_time; }
    /// Seconds of delay still to wait.
    [[nodiscard]] double GetDelayTime() const { return m_delayTime; }

protected:
    AnimationTimeline() = default;
    AnimationTimeline(const AnimationTimeline&) = delete;
    AnimationTimeline& operator=(const AnimationTimeline&) = delete;
    ~AnimationTimeline() = default;

    // ---- what the animation answers ------------------------------------------------------
    /// The animation's own start and stop (a property animation finds its property first);
    /// they come down to StartRun and StopRun.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    /// Writes the animated value for the current time.
    virtual void ProcessAnimation() = 0;
    /// The scene the animation runs in is being designed.
    [[nodiscard]] virtual bool InDesignMode() const = 0;
    /// The parent is a visual object that is not Visible: nothing starts.
    [[nodiscard]] virtual bool ParentHidden() const = 0;
    /// The run can play over time (not only jump to its end).
    [[nodiscard]] virtual bool CanPlay() const = 0;
    virtual void JoinClock() = 0;
    virtual void LeaveClock() = 0;
    /// Raises OnFinish; a handler may free the animation.
    virtual void RaiseFinish() = 0;
    /// What a duration too short to run becomes after the jump to the end.
    [[nodiscard]] virtual float FinishedDuration() const = 0;

    // ---- the life of a run ---------------------------------------------------------------
    /// Enabled set: starts or stops, unless loading or designed.
    void SwitchEnabled(bool value, bool loading);
    /// After loading: a stored Enabled starts the run.
    void StartIfEnabled();
    /// Nothing when the parent is hidden. A run too short to play, or one that cannot play,
    /// applies the end value at once and raises OnFinish. Otherwise the delay starts, the
    /// start value is applied and the animation joins its clock.
    void StartRun();
    /// Nothing unless running. Leaves the clock, stands at the end of the current direction
    /// (writing its value when `writeEnd`) and raises OnFinish.
    void StopRun(bool writeEnd);
    /// Applies the end value of the current direction at once and raises OnFinish.
    void JumpToEnd();
    void SetEnabledFlag(bool value) { m_enabled = value; }

    /// From a start until the run ends or is stopped (also while waiting out the delay).
    [[nodiscard]] bool TimelineRunning() const { return m_running; }
    void SetTimelineRunning(bool value) { m_running = value; }
    /// A run shorter than this does not play: it ends at once.
    [[nodiscard]] bool TooShortToRun() const { return m_duration < 0.001f; }
    /// Delay is left to wait (beyond the rounding between float settings and double time).
    [[nodiscard]] bool Waiting() const;
    /// The eased progress at the current time: 0 when Duration is not positive; back and
    /// elastic curves leave [0, 1] on the way.
    [[nodiscard]] float Progress() const;

    /// A new run: the delay starts and time stands at the start of the current direction.
    void Begin();
    /// Time stands at the end of the current direction with no delay left.
    void ToEnd();
    /// One tick of `delta` seconds: either uses up delay (false) or moves the time (true).
    /// At an end a loop starts again or turns round; otherwise the run stops.
    bool Advance(double delta);
    /// One tick of the clock: a hidden parent stops the run; a running time line uses up
    /// delay, or moves and writes its value. True when the run ended on this tick.
    bool TickRun(double delta);
    /// The end value at once: `write` is called with time at the end of a one-second run,
    /// and the run is left stopped at time 0 even when `write` throws. A duration too short
    /// to run becomes `finishedDuration`; one that could run stays the user's.
    template <class Write> void FinishAtOnce(float finishedDuration, Write&& write)
    {
        m_delayTime = 0;
        m_time = m_inverse ? 0 : 1;
        m_running = true;
        m_jumping = true;
        {
            rtl::ScopeExit stop([this] {
                m_jumping = false;
                m_running = false;
                m_time = 0;
            });
            std::forward<Write>(write)();
        }
        if (TooShortToRun())
            m_duration = finishedDuration;
    }

private:
    float m_duration = 0.2f;
    float m_delay = 0;
    double m_time = 0;
    double m_delayTime = 0;
    TwzInterpolationType m_interpolation = wzInterpolationLinear;
    TwzAnimationType m_animationType = wzAnimationIn;
    bool m_enabled = false;
    bool m_loop = false;
    bool m_autoReverse = false;
    bool m_inverse = false;
    bool m_running = false;
    bool m_jumping = false; // progress is that of a one-second run while finishing at once
};

/// The animation's parent is a visual object that is not Visible (nothing starts then, and a
/// run stops).
template <class Animation> bool HiddenVisualParent(const Animation& animation)
{
    auto* parent = animation.GetParent();
    const auto* visual = parent ? parent->AsVisual() : nullptr;
    return visual && !visual->GetVisible();
}

// An animation object of the 2D or the 3D tree: `Object` is the tree's object class, `Child`
// the interface through which a parent reaches its child animations (names and triggers).
// It keeps the Trigger text and OnFinish, starts and stops by Enabled, starts a stored
// Enabled once loaded, and leaves its clock before the object's own teardown. The animation
// deriving from it answers the rest of the time line's hooks: its clock, its scene, its
// trigger evaluation and how it writes its value.
template <class Object, class Child>
class TimelineAnimation : public Object, public Child, public AnimationTimeline {
public:
    explicit TimelineAnimation(rtl::TComponent* owner)
        : Object(owner)
    { }

    /// True starts and false stops the animation when the value changes, except while it is
    /// loaded or its scene is designed (a stored True starts it once loaded).
    void SetEnabled(bool value) { SwitchEnabled(value, this->IsLoading()); }
    /// Conditions on the Boolean properties of the object whose state changed, such as
    /// "IsMouseOver=true;IsPressed=false".
    [[nodiscard]] const std::string& GetTrigger() const override { return m_trigger; }
    void SetTrigger(const std::string& value) { m_trigger = value; }

    /// Raised when a run ends: by itself, by Stop, or at once when it could not run. A
    /// handler may free the animation.
    rtl::TNotifyEvent OnFinish;

    /// From a start until the run ends or is stopped (also while waiting out the delay).
    [[nodiscard]] bool GetRunning() const override { return TimelineRunning(); }
    /// Writes the animated value for the current time; nothing here.
    void ProcessAnimation() override { }
    /// See StartRun.
    void Start() override { StartRun(); }
    /// See StopRun: the end value of the current direction is written.
    void Stop() override { StopRun(true); }
    /// Starts a run made for one call (AnimateFloat): a hidden parent starts nothing, so the
    /// end value is written at once instead. A handler may free the animation.
    void StartOrFinish()
    {
        Start();
        if (!this->IsFreed() && !GetRunning() && ParentHidden())
            JumpToEnd();
    }
    /// OnFinish of an animation made for one call (AnimateFloat): frees it.
    void FreeWhenFinished(rtl::TObject*) { this->Free(); }
    void Loaded() override
    {
        Object::Loaded();
        StartIfEnabled();
    }

protected:
    ~TimelineAnimation() override = default;
    /// Leaves the clock before the object's own steps.
    void BeforeDestruction() override
    {
        LeaveClock();
        Object::BeforeDestruction();
    }
    [[nodiscard]] bool ParentHidden() const override { return HiddenVisualParent(*this); }
    void RaiseFinish() override { OnFinish(this); }

    std::string m_trigger;
};

/// The animation of the objects' AnimateFloat: a new `FloatAnimation` child of `parent`, from
/// the property's current value to `newValue`.
template <class FloatAnimation, class Object>
FloatAnimation* NewFloatAnimation(Object& parent, const std::string& propertyName, float newValue,
    float duration, TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    auto* animation = new FloatAnimation(&parent);
    animation->SetParent(&parent);
    animation->SetDuration(duration);
    animation->SetAnimationType(animationType);
    animation->SetInterpolation(interpolation);
    animation->SetPropertyName(propertyName);
    animation->SetStartFromCurrent(true);
    animation->SetStopValue(newValue);
    return animation;
}

/// The end of an animation made for one call: one still running writes its end value (when
/// nothing could move it on), and it is freed. Nothing when it is gone already.
template <class Animation> void FinishAndFree(rtl::Watch<Animation>& watched)
{
    if (watched && watched->GetRunning())
        watched->Stop();
    if (watched)
        watched->Free();
}

// The clock of a tree's animations, under the 2D and the 3D tree alike: the list of the
// animations it holds (they join it at a start and leave it when they end, are stopped or are
// freed; it does not own them) and the tick that moves them. `Clock` is the tree's clock, a
// window-less timer (TwzTimer) deriving from this: its timer handler reads the tree's time
// source and calls Tick, and it may answer TakesTick to let an animation sit out a tick (the
// 2D caret). The timer's dispatch holds the clock, and with it what its ticks free, while a
// tick runs.
template <class Clock, class Animation> class AnimationClock {
public:
    /// Appends the animation unless it is held already.
    void Add(Animation* animation)
    {
        if (animation && !Contains(animation))
            m_animations.push_back(animation);
    }
    /// Forgets the animation; nothing when it is not held.
    void Remove(Animation* animation)
    {
        const auto it = std::find(m_animations.begin(), m_animations.end(), animation);
        if (it != m_animations.end())
            m_animations.erase(it);
    }
    [[nodiscard]] bool Contains(const Animation* animation) const
    {
        return std::find(m_animations.begin(), m_animations.end(), animation) != m_animations.end();
    }
    [[nodiscard]] std::span<Animation* const> Animations() const { return m_animations; }

    /// The clock's time at the last tick that moved, in seconds.
    [[nodiscard]] double GetLastTime() const { return m_lastTime; }
    /// Seconds between the last two ticks that moved.
    [[nodiscard]] double GetDeltaTime() const { return m_deltaTime; }

    /// One tick at `now` seconds of the clock's time: nothing when the time did not advance
    /// (a reading that went back waits until it passes the last tick again); otherwise every
    /// held animation that is running gets ProcessTick(now, delta), the last held first, as
    /// TakesTick lets it. Handlers on the way (OnFinish, property setters) may stop, start or
    /// free any animation or the clock: what they free or stop is skipped, what they start
    /// anew waits for the next tick, and a freed clock moves nothing more.
    void Tick(double now)
    {
        if (now <= m_lastTime)
            return;
        m_deltaTime = now - m_lastTime;
        m_lastTime = now;
        const double delta = m_deltaTime;
        auto& clock = static_cast<Clock&>(*this);
        for (Animation* animation : rtl::LiveSnapshot(m_animations, rtl::WalkOrder::Backward)) {
            if (clock.IsFreed())
                return;
            // An animation leaves the clock only as it stops or is freed: no look-up needed.
            if (animation->GetRunning() && clock.TakesTick(*animation))
                animation->ProcessTick(now, delta);
        }
    }

protected:
    /// `startTime`: the clock's time now, from which the first tick measures.
    explicit AnimationClock(double startTime)
        : m_lastTime(startTime)
    { }
    ~AnimationClock() = default;

    /// Whether a running animation moves on this tick; every one does unless the clock says
    /// otherwise.
    [[nodiscard]] bool TakesTick(Animation&) { return true; }

private:
    std::vector<Animation*> m_animations; // not owned
    double m_lastTime = 0;
    double m_deltaTime = 0;
};

} // namespace scenebase
