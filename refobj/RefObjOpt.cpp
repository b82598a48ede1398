#include "refobj/RefObjOpt.h"

#include "refobj/MarvaneException.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

void RefObjOpt::Init(long choiceCount, const std::string* name, const std::string* choiceNames) {
  mChoiceCount = choiceCount;
  mpName = name;
  mpChoiceNames = choiceNames;
  mChoice = 0;
}

void RefObjOpt::SetChoice(long choice) {
  if (choice == mChoice) return;
  if (choice < 0 || choice >= mChoiceCount) {
    throw MarvaneException("RefObjOpt::SetChoice(): option \"" + (mpName ? *mpName : std::string()) +
                           "\" has no choice " + std::to_string(choice) + " (it has " +
                           std::to_string(mChoiceCount) + " choices)");
  }
  mChoice = choice;
  mClock.Tick();
}

void RefObjOpt::XMLOutput(std::ostream& os, int indent) const {
  XMLZynTag tag("Option", false, true);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Choice", std::to_string(mChoice));
  tag.AddAttribute("ChoiceName", GetChoiceName(mChoice));
  XMLIndent(os, indent);
  os << tag;
}

void RefObjOpt::XMLInput(std::istream&, const XMLZynTag& tag) {
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i)
    if (tag.GetAttributeName(i) == "Choice")
      SetChoice(XMLParseAttribute<long>(tag.GetAttributeValue(i), "Choice", "Option " + GetName()));
}

const std::string& RefObjOpt::GetClassName() const {
  static const std::string name("RefObjOpt");
  return name;
}

GuiTwin* RefObjOpt::WXCreate(wxWindow* parent) {
  mpGuiField = TwinFactory<RefObjOpt>::Create(parent, *this);
  return mpGuiField;
}

} // namespace Marvane
