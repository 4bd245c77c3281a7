// The designer's main window on the real window system (run under xvfb-run; software GL there):
// - StartUpToFirstFrame: the window read from its stored description, shown, until its first
//   frame is presented (the modules are started once before, as the program starts them
//   before its window);
// - DepthSliderFrame: the window at 715 x 660, each iteration moving the depth slider by a step
//   (the frame update rebuilds the lettering's sizes) and waiting for the frame to be presented;
//   the window system shows a frame at its refresh, so this cannot fall below the refresh period;
// - DepthSliderWork: the same steps, timing only the work of each: the slider's change and the
//   paint that renders and shows the frame; it must stay below the refresh period for the view
//   to follow the slider at the display's rate;
// - SaveRenderedPicture/Aside/Side: the render dialog's picture of the lettering at Side x Side
//   saved as PNG as Save... saves it, on a worker while the loop goes on (Aside 1), or by the
//   GUI thread itself (Aside 0, as before). The time is the whole save; "frozen_ms" is the
//   longest the GUI thread went without handling an event meanwhile (a 2 ms timer ticks), and
//   "bytes" the file's size;
// - LoadDesignAtPictureBudget/N: a design whose N blank PNG pictures (on the first N faces, in
//   picture mode) declare the whole budget of one design between them, 2^25 pixels: one of
//   8192 x 4096, two of 4096 x 4096 or six of 2364 x 2364; 0 for a design without pictures.
//   Loaded into the shown window, until the frame with the lettering textured from them is
//   presented. For its peak memory run one alone under /usr/bin/time -v, a second time once
//   the pictures are cached in the temporary folder;
// - LoadPhotoDesign/Format/Count/Width/Height: a design whose first Count faces show one
//   photograph each (smooth waves and noise, so it compresses as photographs do), stored as
//   JPEG at quality 100 (Format 0) or PNG (Format 1), loaded into the shown window until its
//   frame is presented. The pictures and the design are made once and kept in the temporary
//   folder (making them takes a gigabyte and a minute); measure peak memory as above, on a
//   second run;
//   "frozen_ms" is the longest the GUI thread went without handling an event meanwhile (a 2 ms
//   timer ticks);
// - TypeAtTheEnd/Characters/Lines/KeysPerFrame: a design of Characters characters of running
//   text in Lines lines, in a bold italic face at 60 pt, open in the window at 715 x 660 with
//   the memo focused and its caret at the end; each iteration types KeysPerFrame characters
//   there as a person does (a key press and release each, all before the loop runs, as keys
//   that come faster than frames) and waits for the frame that shows them. The characters are
//   taken back after each iteration, untimed, so every iteration types into the same text.
//   9,999 characters and the one typed make the longest text a design takes;
// - OpenLongText/Characters/Lines: such a design opened into the shown window, until the frame
//   with its lettering is presented;
// - SavePhotoDesign/Format/Count/Width/Height: such a design loaded once, then saved unchanged
//   each iteration, its pictures written back as the file held them. Its peak memory, run
//   alone, is the load's or the save's, whichever is higher;
// - ChoosePhotoPicture/Format/Width/Height: the photograph of LoadPhotoDesign as a file (JPEG at
//   quality 100, PNG, or JPEG at quality 90) dropped on the well of the text's back, as a person drops it,
//   until the frame with the face textured from it is presented; "frozen_ms" as above. Compare its time and
//   peak memory with LoadPhotoDesign of one picture of the same format and size.

#include "app/ExportForm.h"
#include "app/MainForm.h"
#include "app/Modules.h"

#include "controls/TwzCheckBoxes.h"
#include "controls/TwzCompoundRows.h"
#include "controls/TwzImageControl.h"
#include "controls/TwzImageViewer.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzStorage.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/NativeApplication.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

