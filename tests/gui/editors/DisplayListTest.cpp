// The crystal editor's 3-D view and display lists: "3D Display" opens one
// 400 x 400 frame, the lists are compiled on
// the GUI thread, a worker's update returns only after the GUI thread has
// compiled them, and its wait ends at once when the view closes or the GUI
// shuts down. Labels are drawn with the glyph lists, bytes outside them as '?'.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/statusbr.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TestSupport.h"
#include "editors/EditorTestSupport.h"
#include "gui/GuiDispatcher.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/editors/CrystalView.h"
#include "gui/view3d/Crystal3DView.h"
#include "structure/Atom.h"
#include "structure/DrawGLText.h"

using namespace Marvane;
using namespace MarvaneTest;
using namespace std::chrono;

namespace {

using DisplayListTest = GuiTest;

// Frames already marked for deletion are skipped, because wxWidgets keeps a closed frame in its
// list of top-level windows until pending deletions are processed.
std::vector<wxFrame*> FramesTitled(const std::string& title) {
  std::vector<wxFrame*> frames;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* frame = dynamic_cast<wxFrame*>(window))
      if (FromWx(frame->GetTitle()) == title && !frame->IsBeingDeleted()) frames.push_back(frame);
  return frames;
}

// The pixels a list lights in the view's back buffer, in a parallel
// projection of a 30 A wide box around the origin.
long LitPixelsOf(CrystalView& view, unsigned list) {
  // The view's GL context must be current before the call. The function changes the viewport, the
  // matrices and the lighting and does not restore them.
  wxWindow* window = view.GetViewWindow();
  // glViewport and glReadPixels count physical pixels. On a display with scale factor 2, a client
  // area 400 wide is 800 pixels wide.
  const wxSize size = window->GetClientSize() * window->GetContentScaleFactor();
  glViewport(0, 0, size.x, size.y);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  // On a black background a pixel with a non-zero colour byte must have been drawn by the list.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-15, 15, -15, 15, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // Zero is not a valid list name and calling it draws nothing, which gives callers a control
  // measurement.
  glCallList(list);
  glFinish();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size.x) * size.y * 3);
  // With the default alignment of 4, OpenGL pads each row: 399 pixels take 1197 bytes but would
  // fill 1200, and the read would run past the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  long lit = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 3)
    if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) ++lit;
  return lit;
}

// Opening happens in the constructor, and the events pumped there let the view paint. There is no
// destructor, so leaving the scope does not close the view.
class OpenView {
public:
  explicit OpenView(const std::string& crystalName) { ChooseMenu(crystalName, "3D Display"); PumpEvents(); }
};

// Beside the window of the crystal's editor and inside the work area; asked
// for again while out of sight, the open view comes to the front.
TEST_F(DisplayListTest, ThreeDDisplayOpensBesideItsWindowAndBringsAnOpenViewBack) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window(wxSize(600, 500));
  WXCrystal& panel = ShowCrystal(*crystal, window);
  OpenView open("Quartzite");
  wxFrame* frame = panel.GetViewFrame();
  ASSERT_NE(nullptr, frame);
  EXPECT_TRUE(WorkAreaOf(frame).Contains(frame->GetScreenRect()));
  EXPECT_FALSE(frame->GetScreenRect().Intersects(window.Frame()->GetScreenRect())) << "beside the window, not on it";
  // The view is first hidden and then minimised; the same command must undo both.
  for (const bool minimise : {false, true}) {
    if (minimise) frame->Iconize(true);
    else frame->Hide();
    // The hiding or minimising has to be processed before the command runs, or the frame might
    // still count as visible.
    PumpEvents();
    ChooseMenu("Quartzite", "3D Display");
    PumpEvents();
    EXPECT_EQ(frame, panel.GetViewFrame()) << "the same view";
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->IsIconized());
  }
}

