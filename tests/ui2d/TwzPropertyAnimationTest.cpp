/*
 * Tests animations that write a visual object's properties through dotted property paths: float,
 * colour, gradient, rectangle, bitmap, key-frame and path animations, all stepped by the fixture's
 * Advance ticks. TPaintedObject supplies the property kinds through its own property table. Each
 * animation built by Make is its child, which makes it the target. Later groups check storage in
 * object text, palette registration order, the AnimateFloat and AnimateFloatWait helpers, and a
 * linked target freed during a run.
 */
#include "AnimationTestSupport.h"

#include "graphics/ObjectText.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "graphics/TwzGradient.h"
#include "graphics/TwzGradientPoints.h"
#include "graphics/TwzPathData.h"
#include "graphics/TwzPosition.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzPropertyAnimations.h"

#include "platform/rtl/Properties.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/FakeApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace ui2dtest;

namespace {

// A visual object with the kinds of property the animations write: a brush (colour text and
// a gradient inside), a picture, a colour number and a text that is no colour.
class TPaintedObject : public TwzVisualObject {
    RTL_CLASS(TPaintedObject, TwzVisualObject)
public:
    explicit TPaintedObject(rtl::TComponent* owner)
        : TwzVisualObject(owner)
        , m_fill(std::make_unique<TwzBrush>(wzBrushSolid, 0xFFFFFFFF))
        , m_picture(std::make_unique<TwzBitmap>(1, 1))
    {
        // Counts changes to the owned brush's gradient, so the gradient test can see how many
        // notifications one step causes.
        m_fill->GetGradient()->OnChanged.Bind<&TPaintedObject::GradientChanged>(this);
    }
    [[nodiscard]] TwzBrush* GetFill() const { return m_fill.get(); }
    // Keeps the owned brush and hands the value to its Assign, so the gradient bound in the
    // constructor stays the one animated. A null value leaves the fill as it is.
    void SetFill(TwzBrush* value)
    {
        if (value)
            m_fill->Assign(*value);
    }
    [[nodiscard]] TwzBitmap* GetPicture() const { return m_picture.get(); }
    void SetPicture(TwzBitmap* value)
    {
        if (value)
            m_picture->Assign(*value);
    }
    [[nodiscard]] uint32_t GetColorNumber() const { return m_colorNumber; }
    void SetColorNumber(uint32_t value) { m_colorNumber = value; }
    void GradientChanged(rtl::TObject*) { ++gradientChanges; }

    int gradientChanges = 0;

private:
    std::unique_ptr<TwzBrush> m_fill;
    std::unique_ptr<TwzBitmap> m_picture;
    uint32_t m_colorNumber = 0;
};

// Fill and Picture are published as object properties. ColorNumber is an integer tagged with the
// TwzColor type name, which the colour test expects to be written as a number.
constexpr rtl::TPropInfo kPaintedProps[] = {
    RTL_PROP(TPaintedObject, Fill, Class, rtl::kNoDefault),
    RTL_PROP(TPaintedObject, Picture, Class, rtl::kNoDefault),
    RTL_PROP(TPaintedObject, ColorNumber, Integer, 0u).WithTypeName("TwzColor"),
};

} // namespace

// Registers the class with kPaintedProps; property paths such as Fill.Color find its members
// through these entries.
RTL_IMPLEMENT_CLASS(TPaintedObject, .props = kPaintedProps)

namespace {

class TwzPropertyAnimations : public AnimationTest {
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        painted = new TPaintedObject(form.get());
        painted->SetParent(root);
    }

    // Creates the animation, owned by the form and parented under painted, which makes painted its
    // target. The requires-expression sets the name only for types that have SetPropertyName. The
    // default duration of 0.2 s is four 50 ms ticks.
    template <class T> T* Make(const std::string& propertyName, float duration = 0.2f)
    {
        auto* a = new T(form.get());
        a->SetParent(painted);
        a->SetDuration(duration);
        if constexpr (requires { a->SetPropertyName(propertyName); })
            a->SetPropertyName(propertyName);
        return a;
    }

    /// Runs `a` from Start to the end in 50 ms ticks, calling `check` with the progress
    /// after Start and after each tick.
    template <class F> static void Run(TwzAnimation& a, F check)
    {
        a.Start();
        check(a.NormalizedTime());
        while (a.GetRunning()) {
            Advance(50);
            check(a.GetRunning() ? a.NormalizedTime() : (a.GetInverse() ? 0.0f : 1.0f));
        }
    }

