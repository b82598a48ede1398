// The crystal's 3-D view (WXGLCrystalCanvas) in its frame: the "Crystal"
// menu and its map items, what a paint draws (structure, labels, contour
// surfaces, cursor) and writes into the status bar, the zoom keys'
// projection, the limits dialogs, the map commands, the POV-Ray file, and
// the one GL context that keeps the lists drawable when views come and go.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <GL/gl.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "LayoutChecks.h"
#include "editors/EditorTestSupport.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/view3d/SharedGLContext.h"
#include "gui/view3d/UserSelectBoundingBox.h"
#include "gui/view3d/WXGLCrystalCanvas.h"
#include "structure/ScatteringPower.h"
#include "view/MapFileSupport.h"
#include "view/POVRayScene.h"
#include "view/UnitCellMapImport.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

// What one paint put into the back buffer.
struct Pixels {
  long red = 0;        // the contour's red: no green, no blue
  long structure = 0;  // green or blue in it: the atoms (oxygen made blue), the labels
  long white = 0;      // the cursor, white atoms and labels
};

// Renders once and classifies each pixel of the back buffer. Red and structure exclude each other,
// since red needs green and blue below 15 and structure needs one of them above 40. White overlaps
// structure: a (255,255,255) pixel raises both counts. A pixel such as (200,30,30) is in none of
// the three.
Pixels Paint(WXGLCrystalCanvas& view) {
  Pixels counted;
  EXPECT_TRUE(view.Render());
  // OpenGL reads physical pixels, while the client size is in logical ones. On a display scaled by
  // 2, a 400 x 300 client area is read as 800 x 600.
  const wxSize size = view.GetClientSize() * view.GetContentScaleFactor();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(size.x) * size.y * 3);
  glReadBuffer(GL_BACK);
  // Rows must be packed without padding to fit the vector. With OpenGL's default alignment of 4, a
  // row of 401 pixels takes 1204 bytes instead of 1203, and the read would run past the end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    if (r > 40 && g < 15 && b < 15) ++counted.red;
    if (g > 40 || b > 40) ++counted.structure;
    if (r > 200 && g > 200 && b > 200) ++counted.white;
  }
  return counted;
}

// A density blob of height 10 at the centre of the cell, 20 points a side.
void WriteBlobMap(const std::string& path) {
  // The peak falls exactly on a grid point: i = j = k = 10 gives dx = dy = dz = 0 and so the value
  // 10. Two steps away along x, dx = 1 and the value is 10 * exp(-0.5), about 6.07. At the cell's
  // faces it has dropped to practically nothing.
  MapTest::WriteGRD(path, 20, 20, 20, [](int i, int j, int k) {
    const float dx = (i / 20.f - 0.5f) * 10, dy = (j / 20.f - 0.5f) * 11, dz = (k / 20.f - 0.5f) * 12;
    return 10 * std::exp(-(dx * dx + dy * dy + dz * dz) / 2);
  });
}

// Hands the character event straight to the window's handlers, so neither the keyboard focus nor
// the event queue plays a part. The code is set in both key fields, so a handler finds it
// whichever one it reads.
void SendChar(wxWindow& window, int character) {
  wxKeyEvent event(wxEVT_CHAR);
  event.m_keyCode = character;
  event.m_uniChar = static_cast<wxChar>(character);
  event.SetEventObject(&window);
  window.ProcessWindowEvent(event);
}

// Sends the key-down alone. The window system would let a character event follow it, but here none
// does, which is how a test can tell what each of the two events does by itself.
void SendKeyDown(wxWindow& window, int code) {
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.m_keyCode = code;
  event.SetEventObject(&window);
  window.ProcessWindowEvent(event);
}

