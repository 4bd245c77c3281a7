// Number boxes in a 2D scene on the headless window system, driven through the window
// layer's input routing: a committed value whose handler lets messages through (as the
// render dialog does while it renders) leaves no drag behind, and the click that commits it
// by moving the focus still acts; a long typed text that Tab commits leaves the box showing
// the limited value from its start.

#include "FakeWindowScene.h"

#include "controls/TwzCheckBoxes.h"
#include "controls/TwzNumberBox.h"
#include "platform/rtl/ClassInfo.h"

#include <string>

using platform::ui::RawButtonEvent;
using platform::ui::RawMotionEvent;

namespace {

/// What the render dialog does with a committed size: it renders, and lets messages through
/// while it does.
class TRenderer : public rtl::TComponent {
    RTL_CLASS(TRenderer, rtl::TComponent)
public:
    using rtl::TComponent::TComponent;

    void Render(rtl::TObject*)
    {
        ++renders;
        platform::ui::Application::Current().ProcessMessages();
    }

    int renders = 0;

protected:
    ~TRenderer() override = default;
};

} // namespace

RTL_IMPLEMENT_CLASS(TRenderer)

namespace {

class NumberBoxWindow : public FakeWindowSceneTest {
protected:
    void SetUp() override
    {
        FakeWindowSceneTest::SetUp();
        renderer = new TRenderer(owner.get());
        width = Add<TwzNumberBox>("Width", 10, 10, 100, 21);
        height = Add<TwzNumberBox>("Height", 10, 40, 100, 21);
        for (TwzNumberBox* box : { width, height }) {
            box->SetMin(10);
            box->SetMax(2048);
            box->SetValue(512);
            box->OnChange.Bind<&TRenderer::Render>(renderer);
        }
        chain = Add<TwzCheckBox>("Chain", 150, 10, 30, 30);
        chain->SetIsChecked(true);
    }

    template <class T> T* Add(const std::string& name, float x, float y, float w, float h)
    {
        auto* control = new T(owner.get());
        control->SetName(name);
        control->SetBounds(x, y, w, h);
        control->SetParent(root);
        control->LoadStyle();
        return control;
    }

    platform::ui::FakeSceneHost& Host()
    {
        return static_cast<platform::ui::FakeSceneHost&>(*scene->GetHost());
    }
    static RawButtonEvent Button(RawButtonEvent::Type type, double x, double y)
    {
        RawButtonEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.modifiers.button1 = type == RawButtonEvent::Type::Release;
        return e;
    }
    void Move(double x, double y, bool held = false)
    {
        RawMotionEvent e;
        e.x = x;
        e.y = y;
        e.modifiers.button1 = held;
        Host().Inject(e);
    }
    /// A click as a person makes it: the release is on its way while the press is handled,
    /// and comes in whenever the application lets messages through.
    void Click(double x, double y)
    {
        Move(x, y);
        app.Post([this, x, y] { Host().Inject(Button(RawButtonEvent::Type::Release, x, y)); });
        Host().Inject(Button(RawButtonEvent::Type::Press, x, y));
        app.ProcessMessages();
    }
    void Type(std::u16string_view text, bool enter)
    {
        for (char16_t unit : text) {
            platform::ui::RawKeyEvent key;
            key.keyval = unit;
            Host().InjectKey(key, std::string(1, static_cast<char>(unit)));
            key.press = false;
            Host().InjectKey(key);
        }
        if (enter)
            Press(0xFF0D); // Return
    }
    /// Presses and releases the key of that window-system key value (Return, Tab...).
    void Press(uint32_t keyval)
    {
        platform::ui::RawKeyEvent key;
        key.keyval = keyval;
        Host().InjectKey(key);
        key.press = false;
        Host().InjectKey(key);
    }

    TwzNumberBox* width = nullptr;
    TwzNumberBox* height = nullptr;
    TwzCheckBox* chain = nullptr;
    TRenderer* renderer = nullptr;
};

} // namespace

