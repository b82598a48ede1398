// The crystal written out: a CIF data block, the crystal's part of a POV-Ray
// scene, its OpenGL drawing and the table of shortest distances.
#include <GL/gl.h>

#include <cctype>
#include <iostream>
#include <set>
#include <sstream>

#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"
#include "structure/sgkit/SgKit.h"

namespace Marvane {

const char* const kVeskHomePage = "https://vesk.example.org";

namespace {


// Blanks (and other white space) become "_", so that a name is one CIF word.
std::string JoinWords(const std::string& text) {
  // Works on a copy and swaps one character for another, so the length stays the same and two
  // blanks in a row give two underscores.
  std::string joined = text;
  for (char& c : joined)
    if (IsBlank(c)) c = '_';
  return joined;
}

// The prefix must be given in lower case, because only the text is lowered before the comparison.
// A text shorter than the prefix does not match. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which a plain char beyond ASCII may hold.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// A CIF value: one word, quoted when a bare word would read as something
// else (a tag, a comment, a reserved word, an unknown or empty value).
std::string CIFWord(const std::string& text) {
  const std::string word = JoinWords(text);
  // An empty name still has to fill its column in a loop row, so it becomes the CIF mark for an
  // unknown value. The return also guards word[0] below.
  if (word.empty()) return "?";
  const bool special = std::string("_#$'\"[];").find(word[0]) != std::string::npos || word == "." ||
                       word == "?" || StartsWithNoCase(word, "data_") || StartsWithNoCase(word, "save_") ||
                       StartsWithNoCase(word, "loop_") || StartsWithNoCase(word, "global_") ||
                       StartsWithNoCase(word, "stop_");
  // Inside quotes a quote character only ends the value before a blank,
  // and a word has none.
  return special ? "'" + word + "'" : word;
}

// Text written whole, padded with blanks to width.
std::string Padded(const std::string& text, size_t width) {
  // Text longer than width is not cut: the columns after it shift, but the value stays complete.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A quoted CIF value of text that may hold blanks: in single quotes unless a
// single quote in it would end the value early, then in double quotes, and
// as a text field when neither works.
std::string CIFQuoted(const std::string& text) {
  // CIF ends a quoted value at a quote followed by a blank, so a quote inside a word does no harm.
  // A quote as the last character counts too, as it would touch the closing one. The Hall symbol P
  // 31 2" therefore goes into single quotes unchanged.
  auto closesEarly = [&](char quote) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == quote && (i + 1 == text.size() || IsBlank(text[i + 1]))) return true;
    return false;
  };
  if (!closesEarly('\'')) return "'" + text + "'";
  if (!closesEarly('"')) return "\"" + text + "\"";
  // The semicolons that delimit a CIF text field must each be the first character of a line, hence
  // both line breaks.
  return "\n;" + text + "\n;";
}

// Each operation of the full group (lattice translations and inversion
// included) as "x,y,z" text.
std::vector<std::string> FullGroupOperations(const SpaceGroup& group) {
  const SymmetryOperationSet& set = group.GetOperationSet();
  std::vector<std::string> texts;
  // The result has inversions * lattice translations * matrices entries, with the operations
  // without inversion first. For 24 matrices, 4 translations and a centre that makes 2 * 4 * 24 =
  // 192.
  const int inversions = group.IsCentrosymmetric() ? 2 : 1;
  for (int inversion = 0; inversion < inversions; ++inversion)
    for (int t = 0; t < set.mLatticeTranslationCount; ++t)
      for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
        // A copy, since the rotation and translation are rewritten below while the same table
        // entry is read again for the next lattice translation and for the inversion.
        SeitzMatrix operation = set.mSeitzMatrices[s];
        for (int k = 0; k < 3; ++k) {
          // Translations are whole twelfths of a cell edge, so 6 stands for 1/2. The same base 12
          // is handed to RTMx2XYZ below.
          int translation = operation.mTranslation[k] + set.mLatticeTranslations[t][k];
          if (inversion == 1) {
            // The inversion acts after the operation: v - (R x + t) = -R x + (v - t). So the
            // rotation row changes sign and the translation, with the lattice part already added,
            // is subtracted from the inversion's own. It has to happen per row k, before the
            // reduction to one cell.
            translation = set.mInversionTranslation[k] - translation;
            for (int j = 0; j < 3; ++j) operation.mRotation[3 * k + j] = -operation.mRotation[3 * k + j];
          }
          // Brings the translation into 0 to 11. In C++ the remainder keeps the sign of the
          // dividend, so one % is not enough: -9 % 12 is -9, and adding 12 gives 3.
          operation.mTranslation[k] = ((translation % 12) + 12) % 12;
        }
        char buffer[128];
        const char* text = RTMx2XYZ(operation, 1, 12, false, false, true, ",", buffer, sizeof buffer);
        // An operation without text still gets a row, so the number of rows stays that of the
        // group. The text is copied into a string before the local buffer goes away.
        texts.push_back(text != nullptr ? text : "?");
      }
  return texts;
}

