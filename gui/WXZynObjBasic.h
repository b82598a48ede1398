// The base of every widget that shows a library object or one of its values,
// and the list in which a panel keeps its child widgets.
//
// Update protocol, object to widget, in two steps:
//   UpdateFromObject  (any thread) copies the object's values into the
//                     widget's cache and sets needsRefresh when one changed;
//                     only the GUI thread goes on to refresh at once.
//   RefreshControls   (GUI thread) writes the cache into the controls when
//                     needsRefresh is set, and clears it.
// A panel updated off the GUI thread posts itself the update notice 6007
// through the GuiDispatcher, whose handler on the GUI thread refreshes it.
// The cache of each widget is guarded by its own small lock, so a refresh
// never reads a value half-written by the worker.
#pragma once

#include <wx/window.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "refobj/GuiTwin.h"

class wxSizer;

namespace Marvane {

class WXZynObjBasicList;

class WXZynObjBasic : public wxWindow, public virtual GuiTwin {
public:
  explicit WXZynObjBasic(wxWindow* parent);
  ~WXZynObjBasic() override;
  WXZynObjBasic(const WXZynObjBasic&) = delete;
  WXZynObjBasic& operator=(const WXZynObjBasic&) = delete;

  void UpdateFromObject() override = 0;
  virtual void RefreshControls() = 0;

  // The toolkit window's Enable and the library's (GuiTwin) in one: on the
  // GUI thread it enables at once; from another thread (an optimisation
  // starting or ending) the change is handed to the GUI thread.
  bool Enable(bool enable = true) override;
  wxWindow* GetWindow() override { return this; }

  // Keeps the widget disabled, whatever Enable asks, until the matching
  // ReleaseDisabledHold, which enables it again (GUI thread; holds count).
  // An optimisation run holds the panels of its objects this way until its
  // end has been dealt with on the GUI thread, so the objects leaving the
  // optimisation on the worker cannot make them editable too early.
  void HoldDisabled();
  void ReleaseDisabledHold();
  bool IsHeldDisabled() const { return mDisabledHolds > 0; }

  wxWindow* GetParentWindow() const { return mParentWindow; }
  bool NeedsRefresh() const { return mNeedsRefresh; }

protected:
  // A widget resized by its parent's sizer places its own controls again
  // (without laying out anything around it, as its Layout may).
  void OnSizeChanged(wxSizeEvent& event);
  // The size the widget's sizer needs, kept until the toolkit's best size
  // of this widget is invalidated (by FitToContent, or by any control
  // inside that changed): a layout then measures only what changed, not
  // every widget below the panels it walks through. Showing or hiding a
  // control inside invalidates nothing (the toolkit's Show does not): who
  // shows or hides one lays out from the window that holds it
  // (RelayoutFrom), or this kept size goes stale.
  wxSize DoGetBestClientSize() const override;
  // What Enable does on the GUI thread; panels also enable their children.
  virtual bool EnableOnGuiThread(bool enable);
  // EnableOnGuiThread unless a hold keeps the widget disabled.
  bool EnableUnlessHeld(bool enable);
  void SetNeedsRefresh() { mNeedsRefresh = true; }
  // Clears the flag and tells whether it was set.
  bool TakeNeedsRefresh() { return mNeedsRefresh.exchange(false); }
  // Has the GUI thread send this widget the update notice 6007.
  void PostUpdateNotice();

  // Guards the widget's cached copies (written by UpdateFromObject on any
  // thread, read by RefreshControls on the GUI thread).
  mutable std::mutex mCacheLock;

private:
  friend class WXZynObjBasicList;
  wxWindow* mParentWindow;
  std::atomic<bool> mNeedsRefresh{true};
  // The panel list that holds this widget, if any: a widget destroyed on its
  // own (its object deleted it) leaves that list, so the panel never calls it.
  WXZynObjBasicList* mHolder = nullptr;
  int mDisabledHolds = 0;  // GUI thread only
  mutable wxSize mContentSize = wxDefaultSize;  // GUI thread only; see DoGetBestClientSize
};

// A growable array of child widgets; it never deletes them (they are child
// windows of the panel and die with it). It starts with room for 32 and
// grows by 16. Removal puts the last entry in the freed place.
class WXZynObjBasicList {
public:
  WXZynObjBasicList();
  ~WXZynObjBasicList();
  WXZynObjBasicList(const WXZynObjBasicList&) = delete;
  WXZynObjBasicList& operator=(const WXZynObjBasicList&) = delete;

  unsigned Count() const { return static_cast<unsigned>(mWidgets.size()); }
  unsigned Capacity() const { return mCapacity; }
  void Append(WXZynObjBasic* widget);
  // Removes widget; a widget the list does not hold is an internal error:
  // "Trying to remove a non-existing window...aborting", the list, abort.
  void Erase(const WXZynObjBasic* widget);
  bool Contains(const WXZynObjBasic* widget) const;
  // The i-th widget; beyond the count: a message and a thrown int 0.
  WXZynObjBasic* Get(unsigned i) const;

  void UpdateAllFromObjects();
  void RefreshAllControls();
  void EnableAll(bool enable);

private:
  std::vector<WXZynObjBasic*> mWidgets;
  unsigned mCapacity;
};

// Layout of the widgets whose size follows their content (fields, rows,
// panels). No minimum size is ever fixed from a size a widget happens to
// have: each one's size is what its sizer needs for the controls' own
// sizes, so a control that grows (a longer value, a new caption) makes its
// row and the panels around it grow with it.

// A window that holds widgets of the program without being one (a notebook
// page, a restraint list): it follows their size, e.g. with its scroll bars,
// keeping what the user sees where it is.
class WidgetHolder {
public:
  virtual ~WidgetHolder() = default;
  virtual void FollowHeldWidgets() = 0;
};

// Gives the window the size its sizer needs and places its controls in it
// (its kept best size, and those of the windows around it, measured again).
void FitToContent(wxWindow& window);
// Fits window and the widgets around it to their content, outwards; returns
// the window that holds them (the first ancestor that is no widget of the
// program), or null when the walk ended before: at a widget still being
// built, or at one not placed yet in its parent's sizer (its parent lays it
// out when it takes it).
wxWindow* FitOutwards(wxWindow& window);
// After the content or the visibility of window changed: FitOutwards, then
// the holder follows (FollowHeldWidgets, or its Layout when it is no
// WidgetHolder).
void RelayoutFrom(wxWindow& window);

} // namespace Marvane
