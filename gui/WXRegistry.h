// The panel of an ObjRegistry<T> and the choose-an-object dialog.
//
// WXRegistry<T> shows the registry's name as a caption and below it the GUI
// twins of the registered objects, top to bottom in registration order. The
// registry keeps it in step: it adds the twin of each object registered
// while the panel exists (AddWidget) and removes the twin of each object
// that leaves (RemoveWidget). PickFromRegistry<T> asks the user for one of a
// registry's objects.
//
// The nine registry types of the library are instantiated in WXRegistry.cpp;
// other types instantiate the templates from this header.
#pragma once

#include <wx/stattext.h>

#include <iostream>
#include <string>
#include <vector>

#include "gui/DialogProvider.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXZynObj.h"
#include "gui/WxText.h"
#include "refobj/ObjRegistry.h"

namespace Marvane {

template <class T>
class WXRegistry : public WXZynObj, public RegistryTwin {
public:
  WXRegistry(wxWindow* parent, ObjRegistry<T>* registry) : WXZynObj(parent, wxHORIZONTAL, false), mRegistry(registry) {
    mCaption = new wxStaticText(this, wxID_ANY, ToWx(registry->GetName()), wxDefaultPosition, wxDefaultSize, 0);
    mInnerSizer->Add(mCaption, 0, 0, 0);
    mCaption->SetBackgroundColour(wxColour(250, 250, 200));
    mCaption->SetForegroundColour(wxColour(0, 0, 255));
    Layout();
  }
  // The registry forgets its panel (when it is this one); the object panels
  // die with this window and detach from their objects.
  ~WXRegistry() override {
    if (mRegistry->WXGet() == this) mRegistry->WXDetach();
  }

  // The twin of an object just registered goes at the bottom.
  void AddWidget(GuiTwin* twin) override {
    WXZynObjBasic* widget = dynamic_cast<WXZynObjBasic*>(twin);
    if (widget == nullptr) return;
    WXZynObj::AddWidget(widget);
    widget->Show(true);  // panels are never collapsed in this design
    Layout();
  }
  // Null is ignored (an object without twin); so is, with a console line, a
  // widget this panel does not show. Otherwise the widget is destroyed and
  // the others keep their order on screen.
  void RemoveWidget(GuiTwin* twin) override {
    if (twin == nullptr) return;
    WXZynObjBasic* widget = dynamic_cast<WXZynObjBasic*>(twin);
    if (widget == nullptr || !mWidgets.Contains(widget)) {
      std::cout << "WXRegistry::RemoveWidget(): " << mRegistry->GetName()
                << " does not show this widget; nothing removed" << std::endl;
      return;
    }
    mWidgets.Erase(widget);
    mInnerSizer->Detach(widget);
    widget->Destroy();
    Layout();
  }
  bool OnNameFieldChanged(int fieldId) override {
    if (fieldId != kIdNameField || mNameField == nullptr) return false;
    mRegistry->SetName(mNameField->GetText());
    return true;
  }
  std::string GetPanelTitle() const override { return mRegistry->GetName(); }
  ObjRegistry<T>& GetRegistry() const { return *mRegistry; }

private:
  ObjRegistry<T>* mRegistry;
  wxStaticText* mCaption;
};

// "<class name>:<name>" per object, in registration order.
template <class T>
std::vector<std::string> RegistryChoiceItems(const ObjRegistry<T>& registry) {
  std::vector<std::string> items;
  for (long i = 0; i < registry.GetCount(); ++i)
    items.push_back(registry.Get(i).GetClassName() + ":" + registry.Get(i).GetName());
  return items;
}

// A modal list titled "Choose" (300 x 300) of the registry's objects. On OK
// with an item selected: index := its position, returns the object. On
// Cancel, or OK with nothing selected (an empty registry): null, index
// unchanged.
template <class T>
T* PickFromRegistry(ObjRegistry<T>& registry, wxWindow* parent, const std::string& message, int& index) {
  int selection = -1;
  if (!Dialogs().AskSingleChoice(parent, message, "Choose", RegistryChoiceItems(registry), wxSize(300, 300),
                                 selection))
    return nullptr;
  if (selection < 0 || selection >= registry.GetCount()) return nullptr;
  index = selection;
  return &registry.Get(selection);
}

class Crystal;
class PowderPattern;
class DiffractionDataSingleCrystal;
class OptimizationObj;
class ScatteringPower;
class Scatterer;
class PowderPatternComponent;
class ZAtom;
class TexturePhaseMarchDollase;
class RefinableObj;

extern template class WXRegistry<Crystal>;
extern template class WXRegistry<PowderPattern>;
extern template class WXRegistry<DiffractionDataSingleCrystal>;
extern template class WXRegistry<OptimizationObj>;
extern template class WXRegistry<ScatteringPower>;
extern template class WXRegistry<Scatterer>;
extern template class WXRegistry<PowderPatternComponent>;
extern template class WXRegistry<ZAtom>;
extern template class WXRegistry<TexturePhaseMarchDollase>;

extern template RefinableObj* PickFromRegistry(ObjRegistry<RefinableObj>&, wxWindow*, const std::string&, int&);
extern template Crystal* PickFromRegistry(ObjRegistry<Crystal>&, wxWindow*, const std::string&, int&);
extern template Scatterer* PickFromRegistry(ObjRegistry<Scatterer>&, wxWindow*, const std::string&, int&);
extern template ScatteringPower* PickFromRegistry(ObjRegistry<ScatteringPower>&, wxWindow*, const std::string&,
                                                  int&);
extern template ZAtom* PickFromRegistry(ObjRegistry<ZAtom>&, wxWindow*, const std::string&, int&);

} // namespace Marvane
