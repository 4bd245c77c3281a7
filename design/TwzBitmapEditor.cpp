/*
 * A form for loading, viewing, cropping, resizing and saving one picture, built from an embedded
 * description whose components are looked up by name once it loads. The picture lives in
 * m_picture, made on demand by Picture(). m_view is the part of it PreviewPaint draws, and the
 * track bar's value is the zoom that FitPreview, the crop frame and the paint all multiply by. A
 * caller fills the form with AssignFromBitmap, runs it modally and on OK reads the result with
 * AssignToBitmap, which copies only the part under a crop frame when one is shown. The resize
 * panel slides in from above, and its two number boxes keep the picture's aspect ratio.
 */
#include "design/TwzBitmapEditor.h"

#include "controls/TwzButtons.h"
#include "controls/TwzLabel.h"
#include "controls/TwzNumberBox.h"
#include "controls/TwzScrollBox.h"
#include "controls/TwzTracks.h"
#include "design/DesignResources.h"
#include "design/TwzSelection.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFilter.h"
#include "graphics/TwzPosition.h"
#include "ui2d/TwzBackground.h"
#include "ui2d/TwzControl.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzPaintBox.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// The members the class registers as event handlers, each paired with its event type.
constexpr rtl::TMethodInfo kBitmapEditorHandlers[] = {
    RTL_HANDLER(TwzBitmapEditor, FormCreate, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, FormDestroy, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, Button1Click, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, btnSaveClick, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, btnOkClick, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, Button2Click, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, Button3Click, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, cropButtonClick, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, trackScaleChange, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, trackScaleMouseDown, TwzMouseEvent),
    RTL_HANDLER(TwzBitmapEditor, btnFitClick, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, btnOriginalClick, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, btnResizeClick, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, newWidthChange, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, newHeightChange, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, Button4Click, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, Button5Click, rtl::TNotifyEvent),
    RTL_HANDLER(TwzBitmapEditor, PreviewPaint, TwzPaintEvent),
};

// The save dialog offers these three formats and proposes the png extension by default.
constexpr const char* kSaveFilter = "PNG Image|*.png|JPEG Image|*.jpeg|BMP Image|*.bmp";
constexpr const char* kSaveExtension = "png";
// The resize panel slides in and out in this time (seconds).
constexpr float kSlideDuration = 0.3f;
// The number boxes of the resize panel hold sizes within these.
constexpr float kMinSide = 1;
constexpr float kMaxSide = 4000;

} // namespace

RTL_IMPLEMENT_CLASS(TwzBitmapEditor, .methods = kBitmapEditorHandlers)

TwzBitmapEditor::TwzBitmapEditor(rtl::TComponent* owner)
    : TAppForm(owner)
{
    LoadDescription(StoredDescription());
}

TwzBitmapEditor::~TwzBitmapEditor() = default;

std::string_view TwzBitmapEditor::StoredDescription()
{
    return design::EmbeddedFile("BitmapEditor.txt");
}

void TwzBitmapEditor::DescriptionLoaded()
{
    // Each field is looked up by component name and cast to its own type. A missing component, or
    // one of another type, leaves the field null, which is why every use below checks it first.
    auto find
        = [this]<class T>(T*& field, const char* name) { field = dynamic_cast<T*>(FindComponent(name)); };
    find(wzScene1, "wzScene1");
    find(editControl, "editControl");
    find(btnOk, "btnOk");
    find(cropButton, "cropButton");
    find(labelScale, "labelScale");
    find(trackScale, "trackScale");
    find(ScrollBox1, "ScrollBox1");
    find(Preview, "Preview");
    find(resizeLayout, "resizeLayout");
    find(newWidth, "newWidth");
    find(newHeight, "newHeight");
}

TwzBitmap& TwzBitmapEditor::Picture()
{
    // Picture never hands back a missing bitmap: a 1 by 1 one is made on first use, so callers
    // need not check for null.
    if (!m_picture)
        m_picture = std::make_unique<TwzBitmap>(1, 1);
    return *m_picture;
}

