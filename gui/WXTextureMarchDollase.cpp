/*
 * Builds the March-Dollase texture panel and the row of editable parameters for one phase. The
 * menu command only changes the texture; the new row arrives through the phase registry, whose
 * panel is a child of this one. A row finds its parameters by name, from its phase's position in
 * that registry, so the phase must be registered before its row is built.
 */
#include "gui/WXTextureMarchDollase.h"

#include <string>

#include "diffraction/TextureMarchDollase.h"
#include "gui/DiffractionEditors.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"

namespace Marvane {
namespace {
const UniqueWindowId gAddPhaseId;
}

// ---------------------------------------------------------------- WXTextureMarchDollase

WXTextureMarchDollase::WXTextureMarchDollase(wxWindow* parent, TextureMarchDollase* texture)
    : WXRefinableObjWithMergedNotices(parent, texture), mTexture(texture) {
  mMenuBar->AppendMenu("Phases", kIdFirstMenu);
  mMenuBar->AppendMenuItem(kIdFirstMenu, gAddPhaseId, "Add Phase");
  // The registry hands back a GuiTwin, so the cast recovers the widget side that AddWidget needs;
  // a null result adds nothing.
  if (WXZynObjBasic* phases = dynamic_cast<WXZynObjBasic*>(texture->GetPhaseRegistry().WXCreate(this)))
    AddWidget(phases);
  Bind(wxEVT_MENU, &WXTextureMarchDollase::OnMenuAddTexturePhase, this, gAddPhaseId);
  Layout();
}

void WXTextureMarchDollase::OnMenuAddTexturePhase(wxCommandEvent&) {
  // The phase registry's panel makes the new phase's row.
  if (RunShowingErrors(this, [this]() { mTexture->AddPhase(0, 1, 1, 0, 0); })) Layout();
}

// ---------------------------------------------------------------- WXTexturePhaseMarchDollase

WXTexturePhaseMarchDollase::WXTexturePhaseMarchDollase(wxWindow* parent, TexturePhaseMarchDollase* phase,
                                                       TextureMarchDollase* texture)
    : WXFieldRow(parent), mPhase(phase) {
  texture->RefinableObj::Print();
  // The texture names the parameters of its n-th phase "Fraction_n", "MarchCoeff_n", "H_n", "K_n", "L_n".
  const std::string n = std::to_string(texture->GetPhaseRegistry().Find(phase));
  // If Find returns 2, the first field edits "Fraction_2" and the last "L_2".
  const std::pair<const char*, const char*> fields[] = {
      {"fraction", "Fraction_"}, {"March Coeff.", "MarchCoeff_"}, {"H", "H_"}, {"K", "K_"}, {"L", "L_"}};
  for (const auto& [label, parameter] : fields) {
    RefinablePar* par = texture->GetPar(parameter + n);
    // A parameter the texture does not know leaves its field out of the row.
    if (par == nullptr) continue;
    AddField(new WXFieldRefPar(this, label, par, 50, true, true));
  }
  UpdateFromObject();
  Layout();
}

WXTexturePhaseMarchDollase::~WXTexturePhaseMarchDollase() {
  // A phase that already has another twin keeps it.
  if (mPhase->GetWXObj() == static_cast<GuiTwin*>(this)) mPhase->WXDetach();
}

} // namespace Marvane
