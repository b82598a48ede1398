// The test support every GUI program gets: scripted dialogs, the trace, the
// test commands, the assertion handler, the exception display, the twins
// of the library and numbers that ignore the user's locale.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <typeinfo>

#include "GuiTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "diffraction/Radiation.h"
#include "gui/CommandScript.h"
#include "gui/DialogProvider.h"
#include "gui/GuiServices.h"
#include "gui/GuiTrace.h"
#include "gui/GuiTwins.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"
#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using SupportTest = GuiTest;

// Each string is one answer, and the dialog calls take them in the order given, so the list has to
// follow the sequence of calls in the test.
std::unique_ptr<ScriptedDialogs> Answers(const std::vector<std::string>& lines) {
  return ScriptedDialogs::FromLines(lines);
}

// Runs a command line and returns what it wrote to stdout.
std::string RunCommand(const std::string& line, bool expectSuccess = true) {
  // Google Test allows one stdout capture at a time, so a caller must end its own before calling
  // this. A stderr capture may stay open, as it is a separate stream.
  testing::internal::CaptureStdout();
  const bool succeeded = CommandScript::Instance().RunLine(line);
  const std::string out = testing::internal::GetCapturedStdout();
  // The outcome is compared with expectSuccess in both directions: a command meant to fail but
  // succeeding is reported too. The check does not end the test, so the output is returned either
  // way.
  EXPECT_EQ(expectSuccess, succeeded) << line << "\n" << out;
  return out;
}

} // namespace

TEST_F(SupportTest, ScriptedAnswersFitTheirDialogsOrCancelThemAsErrors) {
  TestWindow window;
  // Errors are measured as a difference from this value, so those counted earlier do not matter.
  const long errorsBefore = ScriptedDialogErrorCount();
  {
    // Four answers serve five calls. The first replaces the text, "ok" accepts it as it stands,
    // "cancel" refuses, "yes" is of the wrong kind, and the fifth call finds nothing left.
    auto dialogs = Answers({"text hello world", "ok", "cancel", "yes"});
    std::string text = "initial";
    EXPECT_TRUE(dialogs->AskText(window, "prompt", "Title", text));
    EXPECT_EQ("hello world", text);
    EXPECT_TRUE(dialogs->AskText(window, "prompt", "Title", text)) << "ok keeps the initial text";
    EXPECT_EQ("hello world", text);
    EXPECT_FALSE(dialogs->AskText(window, "prompt", "Title", text));
    EXPECT_FALSE(dialogs->AskText(window, "prompt", "Title", text)) << "yes does not fit a text entry";
    EXPECT_FALSE(dialogs->AskText(window, "prompt", "Title", text)) << "no answer left";
  }
  // Only the misfit "yes" and the call without an answer count, which makes 2. A scripted "cancel"
  // is a regular answer, although all three calls return false.
  EXPECT_EQ(errorsBefore + 2, ScriptedDialogErrorCount());
  {
    // The comment and the blank line use up no answer: the first question already gets "choice 2".
    // That leaves seven answers for the seven calls below.
    auto dialogs = Answers({"# a comment", "", "choice 2", "choice 7", "choice -1", "choices 0 2", "choices",
                            "colour 10 20 30", "file /tmp/some file.xml"});
    const std::vector<std::string> items{"a", "b", "c"};
    int selection = 0;
    EXPECT_TRUE(dialogs->AskSingleChoice(window, "m", "Choose", items, wxDefaultSize, selection));
    EXPECT_EQ(2, selection);
    EXPECT_FALSE(dialogs->AskSingleChoice(window, "m", "Choose", items, wxDefaultSize, selection)) << "no item 7";
    // -1 is accepted and means that nothing is selected, whereas 7 is refused because the items
    // run from 0 to 2.
    EXPECT_TRUE(dialogs->AskSingleChoice(window, "m", "Choose", items, wxDefaultSize, selection));
    EXPECT_EQ(-1, selection);
    std::vector<int> many;
    EXPECT_TRUE(dialogs->AskMultiChoice(window, "m", "Choose", items, many));
    EXPECT_EQ((std::vector<int>{0, 2}), many);
    // The vector still holds 0 and 2 from the call before, so this shows that a bare "choices"
    // empties it instead of leaving the old selection.
    EXPECT_TRUE(dialogs->AskMultiChoice(window, "m", "Choose", items, many));
    EXPECT_TRUE(many.empty());
    wxColour colour;
    EXPECT_TRUE(dialogs->AskColour(window, "Colour", colour));
    EXPECT_EQ(wxColour(10, 20, 30), colour);
    std::string path;
    EXPECT_TRUE(dialogs->AskFile(window, "Choose File :", "*.xml", 0, path));
    // The space in the path survives: the rest of the line after the keyword is one value, not a
    // list of words.
    EXPECT_EQ("/tmp/some file.xml", path);
  }
  {
    // The result depends on the buttons as well as on the answer. The same "cancel" yields wxOK
    // for the box that has only OK and wxCANCEL for the one that offers both.
    auto dialogs = Answers({"yes", "no", "ok", "cancel", "cancel", "ok"});
    EXPECT_EQ(wxYES, dialogs->ShowMessage(window, "Sure?", "Question", wxYES_NO));
    EXPECT_EQ(wxNO, dialogs->ShowMessage(window, "Sure?", "Question", wxYES_NO));
    EXPECT_EQ(wxOK, dialogs->ShowMessage(window, "Done", "Info", wxOK));
    EXPECT_EQ(wxOK, dialogs->ShowMessage(window, "Done", "Info", wxOK)) << "a box with OK alone says OK";
    EXPECT_EQ(wxCANCEL, dialogs->ShowMessage(window, "Go?", "Question", wxOK | wxCANCEL));
    // The dialog lives on the stack and must go before its parent, which deletes the children it
    // still has. The inner scope sees to that. ShowDialog returns a window id, hence wxID_OK and
    // not the message box flag wxOK.
    wxDialog own(window, wxID_ANY, "My own dialog");
    EXPECT_EQ(wxID_OK, dialogs->ShowDialog(own));
  }
}