float TwzBitmapEditor::Scale() const
{
    // With no track bar the zoom is 1.
    return trackScale ? trackScale->GetValue() : 1.0f;
}

void TwzBitmapEditor::FormCreate(rtl::TObject*)
{
    if (resizeLayout)
        resizeLayout->SetVisible(false);
    // Starting from a 1 by 1 picture and a previous scale of 1 means the first scale change
    // rescales a crop frame from a zoom of 1.
    m_picture = std::make_unique<TwzBitmap>(1, 1);
    m_previousScale = 1;
    ViewWholePicture();
}

void TwzBitmapEditor::FormDestroy(rtl::TObject*)
{
    m_picture.reset();
}

void TwzBitmapEditor::ViewWholePicture()
{
    const TwzBitmap& picture = Picture();
    m_view = { 0, 0, static_cast<float>(picture.GetWidth()), static_cast<float>(picture.GetHeight()) };
}

void TwzBitmapEditor::FitPreview()
{
    if (!Preview)
        return;
    const float s = Scale();
    // A 640 by 480 picture at zoom 0.5 sizes the preview to 320 by 240. The scroll box is then
    // laid out again around it.
    Preview->SetWidth(static_cast<float>(Picture().GetWidth()) * s);
    Preview->SetHeight(static_cast<float>(Picture().GetHeight()) * s);
    if (ScrollBox1)
        ScrollBox1->RealignChildren();
}

void TwzBitmapEditor::SetEditEnabled(bool value)
{
    if (editControl)
        editControl->SetEnabled(value);
}

void TwzBitmapEditor::AssignFromBitmap(TwzBitmap* bitmap)
{
    // A picture handed in has no file behind it, so the save dialog proposes no file name for it.
    m_fileName.clear();
    if (bitmap)
        Picture().Assign(*bitmap);
    ViewWholePicture();
    FitPreview();
    // A picture one pixel wide is no picture: the edit group stays as it was.
    if (bitmap && bitmap->GetWidth() > 1)
        SetEditEnabled(true);
}

void TwzBitmapEditor::AssignToBitmap(TwzBitmap* bitmap)
{
    if (!bitmap)
        return;
    TwzBitmap& picture = Picture();
    TwzSelection* frame = CropFrame();
    const float s = Scale();
    // A crop is applied only with a frame of positive size at a positive zoom. In every other case
    // the whole picture is copied.
    if (frame && frame->GetWidth() > 0 && frame->GetHeight() > 0 && s > 0) {
        const TwzPoint at = frame->GetPosition()->GetPoint();
        // The frame in picture pixels, cut to the picture: a frame left over a smaller
        // picture must not read outside it.
        const double left = std::max(0.0, static_cast<double>(at.X) / s);
        const double top = std::max(0.0, static_cast<double>(at.Y) / s);
        const double right
            = std::min<double>(picture.GetWidth(), (static_cast<double>(at.X) + frame->GetWidth()) / s);
        const double bottom
            = std::min<double>(picture.GetHeight(), (static_cast<double>(at.Y) + frame->GetHeight()) / s);
        // At zoom 2, a frame at (20, 10) of size 100 by 60 over a 200 by 100 picture gives left
        // 10, top 5, right 60 and bottom 35. That yields column 10, row 5, width 50 and height 30.
        const auto column = static_cast<int32_t>(rtl::Trunc(left));
        const auto row = static_cast<int32_t>(rtl::Trunc(top));
        const auto width
            = std::min(static_cast<int32_t>(rtl::Trunc(right - left)), picture.GetWidth() - column);
        const auto height
            = std::min(static_cast<int32_t>(rtl::Trunc(bottom - top)), picture.GetHeight() - row);
        // The pixels are copied row by row. Each target row gets width 32-bit pixels, starting at
        // column in source row row + y. A picture without pixel memory falls through to the full
        // copy.
        if (width > 0 && height > 0 && picture.Bits()) {
            bitmap->SetSize(width, height);
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(bitmap->GetScanline(y), picture.GetScanline(row + y) + column,
                    static_cast<size_t>(width) * sizeof(uint32_t));
            return;
        }
        // Nothing of the picture under the frame: it crops nothing.
    }
    bitmap->Assign(picture);
}

