// The GUI start-up of vesk, linked into the program with the GUI library
// (it registers itself with SetGuiStartup before main runs).
//
// It runs the toolkit with the main window: title "VESK: " followed by the
// long title and the version, at (50, 50), 550 x 400, with the about box at
// start unless a Fourier map was named on the command line; from then on the
// library's messages to the user go to the main window's status bar. The
// toolkit's event loop ends when the main window is closed. SIGINT, SIGTERM
// and SIGHUP close the main window as the user would (a run is stopped
// first), and the program then ends with 128 + the signal; a second one ends
// it at once. Without a display the start-up says so and ends with status 1;
// the batch road (--nogui) never comes here and never needs a display.
#pragma once

#include "app/CommandLine.h"

namespace Marvane {

// Runs the graphical interface until its main window is closed; returns the
// exit status (1 when no display can be opened).
int RunGuiStartup(const StartupSettings& settings, int argc, char** argv);

} // namespace Marvane