    TPaintedObject* painted = nullptr;
};

TEST_F(TwzPropertyAnimations, FloatFollowsEveryEasingInEveryDirection)
{
    // Covers each interpolation kind and animation type between the named bounds. Each case is a
    // 0.4 s run from 0.2 to 0.8, eight ticks of 50 ms.
    for (int kind = wzInterpolationLinear; kind <= wzInterpolationBounce; ++kind) {
        for (int type = wzAnimationIn; type <= wzAnimationInOut; ++type) {
            SCOPED_TRACE(std::string(rtl::EnumName(static_cast<TwzInterpolationType>(kind))) + " "
                + std::string(rtl::EnumName(static_cast<TwzAnimationType>(type))));
            auto* a = Make<TwzFloatAnimation>("Opacity", 0.4f);
            a->SetInterpolation(static_cast<TwzInterpolationType>(kind));
            a->SetAnimationType(static_cast<TwzAnimationType>(type));
            a->SetStartValue(0.2f);
            a->SetStopValue(0.8f);
            std::vector<float> written;
            a->Start();
            written.push_back(painted->GetOpacity());
            for (int i = 0; i < 8; ++i)
                Advance(50);
            written.push_back(painted->GetOpacity());
            EXPECT_FLOAT_EQ(written.front(), 0.2f);
            EXPECT_FLOAT_EQ(written.back(), 0.8f);
            EXPECT_FALSE(a->GetRunning());
            // Half-way, the value is the curve's own.
            a->Start();
            for (int i = 0; i < 4; ++i)
                Advance(50);
            const double eased = Ease(
                static_cast<TwzInterpolationType>(kind), 0.2, 0, 1, 0.4, static_cast<TwzAnimationType>(type));
            EXPECT_NEAR(painted->GetOpacity(), 0.2 + 0.6 * eased, 1e-4);
            a->Free();
        }
    }
}

TEST_F(TwzPropertyAnimations, FloatStartFromCurrentDelayAndLoop)
{
    painted->SetOpacity(0.4f);
    auto* a = Make<TwzFloatAnimation>("opacity");
    a->SetStartFromCurrent(true);
    a->SetStopValue(1);
    a->SetDelay(0.1f);
    a->Start();
    // Taken from the object, the start is 0.4. The 0.1 s delay uses two ticks; the third, 50 ms
    // into the 0.2 s run, gives 0.4 + 0.6 * 0.25 = 0.55.
    EXPECT_FLOAT_EQ(a->GetStartValue(), 0.4f);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.4f);
    Advance(50);
    Advance(50); // the delay is used up
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.4f);
    Advance(50);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.55f);

    a->Stop();
    a->SetLoop(true);
    a->SetAutoReverse(true);
    a->SetDelay(0);
    a->SetStartFromCurrent(false);
    std::vector<float> values;
    a->Start();
    for (int i = 0; i < 8; ++i) {
        Advance(50);
        values.push_back(painted->GetOpacity());
    }
    // The start stays at 0.4 from the earlier run. With auto-reverse, the value rises in four
    // ticks to 1, then falls in four ticks back to 0.4.
    const std::vector<float> expected { 0.55f, 0.7f, 0.85f, 1, 0.85f, 0.7f, 0.55f, 0.4f };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-5) << i;
}

