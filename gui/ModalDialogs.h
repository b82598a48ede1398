// The modal dialogs open at the moment, whoever showed them: the toolkit
// calls this watch around every ShowModal.
//
// A modal dialog lives on the stack of the code that shows it, usually as a
// child of a panel. Destroying a window while a dialog inside it is still
// open would delete the dialog under that code. The toolkit refuses the
// user's own close of a window while a modal dialog is open; a close that
// the program makes (on a signal, or once the runs a close waited for have
// ended) first ends the open dialogs as their Cancel would, and closes when
// none is left.
#pragma once

namespace Marvane {

// GUI thread: the GUI services start and stop the watch.
void StartWatchingModalDialogs();
void StopWatchingModalDialogs();

// The modal dialogs open now, nested ones included (GUI thread).
int OpenModalDialogCount();
// Ends the innermost open modal dialog with Cancel, if the toolkit can end
// it (the dialogs of the program's dialog provider all can); the code that
// showed it goes on as after a Cancel. True when a dialog was open.
bool CancelInnermostModalDialog();

} // namespace Marvane
