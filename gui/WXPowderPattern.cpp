/*
 * Builds the editor panel of a powder pattern and carries out its menu commands. The usual command
 * commits typed input, asks for what it needs in dialogs, changes the pattern and calls
 * UpdateFromObject, which recomputes the agreement factors, feeds an open graph and ends with the
 * base's update. The graph pointer is the state shared between threads: the GUI thread sets and
 * clears it under mGraphLock and may read it without the lock, while FeedGraph, which can run on
 * the optimisation thread, reads it under the lock. Work that may throw runs inside
 * RunShowingErrors or ComputeForDisplay.
 */
#include "gui/WXPowderPattern.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/DialogProvider.h"
#include "gui/DiffractionEditors.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "refobj/Units.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"
#include "view/PowderPatternGraphModel.h"

namespace Marvane {
namespace {

// The nine readers, in menu order.
struct PatternImport {
  const char* label;
  const char* wildcard;
  // A plain function pointer is enough because the lambdas in the table capture nothing; the
  // pattern and the path come in as arguments.
  void (*read)(PowderPattern& pattern, const std::string& path);
};
constexpr int kImportCount = 9;
// An entry's index is also its index in gImportIds, so the menu text, the wildcard and the reader
// stay together when entries are reordered. Change kImportCount with the table: too many entries
// do not compile, but a missing one would leave a null label and a null reader.
const PatternImport kImports[kImportCount] = {
    {"Import Fullprof Pattern", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }},
    {"Import PSI(DMC) Pattern", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }},
    {"Import ILL(D1A-D1B) Pattern (D1A5)", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }},
    {"Import Xdd Pattern", "*.xdd", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }},
    {"Import Sietronics CPI Pattern", "*.cpi",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }},
    {"Import FullProf format #4", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof4(f); }},
    {"Import Multi-Detector Format (LLB G42)", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternMultiDetectorLLBG42(f); }},
    {"Import 2Theta-Obs-Sigma Pattern", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 0); }},
    {"Import 2Theta-Obs Pattern", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }},
};

const UniqueWindowId gSavePatternTextId;
const UniqueWindowId gSimulateId;
// The constructor binds one handler to the range from the first to the last of these ids, which
// counts on them rising with the index and on no other command's id lying between them.
const UniqueWindowId gImportIds[kImportCount];
const UniqueWindowId gComponentsMenuId;
const UniqueWindowId gAddBackgroundId;
const UniqueWindowId gAddCrystalPhaseId;
const UniqueWindowId gRadiationMenuId;
const UniqueWindowId gPatternMenuId;
const UniqueWindowId gShowGraphId;
const UniqueWindowId gFitScaleRId;
const UniqueWindowId gFitScaleRwId;
const UniqueWindowId gAddExcludedRegionId;

} // namespace

