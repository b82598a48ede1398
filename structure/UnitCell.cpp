/*
 * Keeps six lattice parameters and a space group together and derives from them the matrices that
 * convert between fractional, Miller and Cartesian coordinates. The group picks a lattice system,
 * which decides which parameters are free and which are overwritten by Constrain. Nothing is
 * recomputed on a change: clocks record when the parameters, the group and the option last moved,
 * and the constraints and matrices are redone when next asked for. Lengths are in Angstrom and
 * angles in radians, with degrees used for display. A cell without positive volume is refused by
 * an exception, before any cached matrix is replaced.
 */
#include "structure/UnitCell.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

// These start as null by constant initialisation, which runs before any constructor, so the
// initialiser below cannot have its values wiped afterwards. InitRefParList hands two of them to
// the parameters.
const RefParType* gParTypeCrystal = nullptr;
const RefParType* gParTypeUnitCell = nullptr;
const RefParType* gParTypeUnitCellLength = nullptr;
const RefParType* gParTypeUnitCellAngle = nullptr;

namespace {

struct UnitCellParTypesInit {
  UnitCellParTypesInit() {
    // Parents are created before their children, since each call takes the parent's pointer by
    // value at that moment.
    gParTypeCrystal = NewParType(gParTypeRoot, "Crystal");
    gParTypeUnitCell = NewParType(gParTypeCrystal, "Unit Cell");
    gParTypeUnitCellLength = NewParType(gParTypeUnitCell, "Length");
    gParTypeUnitCellAngle = NewParType(gParTypeUnitCell, "Angle");
  }
} sUnitCellParTypesInit MARVANE_INIT_PARTYPES;

// The floats nearest to pi/2 and 2 pi/3.
constexpr float kRightAngle = 1.5707964f;
constexpr float kAngle120 = 2.0943952f;
constexpr double kRadToDegExact = 57.29577951308232;

// One option name and choice list for every cell.
const std::string kConstrainOptionName = "Constrain Lattice to SpaceGroup Symmetry";
// The order carries meaning: choice 0 applies the constraints, and GetLatticeSystem tests for
// choice 1 to switch them off.
const std::string kConstrainOptionChoices[2] = {"Yes (Default)", "No (Allow Crystallographic Pseudo-Symmetry)"};

const char* const kLatticeParameterNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};

// 1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma:
// the squared volume of the cell with unit edges.
double VolumeTerm(const float* lattice) {
  // Worked in double because the terms nearly cancel for a flat cell. Three right angles give 1;
  // three angles of 120 degrees give 1 - 0.75 - 0.25 = 0, three edges lying in one plane.
  const double cosAlpha = std::cos(double(lattice[3])), cosBeta = std::cos(double(lattice[4])),
               cosGamma = std::cos(double(lattice[5]));
  return 1 - cosAlpha * cosAlpha - cosBeta * cosBeta - cosGamma * cosGamma + 2 * cosAlpha * cosBeta * cosGamma;
}

// Lengths that are not positive, or angles whose volume term is not positive
// (or any value that is not a number), describe no cell.
bool IsDegenerate(const float* lattice) {
  // Written as a negated comparison so that a NaN is caught as well; the finite test then catches
  // infinity.
  for (int i = 0; i < 3; ++i)
    if (!(lattice[i] > 0) || !std::isfinite(lattice[i])) return true;
  return !(VolumeTerm(lattice) > 0);
}

std::string DescribeCell(const float* lattice) {
  std::ostringstream os;
  os << "a=" << lattice[0] << " b=" << lattice[1] << " c=" << lattice[2] << " alpha=" << lattice[3] * kRadToDegExact
     << " beta=" << lattice[4] * kRadToDegExact << " gamma=" << lattice[5] * kRadToDegExact << " degrees";
  return os.str();
}

bool HasRhombohedralAxes(const SpaceGroup& group) {
  // These are the groups with an R lattice. The other trigonal groups give false and are treated
  // as hexagonal by GetLatticeSystem.
  switch (group.GetNumber()) {
    case 146: case 148: case 155: case 160: case 161: case 166: case 167:
      // On hexagonal axes the R lattice brings two centring translations.
      return group.GetLatticeTranslationCount() == 1;
    default:
      return false;
  }
}

bool AllFinite(const ZynMatrix<float>& matrix) {
  for (long i = 0; i < matrix.Size(); ++i)
    if (!std::isfinite(matrix(i))) return false;
  return true;
}

