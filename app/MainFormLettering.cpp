// The lettering of the main window: the frame update, the six faces' colours and textures,
// the text, font and background handlers.

#include "app/MainForm.h"

#include "app/Textures.h"

#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzMemo.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvBitmapObject.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvRectangle3D.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/rtl/Properties.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Sizes of the box, the text and the slab never fall below this, whatever the margins.
constexpr float kMinSize = 0.01f;

// Returns the slider's value, or the fallback when the control is null, so a missing slider still
// gives a usable number; for example, UpdateFrame takes a text depth of 0.6 when trackDepth is
// null.
float TrackValue(const TwzCustomTrack* track, float fallback)
{
    return track ? track->GetValue() : fallback;
}

// Returns the check box's state, or the fallback when the box is null, in the same way as
// TrackValue.
bool Checked(const TwzCheckBox* box, bool fallback)
{
    return box ? box->GetIsChecked() : fallback;
}

} // namespace

// ---- the controls read by name ----------------------------------------------------------------

namespace app {

// Reads the control's "Bitmap" property by name, so any control that publishes such a property can
// serve as a picture source. It returns null when the control is null, when the property holds no
// object, or when the object is not a TwzBitmap.
TwzBitmap* PictureOf(TwzControl* control)
{
    if (!control)
        return nullptr;
    const rtl::TValue value = rtl::GetPropValue(*control, "Bitmap");
    if (const auto* object = std::get_if<rtl::TObject*>(&value))
        return dynamic_cast<TwzBitmap*>(*object);
    return nullptr;
}

} // namespace app

// ---- frame update -----------------------------------------------------------------------------

void TfrmMain::UpdateFrame()
{
    // Returns at once while m_updateSuspended is set, so callers can move sliders without the
    // lettering being laid out again for each step.
    if (!Text || !Preview || !Frame || m_updateSuspended)
        return;
    // A coalesced request still pending is cancelled, because this call does the update now and
    // the request would only repeat it.
    if (m_frameUpdate)
        m_frameUpdate->Cancel();
    const TwzRect bounds = Text->GetTextBounds();
    const float w = bounds.Right - bounds.Left;
    const float h = bounds.Bottom - bounds.Top;
    const float padH = TrackValue(trackFramePaddingHorz, 0);
    const float padV = TrackValue(trackFramePaddingVert, 0);
    const float textDepth = TrackValue(trackDepth, 0.6f);
    const float frameDepth = TrackValue(trackFrameDepth, 0.4f);
    const float radius = TrackValue(trackFrameRadius, 0.6f);
    int32_t corner = 0;
    if (listFrameCorner) {
        const rtl::TValue index = rtl::GetPropValue(*listFrameCorner, "ItemIndex");
        if (const auto* i = std::get_if<int64_t>(&index))
            corner = static_cast<int32_t>(*i);
    }
    const bool framed = Checked(checkFrame, true);

    // The box size comes from the laid-out text and the paddings. For example, text 10 wide and 4
    // high with both paddings at 0.5 gives 12.5 by 6.5; empty text with no padding falls back to
    // kMinSize.
    const float boxWidth = std::max(kMinSize, 1.2f * w + padH);
    const float boxHeight = std::max(kMinSize, 1.5f * h + padV);
    Preview->SetWidth(boxWidth);
    Preview->SetHeight(boxHeight);
    // The preview is deep enough to hold the text slab and the frame slab one behind the other.
    Preview->SetDepth(frameDepth + textDepth);

    Text->SetWidth(boxWidth);
    Text->SetHeight(boxHeight);
    Text->SetDepth(textDepth);
    // With the default depths of 0.6 and 0.4 the preview is 1.0 deep and the text sits at z 0.2,
    // so it spans -0.1 to 0.5 and its front meets the preview's front.
    Text->GetPosition()->SetPoint({ 0, 0, Preview->GetDepth() / 2 - Text->GetDepth() / 2 });

    if (layoutFrame)
        layoutFrame->SetEnabled(framed);

    // Any list index outside this range, such as -1 for no selection, leaves the frame's corner
    // type as it was.
    if (corner >= wzCornerRound && corner <= wzCornerInnerLine)
        Frame->SetCornerType(static_cast<TwzCornerType>(corner));
    Frame->SetxRadius(radius);
    Frame->SetyRadius(radius);

    // Before the boxes add their corners, the frame is given a default-constructed corner set, so
    // a corner from an earlier update does not carry over.
    TwzCorners corners;
    Frame->SetCorners(corners);
    const std::pair<TwzCheckBox*, TwzCorner> boxes[] = {
        { checkFrameTopLeft, wzCornerTopLeft },
        { checkFrameTopRight, wzCornerTopRight },
        { checkFrameBottomLeft, wzCornerBottomLeft },
        { checkFrameBottomRight, wzCornerBottomRight },
    };
    for (const auto& [box, bit] : boxes) {
        // A missing box falls back to on for the top-left and bottom-right corners and to off for
        // the other two.
        const bool fallback = bit == wzCornerTopLeft || bit == wzCornerBottomRight;
        if (Checked(box, fallback)) {
            corners.Include(bit);
            // The set is passed again after each inclusion, so the frame ends with every corner
            // whose box is checked.
            Frame->SetCorners(corners);
        }
    }

    Frame->SetVisible(framed);
    // The frame is 0.2 smaller than the preview on each axis; a 12.5 by 6.5 preview gives a 12.3
    // by 6.3 frame.
    Frame->SetWidth(std::max(kMinSize, Preview->GetWidth() - 0.2f));
    Frame->SetHeight(std::max(kMinSize, Preview->GetHeight() - 0.2f));
    Frame->SetDepth(frameDepth);
    // With the defaults this puts the frame at z -0.301, spanning -0.501 to -0.101. That leaves it
    // at the back of the preview, 0.001 behind the text's back at -0.1.
    Frame->GetPosition()->SetPoint({ 0, 0, Frame->GetDepth() / 2 - Preview->GetDepth() / 2 - 0.001f });

    // Textures depend on the sizes set above, so each front and side face that names a bitmap is
    // rebuilt. Back faces are not rebuilt here, and frame faces only while the frame is shown.
    if (!Text->GetMaterial()->GetBitmap().empty())
        BuildFace(Face::TextFront);
    if (!Text->GetMaterialLeft()->GetBitmap().empty())
        BuildFace(Face::TextLeft);
    if (Frame->GetVisible()) {
        if (!Frame->GetMaterial()->GetBitmap().empty())
            BuildFace(Face::FrameFront);
        if (!Frame->GetMaterialLeft()->GetBitmap().empty())
            BuildFace(Face::FrameLeft);
    }
}