// The order of the calls is the order of the rows on the panel, and the order of the menus on the
// bar. The first update comes after the widgets exist; no graph is open then, so FeedGraph returns
// without computing.
WXPowderPattern::WXPowderPattern(wxWindow* parent, PowderPattern* pattern)
    : WXDiffractionDataPanel(parent, pattern), mPattern(pattern) {
  ShowNameAsTopLevelObject();

  mMenuBar->AppendMenu("Data", kIdFirstMenu);
  mMenuBar->AppendMenuItem(kIdFirstMenu, gSavePatternTextId, "Save spectrum (text)");
  mMenuBar->AppendMenuItem(kIdFirstMenu, gSimulateId, "Simulation mode (no obs. spectrum)");
  for (int i = 0; i < kImportCount; ++i) mMenuBar->AppendMenuItem(kIdFirstMenu, gImportIds[i], kImports[i].label);
  mMenuBar->AppendMenu("Parameters", kIdParametersMenu);
  mMenuBar->AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
  mMenuBar->AppendMenu("Components", gComponentsMenuId);
  mMenuBar->AppendMenuItem(gComponentsMenuId, gAddBackgroundId, "Add Interpolated Background");
  mMenuBar->AppendMenuItem(gComponentsMenuId, gAddCrystalPhaseId, "Add Crystalline Phase");
  AppendRadiationMenu(*mMenuBar, gRadiationMenuId);
  mMenuBar->AppendMenu("Pattern", gPatternMenuId);
  mMenuBar->AppendMenuItem(gPatternMenuId, gShowGraphId, "Show Graph");
  mMenuBar->AppendMenuItem(gPatternMenuId, gFitScaleRId, "Fit Scale for R");
  mMenuBar->AppendMenuItem(gPatternMenuId, gFitScaleRwId, "Fit Scale for Rw");
  mMenuBar->AppendMenuItem(gPatternMenuId, gAddExcludedRegionId, "Add 2Theta excluded region");

  AddRadiationRow(pattern->GetRadiation());

  wxBoxSizer* corrections = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<const char*, const char*> correctionFields[] = {
      {"2theta zero:", "2Theta0"}, {"2theta displacement:", "2ThetaDispl"}, {"2theta transparency:", "2ThetaTransp"}};
  for (const auto& [label, parameter] : correctionFields) {
    RefinablePar* par = pattern->GetPar(parameter);
    // A correction the pattern does not have gets no field, and the row simply closes up.
    if (par == nullptr) continue;
    auto* field = new WXFieldRefPar(this, label, par, 90, true, true);
    corrections->Add(field, 0, 0, 0);
    // The field is laid out by the row's own sizer, so it is entered in the widget list here
    // instead of going through AddWidget.
    mWidgets.Append(field);
  }
  mInnerSizer->Add(corrections, 0, 0, 0);

  AddMaxSinThetaOvLambdaField(*pattern);

  AddStatisticsRow();

  // Creating the registry's panel changes nothing but the registry's twin pointer.
  auto& components = const_cast<ObjRegistry<PowderPatternComponent>&>(pattern->GetComponentRegistry());
  // The cast gives null both when no panel was created and when it is of another type; the editor
  // then goes without a components section.
  mComponentsPanel = dynamic_cast<WXZynObjBasic*>(components.WXCreate(this));
  if (mComponentsPanel != nullptr) AddWidget(mComponentsPanel);

  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuSavePatternText, this, gSavePatternTextId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuSimulate, this, gSimulateId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuImportPattern, this, gImportIds[0], gImportIds[kImportCount - 1]);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuAddBackground, this, gAddBackgroundId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuAddCrystalPhase, this, gAddCrystalPhaseId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuSetRadiation, this, RadiationMenuItemId(0),
       RadiationMenuItemId(kRadiationMenuItemCount - 1));
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuShowGraph, this, gShowGraphId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuFitScaleR, this, gFitScaleRId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuFitScaleRw, this, gFitScaleRwId);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuAddExcludedRegion, this, gAddExcludedRegionId);

  UpdateFromObject();
  Layout();
  FollowEdits();
}

// Deleting a frame deletes its graph, whose destructor calls NotifyGraphDeleted on this panel.
// That needs the lock and the graph members, which still exist while this body runs. A weak
// reference whose frame is already gone yields null, and deleting null does nothing.
WXPowderPattern::~WXPowderPattern() {
  // The frames are children of this panel, but the toolkit would destroy
  // them only after this destructor, when a graph could no longer tell us.
  for (const wxWeakRef<wxFrame>& closed : mClosedGraphFrames) delete closed.get();
  delete mGraphFrame;
}

// ---------------------------------------------------------------- updates

void WXPowderPattern::ComputeStatistics() {
  // The results are gathered in a local and stored by one assignment at the end, so an exception
  // on the way leaves the previous statistics whole.
  AgreementStatistics computed;
  // Without observed points every statistic is 0 and nothing is prepared
  // (a phase on an empty grid has no reflections to generate).
  if (mPattern->GetPowderPatternObs().Size() > 0) {
    mPattern->PrepareForOptimization();
    computed.chi2 = mPattern->GetChi2();
    const unsigned long used = mPattern->GetNbPointUsed();
    // Chi2 per point used: 1500 over 1000 points gives 1.5. The test avoids a division by zero
    // when observed points exist but none is used.
    computed.goodnessOfFit = used > 0 ? computed.chi2 / static_cast<float>(used) : 0;
    computed.weightedR = mPattern->GetRw();
    computed.r = mPattern->GetR();
  }
  mStatistics = computed;
}