TEST_F(NumberBoxWindow, TheClickAfterACommittedValueActsAndPlainMovesChangeNothing)
{
    struct Case {
        const char* name;
        bool enter; // Enter commits before the click; otherwise leaving the box does
        bool onHeight; // the click goes into the other number box, not onto the chain
    };
    const Case cases[] = {
        { "Enter, then the chain", true, false },
        { "typed, then the chain", false, false },
        { "Enter, then the other box", true, true },
        { "typed, then the other box", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(60, 20);
        ASSERT_TRUE(width->GetIsFocused());
        width->SelectAll(); // the click placed the caret: the typing replaces the whole value
        Type(u"2000", c.enter);
        EXPECT_EQ(width->GetValue(), c.enter ? 2000 : 512);
        const bool wasChecked = chain->GetIsChecked();
        const int rendersBefore = renderer->renders;

        // The click that takes the focus from the box commits it (again, after Enter): the
        // handler lets the release through before the press is done.
        c.onHeight ? Click(60, 50) : Click(165, 25);
        EXPECT_GT(renderer->renders, rendersBefore);
        EXPECT_EQ(width->GetValue(), 2000);
        EXPECT_EQ(scene->GetCaptured(), nullptr) << "the press kept the mouse after its release";
        EXPECT_FALSE(height->GetDragging());
        if (!c.onHeight) {
            EXPECT_NE(chain->GetIsChecked(), wasChecked) << "the click was swallowed";
        }

        // Moving the pointer with no button held changes no value, over the boxes or beside.
        const float heightValue = height->GetValue();
        for (const auto& [x, y] : { std::pair { 62.0, 55.0 }, std::pair { 70.0, 48.0 },
                 std::pair { 90.0, 20.0 }, std::pair { 200.0, 150.0 }, std::pair { 61.0, 52.0 } })
            Move(x, y);
        EXPECT_EQ(width->GetValue(), 2000);
        EXPECT_EQ(height->GetValue(), heightValue);

        width->SetValue(512);
        height->SetValue(512);
    }
}

TEST_F(NumberBoxWindow, ADragNeedsTheButtonHeld)
{
    // A drag changes the value only while the left button is down; a move without it ends
    // the drag as a release would, whatever became of the release itself.
    Move(60, 20);
    Host().Inject(Button(RawButtonEvent::Type::Press, 60, 20));
    Move(75, 20, true);
    EXPECT_EQ(width->GetValue(), 513);
    EXPECT_TRUE(width->GetDragging());
    const int rendersBefore = renderer->renders;
    Move(90, 20);
    EXPECT_EQ(width->GetValue(), 513);
    EXPECT_FALSE(width->GetDragging());
    EXPECT_EQ(renderer->renders, rendersBefore + 1) << "the end of a drag commits";
    EXPECT_EQ(scene->GetCaptured(), nullptr);
    Move(100, 30);
    EXPECT_EQ(width->GetValue(), 513);
}

TEST_F(NumberBoxWindow, ALongTextCommittedByTabShowsTheLimitedValueFromItsStart)
{
    // Twenty digits among letters, far more than the box shows at once: the line scrolls
    // along with the typing, and Tab commits the number held to the maximum.
    Click(60, 50);
    ASSERT_TRUE(height->GetIsFocused());
    height->SelectAll();
    Type(u"12ab34cd56ef78gh90ij12kl34mn56op78qr90", false);
    ASSERT_EQ(height->GetText(), u"12345678901234567890") << "the filter keeps the digits";
    ASSERT_GT(height->GetFirstVisible(), 1) << "the typing scrolled the line";
    Press(0xFF09); // Tab
    EXPECT_FALSE(height->GetIsFocused());
    EXPECT_EQ(height->GetValue(), 2048);
    EXPECT_EQ(height->GetText(), u"2048");
    EXPECT_EQ(height->GetFirstVisible(), 1);
    EXPECT_EQ(height->VisibleText(), std::u16string_view(u"2048"));
    EXPECT_FLOAT_EQ(height->GetCharX(4), height->ContentRect().Left + height->TextWidth(u"2048"))
        << "the text starts at the left edge";

    // On the screen its text area looks exactly like the other box's, showing the same value
    // set by code (the corners show the window's background, which differs from row to row).
    width->SetValue(2048);
    Move(250, 150); // no box is hovered
    app.AdvanceTime(1000); // the focus and hover effects run out, and the window paints
    // Pixels of the two boxes, in box coordinates.
    const auto widthAt = [&](int x, int y) { return Host().ShownPixel(10 + x, 10 + y); };
    const auto heightAt = [&](int x, int y) { return Host().ShownPixel(10 + x, 40 + y); };
    const TwzRect content = height->ContentRect();
    const int left = static_cast<int>(content.Left), right = static_cast<int>(content.Right);
    int inked = 0;
    int differing = 0;
    for (int y = static_cast<int>(content.Top); y < static_cast<int>(content.Bottom); ++y) {
        for (int x = left; x < right; ++x) {
            inked += widthAt(x, y) != widthAt(right - 1, y) ? 1 : 0;
            differing += heightAt(x, y) != widthAt(x, y) ? 1 : 0;
        }
    }
    ASSERT_GT(inked, 0) << "the width box shows nothing to compare with";
    EXPECT_EQ(differing, 0) << "the height box does not show 2048 as the width box does";
}
