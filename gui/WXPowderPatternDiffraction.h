// The panel of one crystalline phase of a powder pattern
// (PowderPatternDiffraction): the "Crystal:" button that chooses the
// crystal the phase is computed from, the five profile parameters ("U:",
// "V:", "W:" of the Caglioti width, "Eta0:", "Eta1:" of the pseudo-Voigt
// mixing), the phase's "Global Biso" and the panel of its March-Dollase
// texture correction (WXTextureMarchDollase.h). "Object" > "Save HKL Fcalc"
// writes the phase's reflections with their calculated structure factors to
// a text file.
#pragma once

#include "gui/DiffractionEditors.h"
#include "gui/WXField.h"

namespace Marvane {

class PowderPatternDiffraction;

class WXPowderPatternDiffraction : public WXRefinableObjWithMergedNotices {
public:
  WXPowderPatternDiffraction(wxWindow* parent, PowderPatternDiffraction* phase);

  // GUI thread: the crystal's name on the "Crystal:" button, then the rest.
  void RefreshControls() override;

  void OnChooseCrystal(wxCommandEvent& event);
  void OnMenuSaveHKLFcalc(wxCommandEvent& event);

  WXFieldChoice& GetCrystalField() const { return *mCrystalField; }

private:
  PowderPatternDiffraction* mPhase;
  WXFieldChoice* mCrystalField = nullptr;
};

} // namespace Marvane