TEST_F(DisplayListTest, ThreeDDisplayOpensOneFrameWithTheCompiledLists) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  // There is no canvas before the command, so the one found later was created by it.
  EXPECT_EQ(nullptr, panel.GetGLCanvas());
  OpenView open("Quartzite");
  ChooseMenu("Quartzite", "3D Display");  // open already: nothing more
  PumpEvents();
  const std::vector<wxFrame*> frames = FramesTitled("Quartzite");
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(panel.GetViewFrame(), frames[0]);
  EXPECT_EQ(wxSize(400, 400), frames[0]->GetSize());
  ASSERT_NE(nullptr, frames[0]->GetStatusBar());
  // The view's first paint has put the centre of the view into it.
  EXPECT_EQ("Center@(0.500,0.500,0.500)", FromWx(frames[0]->GetStatusBar()->GetStatusText(0)));
  ASSERT_NE(nullptr, panel.GetGLCanvas());
  EXPECT_EQ(frames[0], panel.GetGLCanvas()->GetViewWindow()->GetParent());
  // The second command must not compile again, so the count stays at the 1 from opening.
  EXPECT_EQ(1, panel.GetListHandOver().CompileCount());

  // The GL calls below act on the current context, so it is activated before the lists are
  // queried.
  ASSERT_TRUE(panel.GetGLCanvas()->ActivateGLContext());
  // The lock keeps the lists until the end of the test, and its names may be used once IsHeld has
  // confirmed that it got them.
  WXCrystal::GLListsLock lists(panel);
  ASSERT_TRUE(lists.IsHeld());
  EXPECT_TRUE(glIsList(lists.StructureList()));
  EXPECT_TRUE(glIsList(lists.LabelsList()));
  EXPECT_NE(lists.StructureList(), lists.LabelsList());
  // A control for the next line: it shows that clearing and counting alone give no lit pixels.
  EXPECT_EQ(0, LitPixelsOf(*panel.GetGLCanvas(), 0)) << "no list, no pixel";
  EXPECT_GT(LitPixelsOf(*panel.GetGLCanvas(), lists.StructureList()), 100) << "the structure list draws the crystal";
  // While the lists are held, another user (a paint) cannot take them.
  WXCrystal::GLListsLock second(panel);
  // The second lock is taken on the same thread and must fail at once; waiting here would never
  // end.
  EXPECT_FALSE(second.IsHeld());
  EXPECT_TRUE(panel.AreGLListsLocked());
}

TEST_F(DisplayListTest, AnUpdateRebuildsTheListsOnlyWhileAViewIsOpen) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  // Without a view there is nothing to draw into, so the update must leave the count at 0.
  panel.UpdateFromObject();
  EXPECT_EQ(0, panel.GetListHandOver().CompileCount());
  OpenView open("Quartzite");
  panel.UpdateFromObject();
  // Opening the view compiled once and the update a second time.
  EXPECT_EQ(2, panel.GetListHandOver().CompileCount());

  panel.GetViewFrame()->Close(true);
  // Closing a frame only schedules its deletion, so events are pumped before the canvas and the
  // frame are expected to be gone.
  PumpEvents();
  EXPECT_EQ(nullptr, panel.GetGLCanvas());
  EXPECT_TRUE(FramesTitled("Quartzite").empty());
  panel.UpdateFromObject();
  EXPECT_EQ(2, panel.GetListHandOver().CompileCount());

  // A new view shows the current structure at once.
  crystal->AddScatterer(new Atom(0.6f, 0.6f, 0.6f, "Fe1", &PowerNamed(*crystal, "Fe")));
  // The atom was added while no view was open, so opening has to compile afresh. That is the third
  // compilation.
  OpenView again("Quartzite");
  ASSERT_NE(nullptr, panel.GetGLCanvas());
  EXPECT_EQ(3, panel.GetListHandOver().CompileCount());
  ASSERT_TRUE(panel.GetGLCanvas()->ActivateGLContext());
  WXCrystal::GLListsLock lists(panel);
  EXPECT_TRUE(glIsList(lists.StructureList()));
  EXPECT_GT(LitPixelsOf(*panel.GetGLCanvas(), lists.StructureList()), 100);
}