bool TwzBitmapEditor::LoadPicture(const std::string& fileName)
{
    std::string cause;
    // Read into a bitmap of its own, so a file that fails half-way leaves the picture alone.
    auto loaded = std::make_unique<TwzBitmap>(1, 1);
    std::error_code error;
    // The error_code overload reports a missing path or a directory through the check rather than
    // by throwing.
    if (!std::filesystem::is_regular_file(fileName, error)) {
        cause = "The file does not exist or is not a regular file.";
    } else {
        try {
            // A reader that returns false and one that throws both end in a cause, and so in the
            // same error dialog.
            if (!loaded->LoadFromFile(fileName, 0))
                cause = "The file is damaged or is not a picture in a format this program reads.";
        } catch (const std::exception& e) {
            cause = e.what();
        }
    }
    // On any failure the error is shown over this form's window and false is returned, with the
    // picture and file name unchanged.
    if (!cause.empty()) {
        platform::ui::Dialogs::ShowError(
            "The picture \"" + fileName + "\" could not be loaded.\n" + cause, GetWindow());
        return false;
    }
    // The file name is kept so the save dialog can propose it. The view is reset to the whole new
    // picture and the preview resized to it.
    m_fileName = fileName;
    Picture().Assign(*loaded);
    if (Preview)
        Preview->InvalidateObject();
    ViewWholePicture();
    FitPreview();
    SetEditEnabled(true);
    return true;
}

bool TwzBitmapEditor::SavePicture(const std::string& fileName)
{
    try {
        // Without DefaultFilterClass nothing can encode the picture. Throwing here routes that
        // case into the same error dialog as a failed save.
        if (!DefaultFilterClass)
            throw rtl::WriteError("No image encoder is available.");
        Picture().SaveToFile(fileName, {});
        return true;
    } catch (const std::exception& e) {
        platform::ui::Dialogs::ShowError(
            "The picture could not be saved to \"" + fileName + "\".\n" + e.what(), GetWindow());
        return false;
    }
}

void TwzBitmapEditor::Button1Click(rtl::TObject*)
{
    // The form may be freed while the file dialog is open. The watch lets the load be skipped in
    // that case.
    rtl::Watch<TwzBitmapEditor> self(this);
    platform::ui::OpenFileOptions options;
    // The filter lists the file types DefaultFilterClass reports, or every file when there is no
    // such class.
    options.filter
        = "Images|" + (DefaultFilterClass ? DefaultFilterClass->GetFileTypes() : std::string("*.*"));
    const std::optional<std::string> chosen = platform::ui::Dialogs::OpenFile(options);
    if (chosen && self)
        LoadPicture(*chosen);
}

void TwzBitmapEditor::btnSaveClick(rtl::TObject*)
{
    rtl::Watch<TwzBitmapEditor> self(this);
    platform::ui::SaveFileOptions options;
    options.filter = kSaveFilter;
    options.defaultExtension = kSaveExtension;
    options.fileName = m_fileName;
    options.owner = GetWindow();
    const std::optional<std::string> chosen = platform::ui::Dialogs::SaveFile(options);
    if (chosen && self)
        SavePicture(*chosen);
}

void TwzBitmapEditor::btnOkClick(rtl::TObject*)
{
    SetModalResult(platform::ui::kModalOk);
}

void TwzBitmapEditor::Button2Click(rtl::TObject*)
{
    SetModalResult(platform::ui::kModalCancel);
}