struct BenchGui {
    BenchGui()
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
            error = "no X display (run under xvfb-run)";
            return;
        }
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        platform::ui::NativeStart start = platform::ui::StartNativeApplication("main-window-bench");
        app = std::move(start.application);
        error = start.error;
        if (!app)
            return;
        StartModules();
        RegisterAppClasses();
    }
    BenchGui(const BenchGui&) = delete;
    BenchGui& operator=(const BenchGui&) = delete;

    std::unique_ptr<platform::ui::Application> app;
    std::string error;
};

// Kept to the end of the process: the modules' registries are statics of their own, gone
// before a static holder here could stop them.
BenchGui& Gui()
{
    static BenchGui* const gui = new BenchGui;
    return *gui;
}

// Runs the loop until the scene presented a paint after `before`; false when none came.
bool WaitForPaint(platform::ui::Application& app, TfrmMain& form, int before)
{
    bool gaveUp = false;
    const uint32_t guard = app.StartTimer(30000, [&](uint32_t) { gaveUp = true; });
    auto painted = [&] {
        platform::ui::SceneHost* host = form.hvScene1->GetHost();
        return host && form.hvScene1->HandleAllocated() && platform::ui::test::PaintCount(*host) > before;
    };
    app.RunUntil([&] { return painted() || gaveUp; });
    app.StopTimer(guard);
    return painted();
}

// The longest time the GUI thread goes without returning to its loop, while it lives: a timer
// of 2 ms notes every gap between its ticks.
class FrozenGauge {
public:
    explicit FrozenGauge(platform::ui::Application& app)
        : m_app(app)
    {
        m_timer = m_app.StartTimer(2, [this](uint32_t) { Note(); });
    }
    ~FrozenGauge() { m_app.StopTimer(m_timer); }
    FrozenGauge(const FrozenGauge&) = delete;
    FrozenGauge& operator=(const FrozenGauge&) = delete;

    /// Starts a stretch of measured work: gaps before it do not count.
    void Begin() { m_last = std::chrono::steady_clock::now(); }
    /// Ends it: the gap until now counts (work that never returned to the loop at all).
    void End() { Note(); }
    [[nodiscard]] double LongestMs() const { return m_longest; }

private:
    void Note()
    {
        const auto now = std::chrono::steady_clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }

    platform::ui::Application& m_app;
    uint32_t m_timer = 0;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_longest = 0;
};

// The folder the benchmarks keep their files in between runs, made when missing.
std::filesystem::path BenchFolder()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "glyphforge-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// A main window shown and painted once, at `width` x `height` when they are given; null, with
// the benchmark skipped, when no frame came.
rtl::TOwned<TfrmMain> ShowMainWindow(benchmark::State& state, BenchGui& gui, int width = 0, int height = 0)
{
    rtl::TOwned<TfrmMain> form(TfrmMain::Create(nullptr));
    if (width > 0) {
        form->SetClientWidth(width);
        form->SetClientHeight(height);
    }
    form->Show();
    if (!WaitForPaint(*gui.app, *form, 0)) {
        state.SkipWithError("no frame was presented");
        form.reset();
    }
    return form;
}

