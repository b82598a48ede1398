/*
 * Adds an import command to the panel of an interpolated background: the chosen path goes to the
 * background's own reader, and a successful read is announced through NotifyUserEdit.
 */
#include "gui/WXPowderPatternBackground.h"

#include <wx/filedlg.h>

#include "diffraction/PowderPatternBackground.h"
#include "gui/DialogProvider.h"
#include "gui/DiffractionEditors.h"
#include "gui/UniqueWindowId.h"

namespace Marvane {
namespace {
const UniqueWindowId gImportPointsId;
}

WXPowderPatternBackground::WXPowderPatternBackground(wxWindow* parent, PowderPatternBackground* background)
    : WXRefinableObjWithMergedNotices(parent, background), mBackground(background) {
  mNameField->SetForegroundColour(wxColour(0, 255, 0));
  mMenuBar->AppendMenu("Object", kIdFirstMenu);
  mMenuBar->AppendMenuItem(kIdFirstMenu, gImportPointsId, "Import");
  Bind(wxEVT_MENU, &WXPowderPatternBackground::OnMenuImportBackgroundPoints, this, gImportPointsId);
  Layout();
}

// Cancelling the dialog ends the command before the background is touched. RunShowingErrors
// returns true only when the read went through, so a refused file sets off no edit notice.
void WXPowderPatternBackground::OnMenuImportBackgroundPoints(wxCommandEvent&) {
  std::string path;
  if (!Dialogs().AskFile(this, "Choose background file with 2Theta Ibackgd", "*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                         path))
    return;
  // The reader checks the whole file before it replaces the points.
  if (RunShowingErrors(this, [&]() { mBackground->ImportUserBackground(path); })) NotifyUserEdit();
}

} // namespace Marvane