void TwzBitmapEditor::Button3Click(rtl::TObject*)
{
    // Clearing disables editing, drops any crop frame, sets the zoom back to 1 and shrinks the
    // picture and its view to 1 by 1.
    SetEditEnabled(false);
    RemoveCropFrame();
    if (trackScale)
        trackScale->SetValue(1);
    Picture().SetSize(1, 1);
    m_view = { 0, 0, 1, 1 };
    FitPreview();
}

void TwzBitmapEditor::trackScaleChange(rtl::TObject*)
{
    const float s = Scale();
    const float p = m_previousScale;
    FitPreview();
    // The frame is rescaled from the previous zoom p to the new zoom s so it covers the same
    // picture pixels. At p 2 and s 1, a frame at x 40 moves to x 20. The p > 0 test avoids
    // dividing by zero.
    if (TwzSelection* frame = CropFrame(); frame && p > 0) {
        const TwzPoint at = frame->GetPosition()->GetPoint();
        frame->SetBounds(at.X / p * s, at.Y / p * s, frame->GetWidth() / p * s, frame->GetHeight() / p * s);
    }
    m_previousScale = s;
    if (labelScale)
        labelScale->SetText(u"Scale: " + rtl::Utf8ToUtf16(std::to_string(rtl::Round(100.0 * s))) + u"%");
}

void TwzBitmapEditor::trackScaleMouseDown(rtl::TObject*, TMouseButton, TShiftState shift, float, float)
{
    // A double click on the track bar resets the zoom to 1.
    if (shift.Has(platform::ui::ShiftFlag::Double) && trackScale)
        trackScale->SetValue(1);
}

void TwzBitmapEditor::btnFitClick(rtl::TObject*)
{
    if (!trackScale || !ScrollBox1)
        return;
    const TwzBitmap& picture = Picture();
    TwzRect r { 0, 0, static_cast<float>(picture.GetWidth()), static_cast<float>(picture.GetHeight()) };
    const float ratio = RectFit(r, ScrollBox1->GetLocalRect());
    // The inverse of RectFit's ratio becomes the zoom. A zero, negative or non-finite ratio leaves
    // the zoom as it was.
    if (ratio > 0 && std::isfinite(ratio))
        trackScale->SetValue(1 / ratio);
}

void TwzBitmapEditor::btnOriginalClick(rtl::TObject*)
{
    if (trackScale)
        trackScale->SetValue(1);
}

void TwzBitmapEditor::PreviewPaint(rtl::TObject*, TwzCanvas* canvas, const TwzRect&)
{
    if (!canvas || !m_picture)
        return;
    const float s = Scale();
    // The view is drawn from the origin and scaled by the zoom: a 100 by 50 view at zoom 2 fills
    // 200 by 100.
    canvas->DrawBitmap(
        m_picture.get(), m_view, { 0, 0, RectWidth(m_view) * s, RectHeight(m_view) * s }, 1, false);
}

void TwzBitmapEditor::RemoveCropFrame()
{
    if (TwzSelection* frame = CropFrame()) {
        frame->Free();
        if (Preview)
            Preview->InvalidateObject();
    }
    if (cropButton)
        cropButton->SetText(u"Crop");
}

void TwzBitmapEditor::cropButtonClick(rtl::TObject*)
{
    // The button toggles. With a frame shown, it removes the frame and relabels itself "Crop".
    // Otherwise it first fits the zoom, then creates a frame on the preview and relabels itself
    // "Full".
    if (CropFrame()) {
        RemoveCropFrame();
        return;
    }
    btnFitClick(this);
    if (!Preview)
        return;
    auto* frame = new TwzSelection(this);
    m_cropFrame = frame;
    frame->SetParent(Preview);
    if (cropButton)
        cropButton->SetText(u"Full");
    const float s = Scale();
    const auto w = static_cast<double>(Picture().GetWidth()) * s;
    const auto h = static_cast<double>(Picture().GetHeight()) * s;
    // The new frame is inset by 10% on each side and covers 80% of the scaled picture. A 500 by
    // 300 picture at zoom 1 gets a frame at (50, 30) of size 400 by 240.
    frame->SetBounds(static_cast<float>(rtl::Trunc(0.1 * w)), static_cast<float>(rtl::Trunc(0.1 * h)),
        static_cast<float>(0.8 * w), static_cast<float>(rtl::Trunc(0.8 * h)));
}