inline void Apply(const ZynMatrix<float>& matrix, float& x, float& y, float& z) {
  // The arguments are both input and output, so the old values are copied before the first one is
  // overwritten.
  const float x0 = x, y0 = y, z0 = z;
  x = matrix(0, 0) * x0 + matrix(0, 1) * y0 + matrix(0, 2) * z0;
  y = matrix(1, 0) * x0 + matrix(1, 1) * y0 + matrix(1, 2) * z0;
  z = matrix(2, 0) * x0 + matrix(2, 1) * y0 + matrix(2, 2) * z0;
}

} // namespace

UnitCell::UnitCell()
    : mLatticeParameters(6), mBMatrix(3, 3), mOrthonormalisationMatrix(3, 3),
      mInverseOrthonormalisationMatrix(3, 3) {
  mBMatrix = 0;
  mOrthonormalisationMatrix = 0;
  mInverseOrthonormalisationMatrix = 0;
  mLatticeParameters = 0;
  // Must precede Init, which asks for the lattice system and so reads the choice of this option.
  InitOptions();
  // The right angle plus 0.1, 0.2 and 0.3 rad, rounded to float once.
  Init(10, 11, 12, float(M_PI / 2 + 0.1), float(M_PI / 2 + 0.2), float(M_PI / 2 + 0.3), "P1", "");
  // A change of the parameters or of the group thereby also counts as a change of the cell as a
  // whole.
  GetMasterClock().AddChild(mLatticeParameterClock);
  GetMasterClock().AddChild(mSpaceGroup.GetClock());
}

UnitCell::~UnitCell() = default;

const std::string& UnitCell::GetClassName() const {
  static const std::string name("UnitCell");
  return name;
}

// Checks everything before storing: when a cell is refused, the previous group is put back and the
// lattice parameters have not been touched.
void UnitCell::Init(float a, float b, float c, float alpha, float beta, float gamma,
                    const std::string& spaceGroupSymbol, const std::string& name) {
  const std::string previousSymbol = mSpaceGroup.GetSymbol();
  // The group comes first because the constraints depend on it. A symbol that cannot be understood
  // leaves the previous group, and the cell is then built with that one.
  mSpaceGroup.SetSymbol(spaceGroupSymbol);
  float values[6] = {a, b, c, alpha, beta, gamma};
  // The checks look at the constrained copy, the cell that will really be used. In a cubic group a
  // = 5 with b = c = 0 is accepted, as b and c become 5.
  float constrained[6] = {a, b, c, alpha, beta, gamma};
  Constrain(GetLatticeSystem(), constrained);
  for (int i = 0; i < 3; ++i) {
    const std::string problem = LatticeLengthProblem(i, constrained[i]);
    if (problem.empty()) continue;
    // Rebuilding a group prints it and searches its box again, so this is skipped when the symbol
    // did not change.
    if (mSpaceGroup.GetSymbol() != previousSymbol) mSpaceGroup.SetSymbol(previousSymbol);
    throw MarvaneException("UnitCell::Init(): refused the cell \"" + name + "\" (group " + spaceGroupSymbol +
                           "): " + problem);
  }
  if (IsDegenerate(constrained)) {
    if (mSpaceGroup.GetSymbol() != previousSymbol) mSpaceGroup.SetSymbol(previousSymbol);
    throw MarvaneException("UnitCell::Init(): refused the degenerate cell \"" + name + "\" (" +
                           DescribeCell(values) + ", group " + spaceGroupSymbol +
                           "): its volume is not positive");
  }
  for (int i = 0; i < 6; ++i) mLatticeParameters(i) = values[i];
  // The values were written directly, without moving the parameter clock, so both dependent clocks
  // are reset to force the matrices and constraints to be redone.
  mMatrixClock.Reset();
  mConstraintClock.Reset();
  InitRefParList();
  // Works on the raw values just stored, because LatticePar constrains a copy of them; the stored
  // ones are overwritten in the next step.
  UpdateMatrices();
  ApplyLatticeConstraints();
  SetName(name);
}

std::string UnitCell::LatticeLengthProblem(int i, float value) {
  // An empty text means the length is accepted. NaN fails the first comparison and so falls
  // through to a message.
  if (value > 0 && value <= kMaxLatticeLength) return std::string();
  std::ostringstream os;
  os << "the length " << kLatticeParameterNames[i] << "=" << value << " Angstrom is not ";
  // Tested first because NaN is also not positive, and would otherwise be described as such.
  if (!std::isfinite(value)) os << "a finite number";
  else if (!(value > 0)) os << "positive";
  else os << "at most " << kMaxLatticeLength << " Angstrom";
  return os.str();
}

