/*
 * Sets up the parameter types and global registries of scattering powers, hands out their serial
 * indices, and fills an atom power from the element tables. Constructing a power takes an index
 * and joins the general registry first; the atom constructor then joins its own registry and
 * creates the parameters, and Init loads the element data. Functions that change Biso or the
 * element data tick the power clock, which hangs below the master clock, so code that writes these
 * members directly has to tick it too.
 */
#include "structure/ScatteringPower.h"

#include <iostream>
#include <set>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "structure/ColourTable.h"
#include "structure/ElementTables.h"

namespace Marvane {

const RefParType* gParTypeScatteringPower = nullptr;
const RefParType* gParTypeResonantScatt = nullptr;
const RefParType* gParTypeTemperature = nullptr;
const RefParType* gParTypeIsotropic = nullptr;
const RefParType* gParTypeAnisotropic = nullptr;

namespace {
// Each call takes the pointer of its parent type, so the parent's line must come first:
// "Temperature" before "Isotropic", and "Isotropic" before "Anisotropic". The constructor of the
// static object below runs this during static initialisation.
struct ScatteringPowerParTypesInit {
  ScatteringPowerParTypesInit() {
    gParTypeScatteringPower = NewParType(gParTypeRoot, "Scattering Power");
    gParTypeResonantScatt = NewParType(gParTypeScatteringPower, "Resonant Scatt.");
    gParTypeTemperature = NewParType(gParTypeScatteringPower, "Temperature");
    gParTypeIsotropic = NewParType(gParTypeTemperature, "Isotropic");
    gParTypeAnisotropic = NewParType(gParTypeIsotropic, "Anisotropic");
  }
} sScatteringPowerParTypesInit MARVANE_INIT_PARTYPES;
} // namespace

ObjRegistry<ScatteringPower> gGlobalScatteringPowerRegistry MARVANE_INIT_CLASS_REGISTRIES(
    "Global ScatteringPower Registry", RegistryGuard::Locked);

namespace {
// Serial indices of the existing powers: a freed index goes to the next new
// power, so a long session never runs out of indices for powers long gone.
class SerialIndexPool {
public:
  // The set is ordered, so the smallest free index goes out first, and the counter grows only when
  // nothing is free. With indices 0, 1 and 2 in use, releasing 1 and then 0 makes the next three
  // calls return 0, 1 and 3.
  int Take() {
    if (mFree.empty()) return mNext++;
    const int index = *mFree.begin();
    mFree.erase(mFree.begin());
    return index;
  }
  // Call this only when the owner of the index goes away; an index released while still in use
  // would be given to a second power.
  void Release(int index) { mFree.insert(index); }

private:
  std::set<int> mFree;
  int mNext = 0;
};

// Never destroyed, so powers that outlive the static objects can still release.
SerialIndexPool& SerialIndices() {
  // Created on the first call, so a power constructed during static initialisation finds a ready
  // pool whatever the order of initialisation.
  static SerialIndexPool* pool = new SerialIndexPool;
  return *pool;
}
} // namespace

ObjRegistry<ScatteringPowerAtom> gGlobalScatteringPowerAtomRegistry MARVANE_INIT_CLASS_REGISTRIES(
    "Global ScatteringPowerAtom Registry", RegistryGuard::Locked);

// ------------------------------------------------------------ ScatteringPower

ScatteringPower::ScatteringPower() : mSerialIndex(SerialIndices().Take()) {
  gGlobalScatteringPowerRegistry.Add(this);
  // The qualified call names the version that runs: inside this constructor the derived parts do
  // not exist yet, so no override could be reached.
  ScatteringPower::Init();
  GetMasterClock().AddChild(mScatteringPowerClock);
  GetMasterClock().AddChild(mMLErrorClock);
}

// Once released, the index may reappear on a new power, so a stored serial index identifies a
// power only while that power exists.
ScatteringPower::~ScatteringPower() {
  gGlobalScatteringPowerRegistry.Remove(this);
  SerialIndices().Release(mSerialIndex);
}

const std::string& ScatteringPower::GetClassName() const {
  static const std::string name("ScatteringPower");
  return name;
}

ScatteringPower& ScatteringPower::operator=(const ScatteringPower& other) {
  // Self-assignment returns before the tick, so it does not mark the power as changed.
  if (this == &other) return *this;
  mScatteringPowerClock.Tick();
  mDynamicalOccupancyIndex = other.mDynamicalOccupancyIndex;
  mBiso = other.mBiso;
  mIsIsotropic = other.mIsIsotropic;
  mAnisotropicCoefficients = other.mAnisotropicCoefficients;
  return *this;
}

const std::string& ScatteringPower::GetSymbol() const { return GetName(); }

void ScatteringPower::SetBiso(float biso) {
  mScatteringPowerClock.Tick();
  mBiso = biso;
}

// The clock ticks when the reference is handed out, not when it is written, so fetch it anew for
// each change. On a non-const object this overload is chosen even for a plain read, which then
// ticks as well.
float& ScatteringPower::GetBiso() {
  mScatteringPowerClock.Tick();
  return mBiso;
}

void ScatteringPower::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                      unsigned int& nextGroup) const {
  AssignOwnParsToOneGroup(list, groupIndex, nextGroup);
}

