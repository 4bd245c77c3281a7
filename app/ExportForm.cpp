#include "app/ExportForm.h"

#include "app/AppResources.h"
#include "app/MainForm.h"
#include "app/Pictures.h"
#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzCompoundRows.h"
#include "controls/TwzExtControls.h"
#include "controls/TwzImageViewer.h"
#include "controls/TwzLabel.h"
#include "controls/TwzPopupBox.h"
#include "controls/TwzProgressBar.h"
#include "controls/TwzTracks.h"
#include "graphics/Colors.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzFilter.h"
#include "scene3d/ThvDummy.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzLang.h"
#include "ui2d/TwzResources.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Worker.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr rtl::TMethodInfo kExportFormHandlers[] = {
    RTL_HANDLER(TfrmExport, FormCreate, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, numberWidthChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, numberHeightChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, checkPropChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, checkTransparentChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, popupExtChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, trackScaleChange, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, btnFitClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, btnOriginalClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, btnSaveClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, btnOkClick, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, Button2Click, rtl::TNotifyEvent),
    RTL_HANDLER(TfrmExport, btnCancelRenderClick, rtl::TNotifyEvent),
};

// Supersampling of the rendered picture.
constexpr int32_t kSupersampling = 6;
// A render shorter than this shows no progress.
constexpr int64_t kProgressDelayMs = 250;

constexpr const char* kFormats[] = { "PNG", "JPEG", "GIF", "BMP" };

/// Writes `picture` to `fileName` through the codec; raises when it cannot be written.
void WritePicture(TwzBitmap& picture, const std::string& fileName)
{
    if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
        throw rtl::WriteError("there is no picture to save");
    if (!DefaultFilterClass)
        throw rtl::WriteError("no image encoder is available");
    picture.SaveToFile(fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error))
        throw rtl::WriteError("the file was not written");
}

/// A copy of the picture being written on a worker, and how that ended. The copy is made and
/// freed on the GUI thread; the worker only reads it.
struct PendingSave {
    std::unique_ptr<TwzBitmap> picture;
    std::string fileName;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
};

int32_t RoundedRatio(float value, int32_t numerator, int32_t denominator)
{
    if (denominator <= 0)
        return static_cast<int32_t>(rtl::Round(value));
    return static_cast<int32_t>(rtl::Round(static_cast<double>(value) * numerator / denominator));
}

} // namespace

RTL_IMPLEMENT_CLASS(TfrmExport, .methods = kExportFormHandlers)

namespace app {

std::string ExportFileName(const std::string& chosen, std::string_view format)
{
    // The stem keeps a leading dot (".hidden" has no extension) and every dot of a folder.
    std::filesystem::path path(chosen);
    const std::string stem = path.stem().string();
    std::string extension(format);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    path.replace_filename(stem + "." + extension);
    return path.string();
}

void RunExportDialog(TfrmMain& main)
{
    // Owned by the main window while it runs, freed when it closes.
    rtl::TOwned<TfrmExport> dialog(new TfrmExport(&main, main));
    // Not shown yet: the check renders nothing.
    if (dialog->checkTransparent && main.radioTransparent)
        dialog->checkTransparent->SetIsChecked(main.radioTransparent->GetIsChecked());
    if (dialog->Preview)
        dialog->Preview->SetBitmapScale(1);
    dialog->Execute();
}

} // namespace app

TfrmExport::TfrmExport(rtl::TComponent* owner, TfrmMain& main)
    : TAppForm(owner)
    , m_main(&main)
{
    LoadDescription(StoredDescription());
}

TfrmExport::~TfrmExport() = default;

std::string_view TfrmExport::StoredDescription()
{
    return app::EmbeddedFile("ExportForm.txt");
}

void TfrmExport::DescriptionLoaded()
{
    auto find
        = [this]<class T>(T*& field, const char* name) { field = dynamic_cast<T*>(FindComponent(name)); };
    find(wzScene1, "wzScene1");
    find(Preview, "Preview");
    find(numberWidth, "numberWidth");
    find(numberHeight, "numberHeight");
    find(checkProp, "checkProp");
    find(popupExt, "popupExt");
    find(checkTransparent, "checkTransparent");
    find(trackScale, "trackScale");
    find(progressRender, "progressRender");
    find(btnCancelRender, "btnCancelRender");
    find(btnSave, "btnSave");
    find(labelStatus, "labelStatus");
}

TwzBitmap* TfrmExport::Picture() const
{
    return Preview ? Preview->GetBitmap() : nullptr;
}

void TfrmExport::FormCreate(rtl::TObject*)
{
    if (wzScene1)
        wzScene1->SetStyle(dynamic_cast<TwzResources*>(m_main->FindComponent("skinResources")));
    if (Preview) {
        // The picture lies on a checkerboard, so its transparent parts show as such.
        TwzBrush* fill = Preview->GetBackgroundFill();
        auto tile = std::make_unique<TwzBrushBitmap>();
        app::DrawCheckerboard(*tile->GetBitmap());
        tile->SetWrapMode(wzWrapTile);
        fill->SetBitmap(tile.get());
        fill->SetStyle(wzBrushBitmap);
        Preview->SetShowBackground(true);
    }
    if (m_main->Preview && numberWidth && numberHeight) {
        const TwzRect bounds = m_main->Preview->GetScreenshotBounds();
        numberWidth->SetValue(RectWidth(bounds));
        numberHeight->SetValue(RectHeight(bounds));
    }
}

std::string TfrmExport::FormatText() const
{
    const int32_t index = popupExt ? popupExt->GetItemIndex() : 0;
    return index >= 0 && index < static_cast<int32_t>(std::size(kFormats)) ? kFormats[index] : kFormats[0];
}

void TfrmExport::ShowProgress(bool visible)
{
    if (progressRender)
        progressRender->SetVisible(visible);
    if (btnCancelRender)
        btnCancelRender->SetVisible(visible);
}

bool TfrmExport::RenderPreview()
{
    // A change while a render runs: that render stops, and the loop below renders again.
    if (m_rendering) {
        m_cancel = true;
        m_renderAgain = true;
        return false;
    }
    TwzBitmap* picture = Picture();
    if (!picture || !m_main->Preview || !numberWidth || !numberHeight)
        return false;
    rtl::Watch<TfrmExport> self(this);
    platform::ui::Application* application = platform::ui::Application::TryCurrent();
    bool complete = false;
    m_rendering = true;
    ShowSaveState();
    // A render that fails (memory running out for its tiles) goes to the program's handler
    // with the dialog able to render again, not stuck in a render that never ends.
    rtl::ScopeExit ended([&] {
        if (self && m_rendering) {
            m_rendering = false;
            ShowProgress(false);
            ShowSaveState();
        }
    });
    ShowStatus();
    do {
        m_renderAgain = false;
        m_cancel = false;
        const auto width = static_cast<int32_t>(std::trunc(numberWidth->GetValue()));
        const auto height = static_cast<int32_t>(std::trunc(numberHeight->GetValue()));
        uint32_t clear = 0;
        if (checkTransparent && !checkTransparent->GetIsChecked() && m_main->colorBackground)
            clear = TextToColor(m_main->colorBackground->GetColor());
        // Rendered aside: a render that is cancelled leaves the last picture in the viewer.
        if (!m_rendered)
            m_rendered = std::make_unique<TwzBitmap>(1, 1);
        const int64_t start = application ? application->TickMs() : 0;
        bool progressShown = false;
        complete = m_main->Preview->MakeScreenshot(
            m_rendered.get(), width, height, clear, kSupersampling, [&](int64_t done, int64_t total) {
                if (m_showing && application) {
                    if (!progressShown && application->TickMs() - start >= kProgressDelayMs) {
                        progressShown = true;
                        ShowProgress(true);
                    }
                    if (progressShown && progressRender && total > 0)
                        progressRender->SetValue(static_cast<float>(100.0 * done / total));
                    // Keeps the dialog answering: a change, "Cancel" or closing the window
                    // stops this render.
                    application->ProcessMessages();
                    if (!self)
                        return false;
                    if (GetWindow() && GetWindow()->GetModalResult() != platform::ui::kModalNone)
                        m_cancel = true;
                }
                return !m_cancel;
            });
        // The progress ran the loop, whose teardown may have taken the dialog.
        if (!self)
            return false;
        if (progressShown)
            ShowProgress(false);
        if (complete)
            picture->Assign(*m_rendered);
    } while (m_renderAgain && !(GetWindow() && GetWindow()->GetModalResult() != platform::ui::kModalNone));
    m_rendering = false;
    m_pictureComplete = complete;
    m_pictureShown = m_pictureShown || complete;
    ShowSaveState();
    ShowStatus();
    return complete;
}

