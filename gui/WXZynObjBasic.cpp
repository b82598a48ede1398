/*
 * Ties each widget to the GuiDispatcher and to the list that holds it, and provides enabling, size
 * measurement and layout for the panels built on it. A widget and its list point at each other,
 * and whichever dies first clears the other's pointer. Layout starts at the changed widget and
 * fits each enclosing one in turn, until it reaches the window that holds them.
 */
#include "gui/WXZynObjBasic.h"

#include <wx/sizer.h>

#include <cstdlib>
#include <iostream>

#include "gui/GuiDispatcher.h"

namespace Marvane {

// ------------------------------------------------------------ WXZynObjBasic

WXZynObjBasic::WXZynObjBasic(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr), mParentWindow(parent) {
  GuiDispatcher::Instance().WidgetCreated(*this);
  Bind(wxEVT_SIZE, &WXZynObjBasic::OnSizeChanged, this);
}

WXZynObjBasic::~WXZynObjBasic() {
  GuiDispatcher::Instance().WidgetDestroyed(*this);
  // Erase aborts on a widget it does not find, so mHolder must be non-null only while that list
  // really contains this widget.
  if (mHolder != nullptr) mHolder->Erase(this);
  // The toolkit detaches the window from its containing sizer itself.
}

// Off the GUI thread, true means only that the request was posted; the hold is checked when the
// posted call runs, not when it is made.
bool WXZynObjBasic::Enable(bool enable) {
  if (IsGuiThread()) return EnableUnlessHeld(enable);
  GuiDispatcher::Instance().PostToWidget(*this, [this, enable]() { EnableUnlessHeld(enable); });
  return true;
}

bool WXZynObjBasic::EnableUnlessHeld(bool enable) {
  // Only enabling is refused during a hold; disabling always goes through.
  if (enable && mDisabledHolds > 0) return false;
  return EnableOnGuiThread(enable);
}

void WXZynObjBasic::HoldDisabled() {
  if (!CheckGuiThread("HoldDisabled")) return;
  ++mDisabledHolds;
  EnableOnGuiThread(false);
}

void WXZynObjBasic::ReleaseDisabledHold() {
  if (!CheckGuiThread("ReleaseDisabledHold") || mDisabledHolds == 0) return;
  // With two holds, the first release goes from 2 to 1 and changes nothing; the second reaches 0
  // and enables. A release without a hold returns above, so the count never goes negative.
  if (--mDisabledHolds == 0) EnableOnGuiThread(true);
}

bool WXZynObjBasic::EnableOnGuiThread(bool enable) {
  if (!CheckGuiThread("Enable")) return false;
  return wxWindow::Enable(enable);
}

void WXZynObjBasic::OnSizeChanged(wxSizeEvent&) {
  if (wxSizer* sizer = GetSizer()) sizer->SetDimension(wxPoint(0, 0), GetClientSize());
}

// Measures the sizer again only when one of the two cached sizes is unset; a widget without a
// sizer uses the toolkit's own measure.
wxSize WXZynObjBasic::DoGetBestClientSize() const {
  const wxSizer* sizer = GetSizer();
  if (sizer == nullptr) return wxWindow::DoGetBestClientSize();
  // The toolkit clears its best-size cache when this widget or any window
  // inside it asks to be measured again (InvalidateBestSize).
  if (!m_bestSizeCache.IsFullySpecified() || !mContentSize.IsFullySpecified())
    mContentSize = const_cast<wxSizer*>(sizer)->GetMinSize();
  return mContentSize;
}

void WXZynObjBasic::PostUpdateNotice() { GuiDispatcher::Instance().PostUpdateNotice(*this); }

// ------------------------------------------------------------ WXZynObjBasicList

namespace {
constexpr unsigned kInitialListCapacity = 32;
constexpr unsigned kListGrowth = 16;
}

WXZynObjBasicList::WXZynObjBasicList() : mCapacity(kInitialListCapacity) { mWidgets.reserve(mCapacity); }

WXZynObjBasicList::~WXZynObjBasicList() {
  // A widget appended to another list since then keeps its newer holder.
  for (WXZynObjBasic* widget : mWidgets)
    if (widget->mHolder == this) widget->mHolder = nullptr;
}

void WXZynObjBasicList::Append(WXZynObjBasic* widget) {
  // The 33rd widget finds the capacity of 32 used up and raises it to 48.
  if (mWidgets.size() == mCapacity) {
    mCapacity += kListGrowth;
    mWidgets.reserve(mCapacity);
  }
  mWidgets.push_back(widget);
  widget->mHolder = this;
}

void WXZynObjBasicList::Erase(const WXZynObjBasic* widget) {
  for (std::size_t i = 0; i < mWidgets.size(); ++i) {
    if (mWidgets[i] != widget) continue;
    // Clearing the holder first lets a caller destroy the widget after Erase without its
    // destructor erasing it a second time, which would abort.
    mWidgets[i]->mHolder = nullptr;
    // Erasing b from a, b, c, d leaves a, d, c, so list order can differ from screen order.
    mWidgets[i] = mWidgets.back();
    mWidgets.pop_back();
    return;
  }
  std::cout << "Trying to remove a non-existing window...aborting" << std::endl;
  for (std::size_t i = 0; i < mWidgets.size(); ++i)
    std::cout << i << ":" << static_cast<const void*>(mWidgets[i]) << std::endl;
  std::abort();
}

bool WXZynObjBasicList::Contains(const WXZynObjBasic* widget) const {
  for (const WXZynObjBasic* held : mWidgets)
    if (held == widget) return true;
  return false;
}

WXZynObjBasic* WXZynObjBasicList::Get(unsigned i) const {
  if (i >= mWidgets.size()) {
    std::cout << "WXZynObjBasicList::Get(i): i out of range !" << std::endl;
    throw 0;
  }
  return mWidgets[i];
}

void WXZynObjBasicList::UpdateAllFromObjects() {
  // Indexing against the current size stays within bounds even if an update changes the list,
  // where iterators could become invalid.
  for (std::size_t i = 0; i < mWidgets.size(); ++i) mWidgets[i]->UpdateFromObject();
}

void WXZynObjBasicList::RefreshAllControls() {
  for (std::size_t i = 0; i < mWidgets.size(); ++i) mWidgets[i]->RefreshControls();
}

void WXZynObjBasicList::EnableAll(bool enable) {
  // Goes through each child's Enable, so a child with its own hold stays disabled.
  for (std::size_t i = 0; i < mWidgets.size(); ++i) mWidgets[i]->Enable(enable);
}

// ------------------------------------------------------------ layout

void FitToContent(wxWindow& window) {
  wxSizer* sizer = window.GetSizer();
  if (sizer == nullptr) return;
  // Must come before Fit, or nested widgets would answer with their kept sizes.
  window.InvalidateBestSize();  // a control may have come, gone, shown or hidden
  sizer->Fit(&window);
  // Also when the size stayed: the controls' own sizes may have changed.
  sizer->SetDimension(wxPoint(0, 0), window.GetClientSize());
}

wxWindow* FitOutwards(wxWindow& start) {
  for (wxWindow* window = &start; window != nullptr;) {
    // For a row inside a panel on a notebook page, the row is fitted, then the panel, and the page
    // is returned unfitted. A top-level window is never returned as holder.
    if (dynamic_cast<WXZynObjBasic*>(window) == nullptr) return window->IsTopLevel() ? nullptr : window;
    if (window->GetSizer() == nullptr) return nullptr;  // still being built: it lays itself out at its end
    FitToContent(*window);
    wxWindow* parent = window->GetParent();
    if (parent == nullptr || parent->IsTopLevel()) return nullptr;
    // Not yet in the parent panel's sizer, so fitting the parent now would not count this widget.
    if (window->GetContainingSizer() == nullptr && dynamic_cast<WXZynObjBasic*>(parent) != nullptr) return nullptr;
    window = parent;
  }
  return nullptr;
}

void RelayoutFrom(wxWindow& start) {
  wxWindow* holder = FitOutwards(start);
  if (holder == nullptr) return;
  // A WidgetHolder follows in its own way, which takes precedence over the plain Layout.
  if (auto* follower = dynamic_cast<WidgetHolder*>(holder)) follower->FollowHeldWidgets();
  else holder->Layout();
}

} // namespace Marvane