void StartUpToFirstFrame(benchmark::State& state)
{
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    for (auto _ : state) {
        rtl::TOwned<TfrmMain> form(TfrmMain::Create(nullptr));
        form->Show();
        if (!WaitForPaint(*gui.app, *form, 0)) {
            state.SkipWithError("no frame was presented");
            return;
        }
        state.PauseTiming();
        form.reset();
        gui.app->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// Moves the depth slider a step each iteration and waits for the frame; with `workOnly` each
// iteration's time is the work of the step alone: the slider's change and the paint.
void StepDepthSlider(benchmark::State& state, bool workOnly)
{
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    rtl::TOwned<TfrmMain> form = ShowMainWindow(state, gui, 715, 660);
    if (!form)
        return;
    platform::ui::SceneHost& host = *form->hvScene1->GetHost();
    float depth = 0.5f;
    for (auto _ : state) {
        const int before = platform::ui::test::PaintCount(host);
        const int64_t paintedBefore = platform::ui::test::PaintMicroseconds(host);
        depth = depth >= 2.5f ? 0.5f : depth + 0.05f;
        const auto start = std::chrono::steady_clock::now();
        form->trackDepth->SetValue(depth);
        const std::chrono::duration<double> changing = std::chrono::steady_clock::now() - start;
        if (!WaitForPaint(*gui.app, *form, before)) {
            state.SkipWithError("no frame was presented");
            return;
        }
        const int64_t painting = platform::ui::test::PaintMicroseconds(host) - paintedBefore;
        if (workOnly)
            state.SetIterationTime(changing.count() + static_cast<double>(painting) * 1e-6);
    }
    form.reset();
    gui.app->ProcessMessages();
}

void DepthSliderFrame(benchmark::State& state)
{
    StepDepthSlider(state, false);
}
BENCHMARK(DepthSliderFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void DepthSliderWork(benchmark::State& state)
{
    StepDepthSlider(state, true);
}
BENCHMARK(DepthSliderWork)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

// Saves the render dialog's picture of the lettering while a 2 ms timer ticks, each iteration
// into a fresh file.
void SaveRenderedPicture(benchmark::State& state)
{
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    const bool aside = state.range(0) != 0;
    const auto side = static_cast<float>(state.range(1));
    rtl::TOwned<TfrmMain> form = ShowMainWindow(state, gui, 715, 660);
    if (!form)
        return;
    rtl::TOwned<TfrmExport> dialog(new TfrmExport(nullptr, *form));
    dialog->checkProp->SetIsChecked(false);
    dialog->numberWidth->SetValue(side);
    dialog->numberHeight->SetValue(side);
    if (!dialog->RenderPreview()) {
        state.SkipWithError("the picture was not rendered");
        return;
    }
    const std::filesystem::path file
        = std::filesystem::temp_directory_path() / ("gf-save-bench-" + std::to_string(getpid()) + ".png");
    FrozenGauge gauge(*gui.app);
    for (auto _ : state) {
        gauge.Begin();
        if (aside) {
            if (!dialog->SaveShowingProgress(file.string())) {
                state.SkipWithError("the picture was not saved");
                break;
            }
        } else {
            dialog->SavePicture(file.string());
        }
        gauge.End();
        state.PauseTiming();
        // The ticks due during a save that froze the loop come now, not as gaps of the next.
        gui.app->ProcessMessages();
        state.ResumeTiming();
    }
    const double frozen = gauge.LongestMs();
    std::error_code error;
    state.counters["frozen_ms"] = frozen;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, error));
    std::filesystem::remove(file, error);
    dialog.reset();
    form.reset();
    gui.app->ProcessMessages();
}
BENCHMARK(SaveRenderedPicture)
    ->ArgNames({ "Aside", "Side" })
    ->Args({ 0, 2048 })
    ->Args({ 1, 2048 })
    ->Args({ 0, 1024 })
    ->Args({ 1, 1024 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// ---- design files with large pictures ------------------------------------------------------------

// A blank picture as the design stores it (a PNG of a few hundred kilobytes), made once and
// kept in the temporary folder: making a large one takes a gigabyte for a moment.
std::string BlankPicture(const std::filesystem::path& folder, int32_t width, int32_t height)
{
    const std::filesystem::path file
        = folder / ("blank-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    if (!std::filesystem::exists(file)) {
        TwzBitmap blank(width, height);
        rtl::TMemoryStream stream;
        blank.SaveToStream(stream);
        stream.SaveToFile(file.string());
    }
    return file.string();
}

// A design of the window's start values whose first `pictures` faces show the picture stored
// in `pictureFile` and whose other faces have none.
std::string PictureDesign(TfrmMain& form, const char* name, int pictures, const std::string& pictureFile)
{
    const std::filesystem::path folder = BenchFolder();
    const std::string file = (folder / name).string();
    form.SaveDesign(file);
    if (pictures == 0)
        return file;
    rtl::TMemoryStream picture;
    picture.LoadFromFile(pictureFile);
    TwzStorage store;
    store.LoadFromFile(file);
    static constexpr const char* kFaces[6][3] = {
        { "front", "frontbitmap", "Front" },
        { "left", "leftbitmap", "Left" },
        { "back", "backbitmap", "Back" },
        { "framefront", "framefrontbitmap", "frameFront" },
        { "frameleft", "frameleftbitmap", "frameLeft" },
        { "frameback", "framebackbitmap", "frameBack" },
    };
    for (int i = 0; i < 6; ++i) {
        rtl::TMemoryStream& block = store.GetItem(kFaces[i][1]).MakeBinary();
        block.SetSize(0);
        if (i >= pictures)
            continue;
        store.GetItem(kFaces[i][0]).SetAsString(rtl::Utf8ToUtf16(kFaces[i][2]));
        block.CopyFrom(picture, 0);
    }
    store.SaveToFile(file);
    return file;
}

void LoadDesignAtPictureBudget(benchmark::State& state)
{
    const int pictures = static_cast<int>(state.range(0));
    struct Size {
        int32_t width, height;
    };
    const Size size = pictures == 1 ? Size { 8192, 4096 }
        : pictures == 2             ? Size { 4096, 4096 }
                                    : Size { 2364, 2364 };
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        rtl::TOwned<TfrmMain> form(TfrmMain::Create(nullptr));
        const std::filesystem::path folder = BenchFolder();
        const std::string file = PictureDesign(*form, "budget.qgf", pictures,
            pictures == 0 ? "" : BlankPicture(folder, size.width, size.height));
        form->Show();
        if (!WaitForPaint(*gui.app, *form, 0)) {
            state.SkipWithError("no frame was presented");
            return;
        }
        const int before = platform::ui::test::PaintCount(*form->hvScene1->GetHost());
        state.ResumeTiming();
        form->LoadDesign(file);
        if (!WaitForPaint(*gui.app, *form, before)) {
            state.SkipWithError("no frame was presented");
            return;
        }
        state.PauseTiming();
        form.reset();
        gui.app->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadDesignAtPictureBudget)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(6);

// A photograph-like picture: smooth waves of colour across the whole picture with a little
// noise on every pixel, as a camera's sensor leaves it: `noise` levels either way, at most 7.
void PaintPhoto(TwzBitmap& picture, int noise)
{
    uint32_t seed = 0x2545F491u;
    const int32_t width = picture.GetWidth();
    for (int32_t y = 0; y < picture.GetHeight(); ++y) {
        uint32_t* row = picture.GetScanline(y);
        const double fy = y / static_cast<double>(picture.GetHeight());
        for (int32_t x = 0; x < width; ++x) {
            const double fx = x / static_cast<double>(width);
            uint32_t pixel = 0xFF000000u;
            // The grain is in the brightness, as a sensor's mostly is.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>((seed >> 16) % static_cast<uint32_t>(2 * noise + 1)) - noise;
            for (int channel = 0; channel < 3; ++channel) {
                const double wave = 0.5 + 0.25 * std::sin(6.3 * (fx * (2 + channel) + fy * (1 + channel)))
                    + 0.2 * std::cos(9.1 * fx * fy + channel);
                const int value = std::clamp(static_cast<int>(wave * 255) + grain, 0, 255);
                pixel |= static_cast<uint32_t>(value) << (8 * channel);
            }
            row[x] = pixel;
        }
    }
}

// The photograph as the design stores it, made once and kept in the temporary folder.
std::string PhotoPicture(
    const std::filesystem::path& folder, bool png, int32_t width, int32_t height, int quality = 100)
{
    const std::string kind = png ? ".png" : quality == 100 ? ".jpg" : "-q" + std::to_string(quality) + ".jpg";
    const std::filesystem::path file
        = folder / ("photo-" + std::to_string(width) + "x" + std::to_string(height) + kind);
    if (!std::filesystem::exists(file)) {
        TwzBitmap photo(width, height);
        // As much noise as makes the files as large as a camera's: about 17 MB for a JPEG
        // picture of 8192 x 8192 at quality 100, 87 MB for a PNG one.
        PaintPhoto(photo, png ? 5 : 1);
        // The design's own rule stores an opaque picture as JPEG at quality 100.
        photo.SaveToFile(file.string(), png ? "" : "quality=" + std::to_string(quality));
    }
    return file.string();
}

// A design whose first `pictures` faces show the photograph, made once and kept in the
// temporary folder.
std::string PhotoDesign(bool png, int pictures, int32_t width, int32_t height)
{
    const std::filesystem::path folder = BenchFolder();
    const std::string name = std::string("photos-") + (png ? "png-" : "jpeg-") + std::to_string(pictures)
        + "-" + std::to_string(width) + "x" + std::to_string(height) + ".qgf";
    const std::string file = (folder / name).string();
    if (!std::filesystem::exists(file)) {
        rtl::TOwned<TfrmMain> maker(TfrmMain::Create(nullptr));
        const std::string picture = PhotoPicture(folder, png, width, height);
        (void)PictureDesign(*maker, name.c_str(), pictures, picture);
    }
    return file;
}

// Times `change` once per iteration on a freshly shown main window, up to the frame it
// ends with, and counts as "frozen_ms" the longest the GUI thread went without handling an
// event meanwhile. `change` answers why it failed (which skips the benchmark), or nothing.
void TimeChangeOfFreshWindow(benchmark::State& state, BenchGui& gui,
    const std::function<std::optional<std::string>(TfrmMain&)>& change)
{
    double frozen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rtl::TOwned<TfrmMain> form = ShowMainWindow(state, gui);
        if (!form)
            return;
        FrozenGauge gauge(*gui.app);
        gui.app->ProcessMessages();
        gauge.Begin();
        state.ResumeTiming();
        if (const std::optional<std::string> failure = change(*form)) {
            state.SkipWithError(failure->c_str());
            return;
        }
        state.PauseTiming();
        gauge.End();
        frozen = std::max(frozen, gauge.LongestMs());
        form.reset();
        gui.app->ProcessMessages();
        state.ResumeTiming();
    }
    state.counters["frozen_ms"] = frozen;
}

void LoadPhotoDesign(benchmark::State& state)
{
    const bool png = state.range(0) == 1;
    const int pictures = static_cast<int>(state.range(1));
    const auto width = static_cast<int32_t>(state.range(2));
    const auto height = static_cast<int32_t>(state.range(3));
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    const std::string file = PhotoDesign(png, pictures, width, height);
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    TimeChangeOfFreshWindow(state, gui, [&](TfrmMain& form) -> std::optional<std::string> {
        form.LoadDesign(file);
        // Frames presented while the file was read show the design before it: the one after.
        const int before = platform::ui::test::PaintCount(*form.hvScene1->GetHost());
        if (!WaitForPaint(*gui.app, form, before))
            return "no frame was presented";
        return std::nullopt;
    });
}
BENCHMARK(LoadPhotoDesign)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({ "png", "pictures", "width", "height" })
    ->Args({ 0, 6, 8192, 8192 })
    ->Args({ 0, 1, 8192, 8192 })
    ->Args({ 1, 1, 8192, 8192 })
    ->Args({ 1, 1, 8192, 4096 });

// The same designs loaded once, then saved unchanged each iteration to a file of their own
// (the pictures written back as they were read, as text).
void SavePhotoDesign(benchmark::State& state)
{
    const bool png = state.range(0) == 1;
    const int pictures = static_cast<int>(state.range(1));
    const auto width = static_cast<int32_t>(state.range(2));
    const auto height = static_cast<int32_t>(state.range(3));
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    const std::string file = PhotoDesign(png, pictures, width, height);
    rtl::TOwned<TfrmMain> form = ShowMainWindow(state, gui);
    if (!form)
        return;
    form->LoadDesign(file);
    const std::string saved = file + ".saved.qgf";
    for (auto _ : state)
        form->SaveDesign(saved);
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(saved)) / (1 << 20);
    std::error_code ignored;
    std::filesystem::remove(saved, ignored);
    form.reset();
    gui.app->ProcessMessages();
}
BENCHMARK(SavePhotoDesign)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({ "png", "pictures", "width", "height" })
    ->Args({ 0, 6, 8192, 8192 })
    ->Args({ 1, 1, 8192, 8192 });

// The photograph dropped on the back's well, as a person drops a file from another program.
void ChoosePhotoPicture(benchmark::State& state)
{
    // 0: JPEG at quality 100 (as a design stores it), 1: PNG, 2: JPEG at quality 90 (as
    // cameras and most programs write it).
    const bool png = state.range(0) == 1;
    const int quality = state.range(0) == 2 ? 90 : 100;
    const auto width = static_cast<int32_t>(state.range(1));
    const auto height = static_cast<int32_t>(state.range(2));
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    const std::filesystem::path folder = BenchFolder();
    const std::string file = PhotoPicture(folder, png, width, height, quality);
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    TwzDragObject drop;
    drop.Files.push_back(rtl::Utf8ToUtf16(file));
    drop.Data = drop.Files.front();
    TimeChangeOfFreshWindow(state, gui, [&](TfrmMain& form) -> std::optional<std::string> {
        auto* well = dynamic_cast<TwzImageControl*>(form.imageBack);
        if (!well)
            return "the window has no well for the back";
        well->DragDrop(drop, TwzPoint { 10, 10 });
        bool gaveUp = false;
        const uint32_t guard = gui.app->StartTimer(60000, [&](uint32_t) { gaveUp = true; });
        gui.app->RunUntil([&] { return form.Text->GetMaterialBack()->GetBitmap() == "Back" || gaveUp; });
        gui.app->StopTimer(guard);
        const int before = platform::ui::test::PaintCount(*form.hvScene1->GetHost());
        if (gaveUp || !WaitForPaint(*gui.app, form, before))
            return "the face did not show the picture";
        return std::nullopt;
    });
}
BENCHMARK(ChoosePhotoPicture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->ArgNames({ "format", "width", "height" })
    ->Args({ 0, 8192, 8192 })
    ->Args({ 1, 8192, 8192 })
    ->Args({ 2, 8192, 8192 });

// ---- long texts ----------------------------------------------------------------------------------

// `characters` characters of running text in `lines` lines as the memo holds them (each line
// ended by a line break but the last).
std::u16string LongText(size_t characters, size_t lines)
{
    const std::u16string words
        = u"Glyphforge extrudes lettering in any font, with front, back and side faces "
          u"of their own colour or picture, and renders it at any size. ";
    const size_t breaks = 2 * (lines - 1);
    const size_t perLine = (characters - breaks) / lines;
    std::u16string text;
    size_t word = 0;
    for (size_t line = 0; line < lines; ++line) {
        const size_t length = line + 1 < lines ? perLine : characters - text.size();
        for (size_t n = 0; n < length; ++n)
            text += words[word++ % words.size()];
        if (line + 1 < lines)
            text += u"\r\n";
    }
    return text;
}

// A design of the window's start values with a long text in a bold italic face at 60 pt,
// made once and kept in the temporary folder.
std::string LongTextDesign(size_t characters, size_t lines)
{
    const std::filesystem::path folder = BenchFolder();
    const std::string file
        = (folder / ("text-" + std::to_string(characters) + "-" + std::to_string(lines) + ".qgf")).string();
    if (!std::filesystem::exists(file)) {
        rtl::TOwned<TfrmMain> maker(TfrmMain::Create(nullptr));
        maker->textEditor->SetText(LongText(characters, lines));
        maker->Text->GetFont()->SetFamily("DejaVu Sans");
        maker->Text->GetFont()->SetStyle(hvFontBoldItalic);
        maker->Text->GetFont()->SetSize(60);
        maker->SaveDesign(file);
    }
    return file;
}

// Clicks into the memo as a person does and moves its caret to the end of the text.
void FocusTextEnd(BenchGui& gui, TfrmMain& form)
{
    platform::ui::SceneHost& host = *form.hvScene1->GetHost();
    const TwzRect memo = form.textEditor->GetAbsoluteRect();
    const float layerTop = static_cast<float>(form.GetClientHeight()) - form.Inspector->GetHeight();
    const double x = (memo.Left + memo.Right) / 2;
    const double y = layerTop + (memo.Top + memo.Bottom) / 2;
    platform::ui::test::SendMotion(host, x, y);
    platform::ui::test::SendButton(host, platform::ui::RawButtonEvent::Type::Press, 1, x, y);
    platform::ui::test::SendButton(
        host, platform::ui::RawButtonEvent::Type::Release, 1, x, y, { .button1 = true });
    platform::ui::test::SendKey(host, true, "End", { .ctrl = true });
    platform::ui::test::SendKey(host, false, "End", { .ctrl = true });
    gui.app->ProcessMessages();
}

// Presses and releases `key` in the window.
void PressKey(platform::ui::SceneHost& host, const char* key)
{
    platform::ui::test::SendKey(host, true, key);
    platform::ui::test::SendKey(host, false, key);
}

void TypeAtTheEnd(benchmark::State& state)
{
    const auto characters = static_cast<size_t>(state.range(0));
    const auto lines = static_cast<size_t>(state.range(1));
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    const std::string file = LongTextDesign(characters, lines);
    rtl::TOwned<TfrmMain> form = ShowMainWindow(state, gui, 715, 660);
    if (!form)
        return;
    platform::ui::SceneHost& host = *form->hvScene1->GetHost();
    int before = platform::ui::test::PaintCount(host);
    form->LoadDesign(file);
    if (!WaitForPaint(*gui.app, *form, before)) {
        state.SkipWithError("no frame was presented");
        return;
    }
    FocusTextEnd(gui, *form);
    const auto perFrame = static_cast<size_t>(state.range(2));
    const std::u16string typed = form->textEditor->GetText() + std::u16string(perFrame, u'x');
    for (auto _ : state) {
        before = platform::ui::test::PaintCount(host);
        for (size_t key = 0; key < perFrame; ++key)
            PressKey(host, "x");
        if (!WaitForPaint(*gui.app, *form, before)) {
            state.SkipWithError("no frame was presented");
            return;
        }
        state.PauseTiming();
        if (form->Text->GetText() != typed) {
            state.SkipWithError("the characters did not reach the lettering");
            return;
        }
        before = platform::ui::test::PaintCount(host);
        for (size_t key = 0; key < perFrame; ++key)
            PressKey(host, "BackSpace");
        WaitForPaint(*gui.app, *form, before);
        state.ResumeTiming();
    }
    state.counters["characters"] = static_cast<double>(characters);
    form.reset();
    gui.app->ProcessMessages();
}
BENCHMARK(TypeAtTheEnd)
    ->ArgNames({ "Characters", "Lines", "KeysPerFrame" })
    ->Args({ 800, 20, 1 })
    ->Args({ 9999, 250, 1 })
    ->Args({ 800, 20, 5 })
    ->Args({ 9995, 250, 5 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void OpenLongText(benchmark::State& state)
{
    const auto characters = static_cast<size_t>(state.range(0));
    const auto lines = static_cast<size_t>(state.range(1));
    BenchGui& gui = Gui();
    if (!gui.app) {
        state.SkipWithError(gui.error.c_str());
        return;
    }
    const std::string file = LongTextDesign(characters, lines);
    for (auto _ : state) {
        state.PauseTiming();
        rtl::TOwned<TfrmMain> form = ShowMainWindow(state, gui, 715, 660);
        if (!form)
            return;
        state.ResumeTiming();
        form->LoadDesign(file);
        // Frames presented while the file was read show the design before it: the one after.
        const int before = platform::ui::test::PaintCount(*form->hvScene1->GetHost());
        if (!WaitForPaint(*gui.app, *form, before)) {
            state.SkipWithError("no frame was presented");
            return;
        }
        state.PauseTiming();
        form.reset();
        gui.app->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenLongText)
    ->ArgNames({ "Characters", "Lines" })
    ->Args({ 800, 20 })
    ->Args({ 10000, 250 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace
