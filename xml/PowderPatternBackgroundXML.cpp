// The "PowderPatternBackground" element: the interpolation points of a powder
// pattern's background, written inside the pattern's element.
#include <algorithm>
#include <numeric>
#include <vector>

#include "diffraction/PowderPatternBackground.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kBackgroundElement("PowderPatternBackground");
const std::string kPointListElement("TThetaIntensityList");

// One line of the list while it is being read. The angle is held in radians, although the file
// gives degrees.
struct BackgroundPoint {
  float tth;
  float intensity;
  bool refined;
};

// Lines of 2theta (degrees), intensity and refined flag (0 or 1), up to the
// next tag; then the list's end tag.
std::vector<BackgroundPoint> ReadPointList(std::istream& is) {
  std::vector<BackgroundPoint> points;
  // Tested once per point, before its three numbers, so a list without any text gives an empty
  // vector.
  while (!XMLAtTagOrEnd(is)) {
    BackgroundPoint p{};
    // Converted at once, so that sorting and storing work in radians: 90 in the file becomes about
    // 1.5708.
    p.tth = XMLReadFloat(is, kPointListElement) * kDegToRad;
    p.intensity = XMLReadFloat(is, kPointListElement);
    const long flag = XMLReadLong(is, kPointListElement);
    // Any other integer stops the read instead of counting as true: a 2 here is more likely a
    // shifted column than a flag.
    if (flag != 0 && flag != 1)
      throw MarvaneException("XML input: the refined flag " + std::to_string(flag) + " inside <" +
                             kPointListElement + "> is neither 0 nor 1");
    p.refined = flag == 1;
    points.push_back(p);
  }
  XMLReadEndTag(is, kPointListElement);
  return points;
}
} // namespace

// Needs at least two points and checks this before writing anything, so a refusal leaves no
// half-written element in the stream. PowderPattern::XMLOutput() leaves out such a background
// beforehand, to keep the rest of the save going.
void PowderPatternBackground::XMLOutput(std::ostream& os, int indent) const {
  if (mPointCount < 2)
    throw MarvaneException("PowderPatternBackground::XMLOutput(): the background \"" + GetName() + "\" has " +
                           std::to_string(mPointCount) +
                           " points; a background needs at least two points to be saved.");
  StreamFormatGuard guard(os);
  XMLZynTag tag(kBackgroundElement, false, false);
  tag.AddAttribute("Name", GetName());
  XMLWriteTagLine(os, indent, tag);
  mInterpolationModel.XMLOutput(os, indent + 1);
  os << '\n';
  XMLZynTag list(kPointListElement, false, false);
  XMLWriteTagLine(os, indent + 1, list);
  for (long i = 0; i < mPointCount; ++i) {
    // The parameter is looked up by the address of the intensity it refines. A point that has no
    // parameter is written with flag 0, like a fixed one.
    const RefinablePar* par = GetPar(mIntensity.Data() + i);
    const bool refined = par != nullptr && !par->IsFixed();
    XMLIndent(os, indent + 2);
    // The product is formed in double, so the conversion to degrees adds no float rounding of its
    // own. A free point at 0.5236 radians is written as about 30 with flag 1.
    os << double(mPosition(i)) * kRadToDegDouble << ' ' << mIntensity(i) << ' ' << (refined ? 1 : 0) << " \n";
  }
  list.SetIsEndTag(true);
  XMLWriteTagLine(os, indent + 1, list);
  tag.SetIsEndTag(true);
  XMLWriteTagLine(os, indent, tag);
}

// Takes the attributes first, then the children, so an "Option" child is applied after an
// "Interpolation" attribute. The point count is checked at the very end and covers points held
// before the read, so an element without a list is accepted if the background already has two.
void PowderPatternBackground::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    const std::string& name = startTag.GetAttributeName(i);
    const std::string& value = startTag.GetAttributeValue(i);
    // Set before the children are read, because the error messages and option labels below use the
    // name.
    if (name == "Name") SetName(value);
    else if (name == "Interpolation" && value == "Linear") mInterpolationModel.SetChoice(kLinear);
    else if (name == "Interpolation" && value == "Spline") mInterpolationModel.SetChoice(kSpline);
  }
  if (!startTag.IsEmptyTag()) {
    XMLZynTag tag;
    while (XMLReadChildTag(is, kBackgroundElement, tag)) {
      const std::string& name = tag.GetName();
      if (name == "Option") {
        // The label is built from the current name, so a message can say which background it
        // concerns.
        XMLReadOption(is, tag, mOptionRegistry, XMLOptionAbsence(XMLElementLabel(kBackgroundElement, GetName())));
      } else if (name == kPointListElement && !tag.IsEmptyTag()) {
        ReadPoints(is);
      } else {
        // A "Par" sets nothing here: the point parameters come from the list.
        XMLSkipElement(is, tag);
      }
    }
  }
  // The interpolation needs two points.
  if (mPointCount < 2)
    throw MarvaneException("PowderPatternBackground::XMLInput(): the background \"" + GetName() + "\" has " +
                           std::to_string(mPointCount) + " points; a background needs at least two points.");
  UpdateDisplay();
}

// Replaces the points from one list. Reading, the count check and the sort all work on a local
// vector, so a malformed list or a single point throws before the background changes.
void PowderPatternBackground::ReadPoints(std::istream& is) {
  std::vector<BackgroundPoint> points = ReadPointList(is);
  // An empty list leaves the points as they were.
  if (points.empty()) return;
  if (points.size() < 2)
    throw MarvaneException("PowderPatternBackground::XMLInput(): the background \"" + GetName() +
                           "\" has 1 point; a background needs at least two points.");
  // The interpolation walks the points by increasing 2theta; the flags move with them.
  std::stable_sort(points.begin(), points.end(),
                   [](const BackgroundPoint& a, const BackgroundPoint& b) { return a.tth < b.tth; });
  const long n = static_cast<long>(points.size());
  // The points are split into two parallel vectors after the sort, so index i means the same point
  // in both.
  ZynVector<float> tth(n), intensity(n);
  for (long i = 0; i < n; ++i) {
    tth(i) = points[static_cast<size_t>(i)].tth;
    intensity(i) = points[static_cast<size_t>(i)].intensity;
  }
  SetInterpPoints(tth, intensity);
  // Must follow SetInterpPoints(), since the parameters are found by their addresses in
  // mIntensity. The flag is the opposite of fixed. Points read as 30 degrees flag 1 and 10 degrees
  // flag 0 are sorted to 10, 30, so parameter 0 becomes fixed and parameter 1 free.
  for (long i = 0; i < n; ++i) GetPar(mIntensity.Data() + i)->SetFixed(!points[static_cast<size_t>(i)].refined);
}

} // namespace Marvane
