// The panel of one RefinableObj, and the base of every object editor.
//
// It shows, in the collapsible frame of WXZynObj: the name row (label: the
// object's class name; committing the text renames the object), the menu bar
// (empty until a derived editor adds menus) and one option field per option
// of the object. It handles the three "Parameters" commands (6004 "Fix all",
// 6005 "Unfix all", 6006 "Randomize Configuration") and the update notice
// 6007 by which a change made on the optimisation thread reaches the
// controls.
//
// A derived editor: constructs this base; adds its menus through GetMenuBar()
// (the "Parameters" menu is id 6003 with items 6004-6006); adds its fields
// and sub-panels with AddWidget; ends its constructor with UpdateFromObject()
// and Layout(); overrides UpdateFromObject to cache its own values before
// calling the base, and RefreshControls to write them before calling the base.
#pragma once

#include <wx/event.h>

#include "gui/WXZynObj.h"

namespace Marvane {

class RefinableObj;

class WXRefinableObj : public WXZynObj {
public:
  WXRefinableObj(wxWindow* parent, RefinableObj* obj);
  // Tells the object to forget its twin (when this panel is its twin).
  ~WXRefinableObj() override;

  // Any thread: the children cache; then a refresh at once on the GUI
  // thread, or the notice 6007 from any other.
  void UpdateFromObject() override;
  // GUI thread: the object's current name into the name field, then the rest.
  void RefreshControls() override;
  // 6009: renames the object with the committed text.
  bool OnNameFieldChanged(int fieldId) override;
  // The handler of the notice 6007; derived editors may override it.
  virtual void HandleUpdateUIEvent(wxUpdateUIEvent& event);
  bool Layout() override;
  std::string GetPanelTitle() const override;

  void OnMenuFixAll(wxCommandEvent& event);
  void OnMenuUnfixAll(wxCommandEvent& event);
  void OnMenuRandomize(wxCommandEvent& event);

  WXZynMenuBar* GetMenuBar() const { return mMenuBar; }
  RefinableObj& GetRefinableObj() const { return *mObject; }

protected:
  WXZynMenuBar* mMenuBar = nullptr;
  RefinableObj* mObject;

private:
  void OnUpdateNotice(wxUpdateUIEvent& event) { HandleUpdateUIEvent(event); }
};

} // namespace Marvane