// Opens the 3-D view of a sample crystal through the editor's menu, as a user would, and drives it
// with events. The fixture owns the crystal and the window; mPanel and mView are plain pointers
// that hold only as long as the window and its view exist.
class CrystalCanvasTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    mCrystal = SampleCrystal();
    // Without red in the oxygen colour, a pixel of these atoms cannot count as contour. The green
    // of 0.5 and blue of 1 put it into the structure count instead.
    PowerNamed(*mCrystal, "O").SetColourRGB(0, 0.5f, 1);  // red belongs to the maps
    mWindow.reset(new TestWindow);
    mPanel = &ShowCrystal(*mCrystal, *mWindow);
    ChooseMenu("Quartzite", "3D Display");
    // The canvas is asked for only after the pending events have been handled. If it is still
    // missing, the fatal assertion below makes GoogleTest skip the test body, so the tests use
    // mView without checking it.
    PumpEvents();
    mView = dynamic_cast<WXGLCrystalCanvas*>(mPanel->GetGLCanvas());
    ASSERT_NE(nullptr, mView);
  }
  void TearDown() override {
    // The window goes before the crystal that its panel was made for. mPanel and mView are not
    // cleared, so nothing may use them from here on.
    mWindow.reset();
    mCrystal.reset();
    GuiTest::TearDown();
  }

  // The blob map read for the crystal and attached to the view.
  UnitCellMapImport* AttachMap(const std::string& name = "test.grd") {
    // The file lands in the working directory, and its name is what the status text and the
    // choosers later show for the map. Calls that attach several maps need different names to tell
    // them apart.
    WriteBlobMap(name);
    auto* map = new UnitCellMapImport(*mCrystal);
    EXPECT_EQ(1, map->ReadGRDFile(name));
    // The view keeps its maps in smart pointers, so the caller must not delete the returned one.
    // It stays usable until the maps are unloaded or the view goes.
    mView->AttachFourierMap(map);
    PumpEvents();
    return map;
  }

  // Sends the command without opening the menu, so it also goes through for an item that is greyed
  // out. A command that asks something needs its answers set with RecordDialogs beforehand.
  void Choose(ViewMenuItem item) {
    wxCommandEvent event(wxEVT_MENU, WXGLCrystalCanvas::MenuItemId(item));
    mView->ProcessWindowEvent(event);
    PumpEvents();
  }

  std::string Label(ViewMenuItem item) const {
    return FromWx(mView->GetPopupMenu().GetLabel(WXGLCrystalCanvas::MenuItemId(item)));
  }
  bool Enabled(ViewMenuItem item) const { return mView->GetPopupMenu().IsEnabled(WXGLCrystalCanvas::MenuItemId(item)); }

  std::unique_ptr<Crystal> mCrystal;
  std::unique_ptr<TestWindow> mWindow;
  WXCrystal* mPanel = nullptr;
  WXGLCrystalCanvas* mView = nullptr;
};

// The items that make sense only with a map attached. The two load items are left out because they
// must work without one.
const ViewMenuItem kMapItems[] = {ViewMenuItem::ChangeContourValue, ViewMenuItem::AddContourValue,
                                  ViewMenuItem::ShowHideMaps,       ViewMenuItem::ChangeMapColour,
                                  ViewMenuItem::ToggleWireframe,    ViewMenuItem::UnloadMaps,
                                  ViewMenuItem::ChangeMapLimits};

TEST_F(CrystalCanvasTest, TheMenuHoldsSixteenItemsAndTheMapItemsFollowTheMaps) {
  const wxMenu& menu = mView->GetPopupMenu();
  EXPECT_EQ("Crystal", FromWx(menu.GetTitle()));
  const std::vector<std::string> expected = {
      "&Update", "Change display &Limits", "Hide Crystal", "Hide Atom Labels", "Show Cursor",
      "Set view cntr and cursor pos.", "Create POVRay file", "", "Load GRD Fourier Map", "Load DSN6 Fourier Map",
      "Change Contour Value", "Add Contour Value", "Hide Fourier Map", "Change Fourier Color",
      "Toggle WireFrame/Filled", "Unload Fourier Map(s)", "Change Fourier Limits"};
  std::vector<std::string> labels;
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    // A separator counts only once an item has been listed, which drops the one under the title.
    // It then falls to the second branch, where its negative id keeps it out. The list ends up
    // with 17 entries: 16 items and one empty string for the separator between the groups.
    if (item->IsSeparator() && !labels.empty()) labels.push_back("");
    else if (item->GetId() > 0) labels.push_back(FromWx(item->GetItemLabel()));  // GTK puts the title first
  }
  EXPECT_EQ(expected, labels);

  for (const ViewMenuItem item : kMapItems) EXPECT_FALSE(Enabled(item)) << Label(item) << " before a map";
  EXPECT_TRUE(Enabled(ViewMenuItem::LoadGRDMap));
  EXPECT_TRUE(Enabled(ViewMenuItem::LoadDSN6Map));
  AttachMap();
  for (const ViewMenuItem item : kMapItems) EXPECT_TRUE(Enabled(item)) << Label(item) << " with a map";

  RecordingDialogs& dialogs = RecordDialogs();
  Choose(ViewMenuItem::UnloadMaps);
  EXPECT_EQ(1, dialogs.Count("message", "Unload Fourier Map"));
  EXPECT_TRUE(mView->GetMaps().empty());
  EXPECT_TRUE(mView->GetContourSurfaces().empty());
  for (const ViewMenuItem item : kMapItems) EXPECT_FALSE(Enabled(item)) << Label(item) << " after the unload";
  // The item no longer carries the neutral text "Toggle WireFrame/Filled" of the fresh menu but
  // names the mode it would switch to.
  EXPECT_EQ("Show Filled", Label(ViewMenuItem::ToggleWireframe));
  // The status text is written by a paint, so one is needed before the text can show that the map
  // value is gone.
  Paint(*mView);
  EXPECT_EQ("Center@(0.500,0.500,0.500)", mView->GetStatusText()) << "no map value after the unload";
  // A map attached after the unload starts the colour sequence over. Had the sequence gone on,
  // this surface would be blue, the colour of a second map.
  AttachMap();
  EXPECT_EQ((SurfaceColour{1, 0, 0, 1}), mView->GetContourSurfaces()[0].list->GetColour()) << "red again";
}