// Looks for the graph twice. The first look, under a short lock, spares the calculation when no
// graph is open. The calculation then runs without the lock, so closing the graph need not wait
// for it, and the pointer has to be tested again because the graph may have gone meanwhile.
void WXPowderPattern::FeedGraph() {
  if (mGraphClosing) return;
  {
    std::lock_guard<std::mutex> lock(mGraphLock);
    if (mGraph == nullptr) return;
  }
  mPattern->CalcPowderPattern();
  const ZynVector<float>& variance = mPattern->GetPowderPatternVariance();
  ZynVector<float> sigma(variance.Size());
  // A variance of 400 gives a sigma of 20; zero or a negative variance gives 0, which keeps NaN
  // out of the graph's data.
  for (long i = 0; i < variance.Size(); ++i) sigma(i) = variance(i) > 0 ? std::sqrt(variance(i)) : 0.f;
  if (mGraphClosing) return;
  // Held until SetPattern returns: ForgetGraph needs the same lock, so the graph cannot finish its
  // destruction notice in the middle of the hand-over.
  std::lock_guard<std::mutex> lock(mGraphLock);
  // Beyond the maximum sin(theta)/lambda nothing is calculated: the graph
  // gets the calculated points only, and draws no curve there.
  if (mGraph != nullptr)
    mGraph->SetPattern(mPattern->GetPowderPatternObs(), mPattern->GetPowderPatternCalc(),
                       static_cast<long>(mPattern->GetNbPointUsed()), mPattern->Get2ThetaMin(),
                       mPattern->Get2ThetaStep(), sigma);
}

// Typed values are committed first so that the figures include them. When this thread may not
// compute, the last statistics stay and the graph keeps its data. The base's update comes last,
// after mStatistics has been renewed.
void WXPowderPattern::UpdateFromObject() {
  if (IsGuiThread()) CommitPendingUserInput();
  if (MayComputeOnThisThread(*mPattern)) {
    ComputeForDisplay("The powder pattern's statistics", [this]() { ComputeStatistics(); });
    ComputeForDisplay("The powder pattern's graph", [this]() { FeedGraph(); });
  }
  WXDiffractionDataPanel::UpdateFromObject();
}

void WXPowderPattern::RefreshControls() {
  if (!CheckGuiThread("WXPowderPattern::RefreshControls")) return;
  // Comparing first leaves the title alone when the name has not changed, as this runs at every
  // refresh.
  if (mGraphFrame != nullptr && FromWx(mGraphFrame->GetTitle()) != mPattern->GetName())
    SetWindowTitle(*mGraphFrame, mPattern->GetName());
  WXRefinableObj::RefreshControls();
}

// The pointer is only compared, not followed. If graph A is closed, B is opened and A is destroyed
// afterwards, A's notice does not match and B stays registered.
void WXPowderPattern::NotifyGraphDeleted(const WXPowderPatternGraph* graph) {
  if (graph == mGraph) ForgetGraph();
}

void WXPowderPattern::ForgetGraph() {
  // The flag goes up before the lock is requested and comes down only after the pointer is null,
  // so a FeedGraph that starts later finds no graph and returns. It is atomic because FeedGraph
  // reads it without the lock.
  mGraphClosing = true;
  {
    std::lock_guard<std::mutex> lock(mGraphLock);  // waits for a hand-over in progress
    mGraph = nullptr;
    mGraphFrame = nullptr;
  }
  mGraphClosing = false;
}

void WXPowderPattern::OnGraphFrameClose(wxCloseEvent& event) {
  if (event.GetEventObject() == mGraphFrame && mGraphFrame != nullptr) {
    // Drops the references to frames destroyed since the last close; otherwise the list would grow
    // each time a graph is opened and closed.
    mClosedGraphFrames.erase(std::remove_if(mClosedGraphFrames.begin(), mClosedGraphFrames.end(),
                                            [](const wxWeakRef<wxFrame>& frame) { return !frame; }),
                             mClosedGraphFrames.end());
    // Must precede ForgetGraph, which sets mGraphFrame to null. The destructor needs this
    // reference if the panel goes before the closed frame does.
    mClosedGraphFrames.emplace_back(mGraphFrame);
    ForgetGraph();
  }
  event.Skip();  // the frame destroys itself, and the graph with it
}

void WXPowderPattern::ShowGraphData() {
  // A redraw notice may still arrive after the graph was closed and forgotten, hence the test.
  if (mGraph != nullptr) mGraph->ShowDeliveredData();
}

// ---------------------------------------------------------------- "Data"

