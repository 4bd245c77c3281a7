// The visual object's place in space: local and absolute matrices, rotation by angles,
// conversions, opacity, sizes, repaint requests, the stored rotation and the physics hooks.

#include "Scene3DTestClasses.h"
#include "VisualTestSupport.h"

#include "scene3d/ThvCamera.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Writer.h"

#include <gtest/gtest.h>

using namespace scene3dtest;

namespace {

// The shared fixture supplies the scene, the form and Make; these tests add nothing to it.
class ThvVisualObjectTest : public VisualFixture { };

ThvQuaternion Quaternion(float x, float y, float z, float r)
{
    // The imaginary part is stored as a four-component vector whose last component is always 0
    // here.
    return { { x, y, z, 0 }, r };
}

::testing::AssertionResult NearQuaternion(
    const ThvQuaternion& a, const ThvQuaternion& b, float tolerance = 1e-5f)
{
    // Both parts must match within the tolerance; on failure the message prints both quaternions
    // in full.
    if (Near(a.ImagPart, b.ImagPart, tolerance) && std::fabs(a.RealPart - b.RealPart) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << LogVector(a.ImagPart) << " " << a.RealPart << " is not "
                                         << LogVector(b.ImagPart) << " " << b.RealPart;
}

TEST_F(ThvVisualObjectTest, LocalMatrixHasScaledAxesAndPositionRow)
{
    ThvVisualObject* object = Make();
    object->GetScale()->SetPoint({ 2, 1, 1 });
    object->GetPosition()->SetPoint({ 5, 0, 0 });
    // Matrices are in row form: the scales sit on the diagonal and the position fills the last
    // row; with no parent the absolute matrix equals the local one.
    const ThvMatrix expected { { { 2, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 5, 0, 0, 1 } } };
    EXPECT_EQ(object->GetLocalMatrix(), expected);
    EXPECT_EQ(object->GetAbsoluteMatrix(), expected);
}

TEST_F(ThvVisualObjectTest, OneAngleTurnsAboutTheOwnAxis)
{
    // X and Z turn by the negated angle, Y by the angle itself; the rows are the object's
    // X axis, Y axis (viewing direction) and Z axis (up).
    struct Case {
        // Each case names the turned component, the angle and the expected quaternion plus the
        // object's three world axes.
        const char* name;
        float ThvPoint::*axis;
        float angle;
        ThvQuaternion quaternion;
        ThvVector right, direction, up;
    } const cases[] = {
        { "X -90", &ThvPoint::X, -90, Quaternion(0.707107f, 0, 0, 0.707107f), { 1, 0, 0 }, { 0, 0, 1 },
            { 0, -1, 0 } },
        { "X 33", &ThvPoint::X, 33, Quaternion(-0.284015f, 0, 0, 0.95882f), { 1, 0, 0 },
            { 0, 0.838671f, -0.544639f }, { 0, 0.544639f, 0.838671f } },
        { "X 90", &ThvPoint::X, 90, Quaternion(-0.707107f, 0, 0, 0.707107f), { 1, 0, 0 }, { 0, 0, -1 },
            { 0, 1, 0 } },
        { "Y 90", &ThvPoint::Y, 90, Quaternion(0, 0.707107f, 0, 0.707107f), { 0, 0, -1 }, { 0, 1, 0 },
            { 1, 0, 0 } },
        { "Z 90", &ThvPoint::Z, 90, Quaternion(0, 0, -0.707107f, 0.707107f), { 0, -1, 0 }, { 1, 0, 0 },
            { 0, 0, 1 } },
        { "Z -450 settles at -90", &ThvPoint::Z, -450, Quaternion(0, 0, 0.707107f, 0.707107f), { 0, 1, 0 },
            { -1, 0, 0 }, { 0, 0, 1 } },
    };
    // A new object per case, since each case starts from no rotation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvVisualObject* object = Make();
        ThvPosition& angles = *object->GetRotateAngle();
        // Each component is set alone, since the test after next shows that setting the whole
        // point at once does not turn the object.
        if (c.axis == &ThvPoint::X)
            angles.SetX(c.angle);
        else if (c.axis == &ThvPoint::Y)
            angles.SetY(c.angle);
        else
            angles.SetZ(c.angle);
        // The quaternion holds the sine and cosine of half the angle: X 33 is turned by -33, so
        // sin(-16.5°) ≈ -0.284015 and cos(16.5°) ≈ 0.95882.
        EXPECT_TRUE(NearQuaternion(object->GetQuaternion(), c.quaternion));
        EXPECT_TRUE(Near(object->GetAbsoluteRight(), c.right));
        EXPECT_TRUE(Near(object->GetAbsoluteDirection(), c.direction));
        // For Z -450 the stored component becomes -450 + 360 = -90, and the axes match a Z -90
        // turn.
        EXPECT_TRUE(Near(object->GetAbsoluteUp(), c.up));
        // The component is kept in [-180, 360).
        EXPECT_EQ(angles.GetPoint().*c.axis, hvNormalizeAngle(c.angle));
    }
}

TEST_F(ThvVisualObjectTest, AnglesBackToZeroLeaveNoRotation)
{
    ThvVisualObject* object = Make();
    object->GetRotateAngle()->SetX(90);
    object->GetRotateAngle()->SetZ(30);
    object->GetRotateAngle()->SetZ(0);
    object->GetRotateAngle()->SetX(0);
    // Exact equality, not nearness: undoing the angles in reverse order must leave exactly the
    // identity.
    EXPECT_EQ(object->GetQuaternion(), hvIdentityQuaternion);
    EXPECT_EQ(object->GetLocalMatrix(), hvIdentityMatrix);
}

TEST_F(ThvVisualObjectTest, AFullTurnChangesNothing)
{
    ThvVisualObject* object = Make();
    const int before = scene->updateRequests;
    // 360 normalizes to 0, so the angle changes nothing: the quaternion stays the identity and no
    // repaint is asked for.
    object->GetRotateAngle()->SetX(360);
    EXPECT_EQ(object->GetQuaternion(), hvIdentityQuaternion);
    EXPECT_EQ(object->GetLocalMatrix(), hvIdentityMatrix);
    EXPECT_EQ(scene->updateRequests, before);
}

TEST_F(ThvVisualObjectTest, TheOrderOfAngleChangesMatters)
{
    ThvVisualObject* xFirst = Make();
    xFirst->GetRotateAngle()->SetX(90);
    xFirst->GetRotateAngle()->SetZ(90);
    ThvVisualObject* zFirst = Make();
    zFirst->GetRotateAngle()->SetZ(90);
    zFirst->GetRotateAngle()->SetX(90);
    // Both objects end with the same stored angles but point in different directions, so the
    // angles alone do not fix the orientation.
    EXPECT_EQ(xFirst->GetRotateAngle()->GetPoint(), zFirst->GetRotateAngle()->GetPoint());
    // Each turn is about the object's own, already turned, axis: after X 90 the own Z axis is
    // the world's Y, and turning about it brings the old X axis to the front.
    EXPECT_TRUE(Near(xFirst->GetAbsoluteDirection(), { 1, 0, 0 }));
    EXPECT_TRUE(Near(xFirst->GetAbsoluteUp(), { 0, 1, 0 }));
    EXPECT_TRUE(Near(zFirst->GetAbsoluteDirection(), { 0, 0, -1 }));
    EXPECT_TRUE(Near(zFirst->GetAbsoluteUp(), { 1, 0, 0 }));
}

TEST_F(ThvVisualObjectTest, SettingTheWholeAngleAtOnceDoesNotTurn)
{
    ThvVisualObject* object = Make();
    // SetPoint stores the angles without turning the object.
    object->GetRotateAngle()->SetPoint({ 45, 0, 0 });
    EXPECT_EQ(object->GetQuaternion(), hvIdentityQuaternion);
}

TEST_F(ThvVisualObjectTest, AbsoluteMatrixFollowsEveryAncestor)
{
    ThvVisualObject* parent = Make("parent");
    ThvVisualObject* child = Make("child", parent);
    ThvVisualObject* grandchild = Make("grandchild", child);
    child->GetPosition()->SetPoint({ 1, 0, 0 });
    grandchild->GetPosition()->SetPoint({ 0, 2, 0 });
    parent->GetScale()->SetPoint({ 2, 2, 2 });
    parent->GetPosition()->SetPoint({ 10, 0, 0 });
    // The parent's scale 2 doubles the child and grandchild offsets before the parent's position
    // adds in: x = 2·1 + 10 = 12, y = 2·2 = 4.
    EXPECT_TRUE(Near(grandchild->GetAbsolutePosition(), { 12, 4, 0 }));

    // Moving the parent moves the subtree; the children's own properties stay.
    parent->GetPosition()->SetPoint({ 0, 0, 5 });
    // With the parent at (0, 0, 5) the same chain gives (2, 4, 5), while the grandchild's own
    // Position stays (0, 2, 0).
    EXPECT_TRUE(Near(grandchild->GetAbsolutePosition(), { 2, 4, 5 }));
    EXPECT_EQ(grandchild->GetPosition()->GetPoint(), (ThvPoint { 0, 2, 0 }));

    // A child is at its Position through the parent's absolute matrix.
    const ThvVector expected
        = hvVectorTransform(child->GetPosition()->GetVector(), parent->GetAbsoluteMatrix());
    // A child's place is its Position transformed by the parent's absolute matrix.
    EXPECT_TRUE(Near(child->GetAbsolutePosition(), expected));
}

TEST_F(ThvVisualObjectTest, AChildMovedToAnotherParentTakesItsPlace)
{
    ThvVisualObject* a = Make("a");
    ThvVisualObject* b = Make("b");
    a->GetPosition()->SetPoint({ 10, 0, 0 });
    b->GetPosition()->SetPoint({ 0, 10, 0 });
    ThvVisualObject* child = Make("child", a);
    EXPECT_TRUE(Near(child->GetAbsolutePosition(), { 10, 0, 0 }));
    // Reparenting keeps the child's local position, so it lands at the new parent's place; with no
    // parent it sits at its own position, the origin.
    child->SetParent(b);
    EXPECT_TRUE(Near(child->GetAbsolutePosition(), { 0, 10, 0 }));
    child->SetParent(nullptr);
    EXPECT_TRUE(Near(child->GetAbsolutePosition(), { 0, 0, 0 }));
}

TEST_F(ThvVisualObjectTest, ConversionsBetweenLocalAndWorld)
{
    ThvVisualObject* object = Make();
    object->GetRotateAngle()->SetZ(90);
    object->GetScale()->SetPoint({ 2, 2, 2 });
    object->GetPosition()->SetPoint({ 1, 2, 3 });

    const ThvPoint local { 1, 0, 0 };
    const ThvPoint world = object->LocalToAbsolute(local);
    // Z 90 takes the local X axis to (0, -1, 0); scale 2 gives (0, -2, 0), and the position adds
    // (1, 2, 3), so the result is (1, 0, 3).
    EXPECT_TRUE(Near(world, { 1, 0, 3 }));
    EXPECT_TRUE(Near(object->AbsoluteToLocal(world), local));

    // Directions ignore the translation; the result carries W = 1.
    const ThvVector direction = object->LocalToAbsoluteVector({ 1, 0, 0, 0 });
    // Only rotation and scale apply, giving (0, -2, 0); the position is not added.
    EXPECT_TRUE(Near(direction, { 0, -2, 0 }));
    EXPECT_EQ(direction.W, 1);
    EXPECT_TRUE(Near(object->AbsoluteToLocalVector({ 0, -2, 0, 0 }), { 1, 0, 0 }));
}

TEST_F(ThvVisualObjectTest, ASingularMatrixConvertsPointsUnchanged)
{
    ThvVisualObject* object = Make();
    // A zero scale makes the matrix singular; the inverse then falls back to the identity, so
    // AbsoluteToLocal returns the point unchanged.
    object->GetScale()->SetPoint({ 0, 1, 1 });
    EXPECT_EQ(object->GetInvertAbsoluteMatrix(), hvIdentityMatrix);
    EXPECT_TRUE(Near(object->AbsoluteToLocal({ 3, 4, 5 }), { 3, 4, 5 }));
}

TEST_F(ThvVisualObjectTest, OpacityIsKeptInRangeAndMultipliesDownTheTree)
{
    struct Case {
        float value, stored;
    } const cases[] = { { 1.5f, 1 }, { -0.2f, 0 }, { 0.25f, 0.25f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ThvVisualObject* object = Make();
        object->SetOpacity(c.value);
        EXPECT_EQ(object->GetOpacity(), c.stored);
        EXPECT_EQ(object->GetAbsoluteOpacity(), c.stored);
    }

    ThvVisualObject* parent = Make();
    ThvVisualObject* child = Make({}, parent);
    ThvVisualObject* grandchild = Make({}, child);
    parent->SetOpacity(0.5f);
    child->SetOpacity(0.5f);
    // The absolute opacity is the product along the parent chain: 0.5 · 0.5 = 0.25, and the
    // grandchild's own 1 leaves that unchanged.
    EXPECT_FLOAT_EQ(child->GetAbsoluteOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(grandchild->GetAbsoluteOpacity(), 0.25f);
    parent->SetOpacity(1);
    EXPECT_FLOAT_EQ(grandchild->GetAbsoluteOpacity(), 0.5f);

    // Moved under an opaque root, the child no longer carries the old parent's opacity.
    parent->SetOpacity(0.5f);
    EXPECT_FLOAT_EQ(grandchild->GetAbsoluteOpacity(), 0.25f);
    ThvVisualObject* other = Make();
    child->SetParent(other);
    // Under the new root, whose opacity is 1, only the child's 0.5 remains.
    EXPECT_FLOAT_EQ(grandchild->GetAbsoluteOpacity(), 0.5f);
}

TEST_F(ThvVisualObjectTest, NegativeSizesMirrorOnlyInDesignMode)
{
    ThvVisualObject* runTime = Make();
    runTime->SetWidth(-3);
    EXPECT_EQ(runTime->GetWidth(), -3);
    // At run time a negative width is kept as given and the scale stays 1.
    EXPECT_EQ(runTime->GetScale()->GetX(), 1);

    scene->SetDesigning(true);
    struct Case {
        const char* name;
        void (ThvVisualObject::*set)(float);
        float (ThvVisualObject::*get)() const;
        float ThvPoint::*axis;
    } const cases[] = {
        { "width", &ThvVisualObject::SetWidth, &ThvVisualObject::GetWidth, &ThvPoint::X },
        { "height", &ThvVisualObject::SetHeight, &ThvVisualObject::GetHeight, &ThvPoint::Y },
        { "depth", &ThvVisualObject::SetDepth, &ThvVisualObject::GetDepth, &ThvPoint::Z },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvVisualObject* object = Make();
        (object->*c.set)(-3);
        // In the designer the size is stored positive and the sign goes to the scale on that axis,
        // shown by the diagonal entry of the local matrix.
        EXPECT_EQ((object->*c.get)(), 3);
        EXPECT_EQ(object->GetScale()->GetPoint().*c.axis, -1);
        // The mirror shows in the matrix.
        EXPECT_EQ(object->GetLocalMatrix()[c.axis == &ThvPoint::X ? 0
                          : c.axis == &ThvPoint::Y                ? 1
                                                                  : 2][c.axis == &ThvPoint::X ? 0
                          : c.axis == &ThvPoint::Y                             ? 1
                                                                               : 2],
            -1);
    }
}

TEST_F(ThvVisualObjectTest, WhatAsksTheSceneForARepaint)
{
    struct Case {
        const char* name;
        void (*change)(ThvVisualObject&);
        bool repaints;
    } const cases[] = {
        { "position", [](ThvVisualObject& o) { o.GetPosition()->SetX(2); }, true },
        { "scale", [](ThvVisualObject& o) { o.GetScale()->SetY(2); }, true },
        { "width", [](ThvVisualObject& o) { o.SetWidth(2); }, true },
        { "opacity", [](ThvVisualObject& o) { o.SetOpacity(0.5f); }, true },
        { "zwrite", [](ThvVisualObject& o) { o.SetZWrite(false); }, true },
        { "same width", [](ThvVisualObject& o) { o.SetWidth(1); }, false },
        { "same opacity", [](ThvVisualObject& o) { o.SetOpacity(3); }, false },
        { "hit test", [](ThvVisualObject& o) { o.SetHitTest(false); }, false },
        { "design hide at run time", [](ThvVisualObject& o) { o.SetDesignHide(true); }, false },
        { "hiding", [](ThvVisualObject& o) { o.SetVisible(false); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvVisualObject* object = Make();
        (void)object->GetAbsoluteMatrix();
        // The absolute matrix is read and the counter reset before the change, so only requests
        // caused by the change are counted.
        scene->updateRequests = 0;
        c.change(*object);
        EXPECT_EQ(scene->updateRequests > 0, c.repaints);
    }
}

TEST_F(ThvVisualObjectTest, NoRepaintRequestsWhenInvisibleOrRealTime)
{
    ThvVisualObject* object = Make();
    object->SetVisible(false);
    scene->updateRequests = 0;
    object->GetPosition()->SetX(3);
    // A hidden object's moves ask for no repaint.
    EXPECT_EQ(scene->updateRequests, 0);

    object->SetVisible(true);
    scene->SetRealTime(true);
    object->GetPosition()->SetX(4);
    // A real-time scene takes no repaint requests at run time.
    EXPECT_EQ(scene->updateRequests, 0);

    // In the designer a real-time scene still takes requests.
    scene->SetDesigning(true);
    object->GetPosition()->SetX(5);
    // In the designer a real-time scene still takes requests.
    EXPECT_GT(scene->updateRequests, 0);
}

TEST_F(ThvVisualObjectTest, ProjectionReachesTheWholeSubtreeAndNewChildren)
{
    ThvVisualObject* parent = Make();
    ThvVisualObject* child = Make({}, parent);
    parent->SetProjection(hvProjectionScreen);
    EXPECT_EQ(child->GetProjection(), hvProjectionScreen);
    ThvVisualObject* late = Make({}, parent);
    // An object added after the projection was set takes it too.
    EXPECT_EQ(late->GetProjection(), hvProjectionScreen);
}

TEST_F(ThvVisualObjectTest, ScreenBoundsInScreenProjectionAreTheBoxInPixels)
{
    ThvVisualObject* object = Make();
    object->SetProjection(hvProjectionScreen);
    object->SetWidth(20);
    object->SetHeight(10);
    object->SetDepth(4);
    object->GetPosition()->SetPoint({ 100, 50, 0 });
    const TwzRect r = object->GetScreenBounds();
    // In screen projection the box is centred on the position in pixels: 100 ± 10 and 50 ± 5; the
    // depth does not enter.
    EXPECT_EQ(r, MakeRect(90, 45, 110, 55));
}

TEST_F(ThvVisualObjectTest, ScreenBoundsOfAnObjectBehindTheViewAreStillARectangle)
{
    ThvVisualObject* object = Make();
    object->GetPosition()->SetPoint({ 0, 0, 30 }); // behind the identity view, which looks along -Z
    const TwzRect r = object->GetScreenBounds();
    EXPECT_TRUE(
        std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom));
    // Whatever the projection gives for a point behind the view, the result must be finite and
    // ordered.
    EXPECT_LE(r.Left, r.Right);
    EXPECT_LE(r.Top, r.Bottom);
}

TEST_F(ThvVisualObjectTest,
    ScreenBoundsCountOnlyThePartInFrontOfTheCameraAndScreenshotsOfABoxPastItKeepToTheWindow)
{
    // The 200 x 100 canvas's identity view looks along -Z from the origin; its near plane is
    // one unit before it.
    const TwzRect window = MakeRect(0, 0, 200, 100);
    // What the screenshot bounds are expected to equal: the screen bounds, the whole window, or an
    // empty rectangle.
    enum class Fitted { Screen, Window, None };
    struct Case {
        const char* name;
        ThvPoint position;
        ThvPoint size;
        bool reachesPastWindow; // the screen bounds go beyond the window on both sides
        Fitted fitted; // what a screenshot fits
    } const cases[] = {
        { "in view", { 0, 0, -10 }, { 2, 2, 2 }, false, Fitted::Screen },
        { "wider than the window", { 0, 0, -10 }, { 100, 2, 2 }, true, Fitted::Screen },
        { "from far before the camera to behind it", { 0, 0, 0 }, { 4, 2, 40 }, true, Fitted::Window },
        { "mostly behind the camera", { 0, 0, 15 }, { 4, 2, 40 }, true, Fitted::Window },
        { "wholly behind the camera", { 0, 0, 30 }, { 4, 2, 2 }, false, Fitted::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvVisualObject* object = Make();
        object->GetPosition()->SetPoint(c.position);
        object->SetWidth(c.size.X);
        object->SetHeight(c.size.Y);
        object->SetDepth(c.size.Z);
        const TwzRect screen = object->GetScreenBounds();
        const TwzRect fitted = object->GetScreenshotBounds();
        EXPECT_LE(screen.Left, screen.Right);
        EXPECT_LE(screen.Top, screen.Bottom);
        if (c.reachesPastWindow) {
            EXPECT_LT(screen.Left, 0);
            EXPECT_GT(screen.Right, 200);
        }
        // A box wholly in view keeps its screen bounds even when they reach past the window; one
        // crossing the camera is cut to the window, and one wholly behind yields the empty
        // rectangle.
        const TwzRect expected = c.fitted == Fitted::Screen ? screen
            : c.fitted == Fitted::Window                    ? window
                                                            : MakeRect(0, 0, 0, 0);
        EXPECT_EQ(fitted, expected) << RectToText(fitted);
        // Each case frees its object so the next one is alone in the scene.
        object->Free();
    }
}

// ---- stored form ------------------------------------------------------------------------------

class ThvVisualObjectStreamTest : public VisualFixture {
protected:
    void SetUp() override
    {
        VisualFixture::SetUp();
        // The classes are registered so the reader can create them from their stored class names.
        RegisterTestClasses3D();
        rtl::RegisterClass<ThvVisualObject>();
        rtl::RegisterClass<ThvDummy>();
        rtl::RegisterClass<ThvCamera>();
    }

    /// Writes `object` and reads it back as a new root owned by the form.
    template <class T> T* RoundTrip(T& object)
    {
        rtl::TMemoryStream stream;
        rtl::WriteComponentToStream(stream, object);
        stream.SetPosition(0);
        // The copy becomes a new root owned by the form; dynamic_cast gives null if the stream
        // held another class, which the callers check with ASSERT_NE.
        return dynamic_cast<T*>(rtl::ReadComponentFromStream(stream, nullptr, form.get()));
    }
};

TEST_F(ThvVisualObjectStreamTest, RotationTextIsTheQuaternion)
{
    ThvVisualObject* object = Make();
    // The text is the four quaternion components in parentheses, imaginary part first and the real
    // part last.
    EXPECT_EQ(object->GetQuaternionText(), "(0,0,0,1)");
    object->GetRotateAngle()->SetX(-90);
    EXPECT_EQ(object->GetQuaternionText(), "(0.7071,0,0,0.7071)");

    object->SetQuaternionText("(0.5,0.5,-0.5,0.5)");
    EXPECT_EQ(object->GetQuaternion(), Quaternion(0.5f, 0.5f, -0.5f, 0.5f));

    // A text that does not read raises to the reader and changes nothing.
    for (const char* bad : { "(1,2,3)", "(a,0,0,1)", "" }) {
        SCOPED_TRACE(bad);
        // Three components, a non-number and an empty text each raise ConvertError, and the
        // quaternion keeps its last good value.
        EXPECT_THROW(object->SetQuaternionText(bad), rtl::ConvertError);
        EXPECT_EQ(object->GetQuaternion(), Quaternion(0.5f, 0.5f, -0.5f, 0.5f));
    }
}

TEST_F(ThvVisualObjectStreamTest, RotationSurvivesARoundTrip)
{
    auto* object = Make<ThvDummy>();
    object->GetRotateAngle()->SetX(30);
    object->GetRotateAngle()->SetZ(45);
    object->GetPosition()->SetPoint({ 1, 2, 3 });
    object->SetWidth(4);
    ThvDummy* copy = RoundTrip(*object);
    ASSERT_NE(copy, nullptr);
    // The stored angles must come back exactly, while the quaternion and matrix rows are compared
    // within 1e-4.
    EXPECT_EQ(copy->GetRotateAngle()->GetPoint(), object->GetRotateAngle()->GetPoint());
    EXPECT_TRUE(NearQuaternion(copy->GetQuaternion(), object->GetQuaternion(), 1e-4f));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(
            Near(MatrixRow(copy->GetLocalMatrix(), row), MatrixRow(object->GetLocalMatrix(), row), 1e-4f));
    EXPECT_EQ(copy->GetWidth(), 4);
}

TEST_F(ThvVisualObjectStreamTest, ClassDefaultsThatDifferFromTheBaseReadBack)
{
    // A camera starts at (0, -10, 0) and takes no hits: moved to the origin and made
    // hit-testable, it must come back so.
    auto* camera = Make<ThvCamera>();
    // A camera's defaults differ from the base object's: it starts at (0, -10, 0) and with HitTest
    // off.
    EXPECT_EQ(camera->GetPosition()->GetPoint(), (ThvPoint { 0, -10, 0 }));
    EXPECT_FALSE(camera->GetHitTest());
    camera->GetPosition()->SetPoint({ 0, 0, 0 });
    camera->SetHitTest(true);
    ThvCamera* copy = RoundTrip(*camera);
    ASSERT_NE(copy, nullptr);
    // Values equal to the base defaults must still be restored, not replaced by the camera's own
    // defaults.
    EXPECT_EQ(copy->GetPosition()->GetPoint(), (ThvPoint { 0, 0, 0 }));
    EXPECT_TRUE(copy->GetHitTest());
}

// ---- physics ----------------------------------------------------------------------------------

class ThvVisualObjectPhysicsTest : public VisualFixture {
protected:
    // Held as a member, so the fake physics is in place for every test of this fixture.
    UseFakePhysics physics;
};

TEST_F(ThvVisualObjectPhysicsTest, BodiesFollowDynamicColliderAndSize)
{
    ThvVisualObject* object = Make();
    object->SetWidth(2);
    // A size change on an object that is neither dynamic nor a collider creates no body.
    EXPECT_TRUE(TFakePhysics::log.empty());

    object->SetDynamic(true);
    ASSERT_NE(scene->GetPhysics(), nullptr);
    // The box takes the current sizes, width 2 and the default height and depth of 1, and gets
    // body 1.
    EXPECT_EQ(TFakePhysics::log, (std::vector<std::string> { "CreateBox 2 1 1" }));
    EXPECT_EQ(object->GetBody(), 1);

    // A new size makes a new body; a dynamic object pushes its matrix to its body.
    TFakePhysics::log.clear();
    object->SetHeight(3);
    // Any size change destroys the old body and creates a new one with the new sizes, here body 2.
    EXPECT_EQ(TFakePhysics::log, (std::vector<std::string> { "DestroyBody 1", "CreateBox 2 3 1" }));
    TFakePhysics::log.clear();
    object->GetPosition()->SetPoint({ 1, 2, 3 });
    EXPECT_EQ(TFakePhysics::log, (std::vector<std::string> { "SetBodyMatrix 2 (1,2,3)" }));

    // A collider's body follows the object as soon as it moves; reading the matrix afterwards
    // has no effect of its own.
    TFakePhysics::log.clear();
    // Turning off dynamic and turning on collider leads to body 3, whose log entries are cleared.
    object->SetDynamic(false);
    object->SetCollider(true);
    TFakePhysics::log.clear();
    object->GetPosition()->SetX(5);
    EXPECT_EQ(TFakePhysics::log, (std::vector<std::string> { "SetBodyMatrix 3 (5,2,3)" }));
    const int requests = scene->updateRequests;
    (void)object->GetAbsoluteMatrix();
    (void)object->GetAbsolutePosition();
    // Reading the matrices after the move adds no log entry and asks for no repaint.
    EXPECT_EQ(TFakePhysics::log.size(), 1u);
    EXPECT_EQ(scene->updateRequests, requests) << "a getter asks for no repaint";

    TFakePhysics::log.clear();
    object->Free();
    // Freeing the object destroys its body.
    EXPECT_EQ(TFakePhysics::log, (std::vector<std::string> { "DestroyBody 3" }));
}

TEST_F(ThvVisualObjectPhysicsTest, NoBodiesInTheDesignerOrInAnInvisibleScene)
{
    ThvVisualObject* designed = Make();
    scene->SetDesigning(true);
    designed->SetDynamic(true);
    // In the designer a dynamic object gets no body.
    EXPECT_EQ(designed->GetBody(), 0);
    scene->SetDesigning(false);

    scene->SetInvisibleAtRuntime(true);
    ThvVisualObject* hidden = Make();
    hidden->SetCollider(true);
    EXPECT_EQ(hidden->GetBody(), 0);
    // In a scene invisible at run time a collider gets no body, and no physics engine is created.
    EXPECT_EQ(scene->GetPhysics(), nullptr);
    EXPECT_TRUE(TFakePhysics::log.empty());
}

TEST_F(ThvVisualObjectPhysicsTest, ADynamicObjectTakesItsBodysPlaceRelativeToItsParent)
{
    ThvVisualObject* parent = Make();
    parent->GetPosition()->SetPoint({ 10, 0, 0 });
    ThvVisualObject* object = Make({}, parent);
    object->SetDynamic(true);
    ThvMatrix body = hvIdentityMatrix;
    // The body sits at (12, 1, 0) in world coordinates, two units past the parent's x of 10.
    body[3][0] = 12;
    body[3][1] = 1;
    TFakePhysics::bodyMatrix = body;
    const int requests = scene->updateRequests;
    // The tick copies the body's place into the object's Position relative to the parent: 12 - 10
    // = 2, giving (2, 1, 0).
    object->ProcessTick(1, 0.1);
    EXPECT_EQ(object->GetPosition()->GetPoint(), (ThvPoint { 2, 1, 0 }));
    EXPECT_TRUE(Near(object->GetAbsolutePosition(), { 12, 1, 0 }));
    EXPECT_EQ(object->GetQuaternion(), hvIdentityQuaternion);
    EXPECT_GE(scene->updateRequests, requests);
}

TEST_F(ThvVisualObjectPhysicsTest, VelocityMovesAlongTheOwnAxes)
{
    ThvVisualObject* parent = Make();
    parent->GetRotateAngle()->SetZ(90); // the parent's X axis points along world -Y
    ThvVisualObject* object = Make({}, parent);
    object->GetRotateAngle()->SetZ(90); // the object's X axis points along the parent's -Y
    object->GetVelocity()->SetPoint({ 2, 0, 0 });
    object->ProcessTick(1, 0.5);
    // The velocity 2 over 0.5 moves one unit along the object's X axis, which is the parent's -Y,
    // so Position becomes (0, -1, 0).
    EXPECT_TRUE(Near(object->GetPosition()->GetPoint(), { 0, -1, 0 }));
    // The parent's own turn takes its -Y to the world's -X, so in the world the object sits at
    // (-1, 0, 0).
    EXPECT_TRUE(Near(object->GetAbsolutePosition(), { -1, 0, 0 }));
    EXPECT_TRUE(Near(object->GetAbsoluteRight(), { -1, 0, 0 }));
}

TEST_F(ThvVisualObjectPhysicsTest, MovingObjectsTrackCollisionsWhenAsked)
{
    ThvVisualObject* object = Make();
    object->GetVelocity()->SetX(1);
    object->SetCollider(true);
    TFakePhysics::log.clear();
    object->ProcessTick(1, 0.1);
    // The velocity 1 over 0.1 moves the object to x = 0.1, and the collider's body follows it in
    // the same tick.
    EXPECT_EQ(TFakePhysics::log, (std::vector<std::string> { "SetBodyMatrix 1 (0.1,0,0)" }));

    // The body has followed the move before the engine looks.
    TFakePhysics::log.clear();
    object->SetColliseTrack(true);
    object->ProcessTick(2, 0.1);
    // With collision tracking on, the body is moved to x = 0.2 before the engine is asked to track
    // collisions.
    EXPECT_EQ(
        TFakePhysics::log, (std::vector<std::string> { "SetBodyMatrix 1 (0.2,0,0)", "TrackCollisions 0" }));
}

TEST_F(ThvVisualObjectPhysicsTest, ContactsRaiseOnCollision)
{
    ThvVisualObject* object = Make("a");
    ThvVisualObject* other = Make("b");
    TEventRecorder recorder;
    object->OnCollision.Bind<&TEventRecorder::Collision>(&recorder);
    // The recorded line shows the other object's name and the contact point; the normal is not
    // recorded.
    object->DoCollision(other, { 1, 2, 3, 1 }, { 0, 0, 1, 0 });
    EXPECT_EQ(recorder.lines, (std::vector<std::string> { "collision b (1,2,3) @a" }));
}

TEST_F(ThvVisualObjectPhysicsTest, AnObjectFreedInItsTickHandlerStopsThere)
{
    ThvVisualObject* object = Make();
    object->GetVelocity()->SetX(1);
    TEventRecorder recorder;
    recorder.freeOnEvent = object;
    object->OnTick.Bind<&TEventRecorder::Tick>(&recorder);
    // The tick handler frees the object; the tick must stop there and the scene is left without a
    // root.
    object->ProcessTick(1, 0.1);
    EXPECT_EQ(scene->GetRoot(), nullptr);
}

} // namespace