void ScatteringPower::Init() {
  mColourName = "White";
  mMLError = 0.f;
  mMLErrorClock.Tick();
}

// An unknown name stays in mColourName and only the RGB values fall back to white, so the next
// call with that name prints the message again.
void ScatteringPower::UpdateColourRGB() {
  const ColourEntry* colour = FindColour(mColourName.c_str());
  if (colour == nullptr) {
    std::cout << "Could not find colour:" << mColourName << " for ScatteringPower " << GetName() << std::endl;
    SetColourRGB(1.f, 1.f, 1.f);
    return;
  }
  SetColourRGB(colour->mRGB[0], colour->mRGB[1], colour->mRGB[2]);
}

void ScatteringPower::SetColourRGB(float r, float g, float b) {
  mColourRGB[0] = r;
  mColourRGB[1] = g;
  mColourRGB[2] = b;
}

// -------------------------------------------------------- ScatteringPowerAtom

const char* DefaultColourNameOfElement(int atomicNumber) {
  // UpdateColourRGB looks the returned name up in the colour table, so a name added here needs a
  // row there; without one the element is drawn white and a message is printed.
  switch (atomicNumber) {
    case 6: return "Gray50";
    case 7: return "DarkGreen";
    case 8: return "Red";
    case 16: return "Yellow";
    case 17: return "SeaGreen";
    case 24: return "Gray20";
    case 25: return "MediumWood";
    case 26: return "Orange";
    case 27: return "Pink";
    case 28: return "Green";
    case 29: return "Copper";
    case 30: return "Gray80";
    case 34: return "Flesh";
    case 47: return "Silver";
    case 53: return "OrangeRed";
    case 60: return "CornflowerBlue";
    case 68: return "SkyBlue";
    case 73: return "Blue";
    case 77: return "ForestGreen";
    case 79: return "Gold";
    case 80: return "VioletRed";
    default: return "White";
  }
}

// The two vectors get their five places here because Init writes elements 0 to 4 without resizing.
// The parameters are created here and not in Init, so initialising a power again does not add a
// second set.
ScatteringPowerAtom::ScatteringPowerAtom() : mGaussianA(5), mGaussianB(5) {
  mGaussianA = 0.f;
  mGaussianB = 0.f;
  gGlobalScatteringPowerAtomRegistry.Add(this);
  InitRefParList();
}

ScatteringPowerAtom::ScatteringPowerAtom(const std::string& name, const std::string& symbol, float biso)
    : ScatteringPowerAtom() {
  // The delegated constructor has completed, so when Init throws the
  // destructor runs and the power leaves every registry again.
  Init(name, symbol, biso);
}

// The atom leaves its own registry first; the base destructor then takes it out of the general one
// and frees the serial index.
ScatteringPowerAtom::~ScatteringPowerAtom() { gGlobalScatteringPowerAtomRegistry.Remove(this); }

const std::string& ScatteringPowerAtom::GetClassName() const {
  static const std::string name("ScatteringPowerAtom");
  return name;
}

