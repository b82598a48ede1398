// The fields of a refinable parameter and of a choice option.
//
// WXFieldRefPar shows one RefinablePar: its name, a refine box (checked:
// the parameter is free), a limit box (checked: kept between its limits) and
// its value in display units (degrees for angles); a right-click on the
// label offers "Change Limits". WXFieldOption shows one RefObjOpt as a
// drop-down list; selecting a choice sets the option at once.
//
// Off the GUI thread UpdateFromObject reads the states of the boxes from
// copies the field keeps of what it last wrote and of the user's clicks,
// never from the controls.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "gui/WXField.h"

namespace Marvane {

class RefinablePar;
class RefObjOpt;

class WXFieldRefPar : public WXField {
public:
  WXFieldRefPar(wxWindow* parent, const std::string& label, RefinablePar* par, int width = 50,
                bool showRefineBox = true, bool showLimitBox = true);
  // Tells the parameter to forget its field (when this field is its field).
  ~WXFieldRefPar() override;

  void UpdateFromObject() override;
  void RefreshControls() override;
  // The cache goes back; the parameter is not changed.
  void RestorePreviousValue() override;
  // Reads the typed number and sets it as the parameter's display value.
  void CommitUserInput() override;

  std::string GetControlText() const override { return ReadControlText(); }
  wxWindow* GetEditingControl() const override { return mTextControl; }
  wxCheckBox* GetRefineBox() const { return mRefineBox; }
  wxCheckBox* GetLimitBox() const { return mLimitBox; }
  RefinablePar& GetParameter() const { return *mPar; }
  // The id of the "Change Limits" item of the shared pop-up menu.
  static int ChangeLimitsId();

private:
  void OnToggleRefine(wxCommandEvent& event);
  void OnToggleLimited(wxCommandEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnMenuChangeLimits(wxCommandEvent& event);

  float mCachedValue = 0;
  float mPreviousValue = 0;
  RefinablePar* mPar;
  wxCheckBox* mRefineBox = nullptr;
  wxCheckBox* mLimitBox = nullptr;
  // What the controls show, as last written by the GUI thread.
  bool mRefineShown = false;
  bool mLimitShown = false;
  bool mFieldShown = true;
};

class WXFieldOption : public WXField {
public:
  WXFieldOption(wxWindow* parent, int fieldId, RefObjOpt* option);
  // Tells the option to forget its field (when this field is its field).
  ~WXFieldOption() override;

  void UpdateFromObject() override;
  void RefreshControls() override;
  // The shown choice goes back; the option is not changed.
  void RestorePreviousValue() override;
  void CommitUserInput() override {}

  std::string GetControlText() const override;
  wxWindow* GetEditingControl() const override { return mChoice; }
  RefObjOpt& GetOption() const { return *mOption; }

private:
  void OnChoice(wxCommandEvent& event);

  long mCurrentChoice = -1;
  long mPreviousChoice = -1;
  RefObjOpt* mOption;
  wxChoice* mChoice;
};

} // namespace Marvane
