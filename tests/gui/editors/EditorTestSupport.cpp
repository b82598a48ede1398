#include "editors/EditorTestSupport.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <sstream>

#include "gui/CommandScript.h"
#include "gui/WXField.h"
#include "refobj/MarvaneException.h"
#include "structure/Atom.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;

namespace MarvaneTest {

std::string RunTestCommand(const std::string& line) {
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
  gPreviousHook = gUserMessageHook;
  gUserMessageHook = &KeepMessage;
}

UserMessages::~UserMessages() { gUserMessageHook = gPreviousHook; }

const std::vector<std::string>& UserMessages::Texts() const { return gMessages; }

bool UserMessages::Contains(const std::string& text) const {
  return std::find(gMessages.begin(), gMessages.end(), text) != gMessages.end();
}

// ------------------------------------------------------------ dialogs

RecordingDialogs::RecordingDialogs(std::vector<std::string> answers) : mAnswers(std::move(answers)) {}

std::string RecordingDialogs::Next(const std::string& dialog) {
  if (mNext < mAnswers.size()) return mAnswers[mNext++];
  ADD_FAILURE() << "no answer left for " << dialog;
  return "cancel";
}

bool RecordingDialogs::DoAskFile(wxWindow*, const std::string& message, const std::string& wildcard, long style,
                                 std::string& path) {
  fileStyles.push_back(style);
  fileWildcards.push_back(wildcard);
  const std::string answer = Next("file dialog " + message);
  if (answer.rfind("file ", 0) != 0) return false;
  path = answer.substr(5);
  return true;
}

bool RecordingDialogs::DoAskText(wxWindow*, const std::string& prompt, const std::string& title, std::string& text) {
  prompts.push_back(prompt);
  const std::string answer = Next("text entry " + title);
  if (answer == "ok") return true;
  if (answer.rfind("text ", 0) != 0) return false;
  text = answer.substr(5);
  return true;
}

bool RecordingDialogs::DoAskSingleChoice(wxWindow*, const std::string& message, const std::string&,
                                         const std::vector<std::string>& items, const wxSize&, int& selection) {
  choiceMessages.push_back(message);
  const std::string answer = Next("choice " + message);
  if (answer.rfind("choice ", 0) != 0) return false;
  selection = static_cast<int>(ParseLeadingLong(answer.substr(7)));
  EXPECT_LT(selection, static_cast<int>(items.size())) << message;
  return true;
}

int RecordingDialogs::DoShowMessage(wxWindow*, const std::string& text, const std::string& caption, long style) {
  messages.push_back(caption + ": " + text);
  return (style & wxYES_NO) != 0 ? wxNO : wxOK;
}

RecordingDialogs& RecordDialogs(const std::vector<std::string>& answers) {
  auto* dialogs = new RecordingDialogs(answers);
  SetDialogProvider(std::unique_ptr<DialogProvider>(dialogs));
  return *dialogs;
}

// ------------------------------------------------------------ the sample crystal

std::unique_ptr<Crystal> SampleCrystal() {
  std::unique_ptr<Crystal> crystal(new Crystal(10, 11, 12, "P1"));
  crystal->SetName("Quartzite");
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

} // namespace MarvaneTest
