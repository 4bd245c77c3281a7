// Glyphforge: the lettering designer.

#include "app/MainForm.h"
#include "app/Modules.h"

#include "backends/DirectXModule.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/NativeApplication.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    // The driver loads while the window system starts.
    PrepareModules();
    platform::ui::NativeStart start = platform::ui::StartNativeApplication("Glyphforge");
    if (!start.application) {
        std::fprintf(stderr, "Glyphforge cannot start: %s\n", start.error.c_str());
        return 1;
    }
    // Errors that reach the loop are shown by the application's own handler: once each while
    // its box is up, and never from inside the paint or the signal that failed.
    platform::ui::Application& application = *start.application;

    StartModules();
    RegisterAppClasses();
    int result = 0;
    if (!hvDirect3D) {
        const std::string message = "Glyphforge needs OpenGL through EGL to show its 3D view, and none is "
                                    "available on this display. Install the Mesa EGL and OpenGL drivers "
                                    "(libegl1, libgl1-mesa-dri) and start it again.";
        std::fprintf(stderr, "%s\n", message.c_str());
        platform::ui::Dialogs::ShowError(message);
        result = 2;
    } else {
        try {
            rtl::TOwned<TfrmMain> form(TfrmMain::Create(nullptr));
            {
                // Start-up runs outside the loop: what its handlers free goes as it ends.
                const rtl::DispatchLevel startUp;
                form->SetMainForm(true);
                form->Show();
                // The design is read once the loop runs: the window shows at once, paints
                // while the file is read, and shows the design when it is whole.
                if (argc > 1 && form->GetWindow()) {
                    application.PostFor(*form->GetWindow(),
                        [shown = rtl::Watch<TfrmMain>(form.get()), fileName = std::string(argv[1])] {
                            if (shown)
                                shown->OpenDesign(fileName);
                        });
                }
            }
            application.Run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Glyphforge stopped: %s\n", e.what());
            platform::ui::Dialogs::ShowError(std::string("Glyphforge stopped: ") + e.what());
            result = 1;
        }
    }
    // What the handlers run by the main form's teardown freed.
    rtl::TearDownFreed();
    StopModules();
    return result;
}