void TfrmExport::numberWidthChange(rtl::TObject*)
{
    if (checkProp && checkProp->GetIsChecked() && Picture() && numberWidth && numberHeight)
        numberHeight->SetValue(static_cast<float>(
            RoundedRatio(numberWidth->GetValue(), Picture()->GetHeight(), Picture()->GetWidth())));
    RenderPreview();
}

void TfrmExport::numberHeightChange(rtl::TObject*)
{
    if (checkProp && checkProp->GetIsChecked() && Picture() && numberWidth && numberHeight)
        numberWidth->SetValue(static_cast<float>(
            RoundedRatio(numberHeight->GetValue(), Picture()->GetWidth(), Picture()->GetHeight())));
    RenderPreview();
}

void TfrmExport::checkPropChange(rtl::TObject*)
{
    if (checkProp && checkProp->GetIsChecked() && Picture() && numberWidth && numberHeight)
        numberHeight->SetValue(static_cast<float>(
            RoundedRatio(numberWidth->GetValue(), Picture()->GetHeight(), Picture()->GetWidth())));
}

void TfrmExport::checkTransparentChange(rtl::TObject*)
{
    if (m_showing)
        RenderPreview();
}

void TfrmExport::popupExtChange(rtl::TObject*)
{
    if (!checkTransparent)
        return;
    const bool png = popupExt && popupExt->GetItemIndex() == 0;
    checkTransparent->SetEnabled(png);
    if (!png)
        checkTransparent->SetIsChecked(false);
}

void TfrmExport::trackScaleChange(rtl::TObject*)
{
    if (Preview && trackScale)
        Preview->SetBitmapScale(trackScale->GetValue() / 100);
}

void TfrmExport::btnFitClick(rtl::TObject*)
{
    if (!Preview)
        return;
    Preview->BestFit();
    if (!trackScale)
        return;
    // The track holds whole steps of 10 % from 10 % on, and its change sets the zoom: a fit of
    // 39 % would become 40 %, too large to fit. The track shows the step nearest the fit, the
    // picture is fitted again (the larger zoom may have brought the scroll bars, which the fit
    // takes away), and the value beside the track says what the zoom is.
    trackScale->SetValue(Preview->GetBitmapScale() * 100);
    Preview->BestFit();
    if (auto* value = dynamic_cast<TwzControl*>(FindComponent("ValueLabel1")))
        value->SetData(static_cast<double>(rtl::Round(Preview->GetBitmapScale() * 100)));
}

void TfrmExport::btnOriginalClick(rtl::TObject*)
{
    if (!Preview)
        return;
    Preview->SetBitmapScale(1);
    if (trackScale)
        trackScale->SetValue(Preview->GetBitmapScale() * 100);
}

void TfrmExport::SavePicture(const std::string& fileName)
{
    TwzBitmap* picture = Picture();
    if (!picture)
        throw rtl::WriteError("there is no picture to save");
    WritePicture(*picture, fileName);
}

void TfrmExport::ShowSaving(bool saving)
{
    m_saving = saving;
    ShowSaveState();
    ShowStatus();
}

void TfrmExport::ShowSaveState()
{
    // Save... takes no click while a render runs or a file is written (btnSaveClick), and it
    // shows so: greyed for the whole of either, back as soon as neither runs.
    if (btnSave)
        btnSave->SetEnabled(!m_rendering && !m_saving);
}

void TfrmExport::ShowStatus()
{
    if (!labelStatus)
        return;
    std::u16string text;
    if (m_saving) {
        // Set after the dialog took its style, so the translation is not applied for it.
        text = ui2d::TranslateText(u"Saving...");
    } else if (!m_pictureComplete && !m_rendering && m_showing) {
        // The size boxes show the new size while the viewer still shows the earlier picture.
        const TwzBitmap* picture = Picture();
        text = rtl::Utf8ToUtf16(m_pictureShown && picture
                ? "Render cancelled: the picture shown is the earlier one, of "
                    + std::to_string(picture->GetWidth()) + " x " + std::to_string(picture->GetHeight()) + "."
                : std::string("Render cancelled: there is no picture yet."));
    }
    // With nothing to say the bar only hides its last words.
    if (!text.empty())
        labelStatus->SetText(text);
    labelStatus->SetVisible(!text.empty());
}