TEST_F(CrystalCanvasTest, APaintDrawsTheStructureAndTheContourAndShowsTheCentre) {
  const Pixels crystalOnly = Paint(*mView);
  // Pixel counts differ between OpenGL drivers and fonts, so the checks use lower bounds and
  // comparisons between paints. Only zero is compared exactly.
  EXPECT_GT(crystalOnly.structure, 200);
  EXPECT_EQ(0, crystalOnly.red) << "nothing red before the map";
  EXPECT_EQ("Center@(0.500,0.500,0.500)", mView->GetStatusText());

  AttachMap();
  const Pixels wireframe = Paint(*mView);
  EXPECT_GT(wireframe.red, 200);
  // The centre 0.5 is grid point 10 of 20 on each axis, the top of the blob, hence 10.00.
  EXPECT_EQ("Center@(0.500,0.500,0.500), map(test.grd)=10.00e", mView->GetStatusText());
  EXPECT_EQ("Center@(0.500,0.500,0.500), map(test.grd)=10.00e",
            FromWx(mPanel->GetViewFrame()->GetStatusBar()->GetStatusText(0)));

  Choose(ViewMenuItem::ToggleWireframe);
  const Pixels filled = Paint(*mView);
  EXPECT_GT(filled.red, wireframe.red) << "a filled surface covers more than its wires";

  Choose(ViewMenuItem::ShowHideMaps);
  EXPECT_EQ("Show Fourier Map", Label(ViewMenuItem::ShowHideMaps));
  EXPECT_EQ(0, Paint(*mView).red);
  // Shows the maps again, so the next paint has the contour without the crystal.
  Choose(ViewMenuItem::ShowHideMaps);

  Choose(ViewMenuItem::ShowHideCrystal);
  EXPECT_EQ("Show Crystal", Label(ViewMenuItem::ShowHideCrystal));
  const Pixels hidden = Paint(*mView);
  EXPECT_EQ(0, hidden.structure) << "hiding the crystal hides its labels too";
  // Only the presence of red is compared. The number may change, because atoms no longer cover
  // parts of the surface.
  EXPECT_EQ(filled.red > 0, hidden.red > 0);

  // The surface is filled by now and would hide a cursor inside it, so the maps are switched off
  // before the white pixels are compared.
  Choose(ViewMenuItem::ShowHideMaps);  // the cursor sits inside the blob
  const long dark = Paint(*mView).white;
  Choose(ViewMenuItem::ShowHideCursor);
  EXPECT_EQ("Hide Cursor", Label(ViewMenuItem::ShowHideCursor));
  EXPECT_GT(Paint(*mView).white, dark) << "the cursor is drawn with the crystal hidden";
  // Brings back the maps and the crystal. The cursor stays on, but it is in both of the label
  // counts below and so does not affect their comparison.
  Choose(ViewMenuItem::ShowHideMaps);
  Choose(ViewMenuItem::ShowHideCrystal);
  EXPECT_EQ("Hide Crystal", Label(ViewMenuItem::ShowHideCrystal));

  // The labels are a list of their own: hiding them takes pixels away.
  const long withLabels = Paint(*mView).structure;
  Choose(ViewMenuItem::ShowHideAtomLabels);
  EXPECT_EQ("Show Atom Labels", Label(ViewMenuItem::ShowHideAtomLabels));
  EXPECT_LT(Paint(*mView).structure, withLabels);
}

