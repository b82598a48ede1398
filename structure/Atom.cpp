/*
 * Keeps a position and an occupancy, and offers them as refinable parameters, as a scattering
 * component and as drawn points. Constructors with a power, copies and assignments pass through
 * Init, which registers the atom with its power and rebuilds the parameters. Those parameters are
 * built on the addresses of the atom's own members, so a copy needs new ones and takes over only
 * their settings. The component list is a cache refreshed on request, while the POV-Ray output and
 * the full drawing share GetDisplayedPositions.
 */
#include "structure/Atom.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <iostream>

#include "refobj/RefinablePar.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/ZynMatrix.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

Atom::Atom() {
  // The one component must exist before IsDummy, Init or GetScatteringComponentList accesses entry
  // 0.
  ++mComponentList;
  InitRefParList();
}

Atom::Atom(float x, float y, float z, const std::string& name, const ScatteringPower* power) {
  ++mComponentList;
  Init(x, y, z, name, power, 1.0f);
}

Atom::Atom(float x, float y, float z, const std::string& name, const ScatteringPower* power, float occupancy) {
  ++mComponentList;
  Init(x, y, z, name, power, occupancy);
}

Atom::Atom(const Atom& old) : RefinableObj(), Scatterer(old) {
  ++mComponentList;
  Init(old.GetX(), old.GetY(), old.GetZ(), old.GetName(), old.mpScatteringPower, old.GetOccupancy());
  // Must follow Init, which builds the parameters that receive the settings.
  CopyParameterSettingsFrom(old);
}

Atom::~Atom() { LeavePowerClientList(); }

Atom& Atom::operator=(const Atom& old) {
  if (this == &old) return *this;
  // Only the component is renewed here. mpScatteringPower still names the previous power, which
  // Init needs in order to leave its client list.
  mComponentList.Reset();
  ++mComponentList;
  Init(old.GetX(), old.GetY(), old.GetZ(), old.GetName(), old.mpScatteringPower, old.GetOccupancy());
  CopyParameterSettingsFrom(old);
  return *this;
}

void Atom::CopyParameterSettingsFrom(const Atom& old) {
  // A copy of a dummy that has its position parameters gets them too, so
  // that the copy can be moved like the original.
  if (GetParCount() == 0 && old.GetParCount() > 0) InitRefParList();
  // Parameters are matched by the address of their value rather than by name, because the
  // occupancy parameter's name contains the atom's name.
  const float* mine[4] = {&mXYZ(0), &mXYZ(1), &mXYZ(2), &mOccupancy};
  // Data() is used because the const element access returns a value, which has no address to
  // search for.
  const float* theirs[4] = {old.mXYZ.Data(), old.mXYZ.Data() + 1, old.mXYZ.Data() + 2, &old.mOccupancy};
  for (int k = 0; k < 4; ++k) {
    const long i = FindPar(mine[k]);
    const long j = old.FindPar(theirs[k]);
    // A parameter missing on either side is skipped, such as the occupancy of a dummy.
    if (i >= 0 && j >= 0) GetPar(i).CopySettingsFrom(old.GetPar(j));
  }
}

void Atom::LeavePowerClientList() {
  if (mpScatteringPower == nullptr) return;
  // The power may have been destroyed before the atom; only a living one is told.
  if (gGlobalScatteringPowerRegistry.Find(mpScatteringPower) < 0) return;
  const_cast<ScatteringPower*>(mpScatteringPower)->RemoveClient(*this);
}

void Atom::Init(float x, float y, float z, const std::string& name, const ScatteringPower* power,
                float occupancy) {
  // The name is set before InitRefParList runs, since the occupancy parameter is named after it:
  // "O1" gives "O1occup".
  SetName(name);
  // Has to run before the pointer is overwritten, or the old power would keep this atom as a
  // client.
  if (power != mpScatteringPower) LeavePowerClientList();
  mpScatteringPower = power;
  mComponentList(0).mpScatteringPower = power;
  mXYZ(0) = x;
  mXYZ(1) = y;
  mXYZ(2) = z;
  if (power != nullptr) {
    const_cast<ScatteringPower*>(power)->AddClient(*this);
    mOccupancy = occupancy;
    // Needs mpScatteringPower to be set already, because that decides whether an occupancy
    // parameter is made.
    InitRefParList();
    mConfigurationChangeClock.Tick();
  } else {
    mOccupancy = 0;
  }
}

