// The live plot of a powder pattern, without the toolkit: the data it shows,
// the view (2theta and intensity limits, first and last point), the
// conversions between data and window pixels, what each mouse, wheel and
// key event does to the view, the status-bar text, and the picture to paint
// (lines and texts in window pixels). The plot window only forwards its
// events here and paints the picture.
//
// Window coordinates: W x H pixels, y down. The 2theta axis runs from
// x = margin to the right edge, the intensity axis from y = H - margin
// (minimum) up to y = margin (maximum).
//
// Threads. SetPattern may be called from the optimisation thread, all the
// rest from the GUI thread. One lock guards data and view: SetPattern, the
// keys and the wheel wait for it; Draw and the mouse do not (a busy model
// draws nothing, the data update that holds it asks for a redraw anyway,
// and a mouse event is dropped, cancelling a drag). No call waits for
// anything while it holds the lock.
//
// Degenerate data are safe: a view always spans at least two points, zero
// spans never divide, an empty or one-point pattern is not drawn, and a
// label's point is clamped to the data.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "diffraction/PowderPatternComponent.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class PowderPattern;

// The reflection labels of every component of the pattern, in component order.
using ReflectionLabelLists = std::vector<std::vector<ReflectionLabel>>;
ReflectionLabelLists CollectReflectionLabels(const PowderPattern& pattern);

// The view's limits and the window's size: all that the conversions need.
// A value type, so the GUI can keep a copy.
struct PowderGraphView {
  static constexpr int kMargin = 50;  // left of the intensity axis, below the 2theta axis, above the top

  int width = 0;  // client size, pixels
  int height = 0;
  float intensityMax = -1;
  float intensityMin = -1;
  float twoThetaMin = -1;  // degrees
  float twoThetaMax = -1;
  long firstPoint = 0;
  long lastPoint = 0;

  int TwoThetaToScreenX(float twoThetaDegrees) const;
  int PointToScreenX(long point) const;
  int IntensityToScreenY(float intensity) const;
  float ScreenXToTwoTheta(int x) const;
  float ScreenYToIntensity(int y) const;
};

enum class GraphPen { LightGrey, Black, Cyan, Red };  // the stock pens, width 1

struct GraphLine {
  GraphPen pen;
  int x1, y1, x2, y2;
};

// Drawn in black with its top-left corner at (x, y).
struct GraphText {
  std::string text;
  int x, y;
};

// What to paint on a window cleared to white: lines first, then texts.
struct GraphPicture {
  std::vector<GraphLine> lines;
  std::vector<GraphText> texts;
};

struct TextExtent {
  int width;
  int height;
};
// The toolkit's measure of a text in the plot's font.
using TextMeasure = std::function<TextExtent(const std::string&)>;

// A mouse event as the toolkit reports it; wheel events go to HandleWheel.
struct GraphMouseEvent {
  enum class Kind {
    Motion,
    LeftDown,
    LeftUp,
    LeftDoubleClick,
    MiddleDown,
    MiddleUp,
    MiddleDoubleClick,
    RightDown,
    RightUp,
    RightDoubleClick,
    EnterWindow,
    LeaveWindow
  };
  Kind kind;
  int x, y;  // client coordinates
  bool leftIsDown = false;
  bool middleIsDown = false;
  bool rightIsDown = false;
};

// What the window should do after a mouse event.
struct GraphMouseResponse {
  std::string statusText;  // for field 0 of the frame's status bar; empty: leave it
  bool redraw = false;     // refresh without erasing the background
  bool showPopupMenu = false;
  int popupX = 0, popupY = 0;
};

// The index of the pattern's point whose corrected 2theta (radians) is given.
using PointIndexLookup = std::function<long(float twoThetaRadians)>;

class PowderPatternGraphModel {
public:
  // Key codes of the arrow keys (the GUI maps the toolkit's codes to these);
  // every other key is passed as the character it types.
  enum ArrowKey : int { kKeyLeft = -1, kKeyRight = -2, kKeyUp = -3, kKeyDown = -4 };

