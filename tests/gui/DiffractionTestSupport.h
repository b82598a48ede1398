// Helpers of the tests of the diffraction editors: menu commands chosen by
// their text, the user messages and standard output of a command, a field
// found by its label, and small crystals registered in the crystal list.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gui/WXField.h"
#include "gui/WXRefinableObj.h"
#include "diffraction/PowderPattern.h"
#include "refobj/Units.h"
#include "structure/Crystal.h"

namespace DiffractionGuiTest {

// The twin that object's factory makes under parent, as the editor type expected.
template <class Editor, class Object>
Editor& CreateEditor(Object& object, wxWindow* parent) {
  auto* editor = dynamic_cast<Editor*>(object.WXCreate(parent));
  EXPECT_NE(nullptr, editor);
  if (editor == nullptr) throw std::runtime_error("no editor of the expected type");
  return *editor;
}

// The object's twin now, as the editor type expected.
template <class Editor, class Object>
Editor& EditorOf(Object& object) {
  auto* editor = dynamic_cast<Editor*>(object.GetWXObj());
  EXPECT_NE(nullptr, editor);
  if (editor == nullptr) throw std::runtime_error("no editor of the expected type");
  return *editor;
}

// Chooses the item of the panel's menu bar with that text, as a click in the
// menu does (the command travels from the bar up to the panel). Fails the
// test when no menu holds the item.
void ChooseMenuItem(Marvane::WXRefinableObj& panel, const std::string& item);
// The menu of the bar with that title, and the texts of its items in order.
std::vector<std::string> MenuItemTexts(Marvane::WXRefinableObj& panel, const std::string& menuTitle);
std::vector<std::string> MenuTitles(Marvane::WXRefinableObj& panel);

// The field inside window (at any depth) whose label or field name is
// label; fails the test (and returns the first field found) when there is
// not exactly one.
Marvane::WXField& FieldOf(wxWindow& window, const std::string& label);
// The text the field shows.
std::string Shown(wxWindow& window, const std::string& label);
// Types text into the field and presses Enter there.
void TypeAndEnter(wxWindow& window, const std::string& label, const std::string& text);

// Every text sent through the library's user-message hook while alive (any thread).
class UserMessages {
public:
  UserMessages();
  ~UserMessages();
  std::vector<std::string> Texts() const;
  // The texts that start with prefix.
  std::vector<std::string> StartingWith(const std::string& prefix) const;

private:
  static void Record(const std::string& text);
  Marvane::UserMessageHook mPrevious;
};

// What work wrote to standard output (the GUI trace included).
std::string StdoutOf(const std::function<void()>& work);
// The message boxes ("message: <caption>: <text>" lines) of a trace.
std::vector<std::string> MessageBoxes(const std::string& trace);

// A triclinic crystal of three atoms (X-ray form factors), registered in
// the crystal list under name.
std::unique_ptr<Marvane::Crystal> SmallCrystal(const std::string& name);

// A pattern named name of count points from 10 degrees in steps of 0.1,
// observed 100 + 10 (i mod 7) + wobble (i mod 3), with a copper tube and a
// crystalline phase of crystal.
std::unique_ptr<Marvane::PowderPattern> PatternOnCrystal(Marvane::Crystal& crystal, const std::string& name,
                                                         long count = 300, float wobble = 0);

// A path in a folder that does not exist: no file can be opened there.
std::string UnreachablePath(const std::string& file);

} // namespace DiffractionGuiTest