// ---- faces --------------------------------------------------------------------------------------

TwzBitmap& TfrmMain::TextureScratch()
{
    // A 1×1 bitmap is created on first use and reused afterwards; BuildFace fills it and then
    // copies it into the face's resource.
    if (!m_textureScratch)
        m_textureScratch = std::make_unique<TwzBitmap>(1, 1);
    return *m_textureScratch;
}

// Maps a face to its shape, its material, its picture and colour controls, and the resource name.
// A null shape gives a null material, and a value outside the switch gives value-initialized
// parts.
TfrmMain::FaceParts TfrmMain::PartsOf(Face face) const
{
    switch (face) {
    case Face::TextFront:
        return { Text, Text ? Text->GetMaterial() : nullptr, imageFront, colorFront, "Front" };
    case Face::TextLeft:
        return { Text, Text ? Text->GetMaterialLeft() : nullptr, imageLeft, colorLeft, "Left" };
    case Face::TextBack:
        return { Text, Text ? Text->GetMaterialBack() : nullptr, imageBack, colorBack, "Back" };
    case Face::FrameFront:
        return { Frame, Frame ? Frame->GetMaterial() : nullptr, frameFrontImage, frameFrontColor,
            "frameFront" };
    case Face::FrameLeft:
        return { Frame, Frame ? Frame->GetMaterialLeft() : nullptr, frameLeftImage, frameLeftColor,
            "frameLeft" };
    case Face::FrameBack:
        return { Frame, Frame ? Frame->GetMaterialBack() : nullptr, frameBackImage, frameBackColor,
            "frameBack" };
    }
    return {};
}