  static constexpr const char* kPopupMenuTitle = "Powder Pattern";
  static constexpr const char* kUpdateItemText = "&Update";
  static constexpr const char* kLabelsItemInitialText = "&Hide Labels";

  PowderPatternGraphModel() = default;
  PowderPatternGraphModel(const PowderPatternGraphModel&) = delete;
  PowderPatternGraphModel& operator=(const PowderPatternGraphModel&) = delete;

  // New data: observed, calculated and sigma per point, the grid's first
  // 2theta and step (radians), (calculated values are given for the first
  // points only when the rest is not calculated: the calculated curve and
  // the intensity range cover only those; missing sigma values read as 0),
  // the clock of the pattern's grid, and the labels. The view becomes the
  // whole pattern when it was never set, when the grid changed after the
  // view, or when it does not fit the new points; otherwise a view the user
  // chose is kept. Any thread; the caller then asks the window to redraw.
  void SetPattern(const ZynVector<float>& observed, const ZynVector<float>& calculated, float firstTwoTheta,
                  float twoThetaStep, const ZynVector<float>& sigma, const RefinableObjClock& gridClock,
                  ReflectionLabelLists labels);

  // The whole pattern: intensities from both curves (bottom raised to 0),
  // every point. Without points nothing changes.
  void ResetView();

  // The 2theta view of points first to last, kept inside the data and two
  // points wide at least; the intensity view is kept.
  void ShowPoints(long first, long last);

  // The picture of the pattern in a width x height window. False when the
  // model is busy (nothing to paint now; a redraw follows).
  bool Draw(int width, int height, const TextMeasure& measure, GraphPicture& picture);

  // Status text, drag zoom, double-click reset and popup menu.
  GraphMouseResponse HandleMouse(const GraphMouseEvent& event, int width, int height,
                                 const PointIndexLookup& pointIndexAt);
  // One wheel event: rotation and the rotation of one notch. Always redraw.
  void HandleWheel(int rotation, int notch);
  // One key (see ArrowKey). Always redraw. Keys without a command print a
  // line on standard output and return false.
  bool HandleKey(int keyCode);

  // Flips the labels on or off; returns the new text of the menu item.
  std::string ToggleLabels();
  bool ShowsLabels() const;

  PowderGraphView View() const;
  long PointCount() const;
  // The points of the calculated curve (the first ones).
  long CalculatedPointCount() const;
  bool IsDragging() const { return mDragging; }
  // The status-bar text for a pointer at 2theta (degrees), intensity and point index.
  static std::string StatusText(float twoTheta, float intensity, long pointIndex);

private:
  using Guard = std::lock_guard<std::mutex>;

  bool HasTwoPoints() const { return mTwoTheta.size() >= 2; }
  void ResetViewLocked();
  // After a change of first or last point: at least two points inside the
  // data, 2theta limits on the points, view clock ticked.
  void SettlePointView();
  bool ViewFitsData() const;
  void ZoomToDrag(float twoTheta, float intensity);
  void AddTicks(GraphPicture& picture, const TextMeasure& measure) const;
  void AddLabels(GraphPicture& picture, const TextMeasure& measure) const;

  mutable std::mutex mLock;
  ZynVector<float> mObserved;
  ZynVector<float> mCalculated;  // 0 beyond the calculated points
  long mCalculatedCount = 0;
  ZynVector<float> mTwoTheta;  // degrees
  ZynVector<float> mSigma;
  float mTwoThetaStep = 0;  // radians
  PowderGraphView mView;
  bool mViewIsSet = false;
  RefinableObjClock mViewClock;
  bool mShowLabels = true;
  ReflectionLabelLists mLabels;
  // Touched by the GUI thread alone.
  bool mDragging = false;
  float mDragStartTwoTheta = 0;
  float mDragStartIntensity = 0;
};

} // namespace Marvane