// Two maps' densities make a long status text: the frame widens to show it whole.
TEST_F(CrystalCanvasTest, TheStatusTextWithTwoMapsShowsWhole) {
  AttachMap("electron-density.grd");
  AttachMap("difference-density.grd");
  // The paint puts both densities into the status text; the events after it let the frame react to
  // the longer text.
  Paint(*mView);
  PumpEvents();
  wxFrame& frame = *mPanel->GetViewFrame();
  EXPECT_EQ(0u, FromWx(frame.GetStatusBar()->GetStatusText(0)).find("Center@(0.500,0.500,0.500), map(electron-density.grd)="));
  // The window system gives the frame its new width when it gets to it.
  PumpUntil([&frame]() { return StatusTextFault(frame).empty(); }, 5);
  EXPECT_EQ("", StatusTextFault(frame));
  // Widening must not push the frame off the usable part of the screen.
  EXPECT_TRUE(WorkAreaOf(&frame).Contains(frame.GetScreenRect()));
}

// The planes of the first paint, 1 and 120, are replaced as soon as a key zooms. Each zoom key
// scales the distance by a factor, 0.95 inwards and 1.05 outwards, so one step in and one out do
// not cancel: 0.95 * 1.05 = 0.9975.
TEST_F(CrystalCanvasTest, TheZoomKeysKeepTheirOwnClippingPlanes) {
  Paint(*mView);
  EXPECT_EQ(1, mView->GetProjectionPlanes().nearPlane);
  EXPECT_EQ(120, mView->GetProjectionPlanes().farPlane);
  SendChar(*mView, '+');
  EXPECT_FLOAT_EQ(57, mView->GetViewState().mViewDistance);
  EXPECT_FLOAT_EQ(1, mView->GetProjectionPlanes().nearPlane);
  // The far plane now lies 100 behind the new distance: 57 + 100 = 157.
  EXPECT_FLOAT_EQ(157, mView->GetProjectionPlanes().farPlane);
  SendChar(*mView, '-');
  EXPECT_FLOAT_EQ(57 * 1.05f, mView->GetViewState().mViewDistance);
  SendKeyDown(*mView, WXK_NUMPAD_ADD);
  EXPECT_FLOAT_EQ(57 * 1.05f * 0.95f, mView->GetViewState().mViewDistance);
  // "=" is the key "+" comes from: its key-down does nothing by itself.
  SendKeyDown(*mView, '=');
  EXPECT_FLOAT_EQ(57 * 1.05f * 0.95f, mView->GetViewState().mViewDistance);
  const Quaternion before = mView->GetViewState().mOrientation;
  SendKeyDown(*mView, '6');
  EXPECT_NE(before, mView->GetViewState().mOrientation);
  SendKeyDown(*mView, WXK_INSERT);
  // Insert shifts the view along the second axis and leaves the distance alone.
  EXPECT_FLOAT_EQ(0.1f, mView->GetViewState().mViewTranslation[1]);
}

struct BoxCase {
  std::vector<std::string> fields;  // xmin, xmax, ymin, ymax, zmin, zmax
  std::string message;              // "<caption>: <text>", "" when accepted
};

