#pragma once

#include <string>

// Answers to the modal dialogs of the GTK application, for tests under Xvfb.
namespace platform::ui {
class Form;
} // namespace platform::ui

namespace platform::ui::test {

/// True while a dialog of the GTK application runs.
[[nodiscard]] bool DialogIsOpen();
/// Ends the running dialog as its confirming button would ("Select", "Open", "OK"); false
/// when none runs.
bool ConfirmOpenDialog();
/// The title of the running dialog; empty when none runs.
[[nodiscard]] std::string OpenDialogTitle();
/// Presses and releases a key (an X key name: "m", "period", "Return") in the running dialog,
/// where its keyboard focus takes it; false when none runs.
bool SendKeyToOpenDialog(const std::string& keyName);
/// Whether the running dialog belongs to `owner`: its WM_TRANSIENT_FOR names the owner's
/// window. False when none runs.
[[nodiscard]] bool OpenDialogIsTransientFor(Form& owner);
/// Whether the running dialog lies above `form` on the screen; false when none runs.
[[nodiscard]] bool OpenDialogIsAbove(Form& form);
/// Whether GTK's own widgets animate now (the "gtk-enable-animations" setting).
[[nodiscard]] bool GtkAnimationsEnabled();

} // namespace platform::ui::test
