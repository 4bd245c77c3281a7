// Translucent 2D pixels in the 3D scene, rendered headless on OpenGL: what the layers hand the
// 3D canvas is premultiplied (2D objects painted into a layer's buffer, pictures), and each
// shows its straight colour c over what lies behind as c x a + behind x (1 - a), blended once.

#include "layers/ThvGUIObjects.h"
#include "layers/ThvObjectLayer.h"

#include "tests/MissingDisplay.h"
#include "tests/backends/BackendTestSupport.h"
#include "tests/support/LetteringScene.h"
#include "tests/support/Pixels.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "graphics/TwzFont.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvScene.h"
#include "ui2d/TwzShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace backendtest;
using testsupport::BlendedOnce;
using testsupport::Channel;
using testsupport::Hex;
using testsupport::Premultiplied;
using testsupport::Straight;
using testsupport::Tinted;

namespace {

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 200;
constexpr uint32_t kBehind = 0xFF3366CC;

/// The ARGB colour of a straight colour, as 2D brushes take it.
uint32_t Argb(const Straight& c)
{
    return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16
        | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b);
}

class TranslucentLayersTest : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!StartOpenGl())
            GF_MISSING_DISPLAY("No EGL display or OpenGL context here: the canvas cannot render");
        m_started = true;
        m_canvasClass = DefaultCanvasClass;
        DefaultCanvasClass = &TwzCanvasGdiPlusClass;
        StartGdiPlus();
        sceneBitmap = std::make_unique<ThvBitmap>(kWidth, kHeight);
        NewScene();
    }
    void TearDown() override
    {
        if (scene)
            scene->SetCanvas(nullptr);
        form.reset();
        sceneBitmap.reset();
        if (m_started)
            DefaultCanvasClass = m_canvasClass;
    }

    /// An empty scene of kWidth x kHeight pixels over kBehind, seen from the front, whose
    /// frames the bitmap receives; the one before goes with its objects.
    void NewScene()
    {
        if (scene)
            scene->SetCanvas(nullptr);
        form.reset(new rtl::TComponent(nullptr));
        scene = new ThvScene(form.get());
        scene->SetSize(kWidth, kHeight);
        scene->SetFillColor("#FF3366CC");
        scene->SetCanvas(sceneBitmap->GetCanvas());
        lettering::FrontView(*scene);
        // Screen objects take their projection from a parent, as under the main window's root.
        root = new ThvVisualObject(form.get());
        scene->AddObject(root);
    }

    /// A layer in screen projection, `width` x `height` pixels, centred in the view.
    template <class Layer> Layer* OnScreen(float width, float height)
    {
        auto* layer = new Layer(form.get());
        root->AddObject(layer);
        layer->SetWidth(width);
        layer->SetHeight(height);
        layer->GetPosition()->SetX(kWidth / 2.0f);
        layer->GetPosition()->SetY(kHeight / 2.0f);
        return layer;
    }

    /// A 2D rectangle of one colour, no outline, as the layer's root.
    static void AddFilledRectangle(ThvCustomObjectLayer& layer, uint32_t color)
    {
        auto* rectangle = new TwzRectangle(layer.GetOwner());
        rectangle->GetFill()->SetSolidColor(color);
        rectangle->SetStrokeThickness(0);
        layer.AddObject(rectangle);
    }

    uint32_t Pixel(int32_t x, int32_t y) const { return PixelOf(*sceneBitmap, x, y); }

    ModuleGuard m_guard;
    rtl::TOwned<rtl::TComponent> form;
    ThvScene* scene = nullptr;
    ThvVisualObject* root = nullptr;
    std::unique_ptr<ThvBitmap> sceneBitmap;
    bool m_started = false;
    const TwzCanvasClass* m_canvasClass = nullptr;
};

} // namespace

TEST_F(TranslucentLayersTest, TranslucentPixelsOfLayersAndScreenObjectsAreBlendedOnce)
{
    struct Case {
        const char* name;
        Straight colour;
        std::function<void(TranslucentLayersTest&, const Straight&)> make;
    };
    const Case cases[] = {
        { "a 2D shape on a layer on the screen", { 40, 180, 90, 128 },
            [](TranslucentLayersTest& t, const Straight& c) {
                AddFilledRectangle(*t.OnScreen<ThvGUIObjectLayer>(120, 80), Argb(c));
            } },
        { "a 2D shape on a layer in the world", { 200, 60, 30, 64 },
            [](TranslucentLayersTest& t, const Straight& c) {
                auto* layer = new ThvObjectLayer(t.form.get());
                t.root->AddObject(layer);
                layer->SetWidth(4);
                layer->SetDepth(3);
                AddFilledRectangle(*layer, Argb(c));
            } },
        { "a picture on the screen", { 30, 80, 220, 192 },
            [](TranslucentLayersTest& t, const Straight& c) {
                auto* image = t.OnScreen<ThvGUIImage>(120, 80);
                ThvBitmap picture(2, 2);
                uint32_t* bits = nullptr;
                ASSERT_TRUE(picture.Map(bits, true));
                std::fill_n(bits, 4, Premultiplied(c));
                picture.Unmap();
                image->SetBitmap(&picture);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        c.make(*this, c.colour);
        // The first frame paints the layers' 2D objects into their buffers.
        scene->Render();
        scene->Render();
        const uint32_t expected = BlendedOnce(Tinted(Premultiplied(c.colour)), kBehind);
        EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), expected, 2))
            << Hex(Pixel(kWidth / 2, kHeight / 2)) << ", expected " << Hex(expected);
        EXPECT_EQ(Pixel(4, 4), kBehind) << "beside it";
    }
}

TEST_F(TranslucentLayersTest, TranslucentTextOnTheScreenIsBlendedOnceAtEveryCoverage)
{
    // Orange at alpha 192 over blue: each pixel shows c x t + blue x (1 - t) for its coverage's
    // t, full coverage giving t = 192 / 255. Blended twice, a pixel would leave the line
    // between the two colours.
    constexpr uint32_t kText = 0xC0FFA028;
    auto* text = OnScreen<ThvGUIText>(160, 80);
    text->GetFont()->SetSize(48);
    text->GetFont()->SetStyle(wzFontBold);
    text->GetFill()->SetSolidColor(kText);
    text->SetText(u"Og");
    scene->Render();
    scene->Render();
    int partly = 0;
    double fullest = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t p = Pixel(x, y);
            const double t = double(Channel(p, 16) - Channel(kBehind, 16)) / (255 - Channel(kBehind, 16));
            for (int shift : { 8, 0 }) {
                const double expected = Channel(kText, shift) * t + Channel(kBehind, shift) * (1 - t);
                ASSERT_NEAR(Channel(p, shift), expected, 2.5) << x << "," << y << ": " << Hex(p);
            }
            fullest = std::max(fullest, t);
            partly += t > 0.1 && t < 0.6 ? 1 : 0;
        }
    }
    EXPECT_NEAR(fullest, 192.0 / 255, 0.01);
    EXPECT_GT(partly, 10) << "the letters' edges are partly covered pixels";
}