TEST_F(SupportTest, ScriptedAnswersAppendedToTheFileLaterAreRead) {
  const std::string path = "answers.txt";
  // The temporary stream is closed at the end of the statement, so the line is on disk before the
  // script opens the file.
  std::ofstream(path) << "text first\n";
  auto dialogs = ScriptedDialogs::FromFile(path);
  TestWindow window;
  std::string text;
  EXPECT_TRUE(dialogs->AskText(window, "p", "T", text));
  EXPECT_EQ("first", text);
  // Append mode keeps the line already consumed. The script must go on from its last position:
  // starting again at the top would answer "first" a second time.
  std::ofstream(path, std::ios::app) << "text second\npartial line without end";
  EXPECT_TRUE(dialogs->AskText(window, "p", "T", text));
  EXPECT_EQ("second", text);
  EXPECT_EQ(0u, dialogs->RemainingAnswerCount()) << "a line counts once it is complete";
}

TEST_F(SupportTest, TheTraceWritesOneLinePerEventWithItsKind) {
  TestWindow window;
  // The status bar has to exist before a text is set, as the last check reads the text back from
  // it.
  window.Frame()->CreateStatusBar(1);
  auto dialogs = Answers({"ok", "cancel"});
  testing::internal::CaptureStdout();
  TraceGui("status", "two\nlines");
  SetWindowTitle(*window.Frame(), "A new title");
  SetStatusBarText(*window.Frame(), "on the bar");
  dialogs->ShowMessage(window, "the text", "The caption", wxOK | wxICON_EXCLAMATION);
  std::string text;
  dialogs->AskText(window, "the prompt", "The title", text);
  // A line break inside a text is written as a backslash and an n, which keeps each event on one
  // line. A dialog gives two lines, first what was asked and then the answer, so the order of the
  // calls can be read from the trace.
  EXPECT_EQ(
      "status: two\\nlines\ntitle: A new title\nstatus: on the bar\nmessage: The caption: the text\nanswer: ok\n"
      "dialog: The title\nanswer: cancel\n",
      testing::internal::GetCapturedStdout());
  // The helpers must change the real widgets as well as write the trace.
  EXPECT_EQ("A new title", window.Frame()->GetTitle().ToStdString());
  EXPECT_EQ("on the bar", window.Frame()->GetStatusBar()->GetStatusText().ToStdString());
}

