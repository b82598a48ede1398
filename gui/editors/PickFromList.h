// Choosers over a list of a molecule's elements (atoms, bonds, bond angles,
// dihedral angles), listed by their names: PickFromList asks for one,
// PickManyFromList for any number. Both are modal dialogs titled "Choose",
// 300 x 300 pixels, with OK and Cancel, shown through the dialog provider.
#pragma once

#include <wx/gdicmn.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "gui/DialogProvider.h"

class wxWindow;

namespace Marvane {

// The items' names (GetName), in the items' order.
template <class T>
std::vector<std::string> NamesOfItems(const std::vector<T*>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const T* item : items) names.push_back(item->GetName());
  return names;
}

// The first entry is selected when the dialog opens. On OK with an entry
// selected: index := its position, returns that item. On Cancel, or over
// an empty list: null, index unchanged.
template <class T>
T* PickFromList(const std::vector<T*>& items, wxWindow* parent, const std::string& message, int& index) {
  int selection = 0;
  if (!Dialogs().AskSingleChoice(parent, message, "Choose", NamesOfItems(items), wxSize(300, 300), selection))
    return nullptr;
  if (selection < 0 || selection >= static_cast<int>(items.size())) return nullptr;
  index = selection;
  return items[selection];
}

// The items whose entries were selected, in the list's order; empty on Cancel.
template <class T>
std::list<T*> PickManyFromList(const std::vector<T*>& items, wxWindow* parent, const std::string& message) {
  std::vector<int> selections;
  if (!Dialogs().AskMultiChoice(parent, message, "Choose", NamesOfItems(items), selections, wxSize(300, 300)))
    return {};
  std::sort(selections.begin(), selections.end());
  selections.erase(std::unique(selections.begin(), selections.end()), selections.end());
  std::list<T*> chosen;
  for (int i : selections)
    if (i >= 0 && i < static_cast<int>(items.size())) chosen.push_back(items[i]);
  return chosen;
}

} // namespace Marvane