void WXPowderPattern::OnMenuSavePatternText(wxCommandEvent&) {
  CommitPendingUserInput();
  RunShowingErrors(this, [this]() {
    SaveToChosenFile(this, "*.txt", "WXPowderPattern::OnMenuSavePatternText()",
                     [this](std::ostream& out) { mPattern->PrintObsCalc(out); });
  });
}

void WXPowderPattern::OnMenuSimulate(wxCommandEvent&) {
  CommitPendingUserInput();
  std::string minText = "0", maxText = "100", countText = "1000";
  DialogProvider& dialogs = Dialogs();
  if (!dialogs.AskText(this, "2Theta Min", "Enter minimum 2Theta (degrees)", minText)) return;
  if (!dialogs.AskText(this, "2Theta Max", "Enter maximum 2Theta (degrees)", maxText)) return;
  if (!dialogs.AskText(this, "Number of points", "Enter the number of points", countText)) return;
  const double min = ParseLeadingDouble(minText);
  const double max = ParseLeadingDouble(maxText);
  const long count = ParseLeadingLong(countText);
  // At least two points are needed because the step below divides by count - 1.
  if (count < 2 || count > kMaxSimulatedPoints) {
    ShowRefusal(this, "The number of points must be between 2 and " + FormatLong(kMaxSimulatedPoints) + " (not \"" +
                          countText + "\").");
    return;
  }
  // Written as a negation so that NaN is refused too, along with equal bounds.
  if (!(max > min)) {
    ShowRefusal(this, "2Theta Max (" + FormatFixed(max) + ") must be above 2Theta Min (" + FormatFixed(min) + ").");
    return;
  }
  RunShowingErrors(this, [&]() {
    // The simulated pattern has an observed intensity of 1 at every point. With observed points
    // present, ComputeStatistics computes and "Show Graph" opens.
    ZynVector<float> observed(count);
    observed = 1.f;
    // Both ends belong to the grid: 0 to 100 degrees in 1001 points gives a step of 100 / 1000 =
    // 0.1 degree, about 0.001745 radian. The pattern takes radians, the dialogs degrees.
    mPattern->Set2ThetaRange(static_cast<float>(min * kDegToRadDouble),
                             static_cast<float>((max - min) / double(count - 1) * kDegToRadDouble),
                             static_cast<unsigned long>(count));
    mPattern->SetPowderPatternObs(observed);
  });
  UpdateFromObject();  // the statistics and an open graph of the new points
}

void WXPowderPattern::OnMenuImportPattern(wxCommandEvent& event) {
  for (int i = 0; i < kImportCount; ++i) {
    // The matching index selects the table entry: the fourth item matches at i = 3, offers "*.xdd"
    // and calls the Xdd reader.
    if (event.GetId() != gImportIds[i]) continue;
    std::string path;
    if (!Dialogs().AskFile(this, "Choose a file", kImports[i].wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST, path)) return;
    // The readers read the whole file before they change anything.
    RunShowingErrors(this, [&]() { kImports[i].read(*mPattern, path); });
    return;
  }
}

// ---------------------------------------------------------------- "Components"

namespace {

// Attaches a new component; one the pattern refuses (it holds the most it
// can) is deleted and the refusal shown. True when attached.
bool AttachComponent(PowderPattern& pattern, PowderPatternComponent* component, wxWindow* parent) {
  // The component must come from new, since a refusal deletes it. After false the caller must not
  // touch it again; after true it is left to the pattern.
  if (RunShowingErrors(parent, [&]() { pattern.AddPowderPatternComponent(*component); })) return true;
  delete component;
  return false;
}

} // namespace

void WXPowderPattern::OnMenuAddBackground(wxCommandEvent&) {
  CommitPendingUserInput();
  if (!AttachComponent(*mPattern, new PowderPatternBackground, this)) return;
  UpdateFromObject();  // prepares the pattern; the statistics and the graph follow
  Layout();
}

void WXPowderPattern::OnMenuAddCrystalPhase(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  Crystal* crystal = PickFromRegistry(gCrystalList, this, "Choose a Crystal Structure:", index);
  if (crystal == nullptr) return;
  auto* phase = new PowderPatternDiffraction;
  // Set before attaching, so that whatever the attachment sets off already finds a phase with its
  // crystal.
  phase->SetCrystal(*crystal);
  if (!AttachComponent(*mPattern, phase, this)) return;
  UpdateFromObject();  // prepares the pattern; the statistics and the graph follow
  Layout();
}

