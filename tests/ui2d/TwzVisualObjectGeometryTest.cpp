// Visual object geometry: local and absolute coordinates under scale, rotation and nesting,
// the caches that follow a moved ancestor or a new parent, size and place setters, and the
// opacity, enabled and visible states inherited from ancestors.

#include "TestScene.h"
#include "Ui2dTestClasses.h"

#include "graphics/TwzBounds.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Properties.h"
#include "platform/rtl/Streams.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzVisualObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui2dtest;

namespace {

// Transformed coordinates go through rotation, so points and rectangles are compared within this
// margin rather than exactly.
constexpr float kTolerance = 1e-3f;

/// A visual object whose input state a test can set, as the input layer will.
class TFocusableObject : public TwzVisualObject {
    RTL_CLASS(TFocusableObject, TwzVisualObject)
public:
    // The constructor makes the object focusable so the scene can take it as its focus, and the
    // using-declaration lets a test set the focused flag directly.
    explicit TFocusableObject(rtl::TComponent* owner)
        : TwzVisualObject(owner)
    {
        SetCanFocused(true);
    }
    using TwzVisualObject::SetIsFocused;
};

RTL_IMPLEMENT_CLASS(TFocusableObject)

void ExpectPoint(const TwzPoint& actual, const TwzPoint& expected)
{
    // Each coordinate is checked separately, so a failure names the axis that drifted.
    EXPECT_NEAR(actual.X, expected.X, kTolerance);
    EXPECT_NEAR(actual.Y, expected.Y, kTolerance);
}

void ExpectRect(const TwzRect& actual, const TwzRect& expected)
{
    EXPECT_NEAR(actual.Left, expected.Left, kTolerance);
    EXPECT_NEAR(actual.Top, expected.Top, kTolerance);
    EXPECT_NEAR(actual.Right, expected.Right, kTolerance);
    EXPECT_NEAR(actual.Bottom, expected.Bottom, kTolerance);
}

// Every object Make creates, and the test scene, has form as its owner; each test builds its own
// tree on top of that.
class VisualGeometry : public Ui2dTest {
protected:
    void SetUp() override
    {
        Ui2dTest::SetUp();
        form.reset(new TTestObject(nullptr));
        scene = new TestScene(form.get());
    }

    // Bounds are set before the parent, so an object joins its parent with its place and size
    // already set; a null parent leaves it a free-standing object, and an empty name leaves it
    // unnamed.
    template <class T = TwzVisualObject>
    T* Make(TwzObject* parent, float x, float y, float width, float height, const std::string& name = {})
    {
        auto* object = new T(form.get());
        if (!name.empty())
            object->SetName(name);
        object->SetBounds(x, y, width, height);
        if (parent)
            object->SetParent(parent);
        return object;
    }

    /// A root of the scene that stays where it is put (the host has no size to fit it to).
    TwzVisualObject* MakeRoot(float width = 200, float height = 200)
    {
        // Only a root added to the scene is reached by the host's focus, design-time and layout
        // state; objects made without MakeRoot stand outside the scene.
        TwzVisualObject* root = Make(nullptr, 0, 0, width, height, "root");
        scene->AddObject(root);
        return root;
    }

