/*
 * Drives diffraction editors as a user would and builds the small crystals and patterns they edit.
 * Menu helpers walk the panel's bar by index and match on displayed text, while field helpers
 * gather the whole window tree first and then match, so duplicates are noticed. Recorded user
 * messages live in one list for the whole program, because the hook is a static function without
 * an object. Constructing a UserMessages empties that list before hooking in, and destroying it
 * puts the earlier hook back.
 */
#include "DiffractionTestSupport.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include "GuiTestSupport.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/WXZynObj.h"
#include "gui/WxText.h"
#include "structure/CrystalTestSupport.h"

using namespace Marvane;

namespace DiffractionGuiTest {
namespace {

std::mutex gMessagesLock;
// Shared by all UserMessages objects and emptied when one is constructed, so an inner object also
// drops what an outer one had collected. Access it with gMessagesLock held, since the hook can run
// on another thread.
std::vector<std::string> gMessages;

WXZynMenuBar& BarOf(WXRefinableObj& panel) {
  WXZynMenuBar* bar = panel.GetMenuBar();
  EXPECT_NE(nullptr, bar);
  return *bar;
}

// Depth first, a parent field before the fields nested in it; a matched field is still searched
// for further ones.
void CollectFields(wxWindow& window, std::vector<WXField*>& fields) {
  for (wxWindow* child : window.GetChildren()) {
    if (WXField* field = dynamic_cast<WXField*>(child)) fields.push_back(field);
    CollectFields(*child, fields);
  }
}

} // namespace

void ChooseMenuItem(WXRefinableObj& panel, const std::string& item) {
  WXZynMenuBar& bar = BarOf(panel);
  for (int i = 0; i < bar.GetMenuCount(); ++i) {
    const int id = bar.GetMenu(i)->FindItem(ToWx(item));
    if (id == wxNOT_FOUND) continue;
    wxCommandEvent chosen(wxEVT_MENU, id);
    chosen.SetEventObject(&bar);
    // ProcessEvent runs the handlers before it returns, so the caller can check the command's
    // effects at once.
    bar.GetEventHandler()->ProcessEvent(chosen);
    return;
  }
  ADD_FAILURE() << "no menu item " << item;
}

std::vector<std::string> MenuTitles(WXRefinableObj& panel) {
  std::vector<std::string> titles;
  WXZynMenuBar& bar = BarOf(panel);
  for (int i = 0; i < bar.GetMenuCount(); ++i) titles.push_back(FromWx(bar.GetButton(i)->GetLabel()));
  return titles;
}

std::vector<std::string> MenuItemTexts(WXRefinableObj& panel, const std::string& menuTitle) {
  std::vector<std::string> texts;
  WXZynMenuBar& bar = BarOf(panel);
  for (int i = 0; i < bar.GetMenuCount(); ++i) {
    if (FromWx(bar.GetButton(i)->GetLabel()) != menuTitle) continue;
    // A menu made with a title shows it (and a separator) as its first entries.
    for (const wxMenuItem* item : bar.GetMenu(i)->GetMenuItems()) {
      const std::string text = FromWx(item->GetItemLabelText());
      // The title is skipped only while no item has been collected; a later item with the same
      // text as the title is kept.
      if (!item->IsSeparator() && !(texts.empty() && text == menuTitle)) texts.push_back(text);
    }
  }
  return texts;
}

WXField& FieldOf(wxWindow& window, const std::string& label) {
  std::vector<WXField*> fields, matching;
  CollectFields(window, fields);
  for (WXField* field : fields)
    if (field->GetLabelText() == label || field->GetFieldName() == label) matching.push_back(field);
  EXPECT_EQ(1u, matching.size()) << "fields labelled " << label;
  // The expectation above records a failure but lets the function go on, so with no match it must
  // throw: there is no field to return a reference to.
  if (matching.empty()) throw std::runtime_error("no field " + label);
  return *matching.front();
}

std::string Shown(wxWindow& window, const std::string& label) { return FieldOf(window, label).GetControlText(); }

void TypeAndEnter(wxWindow& window, const std::string& label, const std::string& text) {
  WXField& field = FieldOf(window, label);
  MarvaneTest::TypeInto(field, text);
  MarvaneTest::PressEnter(field);
}

UserMessages::UserMessages() : mPrevious(gUserMessageHook) {
  // Held across both steps, so a message sent just after the hook is installed waits in Record and
  // cannot be lost to the clear.
  std::lock_guard<std::mutex> lock(gMessagesLock);
  gMessages.clear();
  gUserMessageHook = &UserMessages::Record;
}

UserMessages::~UserMessages() { gUserMessageHook = mPrevious; }

void UserMessages::Record(const std::string& text) {
  std::lock_guard<std::mutex> lock(gMessagesLock);
  gMessages.push_back(text);
}

std::vector<std::string> UserMessages::Texts() const {
  // The copy is made under the lock, so callers can walk it while other threads still add
  // messages.
  std::lock_guard<std::mutex> lock(gMessagesLock);
  return gMessages;
}

std::vector<std::string> UserMessages::StartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& text : Texts())
    if (text.compare(0, prefix.size(), prefix) == 0) found.push_back(text);
  return found;
}