void TfrmMain::BuildFace(Face face)
{
    const FaceParts parts = PartsOf(face);
    TwzBitmap* picture = app::PictureOf(parts.picture);
    if (!parts.shape || !picture)
        return;
    // The bitmap resource is looked up by name among the shape's components first, then among the
    // form's.
    auto* resource = dynamic_cast<ThvBitmapObject*>(parts.shape->FindComponent(parts.resource));
    if (!resource)
        resource = dynamic_cast<ThvBitmapObject*>(FindComponent(parts.resource));
    if (!resource || !resource->GetBitmap())
        return;
    TwzBitmap& scratch = TextureScratch();
    // A side texture runs along the outline, and its height is the shape's depth. The frame's
    // outline is its perimeter, so a 12.3 by 6.3 frame gives 37.2.
    if (face == Face::TextLeft || face == Face::FrameLeft) {
        const float length = face == Face::TextLeft ? Text->GetOutlineLength()
                                                    : 2 * (Frame->GetHeight() + Frame->GetWidth());
        app::BuildSideTexture(scratch, parts.shape->GetDepth(), *picture, length, hvMaxTextureWidth);
    } else {
        // Front and back textures are sized to the shape's width and height.
        app::BuildFaceTexture(
            scratch, parts.shape->GetWidth(), parts.shape->GetHeight(), *picture, hvMaxTextureWidth);
    }
    resource->GetBitmap()->Assign(scratch);
}

void TfrmMain::SetFaceColor(Face face)
{
    const FaceParts parts = PartsOf(face);
    if (!parts.material)
        return;
    ++m_faceChanges;
    if (parts.color)
        parts.material->SetDiffuse(parts.color->GetColor());
    // Clearing the bitmap name leaves the material showing only its diffuse colour.
    parts.material->SetBitmap("");
}

void TfrmMain::SetFacePicture(Face face)
{
    const FaceParts parts = PartsOf(face);
    if (!parts.material)
        return;
    // Setting the adopted picture into the control may raise this handler again, which then
    // builds the face.
    if (!m_loadingDesign && !m_adoptingPicture && AdoptPicture(face))
        return;
    ++m_faceChanges;
    // A design that loads sizes the lettering once it is whole and then builds its faces in
    // use: built here, a picture on the walls would lay the whole text out once more.
    const bool builtAfterLoad = m_loadingDesign && m_updateSuspended
        && (face == Face::TextFront || face == Face::TextLeft || face == Face::TextBack);
    if (!builtAfterLoad)
        BuildFace(face);
    // The face is built before the material names the resource, so the material picks up a current
    // texture.
    parts.material->SetDiffuse("#FFFFFFFF");
    parts.material->SetBitmap(parts.resource);
}

// Each of these twelve handlers only forwards its face to SetFacePicture or SetFaceColor.
void TfrmMain::imageFrontChange(rtl::TObject*)
{
    SetFacePicture(Face::TextFront);
}
void TfrmMain::imageLeftChange(rtl::TObject*)
{
    SetFacePicture(Face::TextLeft);
}
void TfrmMain::imageBackChange(rtl::TObject*)
{
    SetFacePicture(Face::TextBack);
}
void TfrmMain::frameFrontImageChange(rtl::TObject*)
{
    SetFacePicture(Face::FrameFront);
}
void TfrmMain::frameLeftImageChange(rtl::TObject*)
{
    SetFacePicture(Face::FrameLeft);
}
void TfrmMain::frameBackImageChange(rtl::TObject*)
{
    SetFacePicture(Face::FrameBack);
}
void TfrmMain::colorFrontChange(rtl::TObject*)
{
    SetFaceColor(Face::TextFront);
}
void TfrmMain::colorLeftChange(rtl::TObject*)
{
    SetFaceColor(Face::TextLeft);
}
void TfrmMain::colorBackChange(rtl::TObject*)
{
    SetFaceColor(Face::TextBack);
}
void TfrmMain::frameFrontColorChange(rtl::TObject*)
{
    SetFaceColor(Face::FrameFront);
}
void TfrmMain::frameLeftColorChange(rtl::TObject*)
{
    SetFaceColor(Face::FrameLeft);
}
void TfrmMain::frameBackColorChange(rtl::TObject*)
{
    SetFaceColor(Face::FrameBack);
}

// ---- text and font ------------------------------------------------------------------------------

