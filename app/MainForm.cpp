/*
 * Builds the main window from its stored description and keeps its component fields in step with
 * the live components. Bind looks up each field by name and adds one closure to m_forget, and
 * Notification runs every closure on each removal, so no field keeps pointing at a component that
 * has gone. DescriptionLoaded clears those closures before binding again, so a second load does
 * not leave closures from the first. FormCreate calls the change handlers itself to apply the
 * controls' starting values. MinimumClientSize sums the tool bar's buttons and the layers'
 * heights, and PrepareWindow uses that sum as the window's least client size.
 */
#include "app/MainForm.h"

#include "app/ExportForm.h"

#include "app/AppResources.h"
#include "app/Pictures.h"

#include "controls/TwzAniIndicator.h"
#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzImageControl.h"
#include "controls/TwzImageListBox.h"
#include "controls/TwzMemo.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzPosition.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvBitmapObject.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvLight.h"
#include "scene3d/ThvRectangle3D.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"
#include "ui2d/TwzControl.h"
#include "ui2d/TwzLang.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Properties.h"
#include "platform/ui/Application.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <cmath>

namespace {

// Pairs each published handler with its event type; RTL_IMPLEMENT_CLASS below takes this table as
// the class's methods.
constexpr rtl::TMethodInfo kMainFormHandlers[] = {
    RTL_HANDLER(TfrmMain, FormCreate, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, FormDestroy, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, textEditorChangeTracking, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, btnFontClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, trackSizeChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, trackDepthChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, trackFramePaddingHorzChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, imageFrontChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, imageLeftChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, imageBackChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, colorFrontChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, colorLeftChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, colorBackChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, frameFrontImageChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, frameLeftImageChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, frameBackImageChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, frameFrontColorChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, frameLeftColorChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, frameBackColorChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, radioTransparentChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, radioSolidChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, colorBackgroundChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, Root1MouseDown, ThvMouseEvent),
    RTL_HANDLER(TfrmMain, Root1MouseMove, ThvMouseMoveEvent),
    RTL_HANDLER(TfrmMain, Root1MouseUp, ThvMouseEvent),
    RTL_HANDLER(TfrmMain, Root1MouseWheel, ThvMouseWheelEvent),
    RTL_HANDLER(TfrmMain, AboutLayoutMouseWheel, ThvMouseWheelEvent),
    RTL_HANDLER(TfrmMain, btnAboutClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, Button1Click, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, btnImageListClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, HowtoUseHelp1Click, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, Label17Click, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, btnLoadClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, btnSaveClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, btnExportClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, Exit1Click, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, btnResetCameraClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmMain, PreviewBeforePaint, ThvPaintEvent),
};

} // namespace

// The field becomes null when no component has that name or the one found is of another type.
template <class T> void TfrmMain::Bind(T*& field, const char* name)
{
    field = dynamic_cast<T*>(FindComponent(name));
    // The closure holds a reference to the field, a member of this form, as is m_forget, so both
    // last exactly as long as the form does.
    m_forget.emplace_back([&field](rtl::TComponent* gone) {
        // The field is cast to TComponent so it can be compared with the removed component; a null
        // field (never found or already cleared) is skipped.
        if (field && static_cast<rtl::TComponent*>(field) == gone)
            field = nullptr;
    });
}

void TfrmMain::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    // The base class sees the notification first; then, only for removals, every binding checks
    // the removed component, so each removal costs one check per bound field.
    Inherited::Notification(component, operation);
    if (operation == rtl::opRemove)
        for (const auto& forget : m_forget)
            forget(component);
}

RTL_IMPLEMENT_CLASS(TfrmMain, .methods = kMainFormHandlers)

void RegisterAppClasses()
{
    rtl::RegisterClass<TAppForm>();
    rtl::RegisterClass<TfrmMain>();
    rtl::RegisterClass<TfrmExport>();
}

TfrmMain::TfrmMain(rtl::TComponent* owner)
    : TAppForm(owner)
{ }

