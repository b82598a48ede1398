// The editor panel of a single-crystal data set (DiffractionDataSingleCrystal).
//
// Below the name row, menus and option field of every refinable-object
// panel: the data's radiation row, the "Crystal:" button (choosing the
// crystal the data are computed for), "Max Sin(theta)/lambda:" and the four
// agreement statistics "Chi^2", "GoF", "Rwp", "Rp" (shown, recomputed at
// every update; typed text there reaches no object).
//
// Menus: "File" saves the observed and calculated intensities or the
// calculated structure factors as text tables, generates a reflection list
// for a simulation and imports reflection files; "Radiation" sets the
// radiation (WXRadiation.h). Every command that fails says why and leaves
// the data as they were.
#pragma once

#include "gui/DiffractionEditors.h"
#include "gui/WXField.h"

namespace Marvane {

class DiffractionDataSingleCrystal;

class WXDiffractionSingleCrystal : public WXDiffractionDataPanel {
public:
  WXDiffractionSingleCrystal(wxWindow* parent, DiffractionDataSingleCrystal* data);

  // Any thread: recomputes the statistics (not on the GUI thread while the
  // data are being optimised), then the base's update.
  void UpdateFromObject() override;
  // GUI thread: the crystal's name on the "Crystal:" button, then the rest.
  void RefreshControls() override;

  void OnMenuSaveHKLIobsIcalc(wxCommandEvent& event);
  void OnMenuSaveHKLFcalc(wxCommandEvent& event);
  void OnMenuSimulate(wxCommandEvent& event);
  void OnMenuImport(wxCommandEvent& event);
  void OnMenuSetRadiation(wxCommandEvent& event);
  void OnChooseCrystal(wxCommandEvent& event);

  DiffractionDataSingleCrystal& GetData() const { return *mData; }
  WXFieldChoice& GetCrystalField() const { return *mCrystalField; }

private:
  void ComputeStatistics();

  WXFieldChoice* mCrystalField = nullptr;
  DiffractionDataSingleCrystal* mData;
};

} // namespace Marvane