TEST_F(CrystalCanvasTest, TheBoundingBoxDialogShowsTheFirstProblemAndStaysOpen) {
  // Fields are checked in order and only the first bad one is reported: with both Xmin and Ymin
  // unreadable, the message names Xmin. Equal limits are refused, but reversed ones are swapped,
  // so 0.8 to 0.2 becomes 0.2 to 0.8. A number followed by letters counts as its leading part,
  // "0.25abc" as 0.25, while a blank field is invalid.
  const BoxCase cases[] = {
      {{"0", "1", "0.5", "0.5", "0", "1"}, "Zero bounding volume: Sorry, Ymin must be less than Ymax!"},
      {{"abc", "1", "x", "1", "0", "1"}, "Bounding volume error: Invalid value for Xmin!"},
      {{"0", "1", "0", "1", " ", "1"}, "Bounding volume error: Invalid value for Zmin!"},
      {{"0.8", "0.2", "0.25abc", "1", "0", "1"}, ""},
  };
  for (const BoxCase& c : cases) {
    RecordingDialogs& dialogs = RecordDialogs();
    // The dialog is never run modally. The OK handler is called directly, and the return code
    // tells whether it would have closed.
    UserSelectBoundingBox dialog(mView, "prompt", {-0.1f, 1.1f, 0, 1, 0, 1});
    EXPECT_EQ("1.100000", FromWx(dialog.GetField(1)->GetValue()));
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    for (int i = 0; i < 6; ++i) dialog.GetField(i)->ChangeValue(ToWx(c.fields[static_cast<std::size_t>(i)]));
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog.ValidateAndClose(ok);
    const std::vector<std::string> shown = MessagesShown(dialogs);
    if (c.message.empty()) {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(wxID_OK, dialog.GetReturnCode());
      EXPECT_EQ((FractionalBox{0.2f, 0.8f, 0.25f, 1, 0, 1}), dialog.GetSelectedBox());
    } else {
      EXPECT_EQ(std::vector<std::string>{c.message}, shown);
      EXPECT_NE(wxID_OK, dialog.GetReturnCode()) << c.message << ": the dialog stays open";
      EXPECT_FALSE(dialog.IsAccepted());
    }
  }
  UserXYZBox position(mView, "prompt", 0.5f, 0, 1);
  EXPECT_EQ("0.500", FromWx(position.GetField(0)->GetValue()));
}

TEST_F(CrystalCanvasTest, TheLimitsDialogsSetTheBoxesAndTheCentre) {
  UnitCellMapImport* map = AttachMap();
  const long fullCellTriangles = mView->GetContourSurfaces()[0].list->GetTriangleCount();
  // The answers are used up in order: cancel and the 0..1 box go to the two display limits
  // commands, "ok" and the half box to the two map limits commands, and the last one to the view
  // centre. Adding or moving a Choose below shifts all later answers.
  RecordingDialogs& dialogs = RecordDialogs({"cancel", "fields 0 1 0 1 0 1", "ok", "fields 0 0.5 0 1 0 1",
                                             "fields 0.25 0.25 0.25"});
  // Taken before the cancelled dialog, so the single compile expected below also proves that
  // Cancel compiled nothing.
  const long compiled = mPanel->GetListHandOver().CompileCount();
  Choose(ViewMenuItem::ChangeDisplayLimits);  // cancelled
  EXPECT_EQ((FractionalBox{-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f}), mView->GetAtomBox());
  Choose(ViewMenuItem::ChangeDisplayLimits);
  EXPECT_EQ((FractionalBox{0, 1, 0, 1, 0, 1}), mView->GetAtomBox());
  EXPECT_EQ(compiled + 1, mPanel->GetListHandOver().CompileCount()) << "the lists follow the new box";
  // The map box is unset: the dialog offers 0..1 on every axis.
  Choose(ViewMenuItem::ChangeMapLimits);
  EXPECT_EQ("0.000000 1.000000 0.000000 1.000000 0.000000 1.000000", dialogs.ShownOf("dialog").back().initial);
  Choose(ViewMenuItem::ChangeMapLimits);
  EXPECT_EQ((FractionalBox{0, 0.5f, 0, 1, 0, 1}), mView->GetMapBox());
  // Cutting the map box at x = 0.5 goes right through the blob's centre, so the surface must lose
  // triangles.
  EXPECT_LT(mView->GetContourSurfaces()[0].list->GetTriangleCount(), fullCellTriangles) << "half the blob";
  EXPECT_EQ(map, mView->GetContourSurfaces()[0].map);

  Choose(ViewMenuItem::SetViewCentre);
  EXPECT_EQ("0.500 0.500 0.500", dialogs.ShownOf("dialog").back().initial) << "the centre the view shows";
  Paint(*mView);
  // Only the start of the text is compared. The density at 0.25 on each axis is about 0.0001, far
  // down the blob's slope, and is not what this test is about.
  EXPECT_EQ(0u, mView->GetStatusText().find("Center@(0.250,0.250,0.250), map(test.grd)="));
}