TfrmMain::~TfrmMain() = default;

std::string_view TfrmMain::StoredDescription()
{
    return app::EmbeddedFile("MainForm.txt");
}

TfrmMain* TfrmMain::Create(rtl::TComponent* owner)
{
    // The guard holds the new form while its description loads, so a raise from LoadDescription
    // frees it; release hands it to the caller only once loading succeeded.
    rtl::TOwned<TfrmMain> form(new TfrmMain(owner));
    form->LoadDescription(StoredDescription());
    return form.release();
}

void TfrmMain::DescriptionLoaded()
{
    // Without this, a second load would keep the first load's closures beside the new ones, each
    // run on every removal.
    m_forget.clear();
    Bind(hvScene1, "hvScene1");
    Bind(Root1, "Root1");
    Bind(TransparentBack, "TransparentBack");
    Bind(Preview, "Preview");
    Bind(Frame, "Frame");
    Bind(Text, "Text");
    Bind(Light1, "Light1");
    Bind(CameraZ, "CameraZ");
    Bind(CameraX, "CameraX");
    Bind(Camera1, "Camera1");
    Bind(Inspector, "Inspector");
    Bind(AboutLayout, "AboutLayout");
    Bind(GUIObjectLayer1, "GUIObjectLayer1");
    Bind(ImageLayout, "ImageLayout");
    Bind(ToolBar, "ToolBar");
    Bind(InspectorPanel, "InspectorPanel");
    Bind(textEditor, "textEditor");
    Bind(imageFront, "imageFront");
    Bind(imageLeft, "imageLeft");
    Bind(imageBack, "imageBack");
    Bind(frameFrontImage, "frameFrontImage");
    Bind(frameLeftImage, "frameLeftImage");
    Bind(frameBackImage, "frameBackImage");
    Bind(colorFront, "colorFront");
    Bind(colorLeft, "colorLeft");
    Bind(colorBack, "colorBack");
    Bind(frameFrontColor, "frameFrontColor");
    Bind(frameLeftColor, "frameLeftColor");
    Bind(frameBackColor, "frameBackColor");
    Bind(colorBackground, "colorBackground");
    Bind(radioTransparent, "radioTransparent");
    Bind(radioSolid, "radioSolid");
    Bind(trackSize, "trackSize");
    Bind(trackDepth, "trackDepth");
    Bind(trackFramePaddingHorz, "trackFramePaddingHorz");
    Bind(trackFramePaddingVert, "trackFramePaddingVert");
    Bind(trackFrameDepth, "trackFrameDepth");
    Bind(trackFrameRadius, "trackFrameRadius");
    Bind(listFrameCorner, "listFrameCorner");
    Bind(checkFrame, "checkFrame");
    Bind(checkFrameTopLeft, "checkFrameTopLeft");
    Bind(checkFrameTopRight, "checkFrameTopRight");
    Bind(checkFrameBottomLeft, "checkFrameBottomLeft");
    Bind(checkFrameBottomRight, "checkFrameBottomRight");
    Bind(layoutFrame, "layoutFrame");
    Bind(btnImageList, "btnImageList");
    Bind(labelVersion, "labelVersion");
    Bind(wzLang1, "wzLang1");
    Bind(busyIndicator, "busyIndicator");
    // A well that is missing or is not an image control gives null from the cast and gets no
    // handler.
    for (TwzControl* well :
        { imageFront, imageLeft, imageBack, frameFrontImage, frameLeftImage, frameBackImage })
        if (auto* image = dynamic_cast<TwzImageControl*>(well))
            image->OnPictureFile.Bind<&TfrmMain::PictureFileChosen>(this);
}

// ---- start and end --------------------------------------------------------------------------

