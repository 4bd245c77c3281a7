// The object layer without a window: its dirty rectangles, the painting pass and the copy of
// the painted rectangles into the buffer, and the routing of layer mouse points, keys (the
// dialog keys to the first root's buttons) and focus to its 2D objects.

#include "layers/ThvObjectLayer.h"

#include "controls/TwzButtons.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "scene3d/ThvBitmap.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzShape.h"
#include "ui2d/TwzVisualObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the object layer through a fixture that draws with GDI+ and hangs everything from one
// owner component: the layer, a root that fills it, and a red box inside the root. The box's
// click, move and key events are bound to a Recorder, so each test drives the layer and then reads
// what the box heard from the recorder's log. TearDown frees the owner, which frees every object
// the test made, and only then restores the default canvas class. FreeComponent is the deleter
// that lets a unique_ptr free the owner through Free.
struct FreeComponent {
    void operator()(rtl::TComponent* c) const { c->Free(); }
};

// Records what the 2D objects hear.
struct Recorder : rtl::TObject {
    // One entry per event, in the order heard; tests compare the whole vector.
    std::vector<std::string> log;

    void Click(rtl::TObject*) { log.push_back("click"); }
    void MouseMove(rtl::TObject*, TShiftState, float x, float y, float, float)
    {
        // Coordinates are truncated to int, and they are the box's own: a move at layer point
        // 140,-20 over a box at 10,10 logs "move 130,-30".
        log.push_back(
            "move " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }
    // Only the key code is logged, so a typed character with key 0 logs "key 0".
    void KeyDown(uint16_t& key, char16_t&, TShiftState) { log.push_back("key " + std::to_string(key)); }
    void ButtonClick(rtl::TObject* sender)
    {
        // Logs the sender's name, so a click on the button named ok logs "click ok".
        log.push_back("click " + dynamic_cast<rtl::TComponent&>(*sender).GetName());
    }
};

// Takes every key it is offered as a dialog key, as a panel moving through its rows would.
class DialogKeyTaker : public TwzVisualObject {
public:
    using TwzVisualObject::TwzVisualObject;
    // Records the key, then sets it to 0, which marks it taken so the focused object never hears
    // it.
    void DialogKey(uint16_t& key, TShiftState) override
    {
        offered.push_back(key);
        key = 0;
    }
    std::vector<uint16_t> offered;

protected:
    // A protected destructor stops outside code from deleting it directly; the owner frees it.
    ~DialogKeyTaker() override = default;
};

class ObjectLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousCanvasClass = DefaultCanvasClass;
        DefaultCanvasClass = &TwzCanvasGdiPlusClass;
        StartGdiPlus();
        owner.reset(new rtl::TComponent(nullptr));
        layer = new ThvGUIObjectLayer(owner.get());
        layer->SetWidth(100);
        layer->SetHeight(50);
        // Sizes the canvas, the buffer and the first root to the layer, which the size test reads
        // straight away.
        layer->BeforePaint();
        // The root covers the layer but takes no mouse: only its children are hit.
        root = new TwzVisualObject(owner.get());
        root->SetHitTest(false);
        layer->AddObject(root);
        box = new TwzRectangle(owner.get());
        box->SetBounds(10, 10, 20, 20);
        box->GetFill()->SetSolidColor(0xFFFF0000u);
        box->SetParent(root);
        box->OnClick.Bind<&Recorder::Click>(&recorder);
        box->OnMouseMove.Bind<&Recorder::MouseMove>(&recorder);
        box->OnKeyDown.Bind<&Recorder::KeyDown>(&recorder);
        // With auto capture, a press on the box captures the mouse, so moves past the layer's edge
        // still reach it.
        box->SetAutoCapture(true);
        // Lets the box take the focus; it is the first tab stop when the layer gains the focus.
        box->SetCanFocused(true);
    }

    void TearDown() override
    {
        owner.reset();
        DefaultCanvasClass = m_previousCanvasClass;
    }

    // The buffer holds 32-bit pixels row by row: in the 100-wide buffer, pixel 15,15 sits at index
    // 1515. Both x and y must lie inside the buffer.
    uint32_t BufferPixel(int x, int y) const
    {
        const ThvBitmap* buffer = layer->GetBuffer();
        return buffer->Bits()[static_cast<size_t>(y * buffer->GetWidth() + x)];
    }

    std::unique_ptr<rtl::TComponent, FreeComponent> owner;
    ThvGUIObjectLayer* layer = nullptr;
    TwzVisualObject* root = nullptr;
    TwzRectangle* box = nullptr;
    Recorder recorder;

private:
    const TwzCanvasClass* m_previousCanvasClass = nullptr;
};

TEST_F(ObjectLayerTest, SizesFollowTheProjectionAndTheFirstRootCoversTheLayer)
{
    EXPECT_EQ(layer->PixelWidth(), 100);
    EXPECT_EQ(layer->PixelHeight(), 50);
    EXPECT_EQ(layer->GetCanvas()->GetWidth(), 100);
    EXPECT_EQ(root->GetWidth(), 100);
    EXPECT_EQ(root->GetHeight(), 50);
    layer->SetWidth(60);
    layer->BeforePaint();
    EXPECT_EQ(layer->GetCanvas()->GetWidth(), 60);
    EXPECT_EQ(layer->GetBuffer()->GetWidth(), 60);
    EXPECT_EQ(root->GetWidth(), 60);

    // A plain object layer's pixel size is resolution times width and depth: 10 × 3 = 30 wide and
    // 10 × 2 = 20 high.
    auto* camera = new ThvObjectLayer(owner.get());
    camera->SetResolution(10);
    camera->SetWidth(3);
    camera->SetDepth(2);
    EXPECT_EQ(camera->PixelWidth(), 30);
    EXPECT_EQ(camera->PixelHeight(), 20);
}

TEST_F(ObjectLayerTest, DirtyRectanglesAreWholePixelsInsideTheLayer)
{
    // Painting empties the pending list, and each case repeats it, so every case starts with no
    // rectangles.
    layer->PaintObjects();
    struct Case {
        TwzRect given;
        bool kept;
        TwzRect stored;
    };
    // Left and top are floored; right and bottom become floor plus one, so 5.5 gives 6 and 6.0
    // gives 7. A rectangle partly outside is kept unclipped, while one lying wholly right of 100,
    // below 50 or left of 0 is dropped.
    const Case cases[] = {
        { { 1.7f, 2.2f, 5.5f, 6.0f }, true, { 1, 2, 6, 7 } },
        { { -5, -5, 0.5f, 0.5f }, true, { -5, -5, 1, 1 } },
        { { 100, 0, 120, 10 }, false, {} },
        { { 0, 50, 10, 60 }, false, {} },
        { { -20, 0, -1.5f, 10 }, false, {} },
    };
    for (const Case& c : cases) {
        layer->PaintObjects();
        layer->AddUpdateRect(c.given);
        ASSERT_EQ(layer->PendingUpdateRects().size(), c.kept ? 1u : 0u) << c.given.Left << "," << c.given.Top;
        if (c.kept) {
            const TwzRect r = layer->PendingUpdateRects().front();
            EXPECT_EQ(r.Left, c.stored.Left);
            EXPECT_EQ(r.Top, c.stored.Top);
            EXPECT_EQ(r.Right, c.stored.Right);
            EXPECT_EQ(r.Bottom, c.stored.Bottom);
        }
    }
    layer->PaintObjects();
    // Between BeginUpdate and EndUpdateNoRepaint, added rectangles are not recorded.
    layer->BeginUpdate();
    layer->AddUpdateRect({ 0, 0, 5, 5 });
    EXPECT_TRUE(layer->PendingUpdateRects().empty());
    layer->EndUpdateNoRepaint();
}

TEST_F(ObjectLayerTest, TwentyRectanglesPaintAsTwentyAndTwentyOneAsTheirUnion)
{
    // Twenty rectangles paint one by one. With a twenty-first, the layer paints their union: the
    // last spans 80 to 81, stored right is 82, and rows 1 to 2 become top 1 and bottom 3.
    for (const int count : { 20, 21 }) {
        layer->PaintObjects();
        for (int i = 0; i < count; ++i)
            layer->AddUpdateRect({ static_cast<float>(i * 4), 1, static_cast<float>(i * 4 + 1), 2 });
        layer->PaintObjects();
        EXPECT_TRUE(layer->PendingUpdateRects().empty());
        const std::vector<TwzRect>& painted = layer->PaintedRects();
        if (count == 20) {
            EXPECT_EQ(painted.size(), 20u);
        } else {
            ASSERT_EQ(painted.size(), 1u);
            EXPECT_EQ(painted[0].Left, 0);
            EXPECT_EQ(painted[0].Right, 82);
            EXPECT_EQ(painted[0].Top, 1);
            EXPECT_EQ(painted[0].Bottom, 3);
        }
    }
}

TEST_F(ObjectLayerTest, OnlyThePaintedRectanglesReachTheBuffer)
{
    layer->BeforePaint();
    // Nothing is pending before the first frame, yet it paints the whole tree.
    layer->Render();
    // The first frame paints the whole tree: the box is red, the rest transparent.
    EXPECT_EQ(BufferPixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(BufferPixel(50, 40) >> 24, 0u);

    // Scribble over the buffer; a small dirty rectangle repaints and copies only itself.
    uint32_t* bits = nullptr;
    // Filling the buffer with green shows which pixels a later render rewrites.
    ASSERT_TRUE(layer->GetBuffer()->Map(bits, true));
    for (int i = 0; i < 100 * 50; ++i)
        bits[i] = 0xFF00FF00u;
    layer->GetBuffer()->Unmap();
    // Cleared so the check below shows the render asked for no full upload.
    layer->GetBuffer()->SetNeedUpdate(false);
    // Stored as 12..16, so only the changed area 12 to 16 is uploaded: pixel 15 is red again,
    // while 16 and everything outside stay green.
    layer->AddUpdateRect({ 12, 12, 15, 15 });
    layer->BeforePaint();
    layer->Render();
    // The texture refreshes that rectangle alone.
    EXPECT_FALSE(layer->GetBuffer()->GetNeedUpdate());
    ASSERT_EQ(layer->GetBuffer()->ChangedAreas().size(), 1u);
    EXPECT_EQ(layer->GetBuffer()->ChangedAreas()[0].left, 12);
    EXPECT_EQ(layer->GetBuffer()->ChangedAreas()[0].right, 16);
    EXPECT_EQ(BufferPixel(13, 13), 0xFFFF0000u);
    EXPECT_EQ(BufferPixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(BufferPixel(16, 16), 0xFF00FF00u);
    EXPECT_EQ(BufferPixel(50, 40), 0xFF00FF00u);

    // A fill change repaints the whole layer.
    layer->GetFill()->SetStyle(wzBrushSolid);
    // Changing the layer's fill repaints every pixel: the background turns blue and the box still
    // paints red on top.
    layer->GetFill()->SetSolidColor(0xFF0000FFu);
    layer->BeforePaint();
    layer->Render();
    EXPECT_EQ(BufferPixel(50, 40), 0xFF0000FFu);
    EXPECT_EQ(BufferPixel(20, 20), 0xFFFF0000u);
}

TEST_F(ObjectLayerTest, PressesOnObjectsClickAndEmptyPartsAreNotHits)
{
    // The root has hit testing off, so an empty point gives nullptr rather than the root.
    EXPECT_EQ(layer->ObjectAtLayerPoint(15, 15), box);
    EXPECT_EQ(layer->ObjectAtLayerPoint(60, 30), nullptr);

    // A press and release on an empty part reach nothing, so the log stays empty.
    layer->LayerMouseDown(TMouseButton::Left, {}, 60, 30);
    layer->LayerMouseUp(TMouseButton::Left, {}, 60, 30);
    EXPECT_TRUE(recorder.log.empty());

    layer->LayerMouseDown(TMouseButton::Left, {}, 15, 15);
    layer->LayerMouseUp(TMouseButton::Left, {}, 15, 15);
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "click" }));

    // An invisible root is neither painted nor hit.
    root->SetVisible(false);
    EXPECT_EQ(layer->ObjectAtLayerPoint(15, 15), nullptr);
}

TEST_F(ObjectLayerTest, ACapturedObjectKeepsHearingMovesPastTheLayersEdge)
{
    layer->LayerMouseDown(TMouseButton::Left, {}, 15, 15);
    ASSERT_EQ(layer->GetCaptured(), box);
    recorder.log.clear();
    // The captured box hears the move even though 140,-20 lies outside the 100 by 50 layer.
    layer->LayerMouseMove({}, 140, -20);
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "move 130,-30" }));
    // Releasing ends the capture.
    layer->LayerMouseUp(TMouseButton::Left, {}, 140, -20);
    EXPECT_EQ(layer->GetCaptured(), nullptr);
    // Released outside the box: no click.
    EXPECT_EQ(recorder.log.size(), 1u);
}

TEST_F(ObjectLayerTest, KeysGoToTheFocusedObjectAndFocusEntersTheFirstTabStop)
{
    // Entering focus picks the first object that can be focused, here the box.
    layer->EnterFocus();
    EXPECT_EQ(layer->GetFocused(), box);
    uint16_t key = 65;
    char16_t keyChar = 0;
    layer->KeyDown(key, keyChar, {});
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "key 65" }));
    layer->KillFocus();
    EXPECT_EQ(layer->GetFocused(), nullptr);

    std::vector<rtl::TObject*> list;
    // The layer lists itself first, then its objects, so the list holds at least two entries.
    layer->AddVisibleToList(list);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.front(), layer);
    EXPECT_TRUE(layer->FocusEntry(box));
    EXPECT_EQ(layer->GetFocused(), box);
}

TEST_F(ObjectLayerTest, EscapeAndEnterClickTheFirstRootsCancelAndDefaultButtonsBeforeTheFocusedObject)
{
    auto* ok = new TwzButton(owner.get());
    ok->SetName("ok");
    auto* cancel = new TwzButton(owner.get());
    cancel->SetName("cancel");
    for (TwzButton* button : { ok, cancel }) {
        button->SetParent(root);
        button->OnClick.Bind<&Recorder::ButtonClick>(&recorder);
    }
    box->FocusObject();
    ASSERT_EQ(layer->GetFocused(), box);

    const struct {
        const char* what;
        uint16_t key;
        char16_t keyChar;
        bool buttonsAnswer; // OK is Default and Cancel is Cancel
        std::vector<std::string> heard;
        bool taken; // the key turned 0: it types nothing
    } cases[] = {
        { "Escape", platform::ui::vk::kEscape, 0, true, { "click cancel" }, true },
        { "Enter", platform::ui::vk::kReturn, 0, true, { "click ok" }, true },
        { "Escape, no Cancel button", platform::ui::vk::kEscape, 0, false, { "key 27" }, false },
        { "Enter, no Default button", platform::ui::vk::kReturn, 0, false, { "key 13" }, false },
        { "Space", platform::ui::vk::kSpace, 0, true, { "key 32" }, false },
        { "a typed character", 0, u'a', true, { "key 0" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With both flags off, Escape and Enter fall through to the focused box, which hears codes
        // 27 and 13, and the key stays nonzero.
        ok->SetDefault(c.buttonsAnswer);
        cancel->SetCancel(c.buttonsAnswer);
        recorder.log.clear();
        uint16_t key = c.key;
        char16_t keyChar = c.keyChar;
        layer->KeyDown(key, keyChar, {});
        EXPECT_EQ(recorder.log, c.heard);
        EXPECT_EQ(key == 0, c.taken);
    }
}

TEST_F(ObjectLayerTest, TheKeysAListOrASliderMovesWithReachTheFocusedObjectBeforeTheRoot)
{
    // The 2D scene offers these to its root first; a layer's panels are no dialogs.
    auto* taker = new DialogKeyTaker(owner.get());
    taker->SetParent(root);
    box->FocusObject();
    namespace vk = platform::ui::vk;
    for (uint16_t key : { vk::kLeft, vk::kRight, vk::kUp, vk::kDown, vk::kHome, vk::kEnd, vk::kAdd,
             vk::kSubtract, vk::kPrior, vk::kNext }) {
        SCOPED_TRACE(key);
        recorder.log.clear();
        uint16_t routed = key;
        char16_t keyChar = 0;
        // Navigation keys go to the focused box first; the taker never sees them, though it would
        // swallow any key it were offered.
        layer->KeyDown(routed, keyChar, {});
        EXPECT_EQ(recorder.log, (std::vector<std::string> { "key " + std::to_string(key) }));
    }
    EXPECT_TRUE(taker->offered.empty());

    // Escape and Enter are offered, and taken.
    for (uint16_t key : { vk::kEscape, vk::kReturn }) {
        uint16_t routed = key;
        char16_t keyChar = 0;
        // The taker zeroes Escape and Enter, so the box hears neither. The log's one entry is the
        // last navigation key, because the log is not cleared here.
        layer->KeyDown(routed, keyChar, {});
    }
    EXPECT_EQ(taker->offered, (std::vector<uint16_t> { vk::kEscape, vk::kReturn }));
    EXPECT_EQ(recorder.log.size(), 1u) << "the focused object heard neither";
}

TEST_F(ObjectLayerTest, LayersCountAsTwoDimensionalHosts)
{
    // Each layer counts as one 2D host: creating one raises the count, and freeing it lowers it
    // again.
    const int before = SceneCount;
    auto* other = new ThvObjectLayer(owner.get());
    EXPECT_EQ(SceneCount, before + 1);
    other->Free();
    EXPECT_EQ(SceneCount, before);
    // Freeing the owner frees the roots with the layer.
    rtl::Watch<TwzRectangle> watched(box);
    // Freeing the owner frees the fixture's layer, which frees its roots and the box, so the watch
    // goes empty and the count falls one below where it started.
    owner.reset();
    EXPECT_FALSE(watched);
    EXPECT_EQ(SceneCount, before - 1);
}

} // namespace
