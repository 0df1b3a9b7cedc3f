#pragma once
// Shows the program's message boxes as modal QMessageBox dialogs. Windowed programs
// install it at start; headless tools keep the stderr sink, tests a recorder.
namespace platform {

// Installs the QMessageBox presenter (needs a QApplication).
void installWidgetMessageBoxes();

}  // namespace platform
