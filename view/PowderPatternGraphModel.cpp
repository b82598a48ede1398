/*
 * Turns a powder pattern into lines and texts in window pixels, and keeps the view limits that
 * mouse, wheel and keys move. SetPattern stores the curves and angles and resets the view when it
 * no longer suits them; Draw then maps data to pixels through PowderGraphView, while HandleMouse
 * uses the reverse conversions. Point ranges chosen by ShowPoints, drag, wheel or keys end in
 * SettlePointView, which clamps the pair and takes the 2theta limits from it, so curves placed by
 * index and ticks placed by angle stay aligned. The private helpers take no lock themselves and
 * rely on a caller that holds mLock.
 */
#include "refobj/Units.h"
#include "view/PowderPatternGraphModel.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "diffraction/PowderPattern.h"
#include "refobj/RefinablePar.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

constexpr int kMargin = PowderGraphView::kMargin;
// Far beyond any window, well inside int.
constexpr double kFarPixel = 1 << 30;
// More ticks than a sane span can give (about a hundred at most): a guard
// for spans too small to be stepped in float.
constexpr size_t kMaxTicks = 1000;

// A span that can be divided by: a zero span counts as 1.
float Divisible(float span) { return span != 0 ? span : 1.f; }

// Truncation toward zero into a pixel; NaN gives 0 and infinities stay far
// off the window, where float-to-int conversion is still defined.
int ToPixel(double value) {
  // std::clamp hands NaN back unchanged, and casting NaN to int is undefined, so it leaves before
  // the cast.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -kFarPixel, kFarPixel));
}

// The tick values between min and max: multiples of a round step of a tenth
// to a hundredth of the span, from the first multiple at or above min.
std::vector<float> TickValues(float min, float max) {
  std::vector<float> ticks;
  const float span = max - min;
  // Written as a negated comparison so that a NaN span is refused along with zero and reversed
  // ones.
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  // The power of ten at or below a tenth of the span. For a span of 250, a tenth is 25, the power
  // 10 and the step floor(2.5) * 10 = 20; with min 5 and max 255 the ticks run from 20 to 240.
  const float power = std::pow(10.f, std::floor(std::log10(span * 0.1f)));
  float step = std::floor(span / power * 0.1f) * power;
  if (!(step > 0)) step = power;  // span / power rounded just below 10
  // For a tiny span the tenth can underflow to 0, which makes the power 0 and the step 0 as well;
  // adding that would not advance the loop.
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  // The upper end is exclusive: a multiple that falls exactly on max gets no tick.
  for (float v = std::ceil(min / step) * step; v < max && ticks.size() < kMaxTicks; v += step) {
    ticks.push_back(v);
    // Stops when the step is below float resolution at v. Between 16777216 and 16777226 the step
    // is 1, but 16777216 + 1 rounds back to 16777216, so the list ends after one tick instead of
    // repeating it up to kMaxTicks.
    if (v + step == v) break;
  }
  return ticks;
}

// printf's right alignment of text in width characters.
std::string PadLeft(std::string text, size_t width) {
  // The test also protects the unsigned subtraction from wrapping; a text already wider is kept
  // whole.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

} // namespace

ReflectionLabelLists CollectReflectionLabels(const PowderPattern& pattern) {
  ReflectionLabelLists lists;
  for (long i = 0; i < pattern.GetComponentCount(); ++i) lists.push_back(pattern.GetComponent(i).GetReflectionLabels());
  return lists;
}

// ---------------------------------------------------------------- conversions

int PowderGraphView::TwoThetaToScreenX(float twoTheta) const {
  // Maps the 2theta limits to kMargin and to the right edge. With width 850 and a view of 10 to 50
  // degrees, 30 degrees lands at 20 * 800 / 40 + 50 = 450.
  return ToPixel((twoTheta - twoThetaMin) * float(width - kMargin) / Divisible(twoThetaMax - twoThetaMin) + kMargin);
}

// Spreads the points evenly by index, which agrees with TwoThetaToScreenX to within rounding
// because the 2theta grid is uniform and the limits lie on points. The division is in integers:
// with points 0 to 3 in a width of 850, point 1 is at 800 / 3 + 50 = 316.
int PowderGraphView::PointToScreenX(long point) const {
  const long span = lastPoint != firstPoint ? lastPoint - firstPoint : 1;
  return ToPixel(static_cast<double>((point - firstPoint) * long(width - kMargin) / span + kMargin));
}

