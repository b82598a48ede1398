// The panel of a crystalline phase's March-Dollase texture correction, with
// one row per texture phase, and the row itself.
//
// WXTextureMarchDollase is built by the crystalline-phase panel (the
// texture does not keep it as its twin); "Phases" > "Add Phase" adds a phase
// of fraction 0, March coefficient 1 and direction (1, 0, 0). Its phase
// registry's panel holds the rows, which come and go with the phases.
//
// WXTexturePhaseMarchDollase is the row of one phase: its fraction, March
// coefficient and direction H, K, L, as parameter fields bound to the
// texture's parameters of that phase. It is the phase's twin.
#pragma once

#include "gui/DiffractionEditors.h"

namespace Marvane {

class TextureMarchDollase;
class TexturePhaseMarchDollase;

class WXTextureMarchDollase : public WXRefinableObjWithMergedNotices {
public:
  WXTextureMarchDollase(wxWindow* parent, TextureMarchDollase* texture);
  void OnMenuAddTexturePhase(wxCommandEvent& event);

private:
  TextureMarchDollase* mTexture;
};

class WXTexturePhaseMarchDollase : public WXFieldRow {
public:
  WXTexturePhaseMarchDollase(wxWindow* parent, TexturePhaseMarchDollase* phase, TextureMarchDollase* texture);
  // The phase forgets its row (when it is this one).
  ~WXTexturePhaseMarchDollase() override;

private:
  TexturePhaseMarchDollase* mPhase;
};

} // namespace Marvane