TEST_F(SupportTest, CommandLinesSplitIntoWordsWithQuotesGroupingThem) {
  // Quotes are removed after grouping, runs of blanks separate words without producing empty ones,
  // and a quoted empty string still counts as a word. An empty line gives no words at all.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"menu \"Gallery object\" \"Fix all\"", {"menu", "Gallery object", "Fix all"}},
      {"  type   Plain:   12.5 ", {"type", "Plain:", "12.5"}},
      {"echo \"\" x", {"echo", "", "x"}},
      {"", {}}};
  for (const auto& c : cases) EXPECT_EQ(c.second, CommandScript::SplitWords(c.first)) << c.first;
}

TEST_F(SupportTest, TheBuiltInCommandsDriveTheWidgetsAndReportWhatTheyShow) {
  SampleObject obj("Sample");
  TestWindow window;
  auto* panel = dynamic_cast<WXRefinableObj*>(obj.WXCreate(window));
  // The field is created under the panel but not passed to AddWidget, so the test brings it up to
  // date itself: first the value is fetched from the object, then the control shows it.
  auto* length = new WXFieldRefPar(panel, "Length", &obj.GetPar(0L));
  panel->GetMenuBar()->AppendMenu("Parameters", kIdParametersMenu);
  panel->GetMenuBar()->AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
  length->UpdateFromObject();
  length->RefreshControls();
  panel->Layout();

  EXPECT_EQ("echo: hello there\nok: echo hello there\n", RunCommand("echo hello there"));
  // The dump holds other fields too, so the test searches for one line instead of comparing the
  // whole output.
  EXPECT_NE(std::string::npos, RunCommand("dump").find("field: Sample/Length = 2.500000 refine=1 limit=1\n"));
  EXPECT_NE(std::string::npos, RunCommand("dump Sample").find("field: Sample/Colour = Red\n"));
  // Typing only changes the control. The field is listed as pending until "enter" hands the 4 to
  // the object. Both forms of the name work, with the object in front and without it.
  RunCommand("type Sample/Length 4");
  EXPECT_EQ("pending: Sample/Length\nok: pending\n", RunCommand("pending"));
  RunCommand("enter Length");
  EXPECT_EQ(4.f, obj.mLength);
  RunCommand("check Length limit 0");
  EXPECT_FALSE(obj.GetPar(0L).IsLimited());
  // Choices count from 0, so Blue is number 2.
  RunCommand("choose Colour Blue");
  EXPECT_EQ(2, obj.mColour.GetChoice());
  RunCommand("menu Sample \"Fix all\"");
  EXPECT_TRUE(obj.GetPar(0L).IsFixed());
  EXPECT_NE(std::string::npos, RunCommand("where control Length").find("where control Length: "));
  // The answers must be in place before the command runs, because it asks its questions while it
  // is executing. The second one, 3, ends up as the maximum.
  ScriptAnswers({"text 1", "text 3"});
  RunCommand("limits Length");
  EXPECT_EQ(3.f, obj.GetPar(0L).GetMax());

  const long errors = CommandScript::ErrorCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ("failed: no-such-command\n", RunCommand("no-such-command", false));
  EXPECT_EQ("failed: type Nowhere 1\n", RunCommand("type Nowhere 1", false));
  const std::string err = testing::internal::GetCapturedStderr();
  // Stdout only says that the command failed; the reason is on stderr.
  EXPECT_NE(std::string::npos, err.find("command failed: type Nowhere 1: no field Nowhere")) << err;
  EXPECT_EQ(errors + 2, CommandScript::ErrorCount());

  ScriptAnswers({});
  // The bar takes over the menu with Append and the frame takes over the bar with SetMenuBar, so
  // neither is deleted here.
  wxMenuBar* menus = new wxMenuBar;
  auto* file = new wxMenu;
  const UniqueWindowId exitId;
  // The script finds this item as "Exit": the mnemonic sign and the shortcut after the tab are not
  // part of the name to give.
  file->Append(exitId, "E&xit\tAlt-Q", "Quit ");
  menus->Append(file, "&File");
  window.Frame()->SetMenuBar(menus);
  window.Frame()->SetTitle("Frame with menus");
  int exits = 0;
  window.Frame()->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++exits; }, exitId);
  RunCommand("menu \"Frame with menus\" Exit");
  EXPECT_EQ(1, exits);

  int ran = 0;
  // The handler gets the arguments without the command's own name, so "count-me a b" adds 2 and
  // not 3.
  CommandScript::Instance().Register("count-me", [&](const CommandScript::Arguments& a) { ran += int(a.size()); });
  RunCommand("count-me a b");
  EXPECT_EQ(2, ran);
}