void TfrmMain::FormCreate(rtl::TObject*)
{
    // The translation was applied while the window was read, before this text came: it goes
    // through the translation itself, or a Russian window would show it in English.
    if (labelVersion)
        rtl::SetPropValue(*labelVersion, "Text", rtl::TValue(ui2d::TranslateText(u"Version 1.00")));
    // The stored menu is not part of this description: the tool bar carries its commands.
    if (Root1)
        Root1->SetAutoCapture(true);
    if (InspectorPanel)
        InspectorPanel->GetPosition()->SetPoint({ 0, 0 });
    // The back layer gets the checkerboard so transparent parts of the scene show as such.
    if (TransparentBack)
        app::SetCheckerboard(*TransparentBack);
    if (auto* picture = FindComponent("Image1"))
        app::SetProductPicture(*picture);
    ShowLinks();
    // Each handler is called with a null sender, as no control raised it, to bring the scene in
    // line with the controls' stored values.
    colorFrontChange(nullptr);
    colorBackChange(nullptr);
    colorLeftChange(nullptr);
    frameFrontColorChange(nullptr);
    frameLeftColorChange(nullptr);
    frameBackColorChange(nullptr);
    textEditorChangeTracking(nullptr);
    // Runs only after the text and colours above have been applied.
    FitStartView();
    if (auto* list = dynamic_cast<TwzImageListBox*>(FindComponent("ImagesList")))
        list->AddFolder(platform::ui::ExecutableFolder() + "images");
}

// Width is the bar's left and right margins plus, for each visible button, its padding and width.
// For example, margins 4 + 4 and two buttons 80 wide with padding 2 + 2 each give 8 + 84 + 84 =
// 176. Height is the sum of the tool bar, image layout and inspector heights, skipping any that is
// null.
platform::ui::Point TfrmMain::MinimumClientSize() const
{
    // Below this width the centred "Render..." button lies over its neighbours.
    float width = 0;
    if (auto* bar = dynamic_cast<TwzVisualObject*>(FindComponent("Background1"))) {
        const TwzRect margins = bar->GetMargins()->GetRect();
        width = margins.Left + margins.Right;
        for (TwzObject* child : bar->Children()) {
            // The buttons, each beside the others; the bar's own look fills it whole.
            const TwzVisualObject* button = child->AsVisual();
            if (!button || !button->GetVisible())
                continue;
            // Only children aligned to a side or centred stand beside one another; any other
            // alignment is skipped.
            switch (button->GetAlign()) {
            case vaLeft:
            case vaRight:
            case vaMostLeft:
            case vaMostRight:
            case vaCenter:
            case vaHorzCenter:
                break;
            default:
                continue;
            }
            const TwzRect padding = button->GetPadding()->GetRect();
            width += padding.Left + button->GetWidth() + padding.Right;
        }
    }
    float height = 0;
    for (const ThvVisualObject* layer : { ToolBar, ImageLayout, Inspector })
        if (layer)
            height += layer->GetHeight();
    // Rounded up, so a fractional 175.2 becomes 176 and the buttons still fit.
    return { static_cast<int32_t>(std::ceil(width)), static_cast<int32_t>(std::ceil(height)) };
}

void TfrmMain::PrepareWindow(platform::ui::FormOptions& options)
{
    const platform::ui::Point minimum = MinimumClientSize();
    // std::max keeps any larger minimum already set in the options.
    options.minClientWidth = std::max(options.minClientWidth, minimum.x);
    options.minClientHeight = std::max(options.minClientHeight, minimum.y);
}

void TfrmMain::FormDestroy(rtl::TObject*)
{
    // The scratch texture is released when the form is destroyed.
    m_textureScratch.reset();
}

void TfrmMain::Exit1Click(rtl::TObject*)
{
    // With no current application, nothing happens.
    if (platform::ui::Application* application = platform::ui::Application::TryCurrent())
        application->Terminate();
}

void TfrmMain::btnExportClick(rtl::TObject*)
{
    // The pending frame update is flushed before the dialog opens; RunExportDialog returns only
    // after the modal dialog closes.
    FlushFrameUpdate();
    app::RunExportDialog(*this);
}

// Does nothing; it stays in the handler table with the others.
void TfrmMain::PreviewBeforePaint(rtl::TObject*, ThvCanvas*) { }
