// The powder plot's model: view limits, conversions, zooms by wheel, keys
// and drags, the status text, the painted picture (ticks, curves, labels)
// and degenerate data.
#include "refobj/Units.h"
#include "view/PowderPatternGraphModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "refobj/RefinablePar.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

using Kind = GraphMouseEvent::Kind;
constexpr int kWidth = 500;
constexpr int kHeight = 300;
constexpr int kM = PowderGraphView::kMargin;

// Texts 6 pixels per character, 10 high.
TextExtent FixedMeasure(const std::string& text) { return {static_cast<int>(6 * text.size()), 10}; }

ZynVector<float> Values(long n, float (*f)(long)) {
  ZynVector<float> v(n);
  for (long i = 0; i < n; ++i) v(i) = f(i);
  return v;
}

// A pattern of n points from 10 degrees in steps of 0.05 degrees.
class GraphModelTest : public testing::Test {
protected:
  static constexpr float kFirst = 10 * kDegToRad;
  static constexpr float kStep = 0.05f * kDegToRad;

  void Feed(long n, float (*observed)(long), float (*calculated)(long), ReflectionLabelLists labels = {}) {
    model.SetPattern(Values(n, observed), Values(n, calculated), kFirst, kStep,
                     Values(n, [](long i) { return 2.f + float(i % 3); }), grid, std::move(labels));
  }
  static float Observed(long i) { return 100.f + 50.f * std::sin(float(i) * 0.1f); }
  static float Calculated(long i) { return 90.f + 60.f * std::cos(float(i) * 0.07f); }
  void FeedDefault(long n = 300, ReflectionLabelLists labels = {}) {
    Feed(n, Observed, Calculated, std::move(labels));
  }
  // A label half a step above point k, so that the point under it is plain.
  static ReflectionLabel LabelAt(long k, const std::string& text) { return {kFirst + kStep * (float(k) + 0.5f), text}; }
  // The window's view, for the conversions.
  PowderGraphView WindowView() const {
    PowderGraphView v = model.View();
    v.width = kWidth;
    v.height = kHeight;
    return v;
  }
  // The 2theta (degrees) of point i as the plot computes it.
  static float TwoThetaOf(long i) { return (kFirst + kStep * float(i)) * kRadToDeg; }

  void SetPointView(long first, long last) {
    model.ShowPoints(first, last);
    ASSERT_EQ(model.View().firstPoint, first);
    ASSERT_EQ(model.View().lastPoint, last);
  }

  GraphMouseResponse Mouse(Kind kind, int x, int y, bool left = false) {
    GraphMouseEvent event{kind, x, y};
    event.leftIsDown = left;
    return model.HandleMouse(event, kWidth, kHeight, [this](float radians) {
      lookedUp.push_back(radians);
      return 7L;
    });
  }
  // A left drag from (x1, y1) to (x2, y2), released there.
  void Drag(int x1, int y1, int x2, int y2) {
    Mouse(Kind::LeftDown, x1, y1, true);
    Mouse(Kind::Motion, x1, y1, true);
    Mouse(Kind::Motion, (x1 + x2) / 2, (y1 + y2) / 2, true);
    Mouse(Kind::LeftUp, x2, y2);
  }
  GraphPicture Paint() {
    GraphPicture picture;
    EXPECT_TRUE(model.Draw(kWidth, kHeight, FixedMeasure, picture));
    return picture;
  }

  MarvaneTest::Quiet quiet;
  RefinableObjClock grid;
  PowderPatternGraphModel model;
  std::vector<float> lookedUp;
};

TEST_F(GraphModelTest, FirstDataShowTheWholePatternOverBothCurves) {
  struct Case {
    std::vector<float> observed, calculated;
    float intensityMin, intensityMax;
  } cases[] = {
      {{1, 5, 3}, {2, 7, 4}, 1, 7},     // calculated reaches higher
      {{2, 9, 3}, {4, 5, 6}, 2, 9},     // observed reaches higher and lower
      {{1, 5, 3}, {2, 7, -1}, 0, 7},    // bottom raised to 0
      {{-4, -2}, {-3, -1}, 0, 1},       // all negative: a span is kept
      {{6, 6, 6}, {6, 6, 6}, 6, 7},     // flat: a span is kept
  };
  for (const Case& c : cases) {
    PowderPatternGraphModel fresh;
    fresh.SetPattern(ToZynVector(c.observed), ToZynVector(c.calculated), kFirst, kStep,
                     ZynVector<float>(long(c.observed.size())), grid, {});
    const PowderGraphView v = fresh.View();
    EXPECT_EQ(v.intensityMin, c.intensityMin);
    EXPECT_EQ(v.intensityMax, c.intensityMax);
    EXPECT_EQ(v.firstPoint, 0);
    EXPECT_EQ(v.lastPoint, long(c.observed.size()) - 1);
    EXPECT_EQ(v.twoThetaMin, TwoThetaOf(0));
    EXPECT_EQ(v.twoThetaMax, TwoThetaOf(long(c.observed.size()) - 1));
  }
}