TEST_F(TwzPropertyAnimations, ColorWritesTextOrNumberAndSkipsPathNamesThatAreNoObjects)
{
    struct Case {
        const char* path;
        const char* edge;
    };
    // Each path must reach the brush's Color text. The variants check that a middle name naming no
    // object property is skipped, and that spaces and case are ignored.
    const Case cases[] = {
        { "Fill.Color", "colour text of a sub-object" },
        { "Fill.Nonexistent.Color", "a middle name that is no object property is skipped" },
        { " fill . color ", "names are trimmed and case is ignored" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        auto* a = Make<TwzColorAnimation>(c.path, 0.2f);
        a->SetStartValue("#FFFF0000");
        a->SetStopValue("#FF0000FF");
        a->Start();
        EXPECT_EQ(painted->GetFill()->GetColor(), "#FFFF0000");
        Advance(100);
        EXPECT_EQ(painted->GetFill()->GetColor(), "#FF80007F");
        Advance(100);
        EXPECT_EQ(painted->GetFill()->GetColor(), "#FF0000FF");
        a->Free();
    }

    // ColorNumber is read and written as a number. Starting from current gives its colour text,
    // and Stop writes the stop value, 0.
    auto* number = Make<TwzColorAnimation>("ColorNumber");
    painted->SetColorNumber(0xFF00FF00);
    number->SetStartFromCurrent(true);
    number->SetStopValue("#00000000");
    number->Start();
    EXPECT_EQ(number->GetStartValue(), "#FF00FF00");
    number->Stop();
    EXPECT_EQ(painted->GetColorNumber(), 0u);

    // A property of another kind is never written; the time line runs all the same.
    auto* wrong = Make<TwzColorAnimation>("Opacity");
    wrong->SetStopValue("#00000000");
    wrong->Start();
    EXPECT_TRUE(wrong->GetRunning());
    wrong->Stop();
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 1);
}

TEST_F(TwzPropertyAnimations, GradientChangesTheStopsAllThreeHaveAndNotifiesOnce)
{
    // The target has three stops, the start three and the stop two. Only the first two indexes
    // exist in all three and are written; the third keeps its colour, and no offset changes.
    TwzGradient& target = *painted->GetFill()->GetGradient();
    target.GetPoints()->Clear();
    target.GetPoints()->Add(0xFF000000, 0);
    target.GetPoints()->Add(0xFF000000, 0.5f);
    target.GetPoints()->Add(0xFF123456, 1);
    auto* a = Make<TwzGradientAnimation>("Fill.Gradient");
    TwzGradientPoints& start = *a->GetStartValue()->GetPoints();
    start.Clear();
    start.Add(0xFFFF0000, 0);
    start.Add(0xFF00FF00, 0.3f);
    start.Add(0xFF0000FF, 1);
    TwzGradientPoints& stop = *a->GetStopValue()->GetPoints();
    stop.Clear();
    stop.Add(0xFF0000FF, 0);
    stop.Add(0xFFFF0000, 1);
    a->Start();
    Advance(100);
    // The count taken after the first tick must rise by exactly one on the next tick, one
    // notification per step however many stops change.
    const int changes = painted->gradientChanges;
    Advance(100);
    EXPECT_EQ(painted->gradientChanges, changes + 1);
    EXPECT_EQ(target.GetPoints()->GetPoint(0)->GetColor(), "#FF0000FF");
    EXPECT_EQ(target.GetPoints()->GetPoint(1)->GetColor(), "#FFFF0000");
    EXPECT_EQ(target.GetPoints()->GetPoint(2)->GetColor(), "#FF123456"); // not in the stop gradient
    EXPECT_FLOAT_EQ(target.GetPoints()->GetPoint(1)->GetOffset(), 0.5f); // offsets stay

    // From the current gradient: the start takes its stops.
    auto* current = Make<TwzGradientAnimation>("Fill.Gradient");
    current->SetStartFromCurrent(true);
    current->Start();
    EXPECT_EQ(current->GetStartValue()->GetPoints()->Count(), 3);
    EXPECT_EQ(current->GetStartValue()->GetPoints()->GetPoint(2)->GetColor(), "#FF123456");
}

TEST_F(TwzPropertyAnimations, RectAssignsEverySideOnce)
{
    auto* a = Make<TwzRectAnimation>("Margins");
    // The start value is the empty rectangle, so half-way through the 0.2 s run each side is half
    // of the stop value.
    a->GetStopValue()->SetRect({ 10, 20, 30, 40 });
    a->Start();
    Advance(100);
    EXPECT_EQ(painted->GetMargins()->GetRect(), (TwzRect { 5, 10, 15, 20 }));
    a->Stop();
    EXPECT_EQ(painted->GetMargins()->GetRect(), (TwzRect { 10, 20, 30, 40 }));

    auto* back = Make<TwzRectAnimation>("Margins");
    // The start is taken from the current margins, and Stop writes this animation's default stop
    // value, the empty rectangle.
    back->SetStartFromCurrent(true);
    back->Start();
    EXPECT_EQ(back->GetStartValue()->GetRect(), (TwzRect { 10, 20, 30, 40 }));
    back->Stop();
    EXPECT_EQ(painted->GetMargins()->GetRect(), (TwzRect {}));

    // A property holding an object of another class is left as it is.
    auto* wrong = Make<TwzRectAnimation>("Position");
    wrong->GetStopValue()->SetRect({ 1, 2, 3, 4 });
    wrong->Start();
    wrong->Stop();
    EXPECT_EQ(painted->GetPosition()->GetPoint(), (TwzPoint {}));
}