void TfrmMain::textEditorChangeTracking(rtl::TObject*)
{
    // The text is copied before the update is scheduled, so the deferred layout measures the
    // latest text.
    if (Text && textEditor)
        Text->SetText(textEditor->GetText());
    // Keys come faster than frames: the frame update, which lays the text out to measure it,
    // runs once before the next paint for every change made until then.
    if (!platform::ui::Application::TryCurrent()) {
        // Without a current application there is no paint to wait for, so the update runs at once.
        UpdateFrame();
        return;
    }
    if (!m_frameUpdate)
        m_frameUpdate = std::make_unique<platform::ui::CoalescedCall>([this] { UpdateFrame(); });
    m_frameUpdate->Request();
}

void TfrmMain::FlushFrameUpdate()
{
    // Runs a pending update at once. UpdateFrame cancels the request, so the update does not run a
    // second time.
    if (m_frameUpdate && m_frameUpdate->Pending())
        UpdateFrame();
}

void TfrmMain::trackSizeChange(rtl::TObject*)
{
    // The font size is set even while updates are suspended; only the relayout in UpdateFrame is
    // skipped.
    if (Text && trackSize)
        Text->GetFont()->SetSize(trackSize->GetValue());
    UpdateFrame();
}

void TfrmMain::trackDepthChange(rtl::TObject*)
{
    UpdateFrame();
}

void TfrmMain::trackFramePaddingHorzChange(rtl::TObject*)
{
    UpdateFrame();
}

float TfrmMain::LetteringFontSize(float size) const
{
    // The slider's minimum is the smallest size the lettering takes; above the slider's
    // range the font dialog and design files reach up to kMaxFontSize.
    const float smallest = trackSize ? trackSize->GetMin() : 2;
    // A non-finite size, such as NaN from a dialog, becomes the smallest size. The outer max keeps
    // the clamp range valid if kMaxFontSize were below the slider's minimum.
    if (!std::isfinite(size))
        return smallest;
    return std::clamp(size, smallest, std::max(smallest, kMaxFontSize));
}

void TfrmMain::btnFontClick(rtl::TObject*)
{
    if (!Text)
        return;
    platform::ui::FontChoice start;
    start.family = Text->GetFont()->GetFamily();
    start.size = Text->GetFont()->GetSize();
    start.style = static_cast<int32_t>(Text->GetFont()->GetStyle());
    const std::optional<platform::ui::FontChoice> chosen
        = platform::ui::Dialogs::ChooseFont(start, GetWindow());
    if (!chosen)
        return;
    Text->GetFont()->SetFamily(chosen->family);
    // The dialog's style integer is clamped to 0–3 before it is cast back to ThvFontStyle.
    Text->GetFont()->SetStyle(static_cast<ThvFontStyle>(std::clamp(chosen->style, 0, 3)));
    const float size = LetteringFontSize(chosen->size);
    if (trackSize) {
        // The slider shows the chosen size as far as its range goes; the lettering takes the
        // chosen size itself, so the slider's change must not update the frame with its own.
        rtl::ScopedAssign suspended(this, m_updateSuspended, true);
        trackSize->SetValue(size);
    }
    // Set after the slider, so the chosen size wins over whatever value the slider's own change
    // handler applied.
    Text->GetFont()->SetSize(size);
    UpdateFrame();
}

// ---- background ---------------------------------------------------------------------------------

void TfrmMain::radioTransparentChange(rtl::TObject*)
{
    // The pair raises the change of the button it unchecks first, so the button being checked
    // decides the final state.
    if (TransparentBack)
        TransparentBack->SetVisible(true);
}

// Hides the transparency backdrop and fills the scene with the chosen background colour.
void TfrmMain::radioSolidChange(rtl::TObject*)
{
    if (TransparentBack)
        TransparentBack->SetVisible(false);
    if (hvScene1 && colorBackground)
        hvScene1->SetFillColor(colorBackground->GetColor());
}

void TfrmMain::colorBackgroundChange(rtl::TObject*)
{
    // Choosing a colour switches to a solid background. Checking the button raises its change
    // handler, and otherwise the colour is applied directly, including when radioSolid is null.
    if (radioSolid && !radioSolid->GetIsChecked())
        radioSolid->SetIsChecked(true);
    else
        radioSolidChange(nullptr);
}