void TwzBitmapEditor::btnResizeClick(rtl::TObject*)
{
    if (!resizeLayout)
        return;
    if (newWidth)
        newWidth->SetValue(static_cast<float>(Picture().GetWidth()));
    if (newHeight)
        newHeight->SetValue(static_cast<float>(Picture().GetHeight()));
    resizeLayout->SetVisible(true);
    // The panel starts its own height above the top and slides down to y 0 over kSlideDuration.
    resizeLayout->GetPosition()->SetY(-resizeLayout->GetHeight());
    resizeLayout->AnimateFloat("Position.Y", 0, kSlideDuration, wzAnimationIn, wzInterpolationLinear);
}

void TwzBitmapEditor::newWidthChange(rtl::TObject*)
{
    const TwzBitmap& picture = Picture();
    if (!newWidth || !newHeight || picture.GetWidth() <= 0)
        return;
    // The other side follows the picture's ratio. For a 400 by 300 picture, a width of 200 gives a
    // height of round(300 / 400 * 200) = 150.
    newHeight->SetValue(static_cast<float>(
        rtl::Round(static_cast<double>(picture.GetHeight()) / picture.GetWidth() * newWidth->GetValue())));
}

void TwzBitmapEditor::newHeightChange(rtl::TObject*)
{
    const TwzBitmap& picture = Picture();
    if (!newWidth || !newHeight || picture.GetHeight() <= 0)
        return;
    newWidth->SetValue(static_cast<float>(
        rtl::Round(static_cast<double>(picture.GetWidth()) / picture.GetHeight() * newHeight->GetValue())));
}

void TwzBitmapEditor::Button4Click(rtl::TObject*)
{
    if (!newWidth || !newHeight)
        return;
    // AssignFromBitmap clears the file name. Keeping it here and restoring it afterwards leaves
    // the resized picture tied to the same file.
    const std::string fileName = m_fileName;
    // The boxes keep their values within these; a value set from code may not be.
    const auto side
        = [](float value) { return static_cast<int32_t>(rtl::Trunc(std::clamp(value, kMinSide, kMaxSide))); };
    {
        TwzBitmap stretched(side(newWidth->GetValue()), side(newHeight->GetValue()));
        TwzBitmap& picture = Picture();
        // The whole picture is drawn into the new size, stretched or shrunk to fit. The block then
        // ends stretched, after AssignFromBitmap has taken it over.
        if (TwzCanvas* canvas = stretched.GetCanvas(); canvas && canvas->BeginScene()) {
            canvas->DrawBitmap(&picture,
                { 0, 0, static_cast<float>(picture.GetWidth()), static_cast<float>(picture.GetHeight()) },
                { 0, 0, static_cast<float>(stretched.GetWidth()), static_cast<float>(stretched.GetHeight()) },
                1, false);
            canvas->EndScene();
        }
        AssignFromBitmap(&stretched);
    }
    m_fileName = fileName;
    CloseResizePanel();
}

void TwzBitmapEditor::Button5Click(rtl::TObject*)
{
    CloseResizePanel();
}

// Holds a shared reference to this mode for the whole paint, so the mode stays alive even if its
// last other owner lets go while the overlay is being drawn.
void TwzBitmapEditor::CloseResizePanel()
{
    if (!resizeLayout)
        return;
    // AnimateFloatWait waits for the slide to finish, and the panel may be freed meanwhile. It is
    // hidden only if it is still there.
    rtl::Watch<TwzBackground> panel(resizeLayout);
    panel->AnimateFloatWait(
        "Position.Y", -panel->GetHeight(), kSlideDuration, wzAnimationIn, wzInterpolationLinear);
    if (panel)
        panel->SetVisible(false);
}