    rtl::TOwned<TTestObject> form;
    TestScene* scene = nullptr;
};

TEST_F(VisualGeometry, LocalPointsMapThroughScaleRotationAndNesting)
{
    struct Transform {
        TwzPoint position { 0, 0 };
        TwzPoint scale { 1, 1 };
        float angle = 0;
        // The rotation centre is a fraction of the size: with the default 100 x 50, (0.5, 0.5) is
        // the local point (50, 25).
        TwzPoint centre { 0.5f, 0.5f };
        float width = 100;
        float height = 50;
    };
    struct Case {
        const char* name;
        bool nested;
        Transform parent;
        Transform object;
        TwzPoint local;
        TwzPoint expected;
    };
    // Worked case: a quarter turn about (50, 25) takes local (0, 0), offset (-50, -25), to offset
    // (25, -50), so the point lands at (75, -25). With scale 2 and a half turn, the centre (50,
    // 25) stays put and is then doubled to (100, 50), so the turn happens before the scale.
    const Case cases[] = {
        { "scaled and moved", false, {}, { { 10, 20 }, { 2, 2 } }, { 5, 5 }, { 20, 30 } },
        { "quarter turn about the centre, first corner", false, {}, { {}, { 1, 1 }, 90 }, { 0, 0 },
            { 75, -25 } },
        { "quarter turn about the centre, far corner", false, {}, { {}, { 1, 1 }, 90 }, { 100, 50 },
            { 25, 75 } },
        { "turn about the top left, then scaled and moved", false, {}, { { 5, 5 }, { 2, 1 }, 90, { 0, 0 } },
            { 10, 0 }, { 5, 15 } },
        { "the centre turns in unscaled units", false, {}, { { 0, 0 }, { 2, 2 }, 180 }, { 50, 25 },
            { 100, 50 } },
        { "inside a scaled, moved parent", true, { { 100, 100 }, { 2, 2 } }, { { 10, 10 } }, { 5, 0 },
            { 130, 120 } },
        { "inside a parent turned half way", true, { {}, { 1, 1 }, 180, { 0.5f, 0.5f }, 100, 100 },
            { { 10, 10 }, { 1, 1 }, 0, { 0.5f, 0.5f }, 10, 10 }, { 0, 0 }, { 90, 90 } },
        { "turned child of a scaled parent", true, { { 0, 0 }, { 3, 3 } },
            { { 10, 0 }, { 1, 1 }, 90, { 0, 0 }, 10, 10 }, { 10, 0 }, { 30, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bounds go first, because the rotation centre is a fraction of the size they set; scale,
        // centre and angle follow.
        auto apply = [](TwzVisualObject& o, const Transform& t) {
            o.SetBounds(t.position.X, t.position.Y, t.width, t.height);
            o.GetScale()->SetPoint(t.scale);
            o.GetRotateCenter()->SetPoint(t.centre);
            o.SetRotateAngle(t.angle);
        };
        // A parent is built only for the nested cases; otherwise the object itself is the root
        // that is freed at the end.
        TwzVisualObject* parent = c.nested ? Make(nullptr, 0, 0, 0, 0) : nullptr;
        if (parent)
            apply(*parent, c.parent);
        TwzVisualObject* object = Make(parent, 0, 0, 0, 0);
        apply(*object, c.object);

        const TwzPoint absolute = object->LocalToAbsolute(c.local);
        ExpectPoint(absolute, c.expected);
        // Mapping the result back must give the local point again, so each case also checks that
        // the inverse matches the forward mapping.
        ExpectPoint(object->AbsoluteToLocal(absolute), c.local);
        (parent ? static_cast<TwzObject*>(parent) : object)->Free();
    }
}

TEST_F(VisualGeometry, AbsoluteRectIsTheBoxAroundTheTurnedAndScaledCorners)
{
    // Worked numbers: the turned box spans x 25..75 in the parent, and the parent's x scale 2 plus
    // its x 20 give 20 + 2 * 25 = 70 and 20 + 2 * 75 = 170; y only shifts by 10, so -25..75
    // becomes -15..85.
    TwzVisualObject* parent = Make(nullptr, 20, 10, 300, 300);
    parent->GetScale()->SetPoint({ 2, 1 });
    TwzVisualObject* object = Make(parent, 0, 0, 100, 50);
    object->SetRotateAngle(90);
    // Turned about (50, 25): the box (25, -25, 75, 75) in the parent, then doubled in x.
    ExpectRect(object->GetAbsoluteRect(), { 70, -15, 170, 85 });
    ExpectRect(object->GetParentedRect(), { 0, 0, 100, 50 }); // ignores rotation and scale
}

TEST_F(VisualGeometry, CachedMatricesFollowAncestorsAndANewParent)
{
    TwzVisualObject* root = MakeRoot();
    TwzVisualObject* panel = Make(root, 10, 10, 100, 100);
    TwzVisualObject* item = Make(panel, 5, 5, 10, 10);
    TwzVisualObject* other = Make(root, 100, 0, 50, 50);
    // The item at (5, 5) inside the panel at (10, 10) starts at 15, 15.
    ExpectRect(item->GetAbsoluteRect(), { 15, 15, 25, 25 });

    // Moving the panel must reach the cached matrix of its child: x becomes 30 + 5 = 35.
    panel->GetPosition()->SetX(30);
    ExpectRect(item->GetAbsoluteRect(), { 35, 15, 45, 25 });
    // A scale on the root doubles everything below it: (35, 15) becomes (70, 30).
    root->GetScale()->SetPoint({ 2, 2 });
    ExpectRect(item->GetAbsoluteRect(), { 70, 30, 90, 50 });

    // Moved to another parent, the object is placed from that parent on.
    item->SetParent(other);
    // Under other at (100, 0) with the root still scaled 2: (100 + 5) * 2 = 210 and 5 * 2 = 10.
    ExpectRect(item->GetAbsoluteRect(), { 210, 10, 230, 30 });
    item->SetParent(nullptr);
    // With no parent left, only the item's own bounds place it.
    ExpectRect(item->GetAbsoluteRect(), { 5, 5, 15, 15 });
    item->Free();
}

TEST_F(VisualGeometry, VectorsIgnoreTheTranslationAndSingularMatricesInvertToIdentity)
{
    TwzVisualObject* object = Make(nullptr, 30, 40, 10, 10);
    object->GetScale()->SetPoint({ 2, 3 });
    ExpectPoint(object->LocalToAbsoluteVector({ 1, 1 }), { 2, 3 });
    ExpectPoint(object->AbsoluteToLocalVector({ 2, 3 }), { 1, 1 });
    ExpectPoint(object->LocalToAbsolute({ 1, 1 }), { 32, 43 });

    // An x scale of 0 makes the matrix singular, and the absolute point then comes back unchanged.
    object->GetScale()->SetPoint({ 0, 1 });
    ExpectPoint(object->AbsoluteToLocal({ 7, 9 }), { 7, 9 });
    object->Free();
}

TEST_F(VisualGeometry, RotateAngleIsStoredLessWholeTurns)
{
    // The cases pin the stored range: 540 loses a turn to 180 and -190 gains one to 170, while
    // -180 and 359.5 are kept as given.
    const std::pair<float, float> cases[] = {
        { 540, 180 },
        { -190, 170 },
        { 370, 10 },
        { -180, -180 },
        { 720, 0 },
        { 359.5f, 359.5f },
    };
    TwzVisualObject* object = Make(nullptr, 0, 0, 10, 10);
    for (auto [angle, stored] : cases) {
        SCOPED_TRACE(angle);
        object->SetRotateAngle(angle);
        EXPECT_FLOAT_EQ(object->GetRotateAngle(), stored);
    }
    object->Free();
}

TEST_F(VisualGeometry, OpacityIsClampedAndStoredOnlyWhenNotOne)
{
    struct Case {
        float value;
        float stored;
        bool written;
    };
    // Values are clamped to 0..1; the written flag says whether the text form names Opacity, which
    // it does not for 1, including 1.5 clamped to 1.
    const Case cases[] = { { 1.5f, 1, false }, { -0.2f, 0, true }, { 0.25f, 0.25f, true }, { 1, 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TwzVisualObject* object = Make(nullptr, 0, 0, 10, 10);
        // Starting every case at 0.5 makes each value a change from a stored, non-default opacity.
        object->SetOpacity(0.5f);
        object->SetOpacity(c.value);
        EXPECT_FLOAT_EQ(object->GetOpacity(), c.stored);
        rtl::TMemoryStream text;
        object->SaveObjectAsText(text);
        const std::string written(text.Bytes().begin(), text.Bytes().end());
        // The search runs on the whole text stream, and the stream's text is printed on failure.
        EXPECT_EQ(written.find("Opacity") != std::string::npos, c.written) << written;
        object->Free();
    }
}

TEST_F(VisualGeometry, DisabledLevelsBelowTheRootsChildrenAreDimmed)
{
    TwzVisualObject* root = MakeRoot();
    TwzVisualObject* child = Make(root, 0, 0, 10, 10);
    TwzVisualObject* grandChild = Make(child, 0, 0, 10, 10);
    TwzVisualObject* greatGrandChild = Make(grandChild, 0, 0, 10, 10);

    struct Case {
        const char* name;
        TwzVisualObject* disabled;
        float child, grandChild, greatGrandChild;
    };
    // Each absolutely disabled object below the root's children is dimmed by 0.8, and the factors
    // multiply: a disabled grandchild gives 0.8 and its enabled child 0.8 * 0.8 = 0.64. A disabled
    // child of the root is not dimmed, though its descendants are.
    const Case cases[] = {
        { "nothing disabled", nullptr, 1, 1, 1 },
        { "a disabled child of the root keeps its opacity", child, 1, 0.8f, 0.64f },
        { "a disabled grandchild dims, its enabled child twice", grandChild, 1, 0.8f, 0.64f },
        { "only the last level", greatGrandChild, 1, 1, 0.8f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.disabled)
            c.disabled->SetEnabled(false);
        EXPECT_FLOAT_EQ(root->GetAbsoluteOpacity(), 1);
        EXPECT_FLOAT_EQ(child->GetAbsoluteOpacity(), c.child);
        EXPECT_FLOAT_EQ(grandChild->GetAbsoluteOpacity(), c.grandChild);
        EXPECT_FLOAT_EQ(greatGrandChild->GetAbsoluteOpacity(), c.greatGrandChild);
        // Absolute enablement is false as soon as any ancestor, or the object itself, is disabled.
        EXPECT_EQ(greatGrandChild->GetAbsoluteEnabled(), c.disabled == nullptr);
        // The cases share one tree, so each restores the enabled state before the next.
        if (c.disabled)
            c.disabled->SetEnabled(true);
    }

    // Opacities multiply down the tree and follow a change upstream.
    child->SetOpacity(0.5f);
    // 0.5 * 0.5 gives 0.25 at the great-grandchild; setting the child back to 1 must raise it to
    // 0.5 without touching the great-grandchild.
    grandChild->SetOpacity(0.5f);
    EXPECT_FLOAT_EQ(greatGrandChild->GetAbsoluteOpacity(), 0.25f);
    child->SetOpacity(1);
    EXPECT_FLOAT_EQ(greatGrandChild->GetAbsoluteOpacity(), 0.5f);
}

TEST_F(VisualGeometry, VisibilityCountsVisualAncestorsThroughOtherObjects)
{
    TwzVisualObject* outer = Make(nullptr, 0, 0, 10, 10);
    auto* plain = new TTestObject(form.get());
    // A non-visual object sits between the two visual ones, and the visibility walk has to pass
    // over it.
    plain->SetParent(outer);
    TwzVisualObject* inner = Make(plain, 0, 0, 10, 10);
    EXPECT_TRUE(inner->GetAbsoluteVisible());
    outer->SetVisible(false);
    EXPECT_FALSE(inner->GetAbsoluteVisible());
    // Only the inherited state changes; the inner object's own flag stays true.
    EXPECT_TRUE(inner->GetVisible());
    outer->Free();
}

TEST_F(VisualGeometry, HidingOrDisablingTheFocusedObjectClearsTheHostsFocus)
{
    TwzVisualObject* root = MakeRoot();
    TwzVisualObject* panel = Make(root, 0, 0, 100, 100);
    auto* edit = Make<TFocusableObject>(panel, 0, 0, 10, 10, "edit");

    // Both the host's focus and the object's flag are set, then the log is cleared so that only
    // what follows the hide or disable is checked.
    auto focus = [&] {
        scene->SetFocused(edit);
        edit->SetIsFocused(true);
        scene->ClearLog();
    };
    focus();
    edit->SetVisible(false);
    EXPECT_EQ(scene->GetFocused(), nullptr);
    EXPECT_EQ(scene->Log(), (std::vector<std::string> { "kill:edit" }));

    edit->SetVisible(true);
    focus();
    // The panel is disabled, not the edit itself, so the inherited state alone must drop the
    // focus.
    panel->SetEnabled(false);
    // At once, not when the state is next read (by a paint, say): until then the greyed
    // object would take keys.
    EXPECT_EQ(scene->GetFocused(), nullptr);
    EXPECT_EQ(scene->Log(), (std::vector<std::string> { "kill:edit" }));
    EXPECT_FALSE(edit->GetAbsoluteEnabled());
}

TEST_F(VisualGeometry, NegativeSizesMirrorAtDesignTimeOnly)
{
    TwzVisualObject* root = MakeRoot();
    TwzVisualObject* object = Make(root, 0, 0, 50, 50);
    // Outside design time a negative width is stored as given and the scale is left alone.
    object->SetWidth(-30);
    EXPECT_EQ(object->GetWidth(), -30);
    EXPECT_EQ(object->GetScale()->GetX(), 1);

    scene->SetDesignTime(true);
    // At design time the sign moves into the scale: width 40 with x scale -1, and likewise for the
    // height.
    object->SetWidth(-40);
    EXPECT_EQ(object->GetWidth(), 40);
    EXPECT_EQ(object->GetScale()->GetX(), -1);
    object->SetHeight(-20);
    EXPECT_EQ(object->GetHeight(), 20);
    EXPECT_EQ(object->GetScale()->GetY(), -1);
}

TEST_F(VisualGeometry, SetBoundsRectKeepsTheRotationCentreInPlace)
{
    TwzVisualObject* parent = Make(nullptr, 20, 20, 300, 300);
    TwzVisualObject* object = Make(parent, 10, 10, 40, 40);

    // The rectangle is in the object's local coordinates: its left and top 5 move the position
    // from (10, 10) to (15, 15), and the size becomes 20 x 40.
    object->SetBoundsRect({ 5, 5, 25, 45 });
    ExpectPoint(object->GetPosition()->GetPoint(), { 15, 15 });
    EXPECT_EQ(object->GetWidth(), 20);
    EXPECT_EQ(object->GetHeight(), 40);

    // Turned: the point of the rectangle that becomes the new rotation centre stays put.
    object->SetRotateAngle(30);
    const TwzRect rect { -4, 6, 30, 20 };
    // The new rectangle (-4, 6, 30, 20) is 34 x 14, so its centre is (17, 7) in the new local
    // space and (-4 + 17, 6 + 7) = (13, 13) in the old one; that absolute point must not move.
    const TwzPoint centreBefore = object->LocalToAbsolute({ 13, 13 });
    object->SetBoundsRect(rect);
    ExpectPoint(object->LocalToAbsolute({ 17, 7 }), centreBefore);

    // Dragged past the opposite edge: a positive size and a mirrored scale.
    object->SetRotateAngle(0);
    // Left 20 and right 0 give width 20 with x scale -1, outside design time as well.
    object->SetBoundsRect({ 20, 0, 0, 10 });
    EXPECT_EQ(object->GetWidth(), 20);
    EXPECT_EQ(object->GetScale()->GetX(), -1);
    parent->Free();
}

TEST_F(VisualGeometry, LoadingStoresTheStateAndBuildsTheMatrixAfterwards)
{
    TwzVisualObject* source = Make(nullptr, 5, 6, 80, 40);
    source->GetScale()->SetPoint({ 2, 2 });
    source->SetRotateAngle(30);
    source->SetOpacity(0.5f);
    source->GetMargins()->SetRect({ 5, 5, 5, 5 });
    source->SetClipChildren(true);
    TwzVisualObject* client = Make(source, 0, 0, 10, 10);
    TwzVisualObject* anchored = Make(source, 30, 20, 10, 10);
    // Stored un-laid-out, as a design file written elsewhere could be.
    source->DisableRealign();
    client->SetAlign(vaClient);
    anchored->SetAlign(vaBottomRight);
    source->EnableRealign();

    rtl::TMemoryStream stream;
    source->SaveObjectToStream(stream);
    stream.SetPosition(0);
    auto* loaded = dynamic_cast<TwzVisualObject*>(Create2DObjectFromStream(form.get(), stream));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidth(), 80);
    EXPECT_EQ(loaded->GetHeight(), 40);
    EXPECT_FLOAT_EQ(loaded->GetOpacity(), 0.5f);
    EXPECT_TRUE(loaded->GetClipChildren());
    // Equal local matrices show that the loaded object rebuilds its matrix from the stored
    // position, scale and angle.
    EXPECT_EQ(loaded->GetLocalMatrix(), source->GetLocalMatrix());
    ASSERT_EQ(loaded->GetChildCount(), 2);
    auto* loadedClient = loaded->GetChild(0)->AsVisual();
    auto* loadedAnchored = loaded->GetChild(1)->AsVisual();
    {
        SCOPED_TRACE("laid out once after loading; anchors do not move then");
        // The client child fills 80 x 40 less the margins of 5 set on the source on each side; the
        // bottom-right anchored child keeps its stored rectangle.
        ExpectRect(loadedClient->GetParentedRect(), { 5, 5, 75, 35 });
        ExpectRect(loadedAnchored->GetParentedRect(), { 30, 20, 40, 30 });
    }
    // Both loaded children are in the tab list.
    EXPECT_EQ(loaded->TabList().size(), 2u);

    loaded->SetWidth(100);
    // A width of 80 becoming 100 moves the bottom-right anchored child right by 20: 30 becomes 50.
    ExpectRect(loadedAnchored->GetParentedRect(), { 50, 20, 60, 30 });
    loaded->Free();
    source->Free();
}

TEST_F(VisualGeometry, PropertiesAreReachableByName)
{
    TwzVisualObject* object = Make(nullptr, 0, 0, 10, 10);
    // Dotted names reach the properties of the nested objects, and Align is set from its
    // enumeration name.
    rtl::SetPropText(*object, "Position.X", "12.5");
    rtl::SetPropText(*object, "Align", "vaFitRight");
    rtl::SetPropText(*object, "Padding.Left", "3");
    EXPECT_EQ(object->GetPosition()->GetX(), 12.5f);
    EXPECT_EQ(object->GetAlign(), vaFitRight);
    EXPECT_EQ(object->GetPadding()->GetLeft(), 3);
    // The position set by name moves the matrix too, so local (0, 0) maps to (12.5, 0).
    ExpectPoint(object->LocalToAbsolute({ 0, 0 }), { 12.5f, 0 });
    const rtl::TPropInfo* visible = object->ClassInfo().FindProp("IsVisible");
    ASSERT_NE(visible, nullptr);
    // The property getter returns a variant, and for IsVisible it holds a bool.
    EXPECT_EQ(std::get<bool>(visible->get(*object)), true);
    object->Free();
}

} // namespace
