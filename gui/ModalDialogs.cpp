#include "gui/ModalDialogs.h"

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <vector>

namespace Marvane {
namespace {

class ModalDialogWatch : public wxModalDialogHook {
public:
  const std::vector<wxDialog*>& Open() const { return mOpen; }

protected:
  int Enter(wxDialog* dialog) override {
    mOpen.push_back(dialog);
    return wxID_NONE;  // shown as asked
  }
  void Exit(wxDialog* dialog) override {
    const auto found = std::find(mOpen.rbegin(), mOpen.rend(), dialog);
    if (found != mOpen.rend()) mOpen.erase(std::next(found).base());
  }

private:
  std::vector<wxDialog*> mOpen;  // innermost last
};

ModalDialogWatch& Watch() {
  static ModalDialogWatch* const watch = new ModalDialogWatch;  // never destroyed, like the toolkit's hook list
  return *watch;
}

bool gWatching = false;

} // namespace

void StartWatchingModalDialogs() {
  if (gWatching) return;
  gWatching = true;
  Watch().Register();
}

void StopWatchingModalDialogs() {
  if (!gWatching) return;
  gWatching = false;
  Watch().Unregister();
}

int OpenModalDialogCount() { return static_cast<int>(Watch().Open().size()); }

bool CancelInnermostModalDialog() {
  if (Watch().Open().empty()) return false;
  wxDialog* const dialog = Watch().Open().back();
  // A dialog that runs the toolkit's own modal loop ends with EndModal; a
  // native GTK message box (which the provider does not use) runs a loop of
  // its own that only its buttons end, and is left to the user.
  if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  return true;
}

} // namespace Marvane
