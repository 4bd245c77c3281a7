/*
 * Tests how trigger strings spread through a control's subtree, using the tree drawn below.
 * StartTriggerAnimation and ApplyTriggerEffect reach the control's own animations and effects and
 * those inside style parts, but not those under ordinary children. Animations are started and
 * stopped by name among direct children. A timer on a fake application drives the waiting variant,
 * while a global pump state ticks the fake animations. Every object in the fixture is owned by
 * `control`, so resetting it frees the whole tree.
 */
#include "Ui2dTestClasses.h"

#include "ui2d/Library2D.h"
#include "ui2d/TwzObject.h"

#include "platform/ui/FakeApplication.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ui2dtest;

namespace {

// control
//  +- fade        (animation, trigger "IsMouseOver=true")
//  +- spin        (animation, no trigger)
//  +- glow        (effect)
//  +- stylePart   (part of an applied style)
//  |   +- partFade (animation, trigger)
//  |   +- partGlow (effect)
//  +- plain       (an ordinary child)
//      +- plainFade (animation, trigger)
class TwzObjectTriggers : public Ui2dTest {
protected:
    void SetUp() override
    {
        Ui2dTest::SetUp();
        // Every object below is owned by the control; this is why the waiting test can reset it
        // and call SetUp again for each case.
        control.reset(new TTestObject(nullptr));
        fade = Animation(control.get(), "Fade", "IsMouseOver=true");
        spin = Animation(control.get(), "Spin", "");
        glow = Add(new TFakeEffect(control.get()), control.get());
        stylePart = Add(new TFakeStylePart(control.get()), control.get());
        partFade = Animation(stylePart, "PartFade", "IsMouseOver=true");
        partGlow = Add(new TFakeEffect(control.get()), stylePart);
        plain = Add(new TTestObject(control.get()), control.get());
        plainFade = Animation(plain, "PlainFade", "IsMouseOver=true");
    }

    template <class T> T* Add(T* object, TwzObject* parent)
    {
        object->SetParent(parent);
        return object;
    }

    // The owner is always the control; only the parent varies.
    TFakeAnimation* Animation(TwzObject* parent, const std::string& name, const std::string& trigger)
    {
        auto* a = Add(new TFakeAnimation(control.get()), parent);
        a->SetName(name);
        a->SetTrigger(trigger);
        return a;
    }

