// A named setting with a fixed list of named choices (a radiation type, an
// algorithm, a schedule). The strings belong to the declaring class (static
// storage shared by all its instances); the option keeps pointers to them.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "refobj/GuiTwin.h"
#include "refobj/RefinableObjClock.h"

namespace Marvane {

class XMLZynTag;

class RefObjOpt {
public:
  RefObjOpt() = default;
  virtual ~RefObjOpt() = default;
  RefObjOpt(const RefObjOpt&) = delete;
  RefObjOpt& operator=(const RefObjOpt&) = delete;

  // Must run before any other use; the choice becomes 0, nothing ticks.
  void Init(long choiceCount, const std::string* name, const std::string* choiceNames);
  long GetChoiceCount() const { return mChoiceCount; }
  long GetChoice() const { return mChoice; }
  // Ticks the clock when the choice changes; a choice outside [0, count)
  // throws MarvaneException and changes nothing.
  virtual void SetChoice(long choice);
  const std::string& GetName() const { return *mpName; }
  const std::string& GetChoiceName(long i) const { return mpChoiceNames[i]; }
  const RefinableObjClock& GetClock() const { return mClock; }
  RefinableObjClock& GetClock() { return mClock; }

  // The empty "Option" element, and its reading (Choice applied through
  // SetChoice) from the tag alone; the reader passes over the rest of the
  // element, so the caller reads on after it.
  void XMLOutput(std::ostream& os, int indent) const;
  void XMLInput(std::istream& is, const XMLZynTag& tag);

  // What registries need of their entries.
  const std::string& GetClassName() const;
  GuiTwin* WXCreate(wxWindow* parent);
  GuiTwin* GetWXObj() const { return mpGuiField; }
  void WXDetach() { mpGuiField = nullptr; }

private:
  long mChoiceCount = 0;
  long mChoice = 0;
  const std::string* mpName = nullptr;
  const std::string* mpChoiceNames = nullptr;
  RefinableObjClock mClock;
  GuiTwin* mpGuiField = nullptr;  // belongs to the panel that shows it
};

} // namespace Marvane