// The Hermann-Mauguin symbol and the part of its setting that the symbol
// itself does not show: the origin choice ("F d -3 m :2") or the axes of a
// rhombohedral group ("R -3 :R", "R -3 :H"). The axes and cell choices of the
// other groups are already in the full symbol ("P 1 21/c 1", "P n c b").
std::string HermannMauguinWithOrigin(const TabulatedSettingName& setting) {
  // The Hermann-Mauguin pointer must not be null here, which WriteCIF checks before calling. The
  // extension and the qualifier may be null and then count as empty.
  const std::string symbol = setting.mHermannMauguin;
  const std::string extension = setting.mExtension != nullptr ? setting.mExtension : "";
  const std::string qualifier = setting.mQualifier != nullptr ? setting.mQualifier : "";
  if (extension == "H" || extension == "R") return symbol + " :" + extension;
  std::string origin = extension;
  // The extension can hold the origin choice and the axes together, and the qualifier names the
  // axes alone. Cutting the qualifier out leaves the origin: extension "2cab" with qualifier "cab"
  // leaves "2" and adds " :2" to the symbol. When nothing is left, the symbol is returned bare.
  const size_t axes = qualifier.empty() ? std::string::npos : origin.find(qualifier);
  if (axes != std::string::npos) origin.erase(axes, qualifier.size());
  return origin.empty() ? symbol : symbol + " :" + origin;
}

} // namespace

// ------------------------------------------------------------------------- CIF