// Subtracts from the axis line because y grows downwards. With height 500 the minimum is at 450
// and the maximum at 450 - 400 = 50.
int PowderGraphView::IntensityToScreenY(float intensity) const {
  return ToPixel(float(height - kMargin) -
                 (intensity - intensityMin) * float(height - 2 * kMargin) / Divisible(intensityMax - intensityMin));
}

// Inverse of TwoThetaToScreenX, without clamping: a pointer left of the axis gives an angle below
// twoThetaMin.
float PowderGraphView::ScreenXToTwoTheta(int x) const {
  return float(x - kMargin) * (twoThetaMax - twoThetaMin) / Divisible(float(width - kMargin)) + twoThetaMin;
}

// Inverse of IntensityToScreenY. With height 500 and a view of 0 to 1000, y = 250 gives 200 * 1000
// / 400 = 500.
float PowderGraphView::ScreenYToIntensity(int y) const {
  return float(height - kMargin - y) * (intensityMax - intensityMin) / Divisible(float(height - 2 * kMargin)) +
         intensityMin;
}

// ----------------------------------------------------------------- data, view

void PowderPatternGraphModel::SetPattern(const ZynVector<float>& observed, const ZynVector<float>& calculated,
                                         float firstTwoTheta, float twoThetaStep, const ZynVector<float>& sigma,
                                         const RefinableObjClock& gridClock, ReflectionLabelLists labels) {
  const Guard guard(mLock);
  const long n = observed.size();
  mObserved = observed;
  mCalculatedCount = std::min(calculated.size(), n);
  // Calculated values and sigma one per observed point, 0 where missing.
  for (auto [target, source] : {std::pair{&mCalculated, &calculated}, std::pair{&mSigma, &sigma}}) {
    *target = *source;
    // Measured on the source, before the target takes n elements. With 5 observed and 3 calculated
    // values, given is 3 and elements 3 and 4 are zeroed; a longer source is cut to n and nothing
    // is filled.
    const long given = std::min(source->size(), n);
    target->ResizeKeepValues(n);
    for (long i = given; i < n; ++i) (*target)(i) = 0;
  }
  mTwoThetaStep = twoThetaStep;
  mTwoTheta.Resize(n);
  for (long i = 0; i < n; ++i) mTwoTheta(i) = firstTwoTheta + twoThetaStep * float(i);
  // The angles are held in degrees from here on, while mTwoThetaStep stays in radians; AddLabels
  // depends on that difference.
  mTwoTheta *= kRadToDeg;
  // Must follow the rebuilding of mTwoTheta, which both ViewFitsData and the reset read. View
  // changes tick mViewClock, so new calculated values on an unchanged grid leave a zoom in place.
  if (!mViewIsSet || gridClock > mViewClock || !ViewFitsData()) ResetViewLocked();
  mLabels = std::move(labels);
}

bool PowderPatternGraphModel::ViewFitsData() const {
  const long n = mTwoTheta.size();
  // With fewer than two points the one acceptable range is 0 to 0, which is also what a reset
  // gives for a single point.
  if (n < 2) return mView.firstPoint == 0 && mView.lastPoint == 0;
  return mView.firstPoint >= 0 && mView.firstPoint < mView.lastPoint && mView.lastPoint < n;
}

void PowderPatternGraphModel::ResetView() {
  const Guard guard(mLock);
  ResetViewLocked();
}