void UnitCell::InitOptions() {
  mConstrainLatticeToSpaceGroup.Init(2, &kConstrainOptionName, kConstrainOptionChoices);
  mConstrainLatticeToSpaceGroup.SetChoice(0);
  AddOption(&mConstrainLatticeToSpaceGroup);
}

void UnitCell::Print(std::ostream& os) const {
  // A degenerate cell is still printed: its exception has already said why.
  try {
    UpdateMatrices();
  } catch (const MarvaneException&) {
  }
  os << "UnitCell : " << GetName() << "(" << mSpaceGroup.GetSymbol() << ")" << std::endl;
  os << "    Cell dimensions : ";
  for (int i = 0; i < 6; ++i) {
    if (i > 0) os << "  ";
    // Angles are converted for display only; a stored 1.5707964 is printed as 90 degrees.
    const float value = i < 3 ? mLatticeParameters(i) : float(mLatticeParameters(i) * kRadToDegExact);
    os << FormatFloat(value, 8, 5);
  }
  os << std::endl;
}

// ------------------------------------------------------------- constraints

UnitCell::LatticeSystem UnitCell::GetLatticeSystem() const {
  if (mConstrainLatticeToSpaceGroup.GetChoice() == 1) return LatticeSystem::Unconstrained;
  const int number = mSpaceGroup.GetNumber();
  // From here on each test relies on the ones before it, so the ranges must stay in rising order.
  if (number <= 2) return LatticeSystem::Unconstrained;  // includes 0: a Hall symbol matching no setting
  if (number <= 15) {
    switch (mSpaceGroup.GetUniqueAxisIndex()) {
      case 0: return LatticeSystem::MonoclinicA;
      case 1: return LatticeSystem::MonoclinicB;
      case 2: return LatticeSystem::MonoclinicC;
      default: return LatticeSystem::Orthorhombic;
    }
  }
  if (number <= 74) return LatticeSystem::Orthorhombic;
  if (number <= 142) return LatticeSystem::Tetragonal;
  // Has to come before the hexagonal test, which covers the same numbers. Group 166 with a single
  // lattice translation is rhombohedral; on hexagonal axes it has three and falls through to the
  // next line.
  if (number <= 167 && HasRhombohedralAxes(mSpaceGroup)) return LatticeSystem::Rhombohedral;
  if (number <= 194) return LatticeSystem::Hexagonal;
  if (number <= 230) return LatticeSystem::Cubic;
  return LatticeSystem::Unconstrained;
}

// Overwrites the dependent values in place and never reads them: a drives b and c, and alpha
// drives the other angles of a rhombohedral cell. A hexagonal cell given as 5, 7, 9 becomes 5, 5,
// 9 with angles of 90, 90 and 120 degrees. InitRefParList must mark the same entries as unused.
void UnitCell::Constrain(LatticeSystem system, float* values) {
  // Angles first, then b = a, then c = a.
  switch (system) {
    case LatticeSystem::Unconstrained:
      return;
    case LatticeSystem::MonoclinicA:
      values[4] = values[5] = kRightAngle;
      return;
    case LatticeSystem::MonoclinicB:
      values[3] = values[5] = kRightAngle;
      return;
    case LatticeSystem::MonoclinicC:
      values[3] = values[4] = kRightAngle;
      return;
    case LatticeSystem::Orthorhombic:
      values[3] = values[4] = values[5] = kRightAngle;
      return;
    case LatticeSystem::Tetragonal:
      values[3] = values[4] = values[5] = kRightAngle;
      values[1] = values[0];
      return;
    case LatticeSystem::Hexagonal:
      values[3] = values[4] = kRightAngle;
      values[5] = kAngle120;
      values[1] = values[0];
      return;
    case LatticeSystem::Rhombohedral:
      values[4] = values[5] = values[3];
      values[1] = values[0];
      values[2] = values[0];
      return;
    case LatticeSystem::Cubic:
      values[3] = values[4] = values[5] = kRightAngle;
      values[1] = values[0];
      values[2] = values[0];
      return;
  }
}

bool UnitCell::StoredValuesAreConstrained() const {
  // All three inputs have to be older than the last constraint pass: the values, the group and the
  // option.
  return mConstraintClock > mLatticeParameterClock && mConstraintClock > mSpaceGroup.GetClock() &&
         mConstraintClock > mConstrainLatticeToSpaceGroup.GetClock();
}