TEST_F(TwzPropertyAnimations, BitmapCrossFades)
{
    // At the start the picture is the start bitmap; half-way each channel is within 3 of 128; at
    // the end it equals the stop bitmap.
    auto* a = Make<TwzBitmapAnimation>("Picture", 0.2f);
    TwzBitmap red(2, 2);
    red.Clear(0xFFFF0000);
    TwzBitmap blue(2, 2);
    blue.Clear(0xFF0000FF);
    a->SetStartValue(&red);
    a->SetStopValue(&blue);
    a->Start();
    ASSERT_EQ(painted->GetPicture()->GetWidth(), 2);
    EXPECT_EQ(painted->GetPicture()->Pixels()[3], 0xFFFF0000u);
    Advance(100);
    const uint32_t mid = painted->GetPicture()->Pixels()[0];
    EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), 128, 3);
    EXPECT_NEAR(static_cast<int>(mid & 0xFF), 128, 3);
    Advance(100);
    EXPECT_EQ(painted->GetPicture()->Pixels()[0], 0xFF0000FFu);
}

TEST_F(TwzPropertyAnimations, KeyFramesPickTheBracketingPair)
{
    // The drag-over bounce of the built-in style.
    auto* bounce = Make<TwzFloatKeyAnimation>("Margins.Top", 0.6f);
    bounce->SetLoop(true);
    auto AddFloatKey = [](TwzKeys& keys, float key, float value) {
        auto* k = static_cast<TwzFloatKey*>(keys.Add());
        k->SetKey(key);
        k->SetValue(value);
    };
    AddFloatKey(*bounce->GetKeys(), 0, 0);
    AddFloatKey(*bounce->GetKeys(), 0.5f, -20);
    AddFloatKey(*bounce->GetKeys(), 1, 0);
    bounce->Start();
    std::vector<float> tops;
    for (int i = 0; i < 6; ++i) {
        Advance(100);
        tops.push_back(painted->GetMargins()->GetTop());
    }
    const std::vector<float> expected { -20.0f / 3, -40.0f / 3, -20, -40.0f / 3, -20.0f / 3, 0 };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(tops[i], expected[i], 1e-3) << i;
    bounce->Free();

    // One key is no pair: nothing is written.
    painted->GetMargins()->SetTop(7);
    // A single key gives FindKeys no pair, so neither the run nor Stop writes, and Top keeps 7.
    auto* single = Make<TwzFloatKeyAnimation>("Margins.Top");
    AddFloatKey(*single->GetKeys(), 0, 100);
    single->Start();
    single->Stop();
    EXPECT_FLOAT_EQ(painted->GetMargins()->GetTop(), 7);

    // Colour keys; the first key takes the current colour.
    painted->GetFill()->SetColor("#FF00FF00");
    // A 0.2 s run. On Start, the first key's value is replaced by the current colour. 100 ms lands
    // exactly on the 0.5 key; 150 ms is half-way between the 0.5 and 1 keys.
    auto* colors = Make<TwzColorKeyAnimation>("Fill.Color");
    colors->SetStartFromCurrent(true);
    for (const auto& [key, value] :
        { std::pair { 0.0f, "#FFFFFFFF" }, { 0.5f, "#FFFF0000" }, { 1.0f, "#FF0000FF" } }) {
        auto* k = static_cast<TwzColorKey*>(colors->GetKeys()->Add());
        k->SetKey(key);
        k->SetValue(value);
    }
    colors->Start();
    EXPECT_EQ(static_cast<TwzColorKey*>(colors->GetKeys()->GetKey(0))->GetValue(), "#FF00FF00");
    Advance(100);
    EXPECT_EQ(painted->GetFill()->GetColor(), "#FFFF0000");
    Advance(50);
    EXPECT_EQ(painted->GetFill()->GetColor(), "#FF80007F");
}