TEST_F(SupportTest, SharedMenusAreDeletedWhenTheServicesStop) {
  // The slot is a reference to the stored pointer, so the assignment below puts the menu into the
  // shared store itself.
  wxMenu*& slot = SharedMenuSlot("a shared menu");
  slot = new wxMenu;
  StopGuiServices();  // as the application's exit routine does, before the toolkit goes
  // The slot is looked up again by name, as the old reference need not outlive the stop.
  EXPECT_EQ(nullptr, SharedMenuSlot("a shared menu"));
  // The services are started again so that what runs after this test finds them working.
  StartGuiServices();
}

TEST_F(SupportTest, ToolkitAssertionsGoToStderrAndAreCounted) {
  // The first number is the toolkit assertions expected, the second the refused accesses to
  // controls; ThreadTest passes 0 and 1 for the opposite case.
  ExpectProblems(1, 0);
  const long before = GuiAssertionCount();
  testing::internal::CaptureStderr();
  // The installed handler reports the assertion and returns, so the test carries on with the next
  // line.
  wxFAIL_MSG("a deliberate assertion");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(before + 1, GuiAssertionCount());
  EXPECT_NE(std::string::npos, err.find("GUI assertion failed: ")) << err;
  EXPECT_NE(std::string::npos, err.find("a deliberate assertion")) << err;
}

TEST_F(SupportTest, ACaughtExceptionIsShownWithItsMessage) {
  TestWindow window;
  struct Case {
    std::function<void()> raise;
    const char* shown;
  };
  // One case for each kind of exception: the library's own, a standard one and a thrown integer,
  // which has no message and is shown by its value.
  const Case cases[] = {{[] { throw MarvaneException("Crystal::Load(): no such file"); },
                         "message: Error: Crystal::Load(): no such file\n"},
                        {[] { throw std::runtime_error("plain standard error"); }, "message: Error: plain standard error\n"},
                        {[] { throw 0; }, "message: Error: internal error 0\n"}};
  for (const Case& c : cases) {
    // Each case opens one message box and so needs an answer of its own.
    ScriptAnswers({"ok"});
    testing::internal::CaptureStdout();
    try {
      c.raise();
    } catch (...) {
      // The function is given only the window, so it has to be called inside the handler, while
      // the exception is still the current one.
      ShowCaughtException(window);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(c.shown)) << out;
  }
}

