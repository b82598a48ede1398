// The editor panel of a powder pattern.
//
// Below the name row (in red), the menu bar and the pattern's option field:
// the radiation row, the three 2theta corrections, "Max Sin(theta)/lambda:",
// the agreement factors "Chi^2", "GoF", "Rwp", "Rp" (recomputed at every
// update; typed text there reaches no object) and the panel of the
// pattern's components (backgrounds and crystalline phases, whose editors
// are in WXPowderPatternBackground.h and WXPowderPatternDiffraction.h).
//
// Menus: "Data" (save as text, simulation, nine file imports),
// "Parameters", "Components" (add a background or a crystalline phase),
// "Radiation" (WXRadiation.h) and "Pattern" ("Show Graph", scale fits,
// excluded 2theta regions). Every command that fails says why and leaves the
// pattern as it was.
//
// The graph (WXPowderPatternGraph.h) opened by "Show Graph" lives in a
// frame of its own; while it is open every update hands it the observed,
// calculated and sigma data, from the GUI thread or from the optimisation
// thread. The graph lock is held across "read the graph pointer, hand the
// data over" and by the graph's destruction notice, so closing the graph's
// frame during a run never lets an update reach a destroyed graph.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "gui/DiffractionEditors.h"

namespace Marvane {

class PowderPattern;
class WXPowderPatternGraph;

class WXPowderPattern : public WXDiffractionDataPanel {
public:
  WXPowderPattern(wxWindow* parent, PowderPattern* pattern);
  // Closes the graph's frame first: the graph tells this panel when it goes.
  ~WXPowderPattern() override;

  // Any thread: the agreement factors (not on the GUI thread while the
  // pattern is being optimised), the graph's data, then the base's update.
  void UpdateFromObject() override;
  // GUI thread: the graph's frame is titled with the pattern's name, then the rest.
  void RefreshControls() override;

  // Called by the graph's destructor; the panel forgets it (when it is the
  // open graph: a graph closed by the user was forgotten at its close).
  void NotifyGraphDeleted(const WXPowderPatternGraph* graph);
  // GUI thread: the graph shows the data handed over to it (its redraw notice).
  void ShowGraphData();
  PowderPattern& GetPowderPattern() const { return *mPattern; }
  // The open graph, or null (GUI thread).
  WXPowderPatternGraph* GetGraph() const { return mGraph; }

  void OnMenuSavePatternText(wxCommandEvent& event);
  void OnMenuSimulate(wxCommandEvent& event);
  void OnMenuImportPattern(wxCommandEvent& event);
  void OnMenuAddBackground(wxCommandEvent& event);
  void OnMenuAddCrystalPhase(wxCommandEvent& event);
  void OnMenuShowGraph(wxCommandEvent& event);
  void OnMenuFitScaleR(wxCommandEvent& event);
  void OnMenuFitScaleRw(wxCommandEvent& event);
  void OnMenuSetRadiation(wxCommandEvent& event);
  void OnMenuAddExcludedRegion(wxCommandEvent& event);

  // The most points a simulation may ask for.
  static constexpr long kMaxSimulatedPoints = 10000000;

private:
  void ComputeStatistics();
  // Hands the open graph the current data (any thread).
  void FeedGraph();
  // Both fits: refused during an optimisation, nothing without a graph.
  void FitScaleFactors(bool weighted);
  // The user closes the graph: it is forgotten at once, so that "Show
  // Graph" opens a new one while the closed frame waits to be destroyed.
  void OnGraphFrameClose(wxCloseEvent& event);
  void ForgetGraph();

  PowderPattern* mPattern;
  std::mutex mGraphLock;
  // Set while the graph's destruction notice waits for the lock: hand-overs
  // not begun yet give way, so a fast run cannot keep the notice waiting.
  std::atomic<bool> mGraphClosing{false};
  WXPowderPatternGraph* mGraph = nullptr;
  wxFrame* mGraphFrame = nullptr;
  // Graph frames closed but not destroyed yet (children of this panel).
  std::vector<wxWeakRef<wxFrame>> mClosedGraphFrames;
  WXZynObjBasic* mComponentsPanel = nullptr;
};

} // namespace Marvane