TEST(TwzKeys, KeysClampAndFindKeysTakesTheFirstBracketingPair)
{
    // Keys are clamped into 0..1, so -1 becomes 0 and 2 becomes 1. FindKeys fails with no keys and
    // past 1. For 0.5, the first bracketing pair, keys 0 and 1, wins over the two equal 0.5 keys;
    // 0.7 falls between keys 2 and 3.
    TwzKeys keys(TwzFloatKey::StaticClass());
    TwzKey* first = nullptr;
    TwzKey* second = nullptr;
    EXPECT_FALSE(keys.FindKeys(0.5f, first, second));
    for (const float key : { -1.0f, 0.5f, 0.5f, 2.0f })
        static_cast<TwzKey*>(keys.Add())->SetKey(key);
    EXPECT_FLOAT_EQ(keys.GetKey(0)->GetKey(), 0);
    EXPECT_FLOAT_EQ(keys.GetKey(3)->GetKey(), 1);
    ASSERT_TRUE(keys.FindKeys(0.5f, first, second));
    EXPECT_EQ(first, keys.GetKey(0));
    EXPECT_EQ(second, keys.GetKey(1));
    ASSERT_TRUE(keys.FindKeys(0.7f, first, second));
    EXPECT_EQ(first, keys.GetKey(2));
    EXPECT_FALSE(keys.FindKeys(1.2f, first, second)); // an overshooting curve
}

TEST_F(TwzPropertyAnimations, PathMovesTheParentAlongTheSplineAndTurnsIt)
{
    // The path animation needs a scene canvas: one drawing on an 8 by 8 bitmap is set here and
    // cleared at the end.
    TwzBitmap surface(8, 8);
    TwzCanvasGdiPlus canvas(&surface);
    scene->SetCanvas(&canvas);
    // Positions are the path added to the start point (100, 100). The square path ends at (0, 10),
    // giving (100, 110), and x stays within 100 to 110, with a 2-pixel margin for the spline.
    painted->GetPosition()->SetPoint({ 100, 100 });
    auto* a = Make<TwzPathAnimation>("", 0.4f);
    a->SetRotate(true);
    TwzPathData& path = *a->GetPath();
    path.MoveTo({ 0, 0 });
    path.LineTo({ 10, 0 });
    path.LineTo({ 10, 10 });
    path.LineTo({ 0, 10 });
    a->Start();
    EXPECT_EQ(painted->GetPosition()->GetPoint(), (TwzPoint { 100, 100 }));
    std::vector<float> angles;
    bool turned = false;
    for (int i = 0; i < 8; ++i) {
        Advance(50);
        turned = turned || painted->GetRotateAngle() != 0;
        const TwzPoint p = painted->GetPosition()->GetPoint();
        EXPECT_GE(p.X, 100 - 2);
        EXPECT_LE(p.X, 110 + 2);
    }
    EXPECT_TRUE(turned);
    // The run ends on the last point, not beyond it.
    EXPECT_NEAR(painted->GetPosition()->GetX(), 100, 1e-3);
    EXPECT_NEAR(painted->GetPosition()->GetY(), 110, 1e-3);
    const float finalAngle = painted->GetRotateAngle();
    a->Start(); // progress 0 along the previous spline from the previous start point
    EXPECT_FLOAT_EQ(painted->GetRotateAngle(), finalAngle);
    scene->SetCanvas(nullptr);
}

// The step goes on after each coordinate it writes, whose handlers may free the moved object
// and the animation inside it: the rest of the step still finds them whole, and no tick after
// it runs the animation again.
TEST_F(TwzPropertyAnimations, APathStepWhoseMoveFreesTheObjectRunsToItsEnd)
{
    TwzBitmap surface(8, 8);
    TwzCanvasGdiPlus canvas(&surface);
    scene->SetCanvas(&canvas);
    auto* a = Make<TwzPathAnimation>("", 0.4f);
    a->SetRotate(true);
    a->GetPath()->MoveTo({ 0, 0 });
    a->GetPath()->LineTo({ 10, 10 });
    a->Start();
    // Frees painted on its first position change only: exchange clears victim, so later
    // notifications are counted but free nothing. The animation is a child of painted and goes
    // with it.
    struct Freer : rtl::TObject {
        explicit Freer(TwzVisualObject* object)
            : victim(object)
        { }
        void Moved(rtl::TObject*)
        {
            ++moves;
            if (victim)
                std::exchange(victim, nullptr)->Free();
        }
        TwzVisualObject* victim;
        int moves = 0;
    } freer { painted };
    painted->GetPosition()->OnChange.Bind<&Freer::Moved>(&freer);
    Advance(50);
    EXPECT_TRUE(a->IsFreed());
    const int moves = freer.moves;
    EXPECT_GE(moves, 1);
    // No move on the second tick shows that the freed animation is not run again.
    Advance(50);
    EXPECT_EQ(freer.moves, moves);
    scene->SetCanvas(nullptr);
}