std::string StdoutOf(const std::function<void()>& work) {
  MarvaneTest::CoutCapture capture;
  work();
  return capture.str();
}

std::vector<std::string> MessageBoxes(const std::string& trace) {
  std::vector<std::string> boxes;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    // Nine is the length of "message: ". The trace "a\nmessage: T: x" gives the one entry "T: x",
    // and a last line without a newline counts too.
    if (line.compare(0, 9, "message: ") == 0) boxes.push_back(line.substr(9));
    start = end + 1;
  }
  return boxes;
}

std::unique_ptr<Crystal> SmallCrystal(const std::string& name) {
  MarvaneTest::Quiet quiet;
  auto crystal = CrystalTest::MakeCrystal(6.1f, 7.3f, 8.2f, CrystalTest::Rad(95), CrystalTest::Rad(101),
                                          CrystalTest::Rad(88), "P1");
  crystal->SetName(name);
  ScatteringPowerAtom* fe = CrystalTest::AddPower(*crystal, "Fe", "Fe", 0.5f);
  ScatteringPowerAtom* o = CrystalTest::AddPower(*crystal, "O", "O", 1.0f);
  CrystalTest::AddAtom(*crystal, "Fe1", fe, 0.11f, 0.23f, 0.31f);
  CrystalTest::AddAtom(*crystal, "O1", o, 0.42f, 0.13f, 0.77f);
  CrystalTest::AddAtom(*crystal, "O2", o, 0.83f, 0.61f, 0.05f);
  return crystal;
}

std::unique_ptr<PowderPattern> PatternOnCrystal(Crystal& crystal, const std::string& name, long count, float wobble) {
  MarvaneTest::Quiet quiet;
  auto pattern = std::make_unique<PowderPattern>();
  pattern->SetName(name);
  pattern->Set2ThetaRange(static_cast<float>(10 * kDegToRadDouble), static_cast<float>(0.1 * kDegToRadDouble), count);
  ZynVector<float> observed(count);
  // With wobble 2, point 8 gets 100 + 10 * 1 + 2 * 2 = 114. With wobble 0 the values simply repeat
  // every seven points.
  for (long i = 0; i < count; ++i) observed(i) = 100.f + 10.f * float(i % 7) + wobble * float(i % 3);
  pattern->SetPowderPatternObs(observed);
  pattern->SetWavelength("Cu", 0.5f);
  auto* phase = new PowderPatternDiffraction;
  phase->SetCrystal(crystal);
  pattern->AddPowderPatternComponent(*phase);
  return pattern;
}

std::string UnreachablePath(const std::string& file) { return MarvaneTest::TestDir() + "/no-such-folder/" + file; }

} // namespace DiffractionGuiTest