void Crystal::WriteCIF(std::ostream& os) const {
  StreamFormatGuard guard(os);
  std::string block = GetName().substr(0, 32);
  for (char& c : block) {
    if (!IsBlank(c)) continue;
    c = '_';
    std::cout << block << std::endl;
  }
  if (block.empty()) block = "crystal";  // "data_" alone names no block
  os << "data_" << block << std::endl << std::endl;
  os << "_computing_structure_solution     'VESK " << kVeskHomePage << "'" << std::endl << std::endl;

  // A loop without rows is not valid CIF: readers stop there.
  if (mScatteringPowerRegistry.GetCount() > 0) {
    os << "loop_" << std::endl
       << "    _atom_type_symbol" << std::endl
       << "    _atom_type_description" << std::endl
       << "    _atom_type_scat_source" << std::endl;
    // The type symbol is the scattering power's name, and its own symbol goes into the
    // description. The atom lines below repeat that name, also through CIFWord, so the two loops
    // refer to each other by the same word.
    for (const ScatteringPower* p : mScatteringPowerRegistry)
      os << "    " << CIFWord(p->GetName()) << " " << CIFWord(p->GetSymbol()) << " "
         << "'International Tables for Crystallography (Vol. IV)'" << std::endl;
    os << std::endl;
  }

  const TabulatedSettingName& setting = GetSpaceGroup().GetSettingName();
  const bool tabulated = setting.mHermannMauguin != nullptr && setting.mHall != nullptr;
  if (tabulated) {
    os << "_symmetry_space_group_name_H-M    " << CIFQuoted(HermannMauguinWithOrigin(setting)) << std::endl;
    os << "_symmetry_space_group_name_Hall   " << CIFQuoted(setting.mHall) << std::endl;
  } else {
    // A Hall symbol that matched no tabulated setting: its own text.
    os << "_symmetry_space_group_name_H-M    ?" << std::endl;
    os << "_symmetry_space_group_name_Hall   " << CIFQuoted(GetSpaceGroup().GetSymbol()) << std::endl;
  }
  // The operations always: a reader need not trust either name.
  os << std::endl << "loop_" << std::endl << "    _symmetry_equiv_pos_as_xyz" << std::endl;
  for (const std::string& op : FullGroupOperations(GetSpaceGroup())) os << "    '" << op << "'" << std::endl;
  os << std::endl;

  // The three angles are held in radians and CIF expects degrees, so pi/2 is written as 90.
  os << "_cell_length_a    " << FormatFloat(LatticePar(0), 8, 5) << std::endl
     << "_cell_length_b    " << FormatFloat(LatticePar(1), 8, 5) << std::endl
     << "_cell_length_c    " << FormatFloat(LatticePar(2), 8, 5) << std::endl
     << "_cell_angle_alpha " << FormatFloat(float(LatticePar(3) * kRadToDegDouble), 7, 3) << std::endl
     << "_cell_angle_beta  " << FormatFloat(float(LatticePar(4) * kRadToDegDouble), 7, 3) << std::endl
     << "_cell_angle_gamma " << FormatFloat(float(LatticePar(5) * kRadToDegDouble), 7, 3) << std::endl
     << std::endl;

  // The list and the distance matrix are both indexed by a running number over the components of
  // the whole crystal, taken scatterer by scatterer in registry order. The loops below must count
  // in that same order.
  const ScatteringComponentList& list = GetScatteringComponentList();
  const ZynMatrix<float> distances = GetMinimalDistanceMatrix(-1);

  // The atom line of component k of scatterer s (index i in the crystal's list).
  auto atomFields = [&](const Scatterer& s, long k, const ScatteringComponent& c) {
    std::ostringstream line;
    // Here k counts within the scatterer, and the component must have a scattering power. The
    // displacement is written as U = B / (8 pi^2), which is where the factor 0.125 / pi^2 comes
    // from: B = 2 gives about 0.0253.
    line << Padded(CIFWord(c.mpScatteringPower->GetName()), 8) << " " << Padded(CIFWord(s.GetComponentName(k)), 10)
         << " " << FormatFloat(c.mX, 7, 4) << " " << FormatFloat(c.mY, 7, 4) << " " << FormatFloat(c.mZ, 7, 4)
         << " " << FormatFloat(float(c.mpScatteringPower->GetBiso() * 0.125 / (kPiDouble * kPiDouble)), 10, 4) << " "
         << FormatFloat(c.mOccupancy, 6, 4) << " Uiso";
    return line.str();
  };
  // A component overlaps when an earlier one that scatters lies within 0.5 A.
  auto overlaps = [&](long i) {
    // Looking only at earlier components keeps the first of an overlapping pair and drops the
    // second. With components 3 and 7 at 0.2 A, 7 is excluded and 3 is written. A component
    // without scattering power cannot push another one out.
    for (long j = 0; j < i; ++j)
      if (list(j).mpScatteringPower != nullptr && distances(j, i) < 0.5f) return true;
    return false;
  };
  std::vector<std::string> written, excluded;
  long i = 0;
  for (const Scatterer* s : mScattererRegistry) {
    const ScatteringComponentList& own = s->GetScatteringComponentList();
    for (long k = 0; k < own.GetComponentCount(); ++k, ++i) {
      // Components that do not scatter get no atom line in either list. The index i still
      // advances, as it is stepped in the loop header; otherwise later atoms would be tested
      // against the wrong row of distances.
      if (own(k).mpScatteringPower == nullptr) continue;
      (overlaps(i) ? excluded : written).push_back(atomFields(*s, k, own(k)));
    }
  }
  if (!written.empty()) {
    os << "loop_" << std::endl
       << "    _atom_site_type_symbol" << std::endl
       << "    _atom_site_label" << std::endl
       << "    _atom_site_fract_x" << std::endl
       << "    _atom_site_fract_y" << std::endl
       << "    _atom_site_fract_z" << std::endl
       << "    _atom_site_U_iso_or_equiv" << std::endl
       << "    _atom_site_occupancy" << std::endl
       << "    _atom_site_adp_type" << std::endl;
    for (const std::string& fields : written) os << "    " << fields << std::endl;
  }
  // This heading is written even when no atom was excluded. The excluded atoms follow as comment
  // lines, so a CIF reader skips them while a person can still see their positions.
  os << std::endl
     << "# The following atoms have been excluded by Vesk because they are" << std::endl
     << "# almost fully overlapping with another atom (d<0.5A)" << std::endl;
  for (const std::string& fields : excluded) os << "#    " << fields << std::endl;
  os << std::endl;

  // Leaves the function, so the corrections have to remain the last section: anything added after
  // them would be missing whenever the correction is off.
  if (!IsUsingDynamicalOccupancyCorrection()) return;
  os << "#  Dynamical occupancy corrections found by Marvane:" << std::endl
     << "#  values below 1. (100%) indicate a correction," << std::endl
     << "#  which means either that the atom is on a special position," << std::endl
     << "#  or that it is overlapping with another identical atom." << std::endl;
  // The running index starts again to walk the crystal's list in step with the scatterers' names.
  // Unlike the atom loop, this table also shows components without scattering power.
  i = 0;
  for (const Scatterer* s : mScattererRegistry)
    for (long k = 0; k < s->GetScatteringComponentList().GetComponentCount(); ++k, ++i)
      os << "#   " << FormatString(JoinWords(s->GetComponentName(k)), 16) << " : "
         << FormatFloat(list(i).mOccupancyCorrection, 6, 4) << std::endl;
  os << "#" << std::endl;
}