TEST_F(GraphModelTest, NewDataOnTheSameGridKeepAZoomedViewAndANewGridResetsIt) {
  FeedDefault();
  SetPointView(100, 180);
  FeedDefault();
  EXPECT_EQ(model.View().firstPoint, 100);
  EXPECT_EQ(model.View().lastPoint, 180);
  grid.Tick();  // an import or a simulation
  FeedDefault();
  EXPECT_EQ(model.View().firstPoint, 0);
  EXPECT_EQ(model.View().lastPoint, 299);
  // Fewer points on the "same" grid: a view beyond them is reset too.
  SetPointView(200, 280);
  FeedDefault(150);
  EXPECT_EQ(model.View().lastPoint, 149);
}

TEST_F(GraphModelTest, WheelAndKeysMoveAndZoomThePointView) {
  struct Case {
    const char* what;
    int key;     // 0: the wheel
    int wheel;   // rotation, one notch = 120
    long first, last;
  } cases[] = {
      {"wheel forward", 0, 120, 110, 190},
      {"wheel back", 0, -120, 90, 170},
      {"wheel below a notch", 0, 60, 100, 180},
      {"+", '+', 0, 108, 172},
      {"-", '-', 0, 90, 190},
      {"left", PowderPatternGraphModel::kKeyLeft, 0, 90, 170},
      {"right", PowderPatternGraphModel::kKeyRight, 0, 110, 190},
  };
  FeedDefault(400);
  for (const Case& c : cases) {
    SetPointView(100, 180);
    if (c.key == 0) model.HandleWheel(c.wheel, 120);
    else EXPECT_TRUE(model.HandleKey(c.key));
    const PowderGraphView v = model.View();
    EXPECT_EQ(v.firstPoint, c.first) << c.what;
    EXPECT_EQ(v.lastPoint, c.last) << c.what;
    // The 2theta view snaps to the points.
    EXPECT_EQ(v.twoThetaMin, TwoThetaOf(c.first)) << c.what;
    EXPECT_EQ(v.twoThetaMax, TwoThetaOf(c.last)) << c.what;
  }
}

TEST_F(GraphModelTest, PointViewStopsAtTheEndsOfThePattern) {
  FeedDefault(300);
  SetPointView(0, 80);
  model.HandleKey(PowderPatternGraphModel::kKeyLeft);
  model.HandleWheel(-120, 120);
  EXPECT_EQ(model.View().firstPoint, 0);
  EXPECT_EQ(model.View().lastPoint, 80);
  SetPointView(219, 299);
  model.HandleKey(PowderPatternGraphModel::kKeyRight);
  model.HandleWheel(120, 120);
  EXPECT_EQ(model.View().firstPoint, 219);
  EXPECT_EQ(model.View().lastPoint, 299);
  model.ResetView();
  model.HandleKey('-');
  EXPECT_EQ(model.View().firstPoint, 0);
  EXPECT_EQ(model.View().lastPoint, 299);
}

TEST_F(GraphModelTest, IntensityKeysZoomAndShift) {
  FeedDefault();
  const PowderGraphView before = model.View();
  const float span = before.intensityMax - before.intensityMin;
  struct Case {
    int key;
    float min, max;  // in spans above the old minimum
  } cases[] = {
      {'*', 0, 0.8f},
      {'/', 0, 1.25f},
      {PowderPatternGraphModel::kKeyUp, 0.125f, 1.125f},
      {PowderPatternGraphModel::kKeyDown, -0.125f, 0.875f},
  };
  for (const Case& c : cases) {
    model.ResetView();
    EXPECT_TRUE(model.HandleKey(c.key));
    const PowderGraphView v = model.View();
    EXPECT_NEAR(v.intensityMin, before.intensityMin + c.min * span, 1e-3) << c.key;
    EXPECT_NEAR(v.intensityMax, before.intensityMin + c.max * span, 1e-3) << c.key;
    EXPECT_EQ(v.firstPoint, before.firstPoint);
    EXPECT_EQ(v.lastPoint, before.lastPoint);
  }
}