TEST_F(SupportTest, EveryRefinableClassGetsAPanelAndParametersAndOptionsTheirFields) {
  // The crystal and the scattering power come before the list because some of its objects refer to
  // them. Locals are destroyed in reverse order, so the window with its panels goes first, then
  // the objects, then these two.
  Crystal crystal;
  ScatteringPowerAtom power("O", "O");
  std::vector<std::unique_ptr<RefinableObj>> objects;
  objects.emplace_back(new RefinableObj);
  objects.emplace_back(new Crystal);
  objects.emplace_back(new Atom(0, 0, 0, "O1", &power));
  objects.emplace_back(new ZScatterer("Z", &crystal));
  objects.emplace_back(new Molecule(crystal, "M"));
  objects.emplace_back(new ScatteringPowerAtom("Fe", "Fe"));
  objects.emplace_back(new ScatteringPowerSphere);
  objects.emplace_back(new PowderPattern);
  objects.emplace_back(new PowderPatternDiffraction);
  objects.emplace_back(new PowderPatternBackground);
  objects.emplace_back(new DiffractionDataSingleCrystal(crystal));
  // A radiation's editor is a row, not a panel (PowderComponentEditorTest.cpp).
  TestWindow window;
  for (auto& object : objects) {
    GuiTwin* twin = object->WXCreate(window);
    auto* panel = dynamic_cast<WXRefinableObj*>(twin);
    ASSERT_NE(nullptr, panel) << object->GetClassName();
    EXPECT_EQ(twin, object->GetWXObj());
    EXPECT_EQ(object->GetClassName(), panel->GetNameField()->GetLabelText());
    // The base panel: the menu bar and the option fields (editors add their own fields).
    if (typeid(*panel) == typeid(WXRefinableObj)) {
      // The exact type is compared because a derived editor would also pass a dynamic_cast, and
      // its extra fields would break the count. A class with two options must give 3 widgets here.
      EXPECT_EQ(1u + object->GetOptionCount(), panel->GetWidgetList().Count()) << object->GetClassName();
    }
  }
  RefinableObj& some = *objects.front();
  float value = 1.f;
  some.AddPar(new RefinablePar("p", &value, 0, 1, gParTypeRoot));
  auto* field = dynamic_cast<WXFieldRefPar*>(some.GetPar(0L).WXCreate(window));
  ASSERT_NE(nullptr, field);
  EXPECT_EQ("pR", field->GetLabelText());
  EXPECT_NE(nullptr, field->GetRefineBox());
  EXPECT_NE(nullptr, field->GetLimitBox());
  EXPECT_EQ(50, field->GetGivenWidth());
  // The given width is a lower bound: the control may be wider than 50 but not narrower.
  EXPECT_GE(field->GetEditingControl()->GetSize().GetWidth(), 50);
  EXPECT_NE(nullptr, dynamic_cast<WXFieldOption*>(crystal.GetOption(0L).WXCreate(window)));
}

TEST_F(SupportTest, AnEditorInstalledBeforeTheStartUpKeepsItsSlot) {
  // Being static, the flag can be set by the lambda below without a capture.
  static bool editorUsed = false;
  using Slot = TwinFactory<Radiation>;
  // This plain panel factory is put back at the end, so the test's editor does not stay installed
  // for later tests.
  const Slot::Function base = [](wxWindow* parent, Radiation& r) -> GuiTwin* {
    return new WXRefinableObj(parent, &r);
  };
  Slot::Install([](wxWindow* parent, Radiation& r) -> GuiTwin* {
    editorUsed = true;
    return new WXRefinableObj(parent, &r);
  });
  InstallGuiTwins();  // a second start-up leaves the editor in place
  Radiation radiation;
  TestWindow window;
  // If the second start-up had replaced the editor, a panel would still appear; only the flag
  // tells the two factories apart.
  radiation.WXCreate(window);
  EXPECT_TRUE(editorUsed);
  Slot::Install(base);
}

TEST_F(SupportTest, ADecimalCommaLocaleChangesNoNumberTheFieldsPrintOrRead) {
  // LOCPATH points at the locale the test set-up built (gui_locales).
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // A null result leaves the locale unchanged, so leaving the test here needs no restoring.
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the test locale de_DE.UTF-8 is missing";
  char printed[32];
  // This proves that the C library really prints a comma now. Without it, the checks below could
  // pass in a locale that changes nothing.
  std::snprintf(printed, sizeof printed, "%f", 2.5);
  EXPECT_STREQ("2,500000", printed) << "the locale is in effect";
  {
    float value = 2.5f;
    TestWindow window;
    auto* field = new WXFieldPar<float>(window, "x:", -1, &value, 90);
    field->RefreshControls();
    EXPECT_EQ("2.500000", field->GetControlText());
    TypeInto(*field, "1.25");
    PressEnter(*field);
    EXPECT_EQ(1.25f, value);
    RecordingDialogs& dialogs = RecordDialogs();
    // Reading only the leading digits would give 3. The whole text must be a number, so the entry
    // is refused with a message, the value stays 1.25 and the control shows it again.
    TypeInto(*field, "3,75");
    PressEnter(*field);
    EXPECT_EQ(1.25f, value) << "a comma makes no number";
    EXPECT_EQ(1, dialogs.Count("message", "Whooops"));
    EXPECT_EQ("1.250000", field->GetControlText());
  }
  // The checks since the switch do not end the test when they fail, so a failed one still reaches
  // this line.
  std::setlocale(LC_ALL, previous.c_str());
}