// --------------------------------------------------------------------- POV-Ray

std::vector<std::string> Crystal::POVRayColourIdentifiers() const {
  // The bond colours are declared by the scene too.
  std::set<std::string> taken = {"colour_freebond", "colour_nonfreebond"};
  // Entry k belongs to scattering power k of the registry. GetPOVRayColour and WritePOVRay both
  // index the result that way.
  std::vector<std::string> identifiers;
  for (const ScatteringPower* p : mScatteringPowerRegistry) {
    // Only ASCII letters, digits and underscores are kept, as POV-Ray identifiers allow nothing
    // else. The prefix makes the identifier start with a letter even if the name starts with a
    // digit or loses its characters to the filter.
    std::string base = "colour_";
    for (char c : p->GetName())
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') base += c;
    std::string id = base;
    // Two powers named Fe give colour_Fe and colour_Fe_2. If a third is itself named Fe_2, its
    // identifier is taken already and it becomes colour_Fe_2_2. A power named freebond gets
    // colour_freebond_2, clear of the bond colour.
    for (int suffix = 2; taken.count(id) != 0; ++suffix) id = base + "_" + std::to_string(suffix);
    taken.insert(id);
    identifiers.push_back(id);
  }
  return identifiers;
}

// A registered power yields the identifier that WritePOVRay declares, so the text is usable only
// after those declarations in the scene. The whole list is built for it, since a suffix depends on
// the powers that come earlier. A power outside the registry has no declaration and gets a literal
// colour instead.
std::string Crystal::GetPOVRayColour(const ScatteringPower& power) const {
  const long k = mScatteringPowerRegistry.Find(&power);
  if (k >= 0) return POVRayColourIdentifiers()[size_t(k)];
  const float* rgb = power.GetColourRGB();
  std::ostringstream literal;
  literal << "rgb <" << rgb[0] << "," << rgb[1] << "," << rgb[2] << ">";
  return literal.str();
}