TEST_F(TwzPropertyAnimations, PathWithoutCanvasAndSwitcherWriteNothing)
{
    // Without a canvas, the path run and Stop leave the position at (5, 5).
    painted->GetPosition()->SetPoint({ 5, 5 });
    auto* path = Make<TwzPathAnimation>("");
    path->GetPath()->MoveTo({ 0, 0 });
    path->GetPath()->LineTo({ 50, 50 });
    path->Start();
    path->Stop();
    EXPECT_EQ(painted->GetPosition()->GetPoint(), (TwzPoint { 5, 5 }));

    auto* switcher = Make<TwzPathSwitcher>("Opacity", 0.001f);
    // The switcher's default duration is 0.001 s, also when built alone with no owner. With
    // PathTrue set, it still writes nothing to Opacity.
    EXPECT_FLOAT_EQ(rtl::TOwned<TwzPathSwitcher>(new TwzPathSwitcher(nullptr))->GetDuration(), 0.001f);
    switcher->SetPathTrue("a");
    switcher->Start();
    switcher->Stop();
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 1);
}

} // namespace

// ---- stored form and registration -----------------------------------------------------------

namespace {

// Returns what SaveObjectAsText wrote, taking GetSize bytes from the stream's memory.
std::string AsText(TwzObject& object)
{
    rtl::TMemoryStream text;
    object.SaveObjectAsText(text);
    return std::string(reinterpret_cast<const char*>(text.Memory()), static_cast<size_t>(text.GetSize()));
}

// Writes the text and rewinds to 0 so the reader starts at the first byte. The created object has
// no owner; the returned TOwned holds it.
rtl::TOwned<TwzObject> FromText(const std::string& text)
{
    rtl::TMemoryStream input;
    input.WriteBuffer(text.data(), text.size());
    input.SetPosition(0);
    return rtl::TOwned<TwzObject>(Create2DObjectFromTextStream(nullptr, input));
}

// Three keys: the first with its default values, the middle at 0.5 with -20, the last at 1.
// Reading the text back must give the same keys and trigger, and the copy must write identical
// text.
TEST_F(TwzPropertyAnimations, KeysAndTimingRoundTripThroughObjectText)
{
    rtl::TOwned<TwzVisualObject> panel(new TwzVisualObject(nullptr));
    auto* bounce = new TwzFloatKeyAnimation(panel.get());
    bounce->SetParent(panel.get());
    bounce->SetPropertyName("Margins.Top");
    bounce->SetDuration(0.6f);
    bounce->SetLoop(true);
    bounce->SetTrigger("IsDragOver=true");
    bounce->GetKeys()->Add();
    auto* middle = static_cast<TwzFloatKey*>(bounce->GetKeys()->Add());
    middle->SetKey(0.5f);
    middle->SetValue(-20);
    static_cast<TwzKey*>(bounce->GetKeys()->Add())->SetKey(1);
    const std::string text = AsText(*panel);
    EXPECT_NE(text.find("Keys = <"), std::string::npos) << text;
    // Duration, Delay and HideOnFinish are always stored, also at their initial values.
    for (const char* name : { "Duration = ", "Delay = ", "HideOnFinish = False" })
        EXPECT_NE(text.find(name), std::string::npos) << name;

    rtl::TOwned<TwzObject> copy = FromText(text);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetChildCount(), 1);
    auto* read = dynamic_cast<TwzFloatKeyAnimation*>(copy->GetChild(0));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetKeys()->Count(), 3);
    EXPECT_FLOAT_EQ(read->GetKeys()->GetKey(1)->GetKey(), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<TwzFloatKey*>(read->GetKeys()->GetKey(1))->GetValue(), -20);
    EXPECT_EQ(read->GetTrigger(), "IsDragOver=true");
    EXPECT_EQ(AsText(*copy), text);
}