TEST_F(DisplayListTest, AWorkersUpdateReturnsAfterTheGuiThreadCompiledTheLists) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  OpenView open("Quartzite");
  // Three rounds show that the hand-over can be used again after a completed wait.
  for (int round = 0; round < 3; ++round) {
    const long before = panel.GetListHandOver().CompileCount();
    // A count is never negative, so -1 means that the worker has not returned yet.
    std::atomic<long> compiledAtReturn{-1};
    std::thread worker([&]() {
      crystal->UpdateDisplay();
      // The count is read in the worker directly after the update returns. Reading it later on the
      // GUI thread could hide a return that came before the compilation.
      compiledAtReturn = panel.GetListHandOver().CompileCount();
    });
    // The lists are compiled on this thread, so it has to keep processing events; joining straight
    // away would leave both threads waiting for each other.
    const bool returned = PumpUntil([&]() { return compiledAtReturn >= 0; });
    // The join comes before the assertion because a failed ASSERT returns from the test, and
    // destroying a joinable std::thread ends the program.
    worker.join();
    ASSERT_TRUE(returned);
    EXPECT_GT(compiledAtReturn, before) << "round " << round;
  }
}

TEST_F(DisplayListTest, AWorkersUpdateWithNoViewOpenDoesNotWait) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  auto worker = std::async(std::launch::async, [&]() { crystal->UpdateDisplay(); });
  // No events are processed during this wait, so a worker that depended on the GUI thread would
  // time out.
  EXPECT_EQ(std::future_status::ready, worker.wait_for(ScaledWait(1)));  // no event loop running meanwhile
  // A request left in the queue would be served here and raise the count.
  PumpEvents();
  EXPECT_EQ(0, panel.GetListHandOver().CompileCount());
}

// The two events that must release a waiting worker.
enum class Ending { CloseView, ShutDown };

class WaitEndingTest : public GuiTest, public testing::WithParamInterface<Ending> {};

// The test first proves that the worker is blocked, then ends the wait without pumping events, so
// the release cannot come from a served request.
TEST_P(WaitEndingTest, TheWaitOfAWorkerEndsWithinASecond) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  OpenView open("Quartzite");
  const long compiled = panel.GetListHandOver().CompileCount();
  // The value changes once the worker files a request, so it serves as the mark to poll against.
  const std::uint64_t requested = panel.GetListHandOver().BeginCompile();
  auto worker = std::async(std::launch::async, [&]() { crystal->UpdateDisplay(); });
  // The GUI thread does not serve the request: the worker waits.
  const auto filed = steady_clock::now() + ScaledWait(5);
  // The loop sleeps and does not pump events; otherwise this thread could serve the request and
  // there would be no wait left to end.
  while (panel.GetListHandOver().BeginCompile() == requested && steady_clock::now() < filed)
    std::this_thread::sleep_for(milliseconds(1));
  ASSERT_GT(panel.GetListHandOver().BeginCompile(), requested) << "the worker filed no request";
  // Still blocked after 50 ms. Without this check, a worker that never waited would also look
  // released below.
  EXPECT_EQ(std::future_status::timeout, worker.wait_for(milliseconds(50)));

  if (GetParam() == Ending::CloseView) panel.GetViewFrame()->Close(true);
  else GuiDispatcher::Instance().Stop();
  EXPECT_EQ(std::future_status::ready, worker.wait_for(ScaledWait(1)));
  // The dispatcher is shared through Instance, so it is started again for the tests that follow.
  if (GetParam() == Ending::ShutDown) GuiDispatcher::Instance().Start();
  PumpEvents();
  // Checked after pumping, so a late compilation for the abandoned request would be counted.
  EXPECT_EQ(compiled, panel.GetListHandOver().CompileCount()) << "nothing was compiled for the worker";
}

INSTANTIATE_TEST_SUITE_P(Endings, WaitEndingTest, testing::Values(Ending::CloseView, Ending::ShutDown),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param == Ending::CloseView ? "view_closed" : "shut_down");
                         });

TEST_F(DisplayListTest, TheViewTitleFollowsTheCrystalsName) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  OpenView open("Quartzite");
  TypeAndEnter("Quartzite/name:", "Coesite");
  // The title is brought up to date by the panel's update, so it is read after one and after the
  // pending events.
  panel.UpdateFromObject();
  PumpEvents();
  EXPECT_EQ("Coesite", FromWx(panel.GetViewFrame()->GetTitle()));
}

