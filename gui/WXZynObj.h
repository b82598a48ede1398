// The collapsible panel that shows one library object (or one registry)
// inside a parent panel, and the row of buttons that stands in for its menu
// bar.
//
// A panel holds, left to right, a small collapse button and a vertical
// column: an optional name field, then the child widgets a derived class
// adds (fields, sub-panels, the menu bar). Derived panels add each widget to
// the inner sizer and to the child list (AddWidget does both) and call
// Layout once at the end of their constructor; Layout then travels up the
// chain of parent panels to the scrolled page.
#pragma once

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "gui/WXField.h"
#include "gui/WXZynObjBasic.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class WXZynObj : public WXZynObjBasic {
public:
  // Every caller passes wxHORIZONTAL; withName creates the "name:" field (id 6009).
  WXZynObj(wxWindow* parent, int orientation, bool withName);
  ~WXZynObj() override;

  // Forwards to every child, in list order (the name field is pushed by the
  // derived class itself).
  void UpdateFromObject() override;
  // The name field, then every child in list order.
  void RefreshControls() override;
  bool Layout() override;
  // Called by a name field owned by this panel once its text is committed;
  // true when the id was handled (6009: the panel's own name field).
  virtual bool OnNameFieldChanged(int fieldId) = 0;

  WXFieldName* GetNameField() const { return mNameField; }
  // The objects of the main window's pages (crystals, data, optimisers)
  // show their name in red.
  void ShowNameAsTopLevelObject();
  const WXZynObjBasicList& GetWidgetList() const { return mWidgets; }
  // A short title of the panel (its name, or a registry's caption) by which
  // tests find it.
  virtual std::string GetPanelTitle() const;

protected:
  // Adds a widget to the inner sizer (proportion 0, no flags, no border) and
  // to the child list.
  void AddWidget(WXZynObjBasic* widget);
  // Adds a horizontal row of widgets, each centred, to the inner sizer and
  // the widgets to the child list in order; returns the row.
  wxBoxSizer* AddWidgetRow(const std::vector<WXZynObjBasic*>& widgets);
  // Takes a child widget out of the child list and its sizer and destroys it
  // (a panel rebuilding fields whose values were replaced).
  void DestroyChildWidget(WXZynObjBasic* widget);
  // Panel updates: refresh at once on the GUI thread, else post the notice 6007.
  void RefreshNowOrPostNotice();
  // Disables the children first, then the panel window.
  bool EnableOnGuiThread(bool enable) override;
  void OnCollapseButton(wxCommandEvent&) {}  // collapsing has no effect in this design

  wxBoxSizer* mTopSizer;
  wxBoxSizer* mInnerSizer;
  WXFieldName* mNameField = nullptr;
  WXZynObjBasicList mWidgets;
  wxButton* mCollapseButton;

private:
  struct LayoutGuard {
    explicit LayoutGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~LayoutGuard() { mFlag = false; }
    bool& mFlag;
  };
  bool mLayingOut = false;
};

// The menu bar of a panel: one push button per menu, each opening its pop-up
// menu at the button's top-left corner. A chosen item is a menu command with
// the item's id, delivered to the bar; not handled there, it travels up to
// the panel that owns the bar, whose handlers bind the item ids.
class WXZynMenuBar : public WXZynObjBasic {
public:
  static constexpr int kMaxMenuCount = 16;

  // The owner is found through the window hierarchy (the bar's parent).
  WXZynMenuBar(wxWindow* parent, WXZynObj* owner);
  ~WXZynMenuBar() override;

  // Appends a menu and its button; the third argument is not used. A 17th
  // menu is refused with a console line.
  void AppendMenu(const std::string& title, int menuId, const std::string& unused = "");
  // Appends an item to the menu appended under menuId (a console line when
  // there is none).
  void AppendMenuItem(int menuId, int itemId, const std::string& text, const std::string& help = "",
                      bool checkable = false);
  // The menu appended under menuId (the first match); throws
  // MarvaneException when the bar has none.
  wxMenu& FindMenu(int menuId);
  bool Layout() override;
  void UpdateFromObject() override {}
  void RefreshControls() override {}

  int GetMenuCount() const { return mMenuCount; }
  wxButton* GetButton(int i) const { return mButtons[i]; }
  wxMenu* GetMenu(int i) const { return mMenus[i]; }
  // The first button id (the buttons have first + 0 ... first + 15).
  static int FirstButtonId();

private:
  void OnMenuButton(wxCommandEvent& event);
  int FindMenuIndex(int menuId) const;

  wxBoxSizer* mSizer;
  ZynVector<int> mMenuIds;
  int mMenuCount = 0;
  wxMenu* mMenus[kMaxMenuCount] = {};
  wxButton* mButtons[kMaxMenuCount] = {};
};

} // namespace Marvane