// Gives the constrained value even while the stored ones still lag behind, so readers need not
// call ApplyLatticeConstraints first.
float UnitCell::LatticePar(int i) const {
  if (i < 0 || i > 5) throw MarvaneException("UnitCell::LatticePar(int) :trying to access parameter>5!");
  if (StoredValuesAreConstrained()) return mLatticeParameters(i);
  // A copy per call: the GUI thread may read while an optimisation moves the cell.
  float constrained[6];
  for (int j = 0; j < 6; ++j) constrained[j] = mLatticeParameters(j);
  Constrain(GetLatticeSystem(), constrained);
  return constrained[i];
}

void UnitCell::ApplyLatticeConstraints() {
  if (StoredValuesAreConstrained()) return;
  Constrain(GetLatticeSystem(), mLatticeParameters.Data());
  // Only the constraint clock moves. Ticking the parameter clock would make the constraints look
  // stale again, and the matrices need no update since they were computed from constrained values
  // anyway.
  mConstraintClock.Tick();
}

// ----------------------------------------------------------------- matrices

void UnitCell::RefuseDegenerateCell(const std::string& message) const {
  // An optimiser trial that moved the cell there is only rejected.
  if (IsInOptimization()) throw ImpossibleConfiguration(message);
  // Both paths throw, and UpdateMatrices counts on it: a return from here would let it go on to
  // store matrices it has just rejected.
  throw MarvaneException(message);
}

void UnitCell::UpdateMatrices() const {
  // The matrices are kept while they are newer than all three inputs. A refused cell does not tick
  // mMatrixClock, so the next call tries again instead of returning old matrices.
  if (mMatrixClock > mLatticeParameterClock && mMatrixClock > mSpaceGroup.GetClock() &&
      mMatrixClock > mConstrainLatticeToSpaceGroup.GetClock())
    return;
  float lattice[6];
  for (int i = 0; i < 6; ++i) lattice[i] = LatticePar(i);
  if (IsDegenerate(lattice))
    RefuseDegenerateCell("UnitCell::UpdateMatrices(): the cell of \"" + GetName() + "\" is degenerate (" +
                         DescribeCell(lattice) + "): its volume is not positive");
  const double a = lattice[0], b = lattice[1], c = lattice[2];
  const double alpha = lattice[3], beta = lattice[4], gamma = lattice[5];
  // This is the volume for unit edges, not a b c times it, which is why each reciprocal length
  // below divides by its own edge as well. With right angles and a = 10, aStar is 0.1.
  const float volume = float(std::sqrt(VolumeTerm(lattice)));
  const float aStar = float(std::sin(alpha) / a / volume);
  const float bStar = float(std::sin(beta) / b / volume);
  const float cStar = float(std::sin(gamma) / c / volume);
  // The reciprocal angles come from the direct ones by the cosine rule. For gamma = 120 degrees
  // and two right angles, cos(gammaStar) is 0.5, so gammaStar is 60 degrees.
  const double alphaStar = float(std::acos((std::cos(beta) * std::cos(gamma) - std::cos(alpha)) /
                                           (std::sin(beta) * std::sin(gamma))));
  const double betaStar = float(std::acos((std::cos(alpha) * std::cos(gamma) - std::cos(beta)) /
                                          (std::sin(alpha) * std::sin(gamma))));
  const double gammaStar = float(std::acos((std::cos(alpha) * std::cos(beta) - std::cos(gamma)) /
                                           (std::sin(alpha) * std::sin(beta))));

  ZynMatrix<float> bMatrix(3, 3);
  // Upper triangular, filled row by row: a* lies along x and b* in the xy plane. There is no
  // factor 2 pi, so the length of B (h, k, l) is 1/d.
  bMatrix = aStar, float(bStar * std::cos(gammaStar)), float(cStar * std::cos(betaStar)),
  0.0f, float(bStar * std::sin(gammaStar)), float(-cStar * std::sin(betaStar) * std::cos(alpha)),
  0.0f, 0.0f, float(1 / c);
  ZynMatrix<float> orth(3, 3);
  // The matching direct axes: a along x, b in the xy plane, and c with height 1/cStar above that
  // plane.
  orth = float(a), float(b * std::cos(gamma)), float(c * std::cos(beta)),
  0.0f, float(b * std::sin(gamma)), float(-c * std::sin(beta) * std::cos(alphaStar)),
  0.0f, 0.0f, float(1 / double(cStar));
  // An almost flat cell can pass the volume test and still overflow, or push an acos argument past
  // 1 by rounding, which gives NaN.
  if (!AllFinite(bMatrix) || !AllFinite(orth))
    RefuseDegenerateCell("UnitCell::UpdateMatrices(): the cell of \"" + GetName() + "\" is degenerate (" +
                         DescribeCell(lattice) + "): its matrices are not finite");
  // Both inverses are made in local matrices, so that a failure in the second does not leave the
  // members half updated.
  ZynMatrix<float> orthInverse, bInverse;
  try {
    orthInverse = MatrixInverse(orth);
    bInverse = MatrixInverse(bMatrix);
  } catch (...) {
    RefuseDegenerateCell("UnitCell::UpdateMatrices(): the cell of \"" + GetName() + "\" is degenerate (" +
                         DescribeCell(lattice) + "): its matrices cannot be inverted");
  }
  mBMatrix = bMatrix;
  mOrthonormalisationMatrix = orth;
  mInverseOrthonormalisationMatrix = orthInverse;
  mInverseBMatrix = bInverse;
  mMatrixClock.Tick();
}