// Separate from ResetView because SetPattern and HandleMouse call it with mLock already held, and
// a std::mutex must not be locked twice by one thread.
void PowderPatternGraphModel::ResetViewLocked() {
  const long n = mTwoTheta.size();
  if (n == 0) return;
  mView.intensityMax = mObserved.Max();
  mView.intensityMin = mObserved.Min();
  // Stops at the calculated count so that the zeros padded behind it do not pull the minimum down
  // to 0.
  for (long i = 0; i < mCalculatedCount; ++i) {
    mView.intensityMax = std::max(mView.intensityMax, mCalculated(i));
    mView.intensityMin = std::min(mView.intensityMin, mCalculated(i));
  }
  // Comes before the span test on purpose: for intensities from -5 to -1 the minimum becomes 0,
  // the maximum of -1 then fails the test, and the view is 0 to 1.
  if (mView.intensityMin < 0) mView.intensityMin = 0;
  // A flat (or wholly negative) pattern still needs an intensity span.
  if (!(mView.intensityMax > mView.intensityMin)) mView.intensityMax = mView.intensityMin + 1;
  mView.twoThetaMax = mTwoTheta.Max();
  mView.twoThetaMin = mTwoTheta.Min();
  mView.firstPoint = 0;
  mView.lastPoint = n - 1;
  mViewIsSet = true;
  mViewClock.Tick();
}

// Needs at least two points, or the clamp bounds would cross. First is settled before last because
// the lower bound of last depends on it: with 100 points, 120 to 130 becomes 98 to 99, and 40 to
// 40 becomes 40 to 41.
void PowderPatternGraphModel::SettlePointView() {
  const long n = mTwoTheta.size();
  long& first = mView.firstPoint;
  long& last = mView.lastPoint;
  first = std::clamp(first, 0L, n - 2);
  last = std::clamp(last, first + 1, n - 1);
  mView.twoThetaMin = mTwoTheta(first);
  mView.twoThetaMax = mTwoTheta(last);
  mViewClock.Tick();
}

// The arguments need not be in order: 50 and 10 show points 50 to 51.
void PowderPatternGraphModel::ShowPoints(long first, long last) {
  const Guard guard(mLock);
  if (!HasTwoPoints()) return;
  mView.firstPoint = first;
  mView.lastPoint = last;
  SettlePointView();
}

PowderGraphView PowderPatternGraphModel::View() const {
  const Guard guard(mLock);
  return mView;
}

long PowderPatternGraphModel::PointCount() const {
  const Guard guard(mLock);
  return mTwoTheta.size();
}

long PowderPatternGraphModel::CalculatedPointCount() const {
  const Guard guard(mLock);
  return mCalculatedCount;
}

// ---------------------------------------------------------------------- picture

bool PowderPatternGraphModel::Draw(int width, int height, const TextMeasure& measure, GraphPicture& picture) {
  // The painting thread does not wait for a data update. On failure the caller's picture is left
  // as it was, since it is cleared after the lock is taken.
  std::unique_lock<std::mutex> guard(mLock, std::try_to_lock);
  if (!guard.owns_lock()) return false;
  picture.lines.clear();
  picture.texts.clear();
  mView.width = width;
  mView.height = height;
  // Returns true with an empty picture, so the window is painted blank. The fit test also keeps
  // the indexing below inside the data.
  if (!HasTwoPoints() || !ViewFitsData()) return true;
  const PowderGraphView& v = mView;
  const int margin = kMargin;
  // The bars are one sigma tall in total: observed 100 with sigma 10 gives a bar from 95 to 105.
  // They enter the list ahead of the axes and curves.
  for (long i = v.firstPoint; i <= v.lastPoint; ++i) {
    const int x = v.PointToScreenX(i);
    picture.lines.push_back({GraphPen::LightGrey, x, v.IntensityToScreenY(mObserved(i) - 0.5f * mSigma(i)), x,
                             v.IntensityToScreenY(mObserved(i) + 0.5f * mSigma(i))});
  }
  picture.lines.push_back({GraphPen::Black, margin, height - margin, margin, margin});
  picture.lines.push_back({GraphPen::Black, margin, height - margin, width, height - margin});
  AddTicks(picture, measure);
  // The calculated curve stops at the last calculated point.
  const std::pair<GraphPen, const ZynVector<float>*> curves[] = {{GraphPen::Cyan, &mObserved},
                                                                 {GraphPen::Red, &mCalculated}};
  for (const auto& [pen, curve] : curves) {
    // When nothing is calculated this is -1 and the segment loop does not run. Each segment joins
    // point i - 1 to i, hence the start at firstPoint + 1.
    const long last = curve == &mCalculated ? std::min(v.lastPoint, mCalculatedCount - 1) : v.lastPoint;
    for (long i = v.firstPoint + 1; i <= last; ++i)
      picture.lines.push_back({pen, v.PointToScreenX(i - 1), v.IntensityToScreenY((*curve)(i - 1)),
                               v.PointToScreenX(i), v.IntensityToScreenY((*curve)(i))});
  }
  if (mShowLabels) AddLabels(picture, measure);
  return true;
}