// POV-Ray reads a scene from top to bottom, so the order matters: macros first, then the cell
// edges that use MarvaneBond, then the colours, and last the scatterers, which may use both. The
// options are only passed on to the scatterers.
void Crystal::WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const {
  StreamFormatGuard guard(os);
  const std::string finish =
      "      finish {ambient 0.5 diffuse 0.4 phong 1 specular 0.2 roughness 0.02 metallic reflection 0.0}";
  // MarvaneAtom divides the radius it is given by 3, so an atom passed with 1.5 is drawn with
  // radius 0.5. MarvaneBond uses its radius as given.
  os << "/////////////////////// MACROS////////////////////" << std::endl
     << "#macro MarvaneAtom(atomx,atomy,atomz,atomr,atomc)   sphere" << std::endl
     << "   { <atomx,atomy,atomz>,atomr/3.0" << std::endl
     << finish << std::endl
     << "      pigment { colour atomc }" << std::endl
     << "      no_shadow" << std::endl
     << "   }" << std::endl
     << "#end" << std::endl
     << std::endl
     << "#macro MarvaneBond(x1,y1,z1,x2,y2,z2,bondradius,bondColour)" << std::endl
     << "   cylinder" << std::endl
     << "   {  <x1,y1,z1>," << std::endl
     << "      <x2,y2,z2>," << std::endl
     << "      bondradius" << std::endl
     << finish << std::endl
     << "      pigment { colour bondColour}" << std::endl
     << "      no_shadow" << std::endl
     << "   }" << std::endl
     << "#end" << std::endl
     << std::endl;

  // The coordinates are taken by value because FracToOrth converts them in place. The text holds
  // three numbers with commas, so one corner fills three macro parameters, and two corners, a
  // radius and a colour make up the eight of MarvaneBond.
  auto corner = [&](float x, float y, float z) {
    FracToOrth(x, y, z);
    std::ostringstream text;
    text << x << "," << y << "," << z;
    return text.str();
  };
  os << "//////////// Crystal Unit Cell /////////////////" << std::endl
     << "   //box{ <0,0,0>, <" << corner(1, 1, 1) << ">" << std::endl
     << "   //      pigment {colour rgbf<1,1,1,0.9>}" << std::endl
     << "   //      hollow" << std::endl
     << "   //}" << std::endl
     << std::endl;
  // Each edge of the cell appears once, as start and end in fractional coordinates: three from the
  // origin, three from (1,1,1) and the six that touch neither.
  static const float kEdges[12][6] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1},
                                      {1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0},
                                      {1, 0, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0},
                                      {0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1}};
  for (const float* e : kEdges)
    os << "    MarvaneBond(" << corner(e[0], e[1], e[2]) << "," << corner(e[3], e[4], e[5]) << ","
       << "0.02,rgb<1.0,1.0,1.0>)" << std::endl;

  os << std::endl
     << "/////////////// GLOBAL DECLARATIONS FOR ATOMS & BONDS ///////" << std::endl
     << "// Atom colours" << std::endl;
  const std::vector<std::string> colours = POVRayColourIdentifiers();
  for (long k = 0; k < mScatteringPowerRegistry.GetCount(); ++k) {
    const float* rgb = mScatteringPowerRegistry.Get(k).GetColourRGB();
    os << "   #declare " << colours[size_t(k)] << "= rgb <" << rgb[0] << "," << rgb[1] << "," << rgb[2] << ">;"
       << std::endl;
  }
  os << "// Bond colours" << std::endl
     << "   #declare colour_freebond   = rgb <0.7,0.7,0.7>;" << std::endl
     << "   #declare colour_nonfreebond= rgb <0.3,0.3,0.3>;" << std::endl
     << std::endl
     << "/////////////// SCATTERERS ///////" << std::endl;
  for (const Scatterer* s : mScattererRegistry) s->WritePOVRay(os, options);
}

// ---------------------------------------------------------------------- OpenGL

