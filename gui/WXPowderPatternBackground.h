// The panel of a powder pattern's interpolated background: the
// refinable-object panel (name in green, the interpolation option) with one
// command, "Object" > "Import", which reads the background's interpolation
// points (2theta in degrees and intensity per line) from a text file. A file
// that cannot be read is reported and leaves the background as it was.
#pragma once

#include "gui/DiffractionEditors.h"

namespace Marvane {

class PowderPatternBackground;

class WXPowderPatternBackground : public WXRefinableObjWithMergedNotices {
public:
  WXPowderPatternBackground(wxWindow* parent, PowderPatternBackground* background);
  void OnMenuImportBackgroundPoints(wxCommandEvent& event);

private:
  PowderPatternBackground* mBackground;
};

} // namespace Marvane