TEST_F(CrystalCanvasTest, TheMapCommandsColourAndContourTheSurfaces) {
  AttachMap("a.grd");
  AttachMap("b.grd");
  AttachMap("c.grd");
  AttachMap("d.grd");
  // The first three maps get red, blue and green; a fourth stays green instead of starting over.
  const std::vector<SurfaceColour> colours = {{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
  for (std::size_t i = 0; i < colours.size(); ++i)
    EXPECT_EQ(colours[i], mView->GetContourSurfaces()[i].list->GetColour()) << "surface " << i;

  // Choices count from 0. The first command takes "choice 1" (b.grd), has "abc" refused and
  // accepts -0.5. The second takes "choice 2" (c.grd), has "5x" refused, then accepts 5 and green.
  // The last recolours "choice 4", the surface just added. Unlike the limits dialogs, a contour
  // value with trailing letters is refused.
  RecordingDialogs& dialogs = RecordDialogs({"choice 1", "text abc", "text -0.5", "choice 2", "text 5x", "text 5",
                                             "colour 0 255 0", "choice 4", "colour 255 255 0"});
  Choose(ViewMenuItem::ChangeContourValue);
  // The first 14 characters are just "b.grd:contour=", so the way the old value is written after
  // them does not matter. This chooser lists surfaces; the one for adding a contour lists bare map
  // names.
  EXPECT_EQ("b.grd:contour=", dialogs.ShownOf("choice").back().items[1].substr(0, 14));
  EXPECT_EQ(-0.5f, mView->GetContourSurfaces()[1].contour) << "a text that is no number is asked for again";
  Choose(ViewMenuItem::AddContourValue);
  const std::string refusal = "\" is not a number (written like 1.5 or 2e-3): type a number, or Cancel";
  EXPECT_EQ((std::vector<std::string>{"Whooops: The text \"abc" + refusal, "Whooops: The text \"5x" + refusal}),
            MessagesShown(dialogs));
  EXPECT_EQ((std::vector<std::string>{"a.grd", "b.grd", "c.grd", "d.grd"}), dialogs.ShownOf("choice").back().items);
  // Fatal on failure, because the lines below index the fifth surface.
  ASSERT_EQ(5u, mView->GetContourSurfaces().size());
  const ContourSurface& added = mView->GetContourSurfaces()[4];
  EXPECT_EQ(mView->GetMaps()[2].get(), added.map);
  EXPECT_EQ(5, added.contour);
  EXPECT_EQ("c.grd", added.list->GetName());
  // The colour dialog has no opacity, so a contour added by command gets 0.5, where the first
  // contour of a map has 1. Recolouring it below keeps the 0.5.
  EXPECT_EQ((SurfaceColour{0, 1, 0, 0.5f}), added.list->GetColour());
  EXPECT_GT(added.list->GetTriangleCount(), 0);
  Choose(ViewMenuItem::ChangeMapColour);
  EXPECT_EQ((SurfaceColour{1, 1, 0, 0.5f}), mView->GetContourSurfaces()[4].list->GetColour());
  // No answer left over means that each command asked exactly as often as the script expects.
  EXPECT_EQ(0u, dialogs.UnusedAnswerCount());
}

// Cancel in the chooser of a surface ("Choose displayed map") or of a map
// ("Choose map") ends the command: nothing more is asked, nothing changes.
TEST_F(CrystalCanvasTest, CancellingTheChooserOfAMapCommandChangesNothing) {
  AttachMap("a.grd");
  AttachMap("b.grd");
  const struct {
    ViewMenuItem item;
    const char* chooser;
  } commands[] = {{ViewMenuItem::ChangeContourValue, "Choose displayed map"},
                  {ViewMenuItem::ChangeMapColour, "Choose displayed map"},
                  {ViewMenuItem::AddContourValue, "Choose map"}};
  for (const auto& command : commands) {
    // Names the menu item in each failure message, since the three commands run through the same
    // checks.
    SCOPED_TRACE(Label(command.item));
    std::vector<float> contours;
    std::vector<SurfaceColour> colours;
    // Values are copied out before the command runs, so that they can be compared with the
    // surfaces afterwards.
    for (const ContourSurface& surface : mView->GetContourSurfaces()) {
      contours.push_back(surface.contour);
      colours.push_back(surface.list->GetColour());
    }
    // One answer is enough: a command that went on after Cancel would show a second dialog and
    // fail the count below.
    RecordingDialogs& dialogs = RecordDialogs({"cancel"});
    Choose(command.item);
    ASSERT_EQ(1u, dialogs.GetShown().size()) << "the chooser only";
    EXPECT_EQ(command.chooser, dialogs.GetShown()[0].title);
    ASSERT_EQ(2u, mView->GetContourSurfaces().size());
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(contours[i], mView->GetContourSurfaces()[i].contour);
      EXPECT_EQ(colours[i], mView->GetContourSurfaces()[i].list->GetColour());
    }
  }
}

TEST_F(CrystalCanvasTest, CreatePOVRayFileWritesTheScenesWriterOutputForTheView) {
  AttachMap();
  // Turning and zooming first makes the view differ from the default, so a file written without
  // the current view state would not match.
  SendKeyDown(*mView, '6');
  SendChar(*mView, '+');
  RecordingDialogs& dialogs = RecordDialogs({"cancel", "file scene.pov"});
  Choose(ViewMenuItem::WritePOVRay);
  // This relies on the working directory holding no scene.pov when the test starts.
  EXPECT_FALSE(std::ifstream("scene.pov").good()) << "nothing written on Cancel";
  Choose(ViewMenuItem::WritePOVRay);
  const RecordingDialogs::Shown file = dialogs.ShownOf("file").back();
  EXPECT_EQ("Choose filename", file.text);
  EXPECT_EQ("*.pov", file.wildcard);
  EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, file.style);

  std::ostringstream expected;
  const ContourSurface& surface = mView->GetContourSurfaces()[0];
  // The expected text comes from the same writer, fed with the view's own state, map, contour and
  // colour. The comparison therefore tests what the command passes on, and the two searches at the
  // end make sure that the scene really has a rotation and a mesh.
  WritePOVRayScene(expected, *mCrystal, mView->GetViewState(),
                   {{surface.map, surface.contour, surface.list->GetColour(), surface.list->IsWireframe()}});
  std::ifstream written("scene.pov");
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(expected.str(), text);
  EXPECT_NE(std::string::npos, text.find("#declare OrientYaw=")) << "a turned view";
  EXPECT_NE(std::string::npos, text.find("MarvaneMeshTriangle("));
}