// ---------------------------------------------------------------- "Radiation"

void WXPowderPattern::OnMenuSetRadiation(wxCommandEvent& event) {
  CommitPendingUserInput();
  // False means that no radiation change was applied, so nothing is recomputed.
  if (!ApplyRadiationMenuItem(event.GetId(), *mPattern, this)) return;
  UpdateFromObject();
}

// ---------------------------------------------------------------- "Pattern"

void WXPowderPattern::OnMenuShowGraph(wxCommandEvent&) {
  if (mPattern->GetPowderPatternObs().Size() == 0) {
    Dialogs().ShowMessage(this, "Import a powder pattern or use simulation", "No observed pattern !",
                          wxOK | wxICON_EXCLAMATION);
    return;
  }
  if (mGraph != nullptr) {
    // Asked for again: the open graph comes to the front (a graph the user
    // closed was forgotten by OnGraphFrameClose at once).
    BringToFront(*mGraphFrame);
    return;
  }
  CommitPendingUserInput();
  // Skipped when this thread may not compute; the window opens all the same and is filled by a
  // later update from a thread that may.
  if (MayComputeOnThisThread(*mPattern))
    ComputeForDisplay("The powder pattern", [this]() { mPattern->PrepareForOptimization(); });

  wxFrame* frame = new wxFrame(this, wxID_ANY, ToWx(mPattern->GetName()), wxDefaultPosition, wxSize(500, 300));
  WXPowderPatternGraph* graph = new WXPowderPatternGraph(frame, this);
  wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(graph, 1, wxEXPAND, 0);
  frame->SetSizer(sizer);
  frame->SetAutoLayout(true);
  // One field, wide enough for the pointer's text at its widest.
  frame->CreateStatusBar(1, wxSTB_SIZEGRIP);
  frame->Bind(wxEVT_CLOSE_WINDOW, &WXPowderPattern::OnGraphFrameClose, this);
  GrowToShowStatusText(*frame, PowderPatternGraphModel::StatusText(-180.f, -99999999.f, 9999999));
  PlaceBeside(*frame, *wxGetTopLevelParent(this));
  frame->Show();
  {
    // From here on a running optimisation can deliver data to the graph, so the pointers are
    // published only once the window is fully built, and both under one lock.
    std::lock_guard<std::mutex> lock(mGraphLock);
    mGraph = graph;
    mGraphFrame = frame;
  }
  SetWindowTitle(*frame, mPattern->GetName());
  graph->SetFocus();
  UpdateFromObject();  // the graph's first data
}

void WXPowderPattern::FitScaleFactors(bool weighted) {
  if (mGraph == nullptr) return;
  // Tested before the more general condition below, so that the user gets the more precise of the
  // two reasons.
  if (mPattern->IsInOptimization()) {
    ShowRefusal(this, "The powder pattern is being optimised: its scale factors cannot be fitted now.");
    return;
  }
  if (!MayComputeOnThisThread(*mPattern)) {
    ShowRefusal(this, "An optimization is running: the scale factors can be fitted once it has ended.");
    return;
  }
  CommitPendingUserInput();
  RunShowingErrors(this, [&]() {
    if (weighted) mPattern->FitScaleFactorForRw();
    else mPattern->FitScaleFactorForR();
  });
  UpdateFromObject();
}

void WXPowderPattern::OnMenuFitScaleR(wxCommandEvent&) { FitScaleFactors(false); }

void WXPowderPattern::OnMenuFitScaleRw(wxCommandEvent&) { FitScaleFactors(true); }

void WXPowderPattern::OnMenuAddExcludedRegion(wxCommandEvent&) {
  CommitPendingUserInput();
  double min = 0, max = 0;
  if (!AskNumber(this, "Min 2Theta", "Enter Min 2Theta to exclude (degrees):", "0", min)) return;
  if (!AskNumber(this, "Max 2Theta", "Enter Max 2Theta to exclude (degrees):", "5", max)) return;
  // Reversed bounds add no region and end the command without a message. Accepted ones are
  // converted to radians: 0 and 5 degrees become 0 and about 0.0873.
  if (max < min) return;
  mPattern->AddExcluded2ThetaRegion(static_cast<float>(min * kDegToRadDouble),
                                    static_cast<float>(max * kDegToRadDouble));
  UpdateFromObject();  // the statistics without the region
}

} // namespace Marvane