bool TfrmExport::SaveShowingProgress(const std::string& fileName)
{
    rtl::Watch<TfrmExport> self(this);
    std::exception_ptr failure;
    TwzBitmap* picture = Picture();
    platform::ui::Application* application = platform::ui::Application::TryCurrent();
    auto save = std::make_shared<PendingSave>();
    if (picture && application) {
        // A copy, so that the picture shown may be rendered anew while this one is written.
        save->picture = std::make_unique<TwzBitmap>(1, 1);
        save->picture->Assign(*picture);
        save->fileName = fileName;
    }
    // Encoding a large picture takes many frames' time; the person waits for it, so the
    // worker runs at the GUI thread's priority.
    const bool aside = save->picture
        && platform::ui::StartWorker(
            [save] {
                std::exception_ptr failed;
                try {
                    WritePicture(*save->picture, save->fileName);
                } catch (...) {
                    failed = std::current_exception();
                }
                {
                    // Wakes the dialog's loop before the save shows as done, in one hold of the
                    // lock, as RunAside's work does: seen done, the application may go at once.
                    const std::lock_guard lock(save->mutex);
                    save->failure = failed;
                    if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
                        app->HandOver([] {});
                    save->done = true;
                }
                save->finished.notify_all();
            },
            platform::ui::WorkerPriority::Normal);
    if (aside) {
        ShowSaving(true);
        const auto done = [&save] {
            const std::lock_guard lock(save->mutex);
            return save->done;
        };
        // Events go on meanwhile: the dialog answers, renders and may be closed; it goes once
        // the file is written. A loop that ends early (the program quitting) still waits.
        application->RunUntil(done);
        std::unique_lock lock(save->mutex);
        save->finished.wait(lock, [&save] { return save->done; });
        failure = save->failure;
        save->picture.reset();
        lock.unlock();
        if (self)
            ShowSaving(false);
    } else {
        save.reset();
        try {
            SavePicture(fileName);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure)
        return true;
    // Told even when the dialog went meanwhile: the person asked for the file.
    platform::ui::Form* owner = self ? GetWindow() : nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        platform::ui::Dialogs::ShowError(
            "The picture could not be saved to " + fileName + ".\n" + e.what(), owner);
    }
    return false;
}

void TfrmExport::btnSaveClick(rtl::TObject*)
{
    if (m_rendering || m_saving)
        return;
    rtl::Watch<TfrmExport> self(this);
    // A picture left by a cancelled render is no picture to save: render it whole first. The
    // render's progress runs the loop, whose teardown may take this dialog.
    if (!m_pictureComplete && (!RenderPreview() || !self))
        return;
    const std::string format = FormatText();
    std::string extension = format;
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    platform::ui::SaveFileOptions options;
    options.filter
        = "Images|" + (DefaultFilterClass ? DefaultFilterClass->GetFileTypes() : std::string("*.*"));
    options.defaultExtension = extension;
    // The question is asked below, about the file that will be written.
    options.overwritePrompt = false;
    options.owner = GetWindow();
    // Where the last picture went, as the design dialog proposes the design's folder.
    options.initialFolder = m_main->GetPictureFolder();
    rtl::Watch<TfrmMain> main(m_main);
    const std::optional<std::string> chosen = platform::ui::Dialogs::SaveFile(options);
    // The file dialog ran the loop, whose teardown may have taken this dialog.
    if (!chosen || !self)
        return;
    const std::string fileName = app::ExportFileName(*chosen, format);
    std::error_code error;
    if (std::filesystem::exists(fileName, error)
        && !platform::ui::Dialogs::Confirm(
            "\"" + fileName + "\" already exists.\nDo you want to replace it?", GetWindow()))
        return;
    if (self && SaveShowingProgress(fileName) && main)
        main->SetPictureFolder(std::filesystem::path(fileName).parent_path().string());
}

void TfrmExport::btnOkClick(rtl::TObject*)
{
    SetModalResult(platform::ui::kModalOk);
}

void TfrmExport::Button2Click(rtl::TObject*)
{
    SetModalResult(platform::ui::kModalCancel);
}

void TfrmExport::btnCancelRenderClick(rtl::TObject*)
{
    m_cancel = true;
    m_renderAgain = false;
}

int32_t TfrmExport::Execute()
{
    rtl::Watch<TfrmExport> self(this);
    m_showing = true;
    // The first render runs once the dialog is on the screen, so a long one shows progress.
    if (platform::ui::Application* application = platform::ui::Application::TryCurrent())
        application->Post([self] {
            if (self)
                self->RenderPreview();
        });
    const int32_t result = ShowModal();
    if (self)
        m_showing = false;
    return result;
}