TEST_F(CrystalCanvasTest, ViewsShareOneContextAndANewViewShowsTheCrystalAgain) {
  const std::uint64_t first = mView->GetGLContextSerial();
  EXPECT_GT(Paint(*mView).structure, 200);
  // A second crystal's view draws in the same context.
  std::unique_ptr<Crystal> other = SampleCrystal();
  // Both crystals come from the same sample, so the second needs a name of its own.
  other->SetName("Other");
  WXCrystal& otherPanel = ShowCrystal(*other, *mWindow);
  wxCommandEvent none(wxEVT_NULL, 0);
  otherPanel.OnMenuShow3DView(none);
  PumpEvents();
  auto* otherView = dynamic_cast<WXGLCrystalCanvas*>(otherPanel.GetGLCanvas());
  ASSERT_NE(nullptr, otherView);
  EXPECT_EQ(first, otherView->GetGLContextSerial());
  // The context lives as long as this count is above zero, which the closing steps below follow
  // from 2 down to 0.
  EXPECT_EQ(2, SharedGLContext::ViewCount());

  // Closing the first view keeps the context of the other, whose lists still draw.
  mPanel->GetViewFrame()->Close();
  PumpEvents();
  // Closing the frame destroys the canvas, so mView must not be used until it is fetched again
  // after the reopening.
  EXPECT_EQ(nullptr, mPanel->GetGLCanvas());
  EXPECT_GT(Paint(*otherView).structure, 200);
  otherPanel.GetViewFrame()->Close();
  PumpEvents();
  EXPECT_EQ(0, SharedGLContext::ViewCount());

  // The last view took the context with it: a new view gets a new one and
  // the editor compiles its lists anew in it.
  ChooseMenu("Quartzite", "3D Display");
  PumpEvents();
  mView = dynamic_cast<WXGLCrystalCanvas*>(mPanel->GetGLCanvas());
  ASSERT_NE(nullptr, mView);
  // A different serial shows that a new context was made. Lists belong to the context they were
  // compiled in, so the old ones cannot be drawn here, and the pixel count proves that they were
  // rebuilt.
  EXPECT_NE(first, mView->GetGLContextSerial());
  EXPECT_GT(Paint(*mView).structure, 200) << "the reopened view shows the crystal";
  other.reset();
}

} // namespace