void PowderPatternGraphModel::AddTicks(GraphPicture& picture, const TextMeasure& measure) const {
  const PowderGraphView& v = mView;
  const int margin = kMargin;
  for (float value : TickValues(v.intensityMin, v.intensityMax)) {
    const int y = v.IntensityToScreenY(value);
    picture.lines.push_back({GraphPen::Black, margin - 3, y, margin + 3, y});
    std::string text = FormatGeneral(value);
    // Measured before the text is moved into the picture. The label ends at the axis line and is
    // centred on its tick: a 30 pixel wide text starts at x = 20.
    const TextExtent size = measure(text);
    picture.texts.push_back({std::move(text), margin - size.width, y - size.height / 2});
  }
  for (float value : TickValues(v.twoThetaMin, v.twoThetaMax)) {
    const int x = v.TwoThetaToScreenX(value);
    picture.lines.push_back({GraphPen::Black, x, v.height - margin - 3, x, v.height - margin + 3});
    std::string text = FormatGeneral(value);
    const TextExtent size = measure(text);
    // Centred under its tick, but whole: the axis runs to the right edge.
    const int left = std::min(x - size.width / 2, v.width - size.width);
    picture.texts.push_back({std::move(text), left, v.height - margin + size.height});
  }
}

// Each label above the higher curve at its point, on one of four levels in
// turn; labels outside the 2theta view are skipped and take no level.
void PowderPatternGraphModel::AddLabels(GraphPicture& picture, const TextMeasure& measure) const {
  const PowderGraphView& v = mView;
  const long lastIndex = mTwoTheta.size() - 1;
  // Back to radians, the unit of the label positions and of mTwoThetaStep in the division below.
  const double firstTwoTheta = mTwoTheta(0) * kDegToRadDouble;
  int level = 1;
  for (const std::vector<ReflectionLabel>& list : mLabels) {
    for (const auto& [position, label] : list) {
      const double degrees = position * kRadToDegDouble;
      // The negated form also skips a label whose position is NaN.
      if (!(v.twoThetaMin <= degrees && degrees <= v.twoThetaMax)) continue;
      const int x = v.TwoThetaToScreenX(static_cast<float>(degrees));
      // The point under the label, within the data whatever the step.
      const double offset = (position - firstTwoTheta) / mTwoThetaStep;
      // Truncates to the point at or before the label: start 0.5, step 0.25 and position 1.4 give
      // offset 3.6 and point 3. A zero step makes the offset infinite or NaN, which selects point
      // 0.
      const long k = std::isfinite(offset) ? static_cast<long>(std::clamp(offset, 0.0, double(lastIndex))) : 0;
      const bool calculated = k < mCalculatedCount;
      // Past the calculated points the padded 0 must not take part, as it would win over a
      // negative observed value.
      const int y = v.IntensityToScreenY(!calculated || mObserved(k) >= mCalculated(k) ? mObserved(k) : mCalculated(k));
      picture.lines.push_back({GraphPen::Black, x, y - 5, x, y - 10});
      const TextExtent size = measure(label);
      // With a text height of 12, level 1 spans y - 22 to y - 10, just above the marker line, and
      // level 4 starts at y - 58. The level carries on from one component's list to the next, so
      // neighbours from different lists are staggered too.
      picture.texts.push_back({label, x - size.width / 2, y - size.height * level - 10});
      if (++level == 5) level = 1;
    }
  }
}

// ------------------------------------------------------------------------ input

std::string PowderPatternGraphModel::StatusText(float twoTheta, float intensity, long pointIndex) {
  // Padding to fixed widths keeps the later fields in place as the pointer moves; longer numbers
  // still push them to the right.
  return "2Theta=" + PadLeft(FormatFixed(twoTheta, 2), 6) + "    ,I=" + PadLeft(FormatFixed(intensity, 2), 12) +
         ".   pixel=#" + FormatLong(pointIndex);
}

