/*
 * Creates the row's horizontal sizer and passes layout requests outwards, refusing them off the
 * GUI thread.
 */
#include "gui/WXWidgetRow.h"

#include "gui/GuiDispatcher.h"

namespace Marvane {

WXWidgetRow::WXWidgetRow(wxWindow* parent) : WXZynObjBasic(parent), mSizer(new wxBoxSizer(wxHORIZONTAL)) {}

bool WXWidgetRow::Layout() {
  if (!CheckGuiThread("WXWidgetRow::Layout")) return false;
  RelayoutFrom(*this);
  return true;
}

} // namespace Marvane
