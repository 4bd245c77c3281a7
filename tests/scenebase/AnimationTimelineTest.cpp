/*
 * Tests scenebase::AnimationTimeline through a subclass that makes its protected members public
 * and stubs out every scene hook. Each test sets duration, loop, auto-reverse, inverse, delay or
 * easing, calls Begin, then drives time only through Advance ticks and reads back the current
 * time, running state and Progress. The last test covers FinishAtOnce: the write it is handed,
 * what it leaves behind, and what happens when that write throws.
 */
#include "scenebase/AnimationTimeline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The time line as an animation sees it.
class AnimationTimeline : public scenebase::AnimationTimeline {
public:
    using scenebase::AnimationTimeline::Advance;
    using scenebase::AnimationTimeline::Begin;
    using scenebase::AnimationTimeline::FinishAtOnce;
    using scenebase::AnimationTimeline::Progress;
    using scenebase::AnimationTimeline::TimelineRunning;
    using scenebase::AnimationTimeline::Waiting;

private:
    // The hooks do nothing or return fixed answers, so the timeline runs with no scene around it:
    // never in design mode, never under a hidden parent, always able to play.
    void Start() override { }
    void Stop() override { }
    void ProcessAnimation() override { }
    [[nodiscard]] bool InDesignMode() const override { return false; }
    [[nodiscard]] bool ParentHidden() const override { return false; }
    [[nodiscard]] bool CanPlay() const override { return true; }
    void JoinClock() override { }
    void LeaveClock() override { }
    void RaiseFinish() override { }
    [[nodiscard]] float FinishedDuration() const override { return 0; }
};

// Where a one-second run stands after each of a row of 0.25 s ticks.
struct Walk {
    std::string name;
    bool loop;
    bool autoReverse;
    bool inverse;
    // One entry per tick, in the same order as `running`; a row may be longer than the ticks a run
    // actually takes.
    std::vector<double> times; // after each tick
    std::vector<bool> running;
    // Read after the last tick: auto-reverse flips the inverse flag at each turn, so two turns
    // leave it false again.
    bool inverseAtEnd;
};

TEST(AnimationTimelineTest, TicksWalkTheTimeLineAndTurnAtTheEnds)
{
    // E.g. "loop backwards": Begin puts time at 1.0, and ticks reach 0.75, 0.5 and 0.25. The next
    // tick wraps to the other end at 1.0 rather than stopping at 0.0, then continues to 0.75.
    const Walk walks[] = {
        { "once forwards", false, false, false, { 0.25, 0.5, 0.75, 1.0, 1.0 },
            { true, true, true, false, false }, false },
        { "once backwards", false, false, true, { 0.75, 0.5, 0.25, 0.0, 0.0 },
            { true, true, true, false, false }, true },
        { "loop restarts", true, false, false, { 0.25, 0.5, 0.75, 0.0, 0.25 },
            { true, true, true, true, true }, false },
        { "loop backwards restarts at the end", true, false, true, { 0.75, 0.5, 0.25, 1.0, 0.75 },
            { true, true, true, true, true }, true },
        { "auto-reverse turns round", true, true, false, { 0.25, 0.5, 0.75, 1.0, 0.75, 0.5, 0.25, 0.0, 0.25 },
            { true, true, true, true, true, true, true, true, true }, false },
        { "auto-reverse without loop ends", false, true, false, { 0.25, 0.5, 0.75, 1.0 },
            { true, true, true, false }, false },
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        AnimationTimeline timeline;
        timeline.SetDuration(1);
        timeline.SetLoop(walk.loop);
        timeline.SetAutoReverse(walk.autoReverse);
        timeline.SetInverse(walk.inverse);
        timeline.Begin();
        // An inverse run starts at the end of the time line, not at 0.
        EXPECT_DOUBLE_EQ(timeline.GetCurrentTime(), walk.inverse ? 1.0 : 0.0);
        for (size_t i = 0; i < walk.times.size(); ++i) {
            // Ticks stop with the run, so Advance is only checked while the timeline is running.
            if (!timeline.TimelineRunning())
                break;
            EXPECT_TRUE(timeline.Advance(0.25)) << "tick " << i;
            EXPECT_DOUBLE_EQ(timeline.GetCurrentTime(), walk.times[i]) << "tick " << i;
            EXPECT_EQ(timeline.TimelineRunning(), walk.running[i]) << "tick " << i;
        }
        EXPECT_EQ(timeline.GetInverse(), walk.inverseAtEnd);
    }
}