Atom* Atom::Clone() const { return new Atom(*this); }

const std::string& Atom::GetClassName() const {
  static const std::string name("Atom");
  return name;
}

// Refreshes the cached component from the current values, so direct changes of the members show up
// on the next call. The power is not copied here, as Init keeps it up to date. The reference
// points into the atom and its contents change with later calls.
const ScatteringComponentList& Atom::GetScatteringComponentList() const {
  ScatteringComponent& c = mComponentList(0);
  c.mX = mXYZ(0);
  c.mY = mXYZ(1);
  c.mZ = mXYZ(2);
  c.mOccupancy = mOccupancy;
  return mComponentList;
}

std::string Atom::GetComponentName(long) const { return GetName(); }

float Atom::GetRadius() const { return IsDummy() ? 0.5f : mpScatteringPower->GetRadius(); }

bool Atom::UsesScatteringPower(const ScatteringPower& power, std::string& user) const {
  // Compares identity, not content: two powers with equal values are still different. On false,
  // user is left as it was.
  if (mpScatteringPower != &power) return false;
  user = "Atom " + GetName();
  return true;
}

void Atom::InitRefParList() {
  mConfigurationChangeClock.Tick();
  // Clearing first keeps a repeated call from adding the same parameters twice.
  ClearParList();
  const char* names[3] = {"x", "y", "z"};
  const RefParType* types[3] = {gParTypeTranslationX, gParTypeTranslationY, gParTypeTranslationZ};
  for (int i = 0; i < 3; ++i) {
    // The parameter is tied to the address of mXYZ(i), so that storage must stay in place while
    // the parameter is in use.
    RefinablePar par(names[i], &mXYZ(i), 0, 1, types[i], 0, false, false, true, true, 1, 1);
    par.AttachClock(mConfigurationChangeClock);
    AddPar(par);
  }
  if (mpScatteringPower == nullptr) return;
  RefinablePar occupancy(GetName() + "occup", &mOccupancy, 0.01f, 1.0f, gParTypeOccupancy, 0, true, true, true,
                         false, 1, 1);
  occupancy.AttachClock(mConfigurationChangeClock);
  occupancy.SetMoveStep(0.2f);
  AddPar(occupancy);
}

GuiTwin* Atom::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<Atom>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

// The list may also hold parameters of other objects; their entries in groupIndex are left alone.
// With nextGroup at 5 and x, y, z and occupancy listed, the groups are 5, 5, 5 and 6, and
// nextGroup ends at 7. groupIndex needs an entry for every parameter of the list.
void Atom::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                           unsigned int& nextGroup) const {
  bool hasTranslationGroup = false;
  unsigned int translationGroup = 0;
  for (long i = 0; i < list.GetParCount(); ++i) {
    const RefinablePar* par = &list.GetPar(i);
    if (!OwnsPar(par)) continue;
    if (par->GetType()->IsInBranchOf(gParTypeTranslation)) {
      // The shared number is drawn at the first translation parameter found, so none is used up
      // when the list has none.
      if (!hasTranslationGroup) {
        translationGroup = nextGroup++;
        hasTranslationGroup = true;
      }
      groupIndex(i) = translationGroup;
    } else {
      groupIndex(i) = nextGroup++;
    }
  }
}