TEST_F(GraphModelTest, UnknownKeysPrintTheirCodeAndChangeNothing) {
  FeedDefault();
  const PowderGraphView before = model.View();
  quiet.Clear();
  EXPECT_FALSE(model.HandleKey('q'));
  EXPECT_EQ(quiet.Output(), "WXPowderPatternGraph::OnKeyDown(): no command for key #113\n");
  const PowderGraphView after = model.View();
  EXPECT_EQ(after.firstPoint, before.firstPoint);
  EXPECT_EQ(after.intensityMax, before.intensityMax);
}

TEST_F(GraphModelTest, ConversionsMapTheViewOntoTheWindow) {
  FeedDefault();
  SetPointView(100, 180);
  PowderGraphView v = model.View();
  v.width = kWidth;
  v.height = kHeight;
  EXPECT_EQ(v.TwoThetaToScreenX(v.twoThetaMin), kM);
  EXPECT_EQ(v.PointToScreenX(100), kM);
  EXPECT_EQ(v.PointToScreenX(180), kWidth);
  EXPECT_EQ(v.PointToScreenX(140), kM + (kWidth - kM) / 2);
  EXPECT_EQ(v.IntensityToScreenY(v.intensityMin), kHeight - kM);
  EXPECT_NEAR(v.IntensityToScreenY(v.intensityMax), kM, 1);
  EXPECT_FLOAT_EQ(v.ScreenXToTwoTheta(kM), v.twoThetaMin);
  EXPECT_FLOAT_EQ(v.ScreenXToTwoTheta(kWidth), v.twoThetaMax);
  EXPECT_FLOAT_EQ(v.ScreenYToIntensity(kHeight - kM), v.intensityMin);
  EXPECT_FLOAT_EQ(v.ScreenYToIntensity(kM), v.intensityMax);
  // Screen to data and back lands on the same pixel.
  for (int x = kM; x <= kWidth; x += 37) EXPECT_NEAR(v.TwoThetaToScreenX(v.ScreenXToTwoTheta(x)), x, 1);
  for (int y = kM; y <= kHeight - kM; y += 23) EXPECT_NEAR(v.IntensityToScreenY(v.ScreenYToIntensity(y)), y, 1);
}

