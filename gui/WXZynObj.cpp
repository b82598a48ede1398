#include "gui/WXZynObj.h"

#include <iostream>

#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WxText.h"
#include "refobj/MarvaneException.h"

namespace Marvane {

// ------------------------------------------------------------ WXZynObj

WXZynObj::WXZynObj(wxWindow* parent, int orientation, bool withName)
    : WXZynObjBasic(parent), mTopSizer(new wxBoxSizer(orientation)), mInnerSizer(new wxBoxSizer(wxVERTICAL)) {
  SetSizer(mTopSizer, true);
  SetAutoLayout(false);  // layouts are asked for explicitly and travel upwards
  // 14 x 14 pixels, or the least the theme can draw (GTK 3 needs more and
  // warns at every layout of a smaller button).
  mCollapseButton = new wxButton(this, kIdCollapseButton, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  wxSize collapseSize = mCollapseButton->GetBestSize();
  collapseSize.IncTo(wxSize(14, 14));
  mCollapseButton->SetMinSize(collapseSize);
  mCollapseButton->SetSize(mCollapseButton->GetMinSize());
  mTopSizer->Add(mCollapseButton, 0, 0, 0);
  mTopSizer->Add(mInnerSizer, 0, 0, 0);
  if (withName) {
    mNameField = new WXFieldName(this, "name:", this, kIdNameField, 200, true);
    mInnerSizer->Add(mNameField, 0, 0, 0);
  }
  Bind(wxEVT_BUTTON, &WXZynObj::OnCollapseButton, this, kIdCollapseButton);
  Layout();
}

WXZynObj::~WXZynObj() = default;

void WXZynObj::UpdateFromObject() { mWidgets.UpdateAllFromObjects(); }

void WXZynObj::RefreshControls() {
  if (!CheckGuiThread("WXZynObj::RefreshControls")) return;
  if (mNameField != nullptr) mNameField->RefreshControls();
  mWidgets.RefreshAllControls();
}

bool WXZynObj::Layout() {
  if (!CheckGuiThread("WXZynObj::Layout")) return false;
  // Fitting the panel resizes it, and the toolkit may answer with a layout
  // request of its own at once: one layout at a time per panel.
  if (mLayingOut) return true;
  const LayoutGuard guard(mLayingOut);
  if (mNameField != nullptr) mNameField->Layout();
  // The children keep the sizes their own content asks for (nothing is
  // frozen from the sizes they have now), the panel fits them, and so do
  // the panels around it, up to the page.
  if (wxWindow* holder = FitOutwards(*this)) holder->Layout();  // the page fits its scroll bars
  return true;
}

std::string WXZynObj::GetPanelTitle() const { return mNameField != nullptr ? mNameField->GetText() : ""; }

void WXZynObj::AddWidget(WXZynObjBasic* widget) {
  mInnerSizer->Add(widget, 0, 0, 0);
  mWidgets.Append(widget);
}

wxBoxSizer* WXZynObj::AddWidgetRow(const std::vector<WXZynObjBasic*>& widgets) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (WXZynObjBasic* widget : widgets) {
    row->Add(widget, 0, wxALIGN_CENTER, 0);
    mWidgets.Append(widget);
  }
  mInnerSizer->Add(row, 0, 0, 0);
  return row;
}

void WXZynObj::DestroyChildWidget(WXZynObjBasic* widget) {
  if (widget == nullptr) return;
  if (mWidgets.Contains(widget)) mWidgets.Erase(widget);
  if (wxSizer* sizer = widget->GetContainingSizer()) sizer->Detach(widget);
  widget->Destroy();
}

void WXZynObj::RefreshNowOrPostNotice() {
  if (IsGuiThread()) RefreshControls();
  else PostUpdateNotice();
}

bool WXZynObj::EnableOnGuiThread(bool enable) {
  if (!CheckGuiThread("WXZynObj::Enable")) return false;
  mWidgets.EnableAll(enable);
  return wxWindow::Enable(enable);
}

// ------------------------------------------------------------ WXZynMenuBar

namespace {
// One uninterrupted block: the k-th button of every bar has the k-th id.
const UniqueWindowId gMenuButtonIds[WXZynMenuBar::kMaxMenuCount];
}

int WXZynMenuBar::FirstButtonId() { return gMenuButtonIds[0]; }

WXZynMenuBar::WXZynMenuBar(wxWindow* parent, WXZynObj*)
    : WXZynObjBasic(parent), mSizer(new wxBoxSizer(wxHORIZONTAL)), mMenuIds(kMaxMenuCount) {
  mMenuIds = 0;
  SetSizer(mSizer, true);
  SetAutoLayout(false);
  Bind(wxEVT_BUTTON, &WXZynMenuBar::OnMenuButton, this, FirstButtonId(), FirstButtonId() + kMaxMenuCount - 1);
  Layout();
}

WXZynMenuBar::~WXZynMenuBar() {
  for (int i = 0; i < mMenuCount; ++i) delete mMenus[i];
}

void WXZynMenuBar::AppendMenu(const std::string& title, int menuId, const std::string&) {
  if (!CheckGuiThread("WXZynMenuBar::AppendMenu")) return;
  if (mMenuCount == kMaxMenuCount) {
    std::cout << "WXZynMenuBar::AppendMenu(" << title << "): the bar already holds " << kMaxMenuCount
              << " menus; this one is not added" << std::endl;
    return;
  }
  mMenus[mMenuCount] = new wxMenu(ToWx(title));
  mButtons[mMenuCount] = new wxButton(this, FirstButtonId() + mMenuCount, ToWx(title), wxDefaultPosition,
                                      wxDefaultSize, 0);
  mSizer->Add(mButtons[mMenuCount], 0, 0, 0);
  mMenuIds(mMenuCount) = menuId;
  ++mMenuCount;
  Layout();
}

int WXZynMenuBar::FindMenuIndex(int menuId) const {
  for (int i = 0; i < mMenuCount; ++i)
    if (mMenuIds(i) == menuId) return i;
  return -1;
}

void WXZynMenuBar::AppendMenuItem(int menuId, int itemId, const std::string& text, const std::string& help,
                                  bool checkable) {
  const int index = FindMenuIndex(menuId);
  if (index < 0) {
    std::cout << "WXZynMenuBar::AppendMenuItem(" << text << "): no menu with id " << menuId
              << " in this bar; the item is not added" << std::endl;
    return;
  }
  mMenus[index]->Append(itemId, ToWx(text), ToWx(help), checkable ? wxITEM_CHECK : wxITEM_NORMAL);
}

wxMenu& WXZynMenuBar::FindMenu(int menuId) {
  const int index = FindMenuIndex(menuId);
  if (index < 0) throw MarvaneException("WXZynMenuBar::FindMenu(): no menu with id " + std::to_string(menuId));
  return *mMenus[index];
}

bool WXZynMenuBar::Layout() {
  if (!CheckGuiThread("WXZynMenuBar::Layout")) return false;
  FitToContent(*this);
  return true;
}

void WXZynMenuBar::OnMenuButton(wxCommandEvent& event) {
  const int index = event.GetId() - FirstButtonId();
  if (index < 0 || index >= mMenuCount) return;
  PopupMenu(mMenus[index], mButtons[index]->GetPosition());
}

void WXZynObj::ShowNameAsTopLevelObject() {
  if (mNameField != nullptr) mNameField->SetForegroundColour(wxColour(255, 0, 0));
}

} // namespace Marvane