// The reference is to the cached member, so its contents change when a later call finds the cell
// modified.
const ZynMatrix<float>& UnitCell::GetBMatrix() const {
  UpdateMatrices();
  return mBMatrix;
}

const ZynMatrix<float>& UnitCell::GetOrthonormalisationMatrix() const {
  UpdateMatrices();
  return mOrthonormalisationMatrix;
}

const ZynMatrix<float>& UnitCell::GetInverseBMatrix() const {
  UpdateMatrices();
  return mInverseBMatrix;
}

const ZynMatrix<float>& UnitCell::GetInverseOrthonormalisationMatrix() const {
  UpdateMatrices();
  return mInverseOrthonormalisationMatrix;
}

void UnitCell::FracToOrth(float& x, float& y, float& z) const {
  UpdateMatrices();
  // With right angles and edges 10, 11, 12, the point (0.5, 0.5, 0.5) becomes (5, 5.5, 6).
  Apply(mOrthonormalisationMatrix, x, y, z);
}

void UnitCell::OrthToFrac(float& x, float& y, float& z) const {
  UpdateMatrices();
  Apply(mInverseOrthonormalisationMatrix, x, y, z);
}

void UnitCell::MillerToOrth(float& h, float& k, float& l) const {
  UpdateMatrices();
  // Uses the reciprocal matrix, so the results are in inverse Angstrom: (2, 0, 0) with a = 10 and
  // right angles gives (0.2, 0, 0).
  Apply(mBMatrix, h, k, l);
}

void UnitCell::OrthToMiller(float& x, float& y, float& z) const {
  UpdateMatrices();
  Apply(mInverseBMatrix, x, y, z);
}

// --------------------------------------------------------------- parameters

void UnitCell::InitRefParList() {
  // A parameter is switched off exactly when Constrain overwrites it for the same lattice system;
  // the two lists must be changed together.
  bool used[6] = {true, true, true, true, true, true};
  switch (GetLatticeSystem()) {
    case LatticeSystem::Unconstrained: break;
    case LatticeSystem::MonoclinicA: used[4] = used[5] = false; break;
    case LatticeSystem::MonoclinicB: used[3] = used[5] = false; break;
    case LatticeSystem::MonoclinicC: used[3] = used[4] = false; break;
    case LatticeSystem::Orthorhombic: used[3] = used[4] = used[5] = false; break;
    case LatticeSystem::Tetragonal:
    case LatticeSystem::Hexagonal: used[1] = used[3] = used[4] = used[5] = false; break;
    case LatticeSystem::Rhombohedral: used[1] = used[2] = used[4] = used[5] = false; break;
    case LatticeSystem::Cubic: used[1] = used[2] = used[3] = used[4] = used[5] = false; break;
  }
  // The parameters point at the elements of mLatticeParameters, so they are added once. Later
  // calls, made after a change of group, only set which ones are used.
  if (GetParCount() > 0) {
    for (int i = 0; i < 6; ++i)
      if (RefinablePar* par = GetPar(&mLatticeParameters(i))) par->SetUsed(used[i]);
    return;
  }
  for (int i = 0; i < 6; ++i) {
    const bool isLength = i < 3;
    RefinablePar par(kLatticeParameterNames[i], &mLatticeParameters(i), isLength ? 1.0f : 0.5f,
                     isLength ? 100.0f : 3.0f, isLength ? gParTypeUnitCellLength : gParTypeUnitCellAngle, 0, true,
                     true, used[i], false, isLength ? 1.0f : kRadToDeg, 1.0f);
    par.SetDerivativeStep(1e-4f);
    // A change made through the parameter then moves this clock, which is what makes the
    // constraints and matrices out of date.
    par.AttachClock(mLatticeParameterClock);
    AddPar(par);
  }
}

} // namespace Marvane