TEST_F(GraphModelTest, DegenerateViewsGiveFinitePixels) {
  struct Case {
    PowderGraphView view;
  } cases[] = {
      {{kWidth, kHeight, 5, 5, 10, 10, 3, 3}},            // zero spans, first = last
      {{40, 80, 100, 0, 10, 20, 0, 10}},                  // window inside its margins
      {{kWidth, kHeight, 1e30f, -1e30f, 0, 1e-30f, 0, 1}}, // far beyond the window
      {{kWidth, kHeight, NAN, 0, NAN, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const PowderGraphView& v = c.view;
    for (float value : {0.f, 7.f, 1e20f}) {
      EXPECT_LE(std::abs(v.TwoThetaToScreenX(value)), 1 << 30);
      EXPECT_LE(std::abs(v.IntensityToScreenY(value)), 1 << 30);
    }
    EXPECT_LE(std::abs(v.PointToScreenX(5)), 1 << 30);
    EXPECT_FALSE(std::isinf(v.ScreenXToTwoTheta(10)));
    EXPECT_FALSE(std::isinf(v.ScreenYToIntensity(10)));
  }
}

TEST_F(GraphModelTest, StatusTextFollowsThePointer) {
  struct Case {
    float twoTheta, intensity;
    long index;
  } cases[] = {{12.25f, 1234.5f, 42}, {-3.125f, -0.5f, -1}, {123.456f, 98765432.f, 123456789}};
  for (const Case& c : cases) {
    char expected[128];
    std::snprintf(expected, sizeof expected, "2Theta=%6.2f    ,I=%12.2f.   pixel=#%ld", c.twoTheta, c.intensity,
                  c.index);
    EXPECT_EQ(PowderPatternGraphModel::StatusText(c.twoTheta, c.intensity, c.index), expected);
  }
  FeedDefault();
  PowderGraphView v = model.View();
  v.width = kWidth;
  v.height = kHeight;
  const GraphMouseResponse response = Mouse(Kind::Motion, 200, 120);
  ASSERT_EQ(lookedUp.size(), 1u);
  EXPECT_NEAR(lookedUp[0], v.ScreenXToTwoTheta(200) * kDegToRad, 1e-6);
  EXPECT_EQ(response.statusText,
            PowderPatternGraphModel::StatusText(v.ScreenXToTwoTheta(200), v.ScreenYToIntensity(120), 7));
  // Leaving the window, or a pointer beyond its size, says nothing.
  EXPECT_EQ(Mouse(Kind::LeaveWindow, 200, 120).statusText, "");
  EXPECT_EQ(Mouse(Kind::Motion, kWidth + 1, 120).statusText, "");
  EXPECT_EQ(Mouse(Kind::Motion, 200, kHeight + 1).statusText, "");
  EXPECT_EQ(lookedUp.size(), 1u);
}

TEST_F(GraphModelTest, LeftDragZoomsToTheRectangleWithTwoThetaOnPoints) {
  FeedDefault();
  const PowderGraphView whole = model.View();
  PowderGraphView v = whole;
  v.width = kWidth;
  v.height = kHeight;
  for (bool rightToLeft : {false, true}) {
    model.ResetView();
    if (rightToLeft) Drag(400, 80, 150, 200);
    else Drag(150, 200, 400, 80);
    const PowderGraphView zoomed = model.View();
    EXPECT_FLOAT_EQ(zoomed.intensityMin, v.ScreenYToIntensity(200));
    EXPECT_FLOAT_EQ(zoomed.intensityMax, v.ScreenYToIntensity(80));
    // first: the first point at or above the smaller 2theta; last likewise.
    const float low = v.ScreenXToTwoTheta(150), high = v.ScreenXToTwoTheta(400);
    EXPECT_GE(TwoThetaOf(zoomed.firstPoint), low);
    EXPECT_LT(TwoThetaOf(zoomed.firstPoint - 1), low);
    EXPECT_GE(TwoThetaOf(zoomed.lastPoint), high);
    EXPECT_LT(TwoThetaOf(zoomed.lastPoint - 1), high);
    EXPECT_EQ(zoomed.twoThetaMin, TwoThetaOf(zoomed.firstPoint));
    EXPECT_EQ(zoomed.twoThetaMax, TwoThetaOf(zoomed.lastPoint));
    EXPECT_FALSE(model.IsDragging());
  }
  // A double click returns to the whole pattern.
  EXPECT_TRUE(Mouse(Kind::LeftDoubleClick, 200, 200).redraw);
  EXPECT_EQ(model.View().firstPoint, whole.firstPoint);
  EXPECT_EQ(model.View().lastPoint, whole.lastPoint);
  EXPECT_EQ(model.View().intensityMax, whole.intensityMax);
}

TEST_F(GraphModelTest, SmallOrNegativeDragsDoNotZoom) {
  Feed(300, Observed, [](long i) { return Calculated(i) - 100; });  // the view starts at 0
  PowderGraphView v = model.View();
  v.width = kWidth;
  v.height = kHeight;
  const int narrow = kM + 1;  // less than 0.1 degree of 2theta from kM
  ASSERT_LT(v.ScreenXToTwoTheta(narrow) - v.ScreenXToTwoTheta(kM), 0.1f);
  const int low = kHeight - kM - 1;  // less than 2% of the maximum from the bottom
  ASSERT_LT(v.ScreenYToIntensity(low) - v.ScreenYToIntensity(kHeight - kM), 0.02f * v.intensityMax);
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {
      {kM, 100, narrow, 200},
      {100, kHeight - kM, 300, low},
      {100, kHeight - 10, 300, kHeight - 5},  // wholly below intensity 0
  };
  ASSERT_LT(v.ScreenYToIntensity(kHeight - 10), 0);
  for (const Case& c : cases) {
    model.ResetView();
    Drag(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(model.View().firstPoint, 0);
    EXPECT_EQ(model.View().intensityMax, v.intensityMax);
    EXPECT_FALSE(model.IsDragging());
  }
}

TEST_F(GraphModelTest, ADragReleasedOutsideIsCancelledByTheNextPlainEvent) {
  FeedDefault();
  Mouse(Kind::Motion, 100, 100, true);
  Mouse(Kind::Motion, 300, 150, true);
  Mouse(Kind::LeftUp, kWidth + 20, 150);  // not seen: beyond the window
  Mouse(Kind::LeaveWindow, 300, 150);
  EXPECT_TRUE(model.IsDragging());
  Mouse(Kind::Motion, 300, 150);  // a plain motion
  EXPECT_FALSE(model.IsDragging());
  Mouse(Kind::LeftUp, 400, 200);
  EXPECT_EQ(model.View().firstPoint, 0);
  EXPECT_EQ(model.View().lastPoint, 299);
}

TEST_F(GraphModelTest, RightButtonOpensThePopupMenu) {
  FeedDefault();
  const GraphMouseResponse response = Mouse(Kind::RightDown, 123, 45);
  EXPECT_TRUE(response.showPopupMenu);
  EXPECT_EQ(response.popupX, 123);
  EXPECT_EQ(response.popupY, 45);
  EXPECT_FALSE(Mouse(Kind::RightUp, 123, 45).showPopupMenu);
  EXPECT_FALSE(Mouse(Kind::LeftDown, 123, 45).showPopupMenu);
}

const GraphText* FindText(const GraphPicture& picture, const std::string& text) {
  for (const GraphText& t : picture.texts)
    if (t.text == text) return &t;
  return nullptr;
}

bool HasLine(const GraphPicture& picture, const GraphLine& line) {
  for (const GraphLine& l : picture.lines)
    if (l.pen == line.pen && l.x1 == line.x1 && l.y1 == line.y1 && l.x2 == line.x2 && l.y2 == line.y2) return true;
  return false;
}

TEST_F(GraphModelTest, LabelsStandOnFourLevelsAboveTheHigherCurve) {
  // Five labels inside the view, in two components, with labels outside
  // the view between them.
  const ReflectionLabelLists labels = {
      {LabelAt(110, "(1 0 0)"), LabelAt(50, "(out 1)"), LabelAt(120, "(1 1 0)")},
      {LabelAt(130, "(1 1 1)"), LabelAt(250, "(out 2)"), LabelAt(140, "(2 0 0)"), LabelAt(150, "(2 1 0)")},
  };
  FeedDefault(300, labels);
  SetPointView(100, 180);
  const GraphPicture picture = Paint();
  const PowderGraphView v = WindowView();
  struct Expected {
    long point;
    const char* text;
    int level;
  } expected[] = {{110, "(1 0 0)", 1}, {120, "(1 1 0)", 2}, {130, "(1 1 1)", 3}, {140, "(2 0 0)", 4},
                  {150, "(2 1 0)", 1}};
  for (const Expected& e : expected) {
    const GraphText* text = FindText(picture, e.text);
    ASSERT_NE(text, nullptr) << e.text;
    const float top = std::max(Observed(e.point), Calculated(e.point));
    const int y = v.IntensityToScreenY(top);
    const int x = v.TwoThetaToScreenX(LabelAt(e.point, "").first * 57.29577951308232f);
    const TextExtent size = FixedMeasure(e.text);
    EXPECT_EQ(text->y, y - size.height * e.level - 10) << e.text;
    EXPECT_EQ(text->x, x - size.width / 2) << e.text;
    EXPECT_TRUE(HasLine(picture, {GraphPen::Black, x, y - 5, x, y - 10})) << e.text;
  }
  EXPECT_EQ(FindText(picture, "(out 1)"), nullptr);
  EXPECT_EQ(FindText(picture, "(out 2)"), nullptr);
}

TEST_F(GraphModelTest, HideLabelsHidesThemAndRenamesTheItem) {
  FeedDefault(300, {{LabelAt(10, "(1 0 0)")}});
  EXPECT_TRUE(model.ShowsLabels());
  EXPECT_EQ(model.ToggleLabels(), "Show Labels");
  EXPECT_FALSE(model.ShowsLabels());
  EXPECT_EQ(FindText(Paint(), "(1 0 0)"), nullptr);
  EXPECT_EQ(model.ToggleLabels(), "Hide Labels");
  EXPECT_NE(FindText(Paint(), "(1 0 0)"), nullptr);
}

TEST_F(GraphModelTest, PictureHasSigmaBarsAxesAndBothCurves) {
  FeedDefault(300);
  SetPointView(100, 180);
  const GraphPicture picture = Paint();
  const PowderGraphView v = WindowView();
  size_t counts[4] = {0, 0, 0, 0};
  for (const GraphLine& l : picture.lines) ++counts[int(l.pen)];
  EXPECT_EQ(counts[int(GraphPen::LightGrey)], 81u);  // one bar per point of the view
  EXPECT_EQ(counts[int(GraphPen::Cyan)], 80u);
  EXPECT_EQ(counts[int(GraphPen::Red)], 80u);
  EXPECT_TRUE(HasLine(picture, {GraphPen::Black, kM, kHeight - kM, kM, kM}));
  EXPECT_TRUE(HasLine(picture, {GraphPen::Black, kM, kHeight - kM, kWidth, kHeight - kM}));
  const long i = 140;
  const float sigma = 2.f + float(i % 3);
  EXPECT_TRUE(HasLine(picture, {GraphPen::LightGrey, v.PointToScreenX(i), v.IntensityToScreenY(Observed(i) - 0.5f * sigma),
                                v.PointToScreenX(i), v.IntensityToScreenY(Observed(i) + 0.5f * sigma)}));
  EXPECT_TRUE(HasLine(picture, {GraphPen::Cyan, v.PointToScreenX(i - 1), v.IntensityToScreenY(Observed(i - 1)),
                                v.PointToScreenX(i), v.IntensityToScreenY(Observed(i))}));
  EXPECT_TRUE(HasLine(picture, {GraphPen::Red, v.PointToScreenX(i - 1), v.IntensityToScreenY(Calculated(i - 1)),
                                v.PointToScreenX(i), v.IntensityToScreenY(Calculated(i))}));
}

// The numbered ticks of the intensity axis (text right-aligned on the
// axis) for ranges whose steps follow from the span.
TEST_F(GraphModelTest, IntensityTicksAreRoundMultiples) {
  struct Case {
    float min, max;
    float first, step;
    int count;
  } cases[] = {
      {0, 1000, 0, 100, 10},      // span/10 = 100: steps of 100, the maximum itself excluded
      {0, 1234, 0, 100, 13},
      {3.2f, 7.9f, 3.2f, 0.4f, 12},  // span 4.7: p = 0.1, step 0.4
      {55, 3000, 200, 200, 14},      // span 2945: p = 100, step 200
  };
  for (const Case& c : cases) {
    PowderPatternGraphModel fresh;
    fresh.SetPattern(ToZynVector(std::vector<float>{c.min, c.max}), ToZynVector(std::vector<float>{c.min, c.max}),
                     kFirst, kStep, ZynVector<float>(2), grid, {});
    GraphPicture picture;
    ASSERT_TRUE(fresh.Draw(kWidth, kHeight, FixedMeasure, picture));
    PowderGraphView v = fresh.View();
    std::vector<std::string> ticks;
    for (const GraphText& t : picture.texts) {
      if (t.x + FixedMeasure(t.text).width != kM) continue;
      ticks.push_back(t.text);
      const int y = t.y + 5;  // the text is centred on its tick
      EXPECT_TRUE(HasLine(picture, {GraphPen::Black, kM - 3, y, kM + 3, y})) << t.text;
    }
    ASSERT_EQ(ticks.size(), size_t(c.count)) << c.min << "-" << c.max;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(ticks[k], FormatGeneral(c.first + float(k) * c.step));
    }
    EXPECT_EQ(v.IntensityToScreenY(c.min), kHeight - kM);
  }
}

TEST_F(GraphModelTest, TwoThetaTicksStandUnderTheAxis) {
  FeedDefault(300);  // 10 to 24.95 degrees: steps of 1
  const GraphPicture picture = Paint();
  const PowderGraphView v = WindowView();
  std::vector<std::string> ticks;
  for (const GraphText& t : picture.texts)
    if (t.y == kHeight - kM + FixedMeasure(t.text).height) ticks.push_back(t.text);
  std::vector<std::string> expected;
  for (float d = std::ceil(v.twoThetaMin); d < v.twoThetaMax; d += 1) expected.push_back(FormatGeneral(d));
  EXPECT_EQ(ticks, expected);
  ASSERT_FALSE(expected.empty());
  const int x = v.TwoThetaToScreenX(std::ceil(v.twoThetaMin));
  EXPECT_TRUE(HasLine(picture, {GraphPen::Black, x, kHeight - kM - 3, x, kHeight - kM + 3}));
}

// A tick next to the right edge, where the 2theta axis ends, keeps its
// number whole inside the window: it is moved left as far as it needs.
TEST_F(GraphModelTest, TwoThetaTickTextsStayInsideTheWindow) {
  FeedDefault(202);  // 10 to 20.05 degrees: the tick of 20 stands 2 pixels from the edge
  const GraphPicture picture = Paint();
  bool sawLast = false;
  for (const GraphText& t : picture.texts) {
    if (t.y != kHeight - kM + FixedMeasure(t.text).height) continue;
    EXPECT_GE(t.x, 0) << t.text;
    EXPECT_LE(t.x + FixedMeasure(t.text).width, kWidth) << t.text;
    sawLast = sawLast || t.text == "20";
  }
  EXPECT_TRUE(sawLast);
}

// A span far below the float resolution of its values cannot be stepped:
// the ticks stop instead of looping for ever.
TEST_F(GraphModelTest, TicksOfASpanTooFineForFloatEnd) {
  PowderPatternGraphModel fresh;
  const std::vector<float> values = {1e10f, 1e10f + 1024};
  fresh.SetPattern(ToZynVector(values), ToZynVector(values), kFirst, kStep, ZynVector<float>(2), grid, {});
  GraphPicture picture;
  ASSERT_TRUE(fresh.Draw(kWidth, kHeight, FixedMeasure, picture));
  EXPECT_LT(picture.texts.size(), 100u);
}

// Data that give no proper view: nothing divides by zero, nothing reads
// outside the data, and every event still answers.
TEST_F(GraphModelTest, DegenerateDataAreHandled) {
  struct Case {
    const char* what;
    std::vector<float> observed, calculated;
    float step;
  } cases[] = {
      {"no points", {}, {}, kStep},
      {"one point", {5}, {4}, kStep},
      {"no calculated values", {5, 6, 7}, {}, kStep},  // no calculated curve
      {"zero step", {5, 6, 7}, {4, 4, 4}, 0},
  };
  for (const Case& c : cases) {
    PowderPatternGraphModel fresh;
    fresh.SetPattern(ToZynVector(c.observed), ToZynVector(c.calculated), kFirst, c.step,
                     ZynVector<float>(long(c.observed.size())), grid, {{{kFirst, "(0 0 1)"}}});
    GraphPicture picture;
    EXPECT_TRUE(fresh.Draw(kWidth, kHeight, FixedMeasure, picture)) << c.what;
    for (int key : {int('+'), int('-'), int('*'), int('/'), int(PowderPatternGraphModel::kKeyLeft),
                    int(PowderPatternGraphModel::kKeyRight)})
      fresh.HandleKey(key);
    fresh.HandleWheel(120, 120);
    fresh.HandleWheel(-120, 120);
    const auto lookup = [](float) { return 0L; };
    for (Kind kind : {Kind::Motion, Kind::LeftUp, Kind::LeftDoubleClick}) {
      GraphMouseEvent event{kind, 100, 100};
      event.leftIsDown = kind == Kind::Motion;
      EXPECT_FALSE(fresh.HandleMouse(event, kWidth, kHeight, lookup).statusText.empty()) << c.what;
    }
    const PowderGraphView v = fresh.View();
    const long n = long(c.observed.size());
    EXPECT_GE(v.firstPoint, 0) << c.what;
    EXPECT_LE(v.lastPoint, std::max(n - 1, 0L)) << c.what;
    ASSERT_TRUE(fresh.Draw(kWidth, kHeight, FixedMeasure, picture));
    // Without two points nothing is drawn; else a bar per point and both
    // curves, the calculated one over its points (the double click made the
    // view whole again).
    size_t curves = 0;
    for (const GraphLine& l : picture.lines) curves += l.pen != GraphPen::Black;
    const long calculatedLines = std::max(long(c.calculated.size()) - 1, 0L);
    EXPECT_EQ(curves, n >= 2 ? size_t(2 * n - 1 + calculatedLines) : 0u) << c.what;
  }
}

// Calculated values for the first points only (the rest is not
// calculated): the red curve and the intensity range cover those points,
// and a label beyond them sits above the observed curve.
TEST_F(GraphModelTest, TheCalculatedCurveCoversOnlyTheCalculatedPoints) {
  const std::vector<float> observed = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  const std::vector<float> calculated = {4, 20, 6, 7, 8, 9};
  PowderPatternGraphModel fresh;
  fresh.SetPattern(ToZynVector(observed), ToZynVector(calculated), kFirst, kStep, ZynVector<float>(10), grid,
                   {{LabelAt(8, "(0 0 8)")}});
  EXPECT_EQ(6, fresh.CalculatedPointCount());
  const PowderGraphView v = fresh.View();
  EXPECT_EQ(4.f, v.intensityMin) << "no calculated zero beyond the calculated points";
  EXPECT_EQ(20.f, v.intensityMax);
  GraphPicture picture;
  ASSERT_TRUE(fresh.Draw(kWidth, kHeight, FixedMeasure, picture));
  long red = 0;
  for (const GraphLine& l : picture.lines)
    if (l.pen == GraphPen::Red) {
      ++red;
      EXPECT_LE(l.x2, fresh.View().PointToScreenX(5));
    }
  EXPECT_EQ(5, red);
  // The label's tick: from 5 to 10 pixels above the observed 13 at point 8.
  const int y = fresh.View().IntensityToScreenY(13);
  bool tick = false;
  for (const GraphLine& l : picture.lines) tick = tick || (l.pen == GraphPen::Black && l.y1 == y - 5 && l.y2 == y - 10);
  EXPECT_TRUE(tick);
}

TEST_F(GraphModelTest, ViewsKeepAtLeastTwoPoints) {
  Feed(2, [](long i) { return 1.f + float(i); }, [](long) { return 0.f; });
  model.HandleKey('+');  // centre 0, half 0
  EXPECT_EQ(model.View().firstPoint, 0);
  EXPECT_EQ(model.View().lastPoint, 1);
  FeedDefault(300);
  SetPointView(100, 102);
  model.HandleKey('+');  // centre 101, half 1: 101..101 before the floor
  EXPECT_EQ(model.View().lastPoint - model.View().firstPoint, 1);
  // A drag of 0.3 degree inside one step of 1 degree.
  model.SetPattern(ToZynVector(std::vector<float>{1, 9, 3}), ToZynVector(std::vector<float>{2, 8, 4}), kFirst,
                   1 * kDegToRad, ZynVector<float>(3), grid, {});
  const PowderGraphView v = WindowView();
  const auto xAt = [&](float degrees) {
    int x = kM;
    while (v.ScreenXToTwoTheta(x) < degrees) ++x;
    return x;
  };
  Drag(xAt(10.2f), 100, xAt(10.5f), 200);
  const PowderGraphView zoomed = model.View();
  EXPECT_LT(zoomed.intensityMax, v.intensityMax);  // the drag did zoom
  EXPECT_EQ(zoomed.firstPoint, 1);
  EXPECT_EQ(zoomed.lastPoint, 2);
  EXPECT_EQ(zoomed.twoThetaMin, (kFirst + 1 * kDegToRad) * kRadToDeg);
  EXPECT_GT(zoomed.twoThetaMax, zoomed.twoThetaMin);
}

// A label whose point cannot be computed (zero step: 0 / 0) stands on the
// first point.
TEST_F(GraphModelTest, LabelPointIsClampedToTheData) {
  model.SetPattern(ToZynVector(std::vector<float>{5, 6, 7}), ToZynVector(std::vector<float>{4, 8, 4}), 0, 0,
                   ZynVector<float>(3), grid, {{{0.f, "(0 0 1)"}}});
  model.HandleKey('/');  // leave room above the curves
  GraphPicture picture;
  ASSERT_TRUE(model.Draw(kWidth, kHeight, FixedMeasure, picture));
  const GraphText* text = FindText(picture, "(0 0 1)");
  ASSERT_NE(text, nullptr);
  const PowderGraphView v = WindowView();
  EXPECT_EQ(text->y, v.IntensityToScreenY(5) - 10 - 10);
}

TEST_F(GraphModelTest, LabelsAreCollectedFromEveryComponentInOrder) {
  PowderPattern pattern;
  auto* first = new PowderPatternBackground;
  auto* second = new PowderPatternBackground;
  first->GetReflectionLabels() = {{0.3f, "(1 0 0)"}, {0.4f, "(1 1 0)"}};
  second->GetReflectionLabels() = {{0.35f, "(0 0 2)"}};
  pattern.AddPowderPatternComponent(*first);
  pattern.AddPowderPatternComponent(*second);
  const ReflectionLabelLists expected = {first->GetReflectionLabels(), second->GetReflectionLabels()};
  EXPECT_EQ(CollectReflectionLabels(pattern), expected);
}

} // namespace
} // namespace Marvane
