/*
 * Drives the structure editors the way a user would and reads back what they show. Menu choices
 * become command lines run by the CommandScript singleton, while fields are looked up by selector
 * and then typed into directly. Other helpers build a small crystal, open its panel and add a
 * four-atom chain whose values and order the tests count on. User messages reach one file-wide
 * list through a global hook, so a second collector empties what the first has gathered.
 */
#include "editors/EditorTestSupport.h"

#include <algorithm>
#include <sstream>

#include "gui/CommandScript.h"
#include "gui/WXField.h"
#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"
#include "structure/Atom.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;

namespace MarvaneTest {

std::string RunTestCommand(const std::string& line) {
  // GoogleTest allows one capture of standard output at a time, so this must not be called while a
  // test is capturing by itself.
  testing::internal::CaptureStdout();
  const bool succeeded = CommandScript::Instance().RunLine(line);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(succeeded) << line << "\n" << out;
  return out;
}

std::string ChooseMenu(const std::string& panel, const std::string& item) {
  return RunTestCommand("menu \"" + panel + "\" \"" + item + "\"");
}

WXField& FieldOf(const std::string& selector) { return CommandScript::FindField(selector); }

std::string ShownText(const std::string& selector) { return FieldOf(selector).GetControlText(); }

void TypeAndEnter(const std::string& selector, const std::string& text) {
  WXField& field = FieldOf(selector);
  TypeInto(field, text);
  PressEnter(field);
}

// ------------------------------------------------------------ user messages

namespace {
std::vector<std::string> gMessages;
UserMessageHook gPreviousHook = nullptr;
void KeepMessage(const std::string& text) { gMessages.push_back(text); }
} // namespace

UserMessages::UserMessages() {
  gMessages.clear();
  // The hook found here is put back by the destructor, so collectors must end in the reverse order
  // of their start.
  gPreviousHook = gUserMessageHook;
  gUserMessageHook = &KeepMessage;
}

UserMessages::~UserMessages() { gUserMessageHook = gPreviousHook; }

const std::vector<std::string>& UserMessages::Texts() const { return gMessages; }

bool UserMessages::Contains(const std::string& text) const {
  return std::find(gMessages.begin(), gMessages.end(), text) != gMessages.end();
}

// ------------------------------------------------------------ dialogs

std::vector<std::string> MessagesShown(const RecordingDialogs& dialogs) {
  std::vector<std::string> messages;
  for (const RecordingDialogs::Shown& shown : dialogs.ShownOf("message")) messages.push_back(shown.title + ": " + shown.text);
  return messages;
}

// ------------------------------------------------------------ the sample crystal

std::unique_ptr<Crystal> SampleCrystal() {
  std::unique_ptr<Crystal> crystal(new Crystal(10, 11, 12, "P1"));
  crystal->SetName("Quartzite");
  // The powers come before the atoms, which look them up by name. Their order also fixes the
  // chooser indices used by the tests: "choice 1" is O and "choice 2" is Fe.
  for (const char* element : {"Si", "O", "Fe"}) crystal->AddScatteringPower(new ScatteringPowerAtom(element, element));
  crystal->AddScatterer(new Atom(0.25f, 0.25f, 0.25f, "Si1", &crystal->GetScatteringPower("Si")));
  crystal->AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "O1", &crystal->GetScatteringPower("O"), 0.75f));
  return crystal;
}

WXCrystal& ShowCrystal(Crystal& crystal, wxWindow* window) {
  auto* panel = dynamic_cast<WXCrystal*>(crystal.WXCreate(window));
  EXPECT_NE(nullptr, panel);
  PumpEvents();
  return *panel;
}

Scatterer& ScattererNamed(Crystal& crystal, const std::string& name) {
  return crystal.GetScattererRegistry().Get(name);
}

ScatteringPower& PowerNamed(Crystal& crystal, const std::string& name) { return crystal.GetScatteringPower(name); }

std::vector<std::string> ScattererNames(const Crystal& crystal) {
  std::vector<std::string> names;
  for (const Scatterer* scatterer : crystal.GetScattererRegistry()) names.push_back(scatterer->GetName());
  return names;
}

std::string XMLOf(const Crystal& crystal) {
  std::ostringstream text;
  crystal.XMLOutput(text, 0);
  return text.str();
}

// The positions only come near the ideal values: C2-C3 is sqrt(0.5² + 1.4²) = 1.487 long against
// 1.5. In each restraint 0.01 is the sigma and 0.02 the delta, which tests use as the values
// before an edit.
std::vector<MolAtom*> AddChain(Molecule& molecule, const ScatteringPower* power) {
  MolAtom& c1 = molecule.AddAtom(0, 0, 0, power, "C1", false);
  MolAtom& c2 = molecule.AddAtom(1.5f, 0, 0, power, "C2", false);
  MolAtom& c3 = molecule.AddAtom(2.0f, 1.4f, 0, power, "C3", false);
  MolAtom& c4 = molecule.AddAtom(3.5f, 1.4f, 0.4f, power, "C4", false);
  molecule.AddBond(c1, c2, 1.5f, 0.01f, 0.02f, 1, false);
  molecule.AddBond(c2, c3, 1.5f, 0.01f, 0.02f, 1, false);
  molecule.AddBond(c3, c4, 1.5f, 0.01f, 0.02f, 1, false);
  molecule.AddBondAngle(c1, c2, c3, 110 * kDegToRadDouble, 0.01f, 0.02f, false);
  molecule.AddBondAngle(c2, c3, c4, 110 * kDegToRadDouble, 0.01f, 0.02f, false);
  molecule.AddDihedralAngle(c1, c2, c3, c4, 180 * kDegToRadDouble, 0.01f, 0.02f, false);
  return {&c1, &c2, &c3, &c4};
}

} // namespace MarvaneTest
