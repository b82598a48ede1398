/*
 * Holds the chosen index of a named option, checks new choices and ticks the option's clock when
 * one is taken.
 */
#include "refobj/RefObjOpt.h"

#include "refobj/MarvaneException.h"

namespace Marvane {

void RefObjOpt::Init(long nbChoice, const std::string* name, const std::string* choiceNames) {
  mChoiceCount = nbChoice;
  mpName = name;
  mpChoiceNames = choiceNames;
  mChoice = 0;
}

void RefObjOpt::SetChoice(long choice) {
  // Tested before the range, so choosing the current value again never throws or ticks: after Init
  // with 3 choices, 0 returns here, 2 is stored, 3 throws.
  if (choice == mChoice) return;
  if (choice < 0 || choice >= mChoiceCount) {
    throw MarvaneException("RefObjOpt::SetChoice(): option \"" + (mpName ? *mpName : std::string()) +
                           "\" has no choice " + std::to_string(choice) + " (it has " +
                           std::to_string(mChoiceCount) + " choices)");
  }
  mChoice = choice;
  mClock.Tick();
}

const std::string& RefObjOpt::GetClassName() const {
  static const std::string name("RefObjOpt");
  return name;
}

GuiTwin* RefObjOpt::WXCreate(wxWindow* parent) {
  mpWXField = TwinFactory<RefObjOpt>::Create(parent, *this);
  return mpWXField;
}

} // namespace Marvane