namespace {
std::string InitContext(const std::string& name) { return "ScatteringPowerAtom::Init(" + name + "): "; }

// Does not return, so Init can use the row pointers after its null tests without checking them
// again.
[[noreturn]] void ThrowNoRow(const std::string& name, const std::string& symbol, const std::string& table) {
  throw MarvaneException(InitContext(name) + "the symbol \"" + symbol + "\" has no row in the " + table);
}

void WarnNoRow(const std::string& name, const std::string& symbol, const std::string& table,
               const std::string& consequence) {
  std::cout << InitContext(name) << "warning: the symbol \"" << symbol << "\" has no row in the " << table
            << ", " << consequence << std::endl;
}
} // namespace

void ScatteringPowerAtom::Init(const std::string& name, const std::string& symbol, float biso) {
  // Every look-up comes first, so that a refused symbol changes nothing.
  const char* label = symbol.c_str();
  const PeriodicTableEntry* element = FindElement(label, 0);
  if (element == nullptr) ThrowNoRow(name, symbol, "periodic table");
  const FiveGaussianEntry* gaussian = FindFiveGaussian(label, 0);
  if (gaussian == nullptr) ThrowNoRow(name, symbol, "five-Gaussian X-ray form-factor table");
  const NeutronLengthEntry* neutron = FindNeutronLength(label, 0);
  if (neutron == nullptr) WarnNoRow(name, symbol, "neutron scattering-length table", "using 0 fm");
  // Only the presence of a row is tested here. The values depend on the wavelength, so
  // GetResonantReal and GetResonantImag look them up for each data set.
  if (FindAnomalousTable(label, 0) == nullptr)
    WarnNoRow(name, symbol, "anomalous scattering table", "using f'=f''=0");
  const AtomRadiusEntry* radius = FindAtomRadius(label, 0);
  if (radius == nullptr) WarnNoRow(name, symbol, "atomic radius table", "using a radius of 0");

  // The first write to the power; every throw for a missing row lies above. This also sets the ML
  // error back to 0, so initialising a power again discards its earlier value.
  ScatteringPower::Init();
  SetName(name);
  mSymbol = symbol;
  mBiso = biso;
  mIsIsotropic = true;
  for (int i = 0; i < 5; ++i) {
    mGaussianA(i) = gaussian->mA[i];
    mGaussianB(i) = gaussian->mB[i];
  }
  mGaussianC = gaussian->mC;
  mNeutronLengthReal = neutron != nullptr ? neutron->mLengthReal : 0.f;
  mNeutronLengthImag = neutron != nullptr ? neutron->mLengthImag : 0.f;
  mAtomicNumber = element->mAtomicNumber;
  mRadius = radius != nullptr ? radius->mRadius : 0.f;
  // Powers of the same element share this index, unlike the serial index: "Fe" and "Fe3+" both get
  // 26.
  mDynamicalOccupancyIndex = mAtomicNumber;
  mScatteringPowerClock.Tick();
  mColourName = DefaultColourNameOfElement(mAtomicNumber);
  // Must follow the assignment of mColourName, from which the RGB values are looked up.
  UpdateColourRGB();
}

void ScatteringPowerAtom::Print() const {
  ConsoleText() << "ScatteringPowerAtom (" << GetName() << "," << FormatString(mSymbol, 4) << ") :"
                << FormatFloat(mBiso, 10, 4) << '\n';
}

// Each parameter works on the address of a member and is attached to the clock that stands for
// that member. The ML error has its own clock, so changing it alone does not make the scattering
// data look changed.
void ScatteringPowerAtom::InitRefParList() {
  RefinablePar biso("Biso", &mBiso, 0.1f, 5.f, gParTypeIsotropic, 0, true, true, true, false, 1, 1);
  biso.SetDerivativeStep(0.001f);
  biso.SetMoveStep(0.5f);
  biso.AttachClock(mScatteringPowerClock);
  AddPar(biso);

  RefinablePar mlError("ML Error", &mMLError, 0.f, 1.f, gParTypeScatteringPower, 0, true, true, true, false, 1, 1);
  mlError.SetDerivativeStep(0.0001f);
  mlError.SetMoveStep(0.001f);
  mlError.AttachClock(mMLErrorClock);
  AddPar(mlError);
}

GuiTwin* ScatteringPowerAtom::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<ScatteringPowerAtom>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
