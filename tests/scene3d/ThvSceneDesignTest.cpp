// The scene control's stored design settings, read and written in every mode, and a designed
// scene without the design tools (their design mode is tested with them, in tests/design).

#include "tests/scene3d/ThvSceneTestSupport.h"

#include "graphics/ObjectText.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvGrid.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvSceneDesign.h"

#include "platform/rtl/Reader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Writer.h"

#include <gtest/gtest.h>

#include <string>

using namespace scenetest;
using platform::ui::MouseButton;
using platform::ui::ShiftFlag;

namespace {

// Writes the scene to a binary component stream, rewinds it so the text conversion reads from the
// start, and returns the object text as a string so the tests can search it for stored properties.
std::string SceneText(ThvScene& scene)
{
    rtl::TMemoryStream binary;
    rtl::WriteComponentToStream(binary, scene);
    binary.SetPosition(0);
    rtl::TMemoryStream text;
    ObjectStreamToText(binary, text);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

// Turns object text back into a binary stream and reads one component from it under owner; the
// dynamic_cast yields null if the component read is not a ThvScene, which the caller asserts
// against.
ThvScene* ReadScene(const std::string& text, rtl::TComponent* owner)
{
    rtl::TConstMemoryStream in(text.data(), text.size());
    rtl::TMemoryStream binary;
    ObjectTextToStream(in, binary);
    // Without rewinding, the reader would start at the end of what ObjectTextToStream just wrote.
    binary.SetPosition(0);
    return dynamic_cast<ThvScene*>(rtl::ReadComponentFromStream(binary, nullptr, owner));
}

} // namespace

// ---- stored settings ----------------------------------------------------------------------

TEST(ThvSceneDesignSettings, AreWrittenAlwaysAndReadInEveryMode)
{
    // Registers ThvScene with the streaming system so ReadComponentFromStream can create the class
    // named in the text.
    rtl::RegisterClass<ThvScene>();
    rtl::TOwned<rtl::TComponent> owner(new rtl::TComponent(nullptr));
    auto* designed = new ThvScene(owner.get());
    designed->SetName("Designed");
    // Only the Y of the camera position is set; it is what the DesignCameraPos line carries, -35
    // written as -3.5000000000000000E+0001.
    designed->GetDesignCamera()->GetPosition()->SetY(-35);
    // The rotations are set on the separate Z and X camera objects; 45 and 30 come back as the
    // DesignCameraZAngle and DesignCameraXAngle lines.
    designed->GetDesignCameraZ()->GetRotateAngle()->SetZ(45);
    designed->GetDesignCameraX()->GetRotateAngle()->SetX(30);
    // Snap to grid is set on and snap to lines off, so the expected True and False lines show that
    // both values are written.
    designed->SetDesignSnapToGrid(true);
    designed->SetDesignSnapToLines(false);
    const std::string text = SceneText(*designed);
    // DesignSnapGridShow is expected as True although the test never sets it; each expected line
    // is searched for, and on failure the whole text is printed.
    for (const char* stored :
        { "DesignCameraPos = -3.5000000000000000E+0001", "DesignCameraZAngle =  4.5000000000000000E+0001",
            "DesignCameraXAngle =  3.0000000000000000E+0001", "DesignSnapGridShow = True",
            "DesignSnapToGrid = True", "DesignSnapToLines = False" })
        EXPECT_NE(text.find(stored), std::string::npos) << stored << "\n" << text;

    // Read at run time: the camera settings are taken, the grid is neither kept nor shown.
    designed->SetName("Old");
    // The text still names the scene "Designed", and the original was renamed to "Old" first, so
    // the scene read back under the same owner does not share a name with it.
    ThvScene* read = ReadScene(text, owner.get());
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->GetDesignCamera()->GetPosition()->GetY(), -35);
    EXPECT_FLOAT_EQ(read->GetDesignCameraZ()->GetRotateAngle()->GetZ(), 45);
    EXPECT_FLOAT_EQ(read->GetDesignCameraX()->GetRotateAngle()->GetX(), 30);
    EXPECT_TRUE(read->GetDesignSnapToGrid());
    EXPECT_FALSE(read->GetDesignSnapToLines());
    // Stored as True but read back False, and the grid's opacity stays 0: at run time the grid
    // setting is dropped while the camera and snap values are kept.
    EXPECT_FALSE(read->GetDesignSnapGridShow());
    EXPECT_EQ(read->GetDesignGrid()->GetOpacity(), 0);
}

TEST(ThvSceneDesignSettings, ShowingTheGridSetsItsOpacity)
{
    // With no owner, TOwned frees the scene at the end of the test.
    rtl::TOwned<ThvScene> scene(new ThvScene(nullptr));
    scene->SetDesignSnapGridShow(false);
    EXPECT_EQ(scene->GetDesignGrid()->GetOpacity(), 0);
    // Opacity follows the show flag: 0 when hidden and 1 when shown.
    scene->SetDesignSnapGridShow(true);
    EXPECT_EQ(scene->GetDesignGrid()->GetOpacity(), 1);
    EXPECT_EQ(scene->CMDesignHitTest(), 1);
}

// ---- without the design tools -------------------------------------------------------------

class DesignedSceneWithoutTools : public SceneFixture { };

TEST_F(DesignedSceneWithoutTools, LeavesItsObjectsAloneAndDrawsNoOverlays)
{
    // A null MakeSceneDesignMode means no design-mode factory is linked, so SetDesigning cannot
    // create one; the rest of the test depends on that.
    ASSERT_EQ(scene3d::MakeSceneDesignMode, nullptr) << "this program links no design tools";
    scene->SetDesigning(true);
    ShowScene();
    // A 20 by 20 screen-projected probe under the point 50, 50, so the drag, wheel and Delete
    // below would act on it if a design mode handled them.
    auto* a = new TProbe(owner.get());
    a->SetName("A");
    a->SetProjection(hvProjectionScreen);
    a->GetPosition()->SetPoint({ 50, 50, 0 });
    a->SetWidth(20);
    a->SetHeight(20);
    root->AddObject(a);
    // Processing messages and then taking the log discards the setup's output, so the final check
    // sees only the input below.
    app.ProcessMessages();
    TakeLog();

    // The camera's Y is recorded so the check after the wheel can show that the designed camera
    // did not move.
    const float cameraY = scene->GetDesignCamera()->GetPosition()->GetY();
    // A shift-left drag from 50, 50 to 60, 55 over A, the gesture that would select or move an
    // object.
    scene->MouseDown(MouseButton::Left, { ShiftFlag::Left }, 50, 50);
    scene->MouseMove({ ShiftFlag::Left }, 60, 55);
    scene->MouseUp(MouseButton::Left, {}, 60, 55);
    // The wheel is still reported as handled although nothing acts on it.
    EXPECT_TRUE(scene->DoMouseWheel({}, 120, { 50, 50 })) << "a designed scene takes the wheel";
    uint16_t key = platform::ui::vk::kDelete;
    scene->KeyUp(key, {});
    scene->Render();

    EXPECT_EQ(scene->GetDesignMode(), nullptr);
    EXPECT_EQ(scene->GetSelected(), nullptr);
    EXPECT_EQ(a->GetPosition()->GetPoint(), (ThvPoint { 50, 50, 0 }));
    EXPECT_FLOAT_EQ(scene->GetDesignCamera()->GetPosition()->GetY(), cameraY);
    // Only keeps the log lines with these prefixes; an empty result means none of A's handlers saw
    // the input.
    EXPECT_TRUE(Only(TakeLog(), { "down", "move", "up", "wheel", "keyup" }).empty())
        << "nor does the run-time routing take over";
}
