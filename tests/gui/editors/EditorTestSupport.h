// Support of the structure-editor tests: a crystal with a few powers and
// atoms shown in its editor, menu commands chosen the way the test
// commands choose them, and the texts the user was shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/editors/WXCrystal.h"
#include "structure/Crystal.h"

namespace Marvane {
class MolAtom;
class Molecule;
class ScatteringPower;
} // namespace Marvane

namespace MarvaneTest {

// Runs one test command (gui/CommandScript.h) with its output captured;
// fails the test when the command fails.
std::string RunTestCommand(const std::string& line);
// Chooses an item of the menu bar of the panel titled panel; returns what
// the command wrote to standard output.
std::string ChooseMenu(const std::string& panel, const std::string& item);
// The field "<panel>/<field>" as the test commands find it.
Marvane::WXField& FieldOf(const std::string& selector);
// What the field's editing control shows.
std::string ShownText(const std::string& selector);
// Types text into the field and presses Enter there.
void TypeAndEnter(const std::string& selector, const std::string& text);

// The texts sent through the library's user-message hook while it lives.
class UserMessages {
public:
  UserMessages();
  ~UserMessages();
  const std::vector<std::string>& Texts() const;
  bool Contains(const std::string& text) const;
};

// The message boxes shown, as "<caption>: <text>".
std::vector<std::string> MessagesShown(const RecordingDialogs& dialogs);

// A P1 crystal named "Quartzite" (a = 10, b = 11, c = 12 A, right angles)
// with the powers Si, O and Fe and the atoms Si1 at (0.25, 0.25, 0.25) and
// O1 at (0.1, 0.2, 0.3) with occupancy 0.75.
std::unique_ptr<Marvane::Crystal> SampleCrystal();
// The crystal's editor, built in window.
Marvane::WXCrystal& ShowCrystal(Marvane::Crystal& crystal, wxWindow* window);
// The crystal's scatterer / power of that name.
Marvane::Scatterer& ScattererNamed(Marvane::Crystal& crystal, const std::string& name);
Marvane::ScatteringPower& PowerNamed(Marvane::Crystal& crystal, const std::string& name);
std::vector<std::string> ScattererNames(const Marvane::Crystal& crystal);
// The crystal's XML element: a description of everything in the model.
std::string XMLOf(const Marvane::Crystal& crystal);

// The atoms C1-C2-C3-C4 of a zigzag chain added to molecule (power power),
// with the bonds C1-C2, C2-C3, C3-C4 (1.5 A), the bond angles C1-C2-C3 and
// C2-C3-C4 (110 degrees) and the dihedral angle C1-C2-C3-C4 (180 degrees);
// the four atoms in order.
std::vector<Marvane::MolAtom*> AddChain(Marvane::Molecule& molecule, const Marvane::ScatteringPower* power);

} // namespace MarvaneTest