    rtl::TOwned<TTestObject> control;
    TFakeAnimation* fade = nullptr;
    TFakeAnimation* spin = nullptr;
    TFakeEffect* glow = nullptr;
    TFakeStylePart* stylePart = nullptr;
    TFakeAnimation* partFade = nullptr;
    TFakeEffect* partGlow = nullptr;
    TTestObject* plain = nullptr;
    TFakeAnimation* plainFade = nullptr;
};

TEST_F(TwzObjectTriggers, TriggersReachStylePartsButNotOrdinaryChildren)
{
    control->StartTriggerAnimation(control.get(), "IsMouseOver=true");
    EXPECT_EQ(fade->triggers, (std::vector<std::string> { "IsMouseOver=true" }));
    EXPECT_EQ(spin->triggers.size(), 1u); // every child animation hears the trigger
    EXPECT_EQ(partFade->triggers.size(), 1u);
    // The style part passes on the original control as the instance, not itself.
    EXPECT_EQ(partFade->lastInstance, control.get());
    EXPECT_TRUE(plainFade->triggers.empty());

    // Starting stops the animations that have a trigger first, in the parts as well.
    EXPECT_EQ(fade->stops, 1);
    EXPECT_EQ(spin->stops, 0);
    EXPECT_EQ(partFade->stops, 2); // the control's stop pass, then the part's own start
    EXPECT_EQ(plainFade->stops, 0);

    control->ApplyTriggerEffect(control.get(), "IsFocused=true");
    EXPECT_EQ(glow->triggers, (std::vector<std::string> { "IsFocused=true" }));
    EXPECT_EQ(partGlow->triggers.size(), 1u);
}

TEST_F(TwzObjectTriggers, AnimationsStartAndStopByNameAmongDirectChildren)
{
    control->StartAnimation("fade");
    // PartFade sits under the style part, so starting by name does not find it.
    control->StartAnimation("PartFade"); // not a direct child
    // "SPIN" stops "Spin" and "fade" started "Fade": names are matched without regard to case.
    control->StopAnimation("SPIN");
    EXPECT_EQ(fade->starts, 1);
    EXPECT_EQ(partFade->starts, 0);
    EXPECT_EQ(spin->stops, 1);
}

TEST_F(TwzObjectTriggers, AHandlerRunByATriggerMayFreeTheControl)
{
    struct Closer : rtl::TObject {
        rtl::TOwned<TTestObject>* victim = nullptr;
        // Resets the fixture's owning pointer, which frees the control while it is still handing
        // out the trigger.
        void Close(rtl::TObject*) { victim->reset(); }
    } closer;
    closer.victim = &control;
    fade->OnTriggered.Bind<&Closer::Close>(&closer);
    // The control and all its children go inside the first animation's trigger.
    TTestObject* raw = control.get();
    raw->StartTriggerAnimation(raw, "IsMouseOver=true");
    EXPECT_EQ(control, nullptr);
}

// The application's loop, one timer tick a turn: each turn moves the fake animations on, and
// the loop ends after `maxTurns`.
struct PumpState {
    std::vector<TFakeAnimation*> animations;
    int turns = 0;
    int maxTurns = 100;
    TFakeAnimation* freeOnTurn = nullptr;
};
// Global so the timer callback can reach it; each case resets it with `{}`.
PumpState g_pump;

void TestTurn(platform::ui::FakeApplication& app)
{
    ++g_pump.turns;
    if (g_pump.freeOnTurn && g_pump.turns == 2) {
        // Taken out of the list before it is freed, so the ticks below never touch it.
        std::erase(g_pump.animations, g_pump.freeOnTurn);
        // The exchange clears the field, so the animation is freed only once.
        std::exchange(g_pump.freeOnTurn, nullptr)->Free();
    }
    for (TFakeAnimation* a : g_pump.animations)
        a->Tick();
    if (g_pump.turns >= g_pump.maxTurns)
        app.Terminate();
}

TEST_F(TwzObjectTriggers, WaitingRunsTheLoopUntilEachAnimationStops)
{
    struct Case {
        const char* name;
        bool withApplication;
        bool freeFade;
        int fadeTicks;
        int expectedTurns;
    };
    // Expected turns: fade's 3 ticks plus partFade's 2 gives 5. When fade is freed on turn 2, 2 +
    // 2 gives 4. A fade of 1000 ticks stops at maxTurns, 100, and partFade gets no further turns.
    const Case cases[] = {
        { "no application: nothing could advance, no wait", false, false, 3, 0 },
        { "each animation waited for in turn", true, false, 3, 3 + 2 },
        { "an animation freed during the wait ends its wait", true, true, 50, 2 + 2 },
        // Once the loop ends, no later wait turns it.
        { "a loop that ends stops the wait", true, false, 1000, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control.reset();
        // Rebuilds both the base fixture and the tree after the old control was freed.
        SetUp();
        fade->ticksToRun = c.fadeTicks;
        partFade->ticksToRun = 2;
        g_pump = {};
        g_pump.animations = { fade, partFade };
        g_pump.freeOnTurn = c.freeFade ? fade : nullptr;
        std::optional<platform::ui::FakeApplication> app;
        if (c.withApplication) {
            app.emplace();
            // Each timer firing runs one pump turn.
            app->StartTimer(10, [&app](uint32_t) { TestTurn(*app); });
        }

        control->StartTriggerAnimationWait(control.get(), "IsMouseOver=true");
        EXPECT_EQ(g_pump.turns, c.expectedTurns);
        // PartFade is triggered once whether or not any loop ran.
        EXPECT_EQ(partFade->triggers.size(), 1u);
        control.reset();
    }
}

TEST_F(TwzObjectTriggers, UpdateStyleReachesEveryDescendant)
{
    struct Styled : TTestObject {
        using TTestObject::TTestObject;
        int updates = 0;
        void UpdateStyle() override
        {
            ++updates;
            TTestObject::UpdateStyle();
        }
    };
    auto* child = new Styled(control.get());
    // Placed under an ordinary child, which triggers do not reach; style updates must still get
    // there.
    child->SetParent(plain);
    control->UpdateStyle();
    EXPECT_EQ(child->updates, 1);
}

} // namespace