TEST(AnimationTimelineTest, DelayIsUsedUpBeforeTheTimeMovesAndRoundingDoesNotCostATick)
{
    AnimationTimeline timeline;
    timeline.SetDuration(0.2f);
    timeline.SetDelay(0.1f); // a float: 0.1 s of double ticks reaches it only within rounding
    timeline.Begin();
    EXPECT_TRUE(timeline.Waiting());
    // Advance returns false while the tick only uses up delay; time stays at 0.
    EXPECT_FALSE(timeline.Advance(0.05));
    EXPECT_DOUBLE_EQ(timeline.GetCurrentTime(), 0);
    EXPECT_FALSE(timeline.Advance(0.05));
    // The second 0.05 s tick uses up the delay, although 0.05 + 0.05 equals the float 0.1 only
    // within rounding.
    EXPECT_FALSE(timeline.Waiting());
    // A 0.2 s run ends on the tick 200 ms in, not one later, although 0.2f is not 0.2.
    EXPECT_TRUE(timeline.Advance(0.1));
    EXPECT_TRUE(timeline.Advance(0.1));
    EXPECT_FALSE(timeline.TimelineRunning());
    // Time ends clamped at the float duration widened to double, not at 0.2.
    EXPECT_DOUBLE_EQ(timeline.GetCurrentTime(), static_cast<double>(0.2f));
}

// Quadratic easing: 1 s into a 2 s run is 0.5 of the way, and 0.5 squared gives 0.25.
TEST(AnimationTimelineTest, ProgressEasesTimeOverDurationAndIsZeroWithoutADuration)
{
    AnimationTimeline timeline;
    timeline.SetDuration(2);
    timeline.SetInterpolation(wzInterpolationQuadratic);
    timeline.Begin();
    timeline.Advance(1);
    EXPECT_FLOAT_EQ(timeline.Progress(), 0.25f);
    timeline.SetDuration(0);
    // A zero or negative duration gives a progress of 0 instead of a division by it.
    EXPECT_FLOAT_EQ(timeline.Progress(), 0);
    timeline.SetDuration(-1);
    EXPECT_FLOAT_EQ(timeline.Progress(), 0);
}

TEST(AnimationTimelineTest, FinishAtOnceWritesTheEndOfASecondAndLeavesTheRunStoppedEvenWhenTheWriteThrows)
{
    // progressSeen is the Progress read inside the write: 1 forwards, 0 inverse. durationAfter is
    // the duration left afterwards: the first argument whenever the duration was too short or
    // negative.
    struct Case {
        float duration;
        bool inverse;
        float progressSeen;
        float durationAfter;
    } const cases[] = {
        { 0.0005f, false, 1.0f, 0.00001f }, // too short: replaced
        { -3.0f, true, 0.0f, 0.00001f }, { 0.5f, false, 1.0f, 0.5f }, // could run: the user's value stays
    };
    for (const Case& c : cases) {
        AnimationTimeline timeline;
        timeline.SetDuration(c.duration);
        timeline.SetInverse(c.inverse);
        timeline.SetDelay(1);
        float seen = -1;
        bool runningSeen = false;
        // The write runs while the timeline still counts as running.
        timeline.FinishAtOnce(0.00001f, [&] {
            seen = timeline.Progress();
            runningSeen = timeline.TimelineRunning();
        });
        EXPECT_FLOAT_EQ(seen, c.progressSeen);
        EXPECT_TRUE(runningSeen);
        EXPECT_FLOAT_EQ(timeline.GetDuration(), c.durationAfter);
        EXPECT_FALSE(timeline.TimelineRunning());
        EXPECT_DOUBLE_EQ(timeline.GetCurrentTime(), 0);
        // Time and delay are both reset to 0, although the delay was set to 1.
        EXPECT_DOUBLE_EQ(timeline.GetDelayTime(), 0);
    }

    AnimationTimeline throwing;
    throwing.SetDuration(0);
    // The write's exception reaches the caller, yet the run is still left stopped.
    EXPECT_THROW(
        throwing.FinishAtOnce(0, [] { throw std::runtime_error("setter failed"); }), std::runtime_error);
    EXPECT_FALSE(throwing.TimelineRunning());
    // Progress is no longer that of a one-second run.
    EXPECT_FLOAT_EQ(throwing.Progress(), 0);
}

} // namespace