void Atom::Print() const {
  ConsoleText out;
  // A dummy has no power to ask for a symbol, hence the empty text in its place.
  out << "Atom (" << FormatString(IsDummy() ? std::string() : mpScatteringPower->GetSymbol(), 4) << ") :"
      << FormatString(GetName(), 16) << " at : " << FormatFloat(GetX(), 10, 4) << FormatFloat(GetY(), 10, 4)
      << FormatFloat(GetZ(), 10, 4);
  if (IsDummy()) out << " DUMMY! ";
  else
    out << ", Biso=" << FormatFloat(mpScatteringPower->GetBiso(), 10, 4) << ", Popu="
        << FormatFloat(GetOccupancy(), 10, 4);
  out << '\n';
}

std::vector<float> Atom::GetDisplayedPositions(float xMin, float xMax, float yMin, float yMax, float zMin,
                                               float zMax) const {
  const Crystal& crystal = GetCrystal();
  const ZynMatrix<float> copies =
      crystal.GetSpaceGroup().GetSymmetricPositions(GetX(), GetY(), GetZ(), false, false, true);
  std::vector<float> points;
  for (long i = 0; i < copies.RowCount(); ++i) {
    const float x0 = WrapIntoCell(copies(i, 0));
    const float y0 = WrapIntoCell(copies(i, 1));
    const float z0 = WrapIntoCell(copies(i, 2));
    ForEachShiftInsideBox(x0, y0, z0, xMin, xMax, yMin, yMax, zMin, zMax, [&](int shiftX, int shiftY, int shiftZ) {
      // The shift is added in fractional units, where one cell is 1, before FracToOrth converts
      // the point in place.
      float x = x0 + shiftX, y = y0 + shiftY, z = z0 + shiftZ;
      crystal.FracToOrth(x, y, z);
      points.insert(points.end(), {x, y, z});
    });
  }
  return points;
}

std::ostream& Atom::WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const {
  // Leaves before the power is dereferenced for its colour and radius.
  if (IsDummy()) return os;
  os << "// Description of Atom :" << GetName() << std::endl;
  const std::vector<float> points = GetDisplayedPositions(options.mXMin, options.mXMax, options.mYMin,
                                                          options.mYMax, options.mZMin, options.mZMax);
  const std::string colour = GetCrystal().GetPOVRayColour(*mpScatteringPower);
  for (size_t i = 0; i < points.size(); i += 3)
    os << "   MarvaneAtom(" << points[i] << "," << points[i + 1] << "," << points[i + 2] << ","
       << mpScatteringPower->GetRadius() << "," << colour << ")" << std::endl;
  return os;
}

void Atom::DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin,
                      float zMax, bool enantiomer, bool showNames) const {
  if (IsDummy()) return;
  // The enantiomer is shown by negating the orthonormal x of each point.
  const float mirror = enantiomer ? -1.f : 1.f;
  const float* rgb = mpScatteringPower->GetColourRGB();

  std::vector<float> points;
  // This branch draws a single point and ignores the limits.
  if (onlyIndependent) {
    float x = WrapIntoCell(GetX()), y = WrapIntoCell(GetY()), z = WrapIntoCell(GetZ());
    GetCrystal().FracToOrth(x, y, z);
    points = {x, y, z};
  } else {
    points = GetDisplayedPositions(xMin, xMax, yMin, yMax, zMin, zMax);
  }

  GLUquadric* quadric = gluNewQuadric();
  for (size_t i = 0; i < points.size(); i += 3) {
    // Saving and restoring the matrix keeps the translations from adding up from one point to the
    // next.
    glPushMatrix();
    glTranslatef(mirror * points[i], points[i + 1], points[i + 2]);
    if (showNames) {
      // The material comes before glRasterPos3f because OpenGL fixes the raster colour at that
      // call.
      SetLabelMaterial(rgb);
      glRasterPos3f(0, 0, 0);
      DrawGLText(GetName());
    } else {
      SetSphereMaterial(rgb, true);
      // Spheres are drawn at a third of the radius, so 1.5 becomes 0.5.
      gluSphere(quadric, GetRadius() / 3, 10, 10);
    }
    glPopMatrix();
  }
  // One quadric serves all the spheres and is released once after the loop.
  gluDeleteQuadric(quadric);
}

} // namespace Marvane