GraphMouseResponse PowderPatternGraphModel::HandleMouse(const GraphMouseEvent& event, int width, int height,
                                                        const PointIndexLookup& pointIndexAt) {
  using Kind = GraphMouseEvent::Kind;
  GraphMouseResponse response;
  if (event.kind == Kind::LeaveWindow) return response;
  std::unique_lock<std::mutex> guard(mLock, std::try_to_lock);
  // A drag cannot outlive a missed event: the data may be changing, and the button release may be
  // the event that was dropped.
  if (!guard.owns_lock()) {
    mDragging = false;
    return response;
  }
  // The size has to be stored before the conversions below, which read it from the view.
  mView.width = width;
  mView.height = height;
  // Leaves mDragging as it is. If the button was released out here, the next motion inside without
  // a button ends the drag without zooming.
  if (event.x > width || event.y > height) return response;
  const float twoTheta = mView.ScreenXToTwoTheta(event.x);
  const float intensity = mView.ScreenYToIntensity(event.y);
  // The lookup takes radians and runs while mLock is held, so it must not call back into a method
  // of this model that locks.
  response.statusText = StatusText(twoTheta, intensity, pointIndexAt(static_cast<float>(twoTheta * kDegToRadDouble)));

  const bool dragging =
      event.kind == Kind::Motion && (event.leftIsDown || event.middleIsDown || event.rightIsDown);
  // A drag starts at the first motion with the left button down, not at the press itself, so a
  // plain click leaves no start point.
  if (dragging && event.leftIsDown && !mDragging) {
    mDragging = true;
    mDragStartTwoTheta = twoTheta;
    mDragStartIntensity = intensity;
  } else if (event.kind == Kind::LeftUp && mDragging) {
    mDragging = false;
    // Small jitters do not zoom: the rectangle must cover 0.1 degrees and 2% of the top intensity,
    // which is 20 for a maximum of 1000. One lying wholly below zero intensity is ignored as well.
    const bool wide = std::fabs(twoTheta - mDragStartTwoTheta) >= 0.1f;
    const bool tall = std::fabs(mDragStartIntensity - intensity) >= std::fabs(0.02f * mView.intensityMax);
    // Equal intensities can pass "tall" only at a zero maximum; they span nothing.
    const bool spansIntensity = intensity != mDragStartIntensity;
    if (wide && tall && spansIntensity && std::max(intensity, mDragStartIntensity) >= 0 && HasTwoPoints()) {
      ZoomToDrag(twoTheta, intensity);
      response.redraw = true;
    }
  } else {
    // Motion with a button held also arrives here while a drag is running and must not end it;
    // other events do.
    if (!dragging) mDragging = false;
    if (event.kind == Kind::LeftDoubleClick) {
      ResetViewLocked();
      response.redraw = true;
    } else if (event.kind == Kind::RightDown) {
      response.showPopupMenu = true;
      response.popupX = event.x;
      response.popupY = event.y;
    }
  }
  return response;
}

// The view of the rectangle dragged from the start to (twoTheta, intensity):
// the intensities as dragged, the 2theta limits snapped to the points.
void PowderPatternGraphModel::ZoomToDrag(float twoTheta, float intensity) {
  mView.intensityMin = std::min(intensity, mDragStartIntensity);
  mView.intensityMax = std::max(intensity, mDragStartIntensity);
  const float low = std::min(twoTheta, mDragStartTwoTheta);
  const float high = std::max(twoTheta, mDragStartTwoTheta);
  const long n = mTwoTheta.size();
  long first = -1, last = -1;
  // Takes the first point at or above each limit. With points at 10, 11, 12 and 13 degrees, a drag
  // from 10.4 to 12.5 shows 11 to 13. A limit beyond the last point finds nothing and keeps the
  // old index.
  for (long i = 0; i < n && (first < 0 || last < 0); ++i) {
    if (first < 0 && mTwoTheta(i) >= low) first = i;
    if (last < 0 && mTwoTheta(i) >= high) last = i;
  }
  if (first >= 0) mView.firstPoint = first;
  if (last >= 0) mView.lastPoint = last;
  if (mView.firstPoint >= n - 1) mView.firstPoint = n - 2;
  if (mView.lastPoint >= n) mView.lastPoint = n - 1;
  SettlePointView();
}

