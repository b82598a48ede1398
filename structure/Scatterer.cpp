/*
 * Holds the behaviour common to scatterers and creates the parameter types that classify their
 * parameters. Both constructors resolve the colour name, enter the object in the global registry
 * and attach its configuration clock to the master clock; the destructor takes it out of the
 * registry. Position changes go through the parameter attached to a coordinate, if there is one,
 * while occupancy is written directly.
 */
#include "structure/Scatterer.h"

#include <iostream>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "structure/ColourTable.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

// Null is a constant initialiser, so it is in place before the dynamic initialisation below fills
// these pointers and cannot overwrite them.
const RefParType* gParTypeScatterer = nullptr;
const RefParType* gParTypeTranslation = nullptr;
const RefParType* gParTypeTranslationX = nullptr;
const RefParType* gParTypeTranslationY = nullptr;
const RefParType* gParTypeTranslationZ = nullptr;
const RefParType* gParTypeOrientation = nullptr;
const RefParType* gParTypeConformation = nullptr;
const RefParType* gParTypeBondLengths = nullptr;
const RefParType* gParTypeBondAngles = nullptr;
const RefParType* gParTypeDihedralAngles = nullptr;
const RefParType* gParTypeOrthX = nullptr;
const RefParType* gParTypeOrthY = nullptr;
const RefParType* gParTypeOrthZ = nullptr;
const RefParType* gParTypeOccupancy = nullptr;

namespace {
struct ScattererParTypesInit {
  // Each parent must be created before its children, because its pointer is passed by value: a
  // child moved above its parent would receive null.
  ScattererParTypesInit() {
    gParTypeScatterer = NewParType(gParTypeRoot, "Scatterer");
    gParTypeTranslation = NewParType(gParTypeScatterer, "Translation");
    gParTypeTranslationX = NewParType(gParTypeTranslation, "Translation along X");
    gParTypeTranslationY = NewParType(gParTypeTranslation, "Translation along Y");
    gParTypeTranslationZ = NewParType(gParTypeTranslation, "Translation along Z");
    gParTypeOrientation = NewParType(gParTypeScatterer, "Orientation");
    gParTypeConformation = NewParType(gParTypeScatterer, "Conformation");
    gParTypeBondLengths = NewParType(gParTypeConformation, "BondLengths");
    gParTypeBondAngles = NewParType(gParTypeConformation, "Bond Angles");
    gParTypeDihedralAngles = NewParType(gParTypeConformation, "Dihedral Angles ");
    gParTypeOrthX = NewParType(gParTypeConformation, "Orth. X coordinates");
    gParTypeOrthY = NewParType(gParTypeConformation, "Orth. Y coordinates");
    gParTypeOrthZ = NewParType(gParTypeConformation, "Orth. Z coordinates");
    gParTypeOccupancy = NewParType(gParTypeScatterer, "Occupancy");
  }
} sScattererParTypesInit MARVANE_INIT_PARTYPES;
} // namespace

ObjRegistry<Scatterer> gGlobalScattererRegistry MARVANE_INIT_CLASS_REGISTRIES("Global Scatterer Registry", RegistryGuard::Locked);

Scatterer::Scatterer() : mXYZ(3) {
  mXYZ = 0.f;
  Scatterer::UpdateColourRGB();
  gGlobalScattererRegistry.Add(this);
  GetMasterClock().AddChild(mConfigurationChangeClock);
}

// RefinableObj is a virtual base and this class is abstract, so the most derived class constructs
// that base, not this initialiser. The crystal pointer is copied, but nothing here adds the copy
// to that crystal.
Scatterer::Scatterer(const Scatterer& old)
    : RefinableObj(), mXYZ(old.mXYZ), mOccupancy(old.mOccupancy), mColourName(old.mColourName),
      mpCrystal(old.mpCrystal) {
  // Set before the colour lookup, whose failure message prints the name.
  SetName(old.GetName());
  Scatterer::UpdateColourRGB();
  gGlobalScattererRegistry.Add(this);
  GetMasterClock().AddChild(mConfigurationChangeClock);
}

Scatterer::~Scatterer() { gGlobalScattererRegistry.Remove(this); }

const std::string& Scatterer::GetClassName() const {
  static const std::string name("Scatterer");
  return name;
}

// The parameter is found by the coordinate's address, so mXYZ must keep its storage while
// parameters refer to it; axis is 0, 1 or 2.
void Scatterer::MoveCoordinate(int axis, float value) {
  const long i = FindPar(&mXYZ(axis));
  if (i >= 0) {
    GetPar(i).MoveTo(value);
    return;
  }
  // A scatterer without position parameters (a dummy atom built without
  // them) still takes the position.
  mConfigurationChangeClock.Tick();
  // No limit or wrapping applies on this path: 1.25 is stored as 1.25.
  mXYZ(axis) = value;
}

void Scatterer::SetX(float x) { MoveCoordinate(0, x); }
void Scatterer::SetY(float y) { MoveCoordinate(1, y); }
void Scatterer::SetZ(float z) { MoveCoordinate(2, z); }

void Scatterer::SetOccupancy(float occupancy) {
  mConfigurationChangeClock.Tick();
  mOccupancy = occupancy;
}

const std::string& Scatterer::GetColourName() const { return mColourName; }

const float* Scatterer::GetColourRGB() const { return mColourRGB; }

// mColourRGB is a cached copy, so this must run again whenever mColourName changes.
void Scatterer::UpdateColourRGB() {
  const ColourEntry* colour = FindColour(mColourName.c_str());
  if (colour == nullptr) {
    std::cout << "Could not find colour:" << mColourName << " for scaterrer " << GetName() << std::endl;
    mColourRGB[0] = mColourRGB[1] = mColourRGB[2] = 1.f;
    return;
  }
  for (int i = 0; i < 3; ++i) mColourRGB[i] = colour->mRGB[i];
}

GuiTwin* Scatterer::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<Scatterer>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

// Powers are compared by address, so a different power with equal values does not match; user is
// left untouched when the result is false.
bool Scatterer::UsesScatteringPower(const ScatteringPower& power, std::string& user) const {
  const ScatteringComponentList& list = GetScatteringComponentList();
  for (long i = 0; i < list.GetComponentCount(); ++i)
    if (list(i).mpScatteringPower == &power) {
      user = GetClassName() + " " + GetName();
      return true;
    }
  return false;
}

Crystal& Scatterer::GetCrystal() {
  if (mpCrystal == nullptr)
    throw MarvaneException("Scatterer::GetCrystal(): the scatterer " + GetName() + " belongs to no crystal");
  return *mpCrystal;
}

// The cast lets both overloads share the null check; the non-const one modifies nothing.
const Crystal& Scatterer::GetCrystal() const { return const_cast<Scatterer*>(this)->GetCrystal(); }

} // namespace Marvane