TEST_F(TwzPropertyAnimations, AStoredEnabledAnimationStartsOnceLoaded)
{
    // Read outside any host: the start finishes at once with the end value.
    rtl::TOwned<TwzObject> panel = FromText("object P: TwzVisualObject\n"
                                            "  object A: TwzFloatAnimation\n"
                                            "    Duration = 0.5\n    Delay = 0\n    Enabled = True\n"
                                            "    HideOnFinish = False\n    PropertyName = 'Opacity'\n"
                                            "    StartValue = 0\n    StopValue = 0.25\n  end\nend\n");
    // Loading an Enabled animation starts it. With no host it ends at once, leaving opacity at the
    // 0.25 stop value and Enabled false, while the stored Duration is kept.
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->AsVisual()->GetOpacity(), 0.25f);
    auto* a = dynamic_cast<TwzFloatAnimation*>(panel->GetChild(0));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_FLOAT_EQ(a->GetDuration(), 0.5f);
}

TEST(TwzAnimationRegistration, AnimationsRegisterInPaletteOrder)
{
    // The list shows the latest registration first, so inserting each name at the front rebuilds
    // the registration order.
    RegisterTestClasses();
    // The category list shows the most recently registered class of a category first.
    std::vector<std::string> names;
    for (const ui2d::CategoryEntry& entry : Object2DCategoryList()) {
        if (entry.category == "Animations")
            names.insert(names.begin(), std::string(entry.classInfo->name));
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "TwzColorAnimation", "TwzGradientAnimation", "TwzFloatAnimation",
            "TwzRectAnimation", "TwzBitmapAnimation", "TwzColorKeyAnimation", "TwzFloatKeyAnimation",
            "TwzPathAnimation", "TwzPathSwitcher" }));
    for (const std::string& name : names)
        EXPECT_NE(rtl::FindClass(name), nullptr) << name;
}

// ---- AnimateFloat ---------------------------------------------------------------------------

class TwzAnimateFloat : public TwzPropertyAnimations {
protected:
    /// A headless application whose clock drives the animation clock's timer; the waits run
    /// its loop, which moves the time on to each tick.
    void StartApplication()
    {
        // Creates the fake application and sets the animation time source to null; tests that
        // never call this step time with Advance instead.
        app.emplace();
        ui2d::SetAnimationTimeSource(nullptr);
    }

    std::optional<platform::ui::FakeApplication> app;
};

TEST_F(TwzAnimateFloat, AnimateFloatRunsFromTheCurrentValueAndFreesItself)
{
    painted->SetOpacity(0.5f);
    // Linear from 0.5 to 0 over 0.2 s: 0.25 after 100 ms. At the end the helper's child animation
    // frees itself.
    painted->AnimateFloat("Opacity", 0, 0.2f, wzAnimationIn, wzInterpolationLinear);
    ASSERT_EQ(painted->GetChildCount(), 1);
    Advance(100);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.25f);
    Advance(100);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0);
    EXPECT_EQ(painted->GetChildCount(), 0);

    // Hidden: the end value at once, and no child stays behind.
    painted->SetVisible(false);
    painted->AnimateFloat("Opacity", 0.75f, 0.2f, wzAnimationIn, wzInterpolationLinear);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.75f);
    EXPECT_EQ(painted->GetChildCount(), 0);
}

TEST_F(TwzAnimateFloat, ANewAnimationOfTheSamePropertyTakesOverFromTheCurrentValue)
{
    painted->SetOpacity(1);
    // Over a 1 s run, 500 ms leaves opacity at 0.5.
    painted->AnimateFloat("Opacity", 0, 1, wzAnimationIn, wzInterpolationLinear);
    Advance(500);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.5f);
    // The running one stands at its end and frees itself; the new one starts from there. Left
    // running, the first would outlast the second and leave 0, not the value asked for last.
    painted->AnimateFloat("Opacity", 0.75f, 0.2f, wzAnimationIn, wzInterpolationLinear);
    ASSERT_EQ(painted->GetChildCount(), 1);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0);
    // Twenty 50 ms ticks are 1 s, well past the new 0.2 s run.
    for (int i = 0; i < 20; ++i)
        Advance(50);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.75f);
    EXPECT_EQ(painted->GetChildCount(), 0);
}