void Crystal::DrawOpenGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                         float zMax, bool displayNames) const {
  const bool enantiomer = IsDisplayingEnantiomer();
  // The mirror is applied to the coordinates and not to the OpenGL matrix, so the scatterers are
  // not mirrored by it and are told about the enantiomer through their own argument.
  const float mirror = enantiomer ? -1.f : 1.f;
  // Orthonormal image of a fractional point, mirrored in x for the enantiomer.
  struct Point {
    float x, y, z;
  };
  auto orth = [&](float x, float y, float z) {
    FracToOrth(x, y, z);
    return Point{mirror * x, y, z};
  };
  // The middle of the displayed range, in fractional coordinates. It is moved to the origin, so
  // the view turns about what is shown: a range from 0 to 1 centres on 0.5.
  const float cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2, cz = (zMin + zMax) / 2;
  const Point centre = orth(cx, cy, cz);

  // The cell and its axis labels belong to the pass that draws the atoms. The pass for names skips
  // them and goes straight to the scatterers.
  if (!displayNames) {
    const Point farCorner = orth(1, 1, 1);
    glPushMatrix();
    const GLfloat white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, none);
    glMaterialfv(GL_FRONT, GL_SPECULAR, none);
    // White emission lets the labels show in white however the lights stand. The material has to
    // be set before glRasterPos3f, which fixes the colour of the text at the moment it is called.
    glMaterialfv(GL_FRONT, GL_EMISSION, white);
    glMaterialf(GL_FRONT, GL_SHININESS, 0);
    // The labels sit at 1.2 along each axis, a little beyond the cell. They are placed before the
    // translation below, so the centre is subtracted here, in fractional coordinates: with cx = cy
    // = cz = 0.5 the label a is at (0.7, -0.5, -0.5).
    const Point labelA = orth(1.2f - cx, -cy, -cz), labelB = orth(-cx, 1.2f - cy, -cz),
                labelC = orth(-cx, -cy, 1.2f - cz);
    glRasterPos3f(labelA.x, labelA.y, labelA.z);
    DrawGLText("a");
    glRasterPos3f(labelB.x, labelB.y, labelB.z);
    DrawGLText("b");
    glRasterPos3f(labelC.x, labelC.y, labelC.z);
    DrawGLText("c");

    glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    glMaterialfv(GL_FRONT, GL_EMISSION, none);
    glMaterialf(GL_FRONT, GL_SHININESS, 0);
    // From here on the edges are given in plain cell coordinates, and the matrix does the
    // centring.
    glTranslatef(-centre.x, -centre.y, -centre.z);
    static const float kEdges[12][6] = {{1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 1}, {0, 1, 1, 1, 1, 1},
                                        {1, 1, 1, 1, 1, 0}, {1, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 0},
                                        {0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 1}, {1, 0, 1, 1, 1, 1},
                                        {0, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0}};
    glBegin(GL_LINES);
    for (const float* edge : kEdges) {
      const Point start = orth(edge[0], edge[1], edge[2]), end = orth(edge[3], edge[4], edge[5]);
      // A line has no normal of its own, so it gets one pointing from the cell's centre to the
      // middle of the edge: start + end - farCorner is twice that vector. In a cube of side 10 the
      // edge from (0,0,0) to (10,0,0) gets (0,-10,-10). The three points are mirrored alike, so
      // this holds for the enantiomer too.
      glNormal3f(start.x + end.x - farCorner.x, start.y + end.y - farCorner.y, start.z + end.z - farCorner.z);
      glVertex3f(start.x, start.y, start.z);
      glVertex3f(end.x, end.y, end.z);
    }
    glEnd();
    glPopMatrix();
  }

  // The centring is set again because the block above restored the matrix, and in the pass for
  // names that block did not run at all.
  glPushMatrix();
  glTranslatef(-centre.x, -centre.y, -centre.z);
  for (const Scatterer* s : mScattererRegistry)
    s->DrawOpenGL(onlyIndependentAtoms, xMin, xMax, yMin, yMax, zMin, zMax, enantiomer, displayNames);
  glPopMatrix();
}

// ------------------------------------------------------- minimal-distance table

void Crystal::PrintMinimalDistanceTable(float minDistance, std::ostream& os) const {
  StreamFormatGuard guard(os, false);
  const ZynMatrix<float> distances = GetMinimalDistanceMatrix(minDistance);
  // The names are gathered scatterer by scatterer, so that name i labels row and column i of the
  // distance matrix.
  std::vector<std::string> names;
  for (const Scatterer* s : mScattererRegistry)
    for (long k = 0; k < s->GetScatteringComponentList().GetComponentCount(); ++k) names.push_back(s->GetComponentName(k));
  os << "Table of minimal distances between all components (atoms)" << std::endl;
  os << std::string(15, ' ');
  for (const std::string& name : names) os << FormatString(name, 7);
  os << std::endl;
  for (size_t i = 0; i < names.size(); ++i) {
    os << FormatString(names[i], 14);
    // The full square is printed, so each pair appears twice and the diagonal is included.
    for (size_t l = 0; l < names.size(); ++l) os << FormatFloat(distances(long(i), long(l)), 6, 3);
    os << std::endl;
  }
}

} // namespace Marvane