void PowderPatternGraphModel::HandleWheel(int rotation, int notch) {
  const Guard guard(mLock);
  if (HasTwoPoints()) {
    long& first = mView.firstPoint;
    long& last = mView.lastPoint;
    // One event moves the view by one step however many notches it reports. Last is limited first
    // and first follows from it, so the span survives at the end: with 1000 points, 820 to 980
    // becomes 839 to 999.
    if (rotation >= notch) {
      const long pointSpan = last - first;
      last = std::min(last + pointSpan / 8, mTwoTheta.size() - 1);
      first = last - pointSpan;
      SettlePointView();
    }
    if (rotation <= -notch) {
      const long pointSpan = last - first;
      // The mirror case: first stops at 0 and last follows, which again keeps the span.
      first = std::max(first - pointSpan / 8, 0L);
      last = first + pointSpan;
      SettlePointView();
    }
  }
  mViewClock.Tick();
}

bool PowderPatternGraphModel::HandleKey(int keyCode) {
  const Guard guard(mLock);
  PowderGraphView& v = mView;
  long& first = v.firstPoint;
  long& last = v.lastPoint;
  const long n = mTwoTheta.size();
  const float span = v.intensityMax - v.intensityMin;
  // Point zooms in float, so that 0.8 x 40 is 32 and not a hair less.
  const auto zoomPoints = [&](float factor) {
    // Scales half the range about its centre: 10 to 90 has centre 50 and half 40, so '+' gives 18
    // to 82 and '-' gives 0 to 100. Results outside the data or too narrow are left to
    // SettlePointView.
    const long centre = (first + last) / 2;
    const long half = (last - first) / 2;
    first = static_cast<long>(float(centre) - factor * float(half));
    last = static_cast<long>(float(centre) + factor * float(half));
  };
  bool known = true;
  switch (keyCode) {
  // The minimum stays put, so peaks grow or shrink from the bottom. The factors 0.8 and 1.25 undo
  // each other: 0 to 1000 becomes 0 to 800 and then 0 to 1000 again.
  case '*': v.intensityMax = v.intensityMin + span * 4 * 0.2f; break;
  case '/': v.intensityMax = v.intensityMin + span * 5 * 0.25f; break;
  case kKeyUp:
    // Moves both limits by an eighth of the span taken before the switch, so the span is
    // unchanged: 0 to 800 becomes 100 to 900.
    v.intensityMin += span * 0.125f;
    v.intensityMax += span * 0.125f;
    break;
  case kKeyDown:
    v.intensityMin -= span * 0.125f;
    v.intensityMax -= span * 0.125f;
    break;
  case '+':
  case '-':
  case kKeyLeft:
  case kKeyRight:
    if (!HasTwoPoints()) break;
    if (keyCode == '+') zoomPoints(0.8f);
    if (keyCode == '-') {
      zoomPoints(1.25f);
      first = std::max(first, 0L);
      last = std::min(last, n - 1);
    }
    if (keyCode == kKeyLeft) {
      const long pointSpan = last - first;
      first = std::max(first - pointSpan / 8, 0L);
      last = first + pointSpan;
    }
    if (keyCode == kKeyRight) {
      const long pointSpan = last - first;
      last = std::min(last + pointSpan / 8, n - 1);
      first = last - pointSpan;
    }
    SettlePointView();
    break;
  default:
    known = false;
    std::cout << "WXPowderPatternGraph::OnKeyDown(): no command for key #" << keyCode << std::endl;
  }
  // Needed for the intensity keys, which bypass SettlePointView: without a tick, a grid changed
  // before the key press would still look newer than the view.
  mViewClock.Tick();
  return known;
}

std::string PowderPatternGraphModel::ToggleLabels() {
  const Guard guard(mLock);
  mShowLabels = !mShowLabels;
  // The text names what the next click will do, hence "Hide" while labels are shown.
  return mShowLabels ? "Hide Labels" : "Show Labels";
}

bool PowderPatternGraphModel::ShowsLabels() const {
  const Guard guard(mLock);
  return mShowLabels;
}

} // namespace Marvane