TEST_F(DisplayListTest, ThePanelGoingFirstTakesItsViewWithIt) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  {
    // The block ends the window, and the editor panel with it, while the view is still open and
    // the crystal lives on.
    TestWindow window;
    ShowCrystal(*crystal, window);
    OpenView open("Quartzite");
    ASSERT_EQ(1u, FramesTitled("Quartzite").size());
  }
  // The view's frame is deleted through pending events, so it may still be listed before this
  // call.
  PumpEvents();
  EXPECT_TRUE(FramesTitled("Quartzite").empty());
  // The crystal outlives its panel and must not keep a pointer to it.
  EXPECT_EQ(nullptr, crystal->GetWXObj());
}

TEST_F(DisplayListTest, WithoutAnInstalledViewThreeDDisplaySaysSoAndOpensNothing) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  RecordingDialogs& dialogs = RecordDialogs();
  // The maker is installed for the program as a whole, so the real view is put back right after
  // the command, before the checks and before other tests need it.
  InstallCrystalViewMaker(nullptr);
  OpenView open("Quartzite");
  InstallCrystal3DView();
  EXPECT_EQ(std::vector<std::string>{"Whooops: This program has no 3D view"}, MessagesShown(dialogs));
  EXPECT_EQ(nullptr, panel.GetGLCanvas());
  EXPECT_TRUE(FramesTitled("Quartzite").empty());
  OpenView again("Quartzite");
  EXPECT_NE(nullptr, panel.GetGLCanvas()) << "the installed view opens";
}

// ------------------------------------------------------------ labels

struct LabelCase {
  const char* name;
  std::string text;
  std::string drawn;
};

class GlyphTextTest : public GuiTest, public testing::WithParamInterface<LabelCase> {};

// The replacement is checked twice: as a string, and through the distance the raster position
// moves when the label is drawn with measurable glyphs.
TEST_P(GlyphTextTest, LabelsAreDrawnWithTheGlyphListsAndStrayBytesAsQuestionMarks) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(c.drawn, TextInGlyphRange(c.text));
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  OpenView open("Quartzite");
  ASSERT_TRUE(panel.GetGLCanvas()->ActivateGLContext());
  // Glyph lists of our own: the glyph of character k moves the raster position k pixels right.
  const GLuint base = glGenLists(96);
  const GLubyte blank = 0;
  // The 96 lists cover characters 32 to 127, so the glyph of 'O', character 79, is list base + 47.
  for (int k = 32; k < 128; ++k) {
    glNewList(base + k - 32, GL_COMPILE);
    // The single bit is zero, so the bitmap lights nothing and only advances the raster position
    // by the character's code.
    glBitmap(1, 1, 0, 0, static_cast<GLfloat>(k), 0, &blank);
    glEndList();
  }
  // Identity matrices put the start point (-1, 0) on the left edge of the view, where the raster
  // position is valid. OpenGL ignores glBitmap when that position is invalid, and the advance
  // would be 0.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const auto advanceOf = [](const std::string& text) {
    glRasterPos2f(-1, 0);
    GLfloat start[4], end[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, start);
    DrawGLText(text);  // the library's text hook, as the crystal's drawing calls it
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    return end[0] - start[0];
  };
  float expected = 0;
  for (unsigned char byte : c.drawn) expected += byte;
  // DrawGLText takes its glyphs from this global. It must point at the test's own lists before the
  // first measurement and no longer do so when they are deleted.
  gGLFontListBase = static_cast<int>(base);
  EXPECT_FLOAT_EQ(expected, advanceOf(c.text));
  gGLFontListBase = 0;  // a view without glyph lists: nothing is drawn
  EXPECT_FLOAT_EQ(0, advanceOf(c.text));
  glDeleteLists(base, 96);
  // An error in an earlier GL call would still be recorded here, for instance one from calling a
  // list outside the range.
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The degree sign is two bytes in UTF-8 and so becomes two question marks. The edges case takes
// the limits of the range: 32, 126 and 127 are kept, while 31 and 128 are replaced.
INSTANTIATE_TEST_SUITE_P(Texts, GlyphTextTest,
                         testing::Values(LabelCase{"empty", "", ""}, LabelCase{"plain", "O12", "O12"},
                                         LabelCase{"degree_sign", "C\xc2\xb0", "C??"},
                                         LabelCase{"control", "a\tb", "a?b"},
                                         LabelCase{"edges", " ~\x7f\x1f\x80", " ~\x7f??"}),
                         [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

} // namespace