TEST_F(TwzAnimateFloat, AnimateFloatWaitRunsTheLoopUntilTheEndValue)
{
    StartApplication();
    const int64_t start = app->TickMs();
    // Back interpolation with the Out type. The wait returns only once the value is exactly 40 and
    // the child is gone.
    painted->AnimateFloatWait("Position.X", 40, 0.2f, wzAnimationOut, wzInterpolationBack);
    EXPECT_FLOAT_EQ(painted->GetPosition()->GetX(), 40);
    // Ticks of 33 ms: the end comes with the seventh.
    EXPECT_EQ(app->TickMs() - start, 7 * 33);
    EXPECT_EQ(painted->GetChildCount(), 0);
}

TEST_F(TwzAnimateFloat, AnimateFloatWaitWithoutAnApplicationWritesTheEndValue)
{
    // With no application, the 5 s run is skipped and the end value is written at once.
    painted->AnimateFloatWait("Opacity", 0.125f, 5, wzAnimationIn, wzInterpolationLinear);
    EXPECT_FLOAT_EQ(painted->GetOpacity(), 0.125f);
    EXPECT_EQ(painted->GetChildCount(), 0);
}

TEST_F(TwzAnimateFloat, AnimateFloatWaitEndsWhenItsObjectIsFreed)
{
    StartApplication();
    // The 100 ms timer frees painted from inside the wait's loop. exchange nulls the fixture
    // pointer first, and waiting keeps a copy for the call.
    app->StartTimer(100, [this](uint32_t id) {
        app->StopTimer(id);
        std::exchange(painted, nullptr)->Free();
    });
    TPaintedObject* waiting = painted;
    waiting->AnimateFloatWait("Opacity", 0, 10, wzAnimationIn, wzInterpolationLinear);
    EXPECT_EQ(painted, nullptr);
    EXPECT_LT(app->TickMs(), 1000); // not the ten seconds of the run
    // The wait ends long before the 10 s run would, and the animation clock holds no animations
    // afterwards.
    EXPECT_TRUE(AniThread()->Animations().empty());
}

} // namespace

namespace {

// An object that links to another visual object, as a control links to a part.
class TLinkObject : public TwzVisualObject {
    RTL_CLASS(TLinkObject, TwzVisualObject)
public:
    explicit TLinkObject(rtl::TComponent* owner)
        : TwzVisualObject(owner)
    { }
    [[nodiscard]] TwzVisualObject* GetPartner() const { return m_partner.Get(); }
    void SetPartner(TwzVisualObject* value) { m_partner = value; }

private:
    // The partner is held in a Watch; the last test expects a freed partner to stop being written.
    rtl::Watch<TwzVisualObject> m_partner;
};

// Partner is a component property, so the path Partner.Opacity can walk through it.
constexpr rtl::TPropInfo kLinkProps[] = {
    RTL_PROP(TLinkObject, Partner, Component, nullptr),
};

} // namespace

RTL_IMPLEMENT_CLASS(TLinkObject, .props = kLinkProps)

namespace {

TEST_F(TwzPropertyAnimations, AFreedLinkedTargetIsNoLongerWritten)
{
    auto* holder = new TLinkObject(form.get());
    holder->SetParent(root);
    auto* partner = new TwzVisualObject(form.get());
    partner->SetParent(root);
    holder->SetPartner(partner);
    auto* a = new TwzFloatAnimation(form.get());
    a->SetParent(holder);
    a->SetPropertyName("Partner.Opacity");
    a->SetStopValue(0);
    a->SetStartValue(1);
    a->Start();
    Advance(100);
    // After 100 ms, half of the default 0.2 s run from 1 to 0, opacity is 0.5. After the partner
    // is freed the animation keeps running, and its target resolves to no object.
    EXPECT_FLOAT_EQ(partner->GetOpacity(), 0.5f);
    partner->Free();
    Advance(50); // the target is gone: nothing is written, the time line runs on
    EXPECT_TRUE(a->GetRunning());
    a->Stop();
    EXPECT_EQ(a->Target().Object(), nullptr);
}

} // namespace
