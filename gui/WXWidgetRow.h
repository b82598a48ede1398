// A row of controls that is one widget: the controls side by side in one
// horizontal sizer, the child list of those that follow the shown object,
// and the layout every such row has. The radiation and texture-phase rows
// of the data editors, the rows of a molecule's elements and the rows of a
// Z-matrix derive from it.
#pragma once

#include <wx/sizer.h>

#include "gui/WXZynObjBasic.h"

namespace Marvane {

class WXWidgetRow : public WXZynObjBasic {
public:
  // Fits the row to its controls, then (once the row is placed) the panels
  // or windows around it.
  bool Layout() override;
  const WXZynObjBasicList& GetWidgetList() const { return mWidgets; }

protected:
  // The derived row installs the sizer as the row's (SetSizer) when it
  // chooses: a row without one yet is still being built and lays out nothing.
  explicit WXWidgetRow(wxWindow* parent);

  wxBoxSizer* mSizer;
  WXZynObjBasicList mWidgets;
};

} // namespace Marvane
