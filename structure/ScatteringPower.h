// Scattering powers: the "atom types" of the structure model.
//
// A scattering power says what scatters at a site. For the reflections of a
// data set it gives the scattering factor, the temperature factor and the
// resonant terms that the structure-factor calculation combines, and it
// carries a radius and a colour for drawing. ScatteringPower is the abstract
// base; ScatteringPowerAtom is a chemical element or ion whose data come from
// the element tables. A crystal owns its powers; atoms and scattering
// components only point to them.
#pragma once

#include <string>

#include "refobj/ObjRegistry.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class ScatteringData;  // a reflection list with its radiation

// Parameter types of scattering powers: "Scattering Power" under the root,
// "Resonant Scatt." and "Temperature" under it, "Isotropic" under
// "Temperature" and "Anisotropic" under "Isotropic".
extern const RefParType* gParTypeScatteringPower;
extern const RefParType* gParTypeResonantScatt;
extern const RefParType* gParTypeTemperature;
extern const RefParType* gParTypeIsotropic;
extern const RefParType* gParTypeAnisotropic;

// Radiation types as the factor operations receive them.
constexpr int kRadiationNeutron = 0;
constexpr int kRadiationXRay = 1;
constexpr int kRadiationElectron = 2;

class ScatteringPower : virtual public RefinableObj {
public:
  // Draws a serial index, joins "Global ScatteringPower Registry", resets the
  // colour and ML error and links the power and ML-error clocks below the
  // master clock.
  ScatteringPower();
  ScatteringPower(const ScatteringPower&) = delete;
  ~ScatteringPower() override;

  const std::string& GetClassName() const override;
  // Copies the dynamical-occupancy index, Biso, the isotropic flag and the
  // anisotropic coefficients; not the name, colour or parameters.
  virtual ScatteringPower& operator=(const ScatteringPower& other);

  // The factors of this power for the reflections of data.
  virtual ZynVector<float> GetScatteringFactor(const ScatteringData& data) const = 0;
  // The factor at sin(theta)/lambda = 0 for kRadiationNeutron/XRay/Electron.
  virtual float GetForwardScatteringFactor(int radiationType) const = 0;
  virtual ZynVector<float> GetTemperatureFactor(const ScatteringData& data) const = 0;
  // f' and f'' as 1 x 1 matrices (one value for all reflections).
  virtual ZynMatrix<float> GetResonantReal(const ScatteringData& data) const = 0;
  virtual ZynMatrix<float> GetResonantImag(const ScatteringData& data) const = 0;
  virtual bool IsScatteringAnisotropic() const { return false; }
  virtual bool IsTemperatureAnisotropic() const { return false; }
  virtual bool IsResonanceAnisotropic() const { return false; }

  // The object's name unless a kind of power has a symbol of its own.
  virtual const std::string& GetSymbol() const;
  // Ticks the power clock, then stores Biso.
  virtual void SetBiso(float biso);
  // Radius in Angstrom, for drawing, bonding and the anti-bump cost.
  virtual float GetRadius() const = 0;
  // All parameters of one power share one group.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;
  virtual float GetMLError() const { return mMLError; }
  virtual const RefinableObjClock& GetMLErrorClock() const { return mMLErrorClock; }
  // Creates the power's parameters (called once, by the constructors).
  virtual void InitRefParList() = 0;
  // Colour name "White" (the colour itself is left as it is) and ML error 0.
  virtual void Init();
  // Sets the colour from the colour name through the colour table; an
  // unknown name prints a message and gives white.
  virtual void UpdateColourRGB();

  float GetBiso() const { return mBiso; }
  // For editor fields: ticks the power clock and hands out Biso itself.
  float& GetBiso();
  bool IsIsotropic() const { return mIsIsotropic; }
  int GetDynamicalOccupancyIndex() const { return mDynamicalOccupancyIndex; }
  // Unique among the powers that exist at the same time; the index of a
  // destroyed power is handed to a later one.
  int GetSerialIndex() const { return mSerialIndex; }
  const std::string& GetColourName() const { return mColourName; }
  const float* GetColourRGB() const { return mColourRGB; }
  // Stores the colour as given; the colour name does not change.
  void SetColourRGB(float r, float g, float b);
  // Ticked whenever Biso or the element data change, and by the parameters
  // attached to it; a child of the master clock.
  const RefinableObjClock& GetClockScatteringPower() const { return mScatteringPowerClock; }

protected:
  int mDynamicalOccupancyIndex = 0;
  float mBiso = 1.0f;
  bool mIsIsotropic = true;
  ZynVector<float> mAnisotropicCoefficients;
  int mSerialIndex;
  RefinableObjClock mScatteringPowerClock;
  std::string mColourName = "White";
  float mColourRGB[3] = {1.f, 1.f, 1.f};
  float mMLError = 0.f;
  RefinableObjClock mMLErrorClock;
};

class ScatteringPowerAtom : virtual public ScatteringPower {
public:
  // An empty power (no symbol, Z 0); joins "Global ScatteringPowerAtom
  // Registry" and creates the "Biso" and "ML Error" parameters.
  ScatteringPowerAtom();
  // The same, then Init(name, symbol, biso); an unknown symbol throws
  // MarvaneException and the power leaves the registries again.
  ScatteringPowerAtom(const std::string& name, const std::string& symbol, float biso = 1.0f);
  ~ScatteringPowerAtom() override;

  const std::string& GetClassName() const override;

  using ScatteringPower::Init;
  // Loads the element data of symbol ("Fe", "Fe3+", stored as given) from
  // the element tables, sets name and Biso, makes the power isotropic and
  // takes the element's default colour. The parameters are kept. A symbol
  // without a periodic-table or form-factor row throws MarvaneException and
  // leaves the power unchanged; a missing neutron length or anomalous table
  // only prints a warning (the value used is then 0).
  void Init(const std::string& name, const std::string& symbol, float biso);

  // The factor operations. The four that read a reflection list are
  // implemented with the reflection-list class, in ScatteringPowerAtom.cpp.
  ZynVector<float> GetScatteringFactor(const ScatteringData& data) const override;
  float GetForwardScatteringFactor(int radiationType) const override;
  ZynVector<float> GetTemperatureFactor(const ScatteringData& data) const override;
  ZynMatrix<float> GetResonantReal(const ScatteringData& data) const override;
  ZynMatrix<float> GetResonantImag(const ScatteringData& data) const override;

  const std::string& GetSymbol() const override { return mSymbol; }
  float GetRadius() const override { return mRadius; }
  // One line: "ScatteringPowerAtom (name,symbol) :" and Biso.
  void Print() const override;
  // The "ScatteringPowerAtom" element (xml/ScatteringPowerAtomXML.cpp):
  // name, symbol, Biso, ML error and colour. Reading re-initialises the
  // power from the symbol, then applies the file's values and colour; a
  // symbol the element tables do not know throws MarvaneException.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;
  void InitRefParList() override;
  // The editor panel, kept as the GUI twin; null without a GUI.
  GuiTwin* WXCreate(wxWindow* parent) override;

  int GetAtomicNumber() const { return mAtomicNumber; }
  // Five-Gaussian form factor f(s) = c + sum a_i exp(-b_i s^2), b in Angstrom^2.
  const ZynVector<float>& GetGaussianA() const { return mGaussianA; }
  const ZynVector<float>& GetGaussianB() const { return mGaussianB; }
  float GetGaussianC() const { return mGaussianC; }
  // Coherent neutron scattering length in fm.
  float GetNeutronLengthReal() const { return mNeutronLengthReal; }
  float GetNeutronLengthImag() const { return mNeutronLengthImag; }

private:
  std::string mSymbol;
  int mAtomicNumber = 0;
  ZynVector<float> mGaussianA;
  ZynVector<float> mGaussianB;
  float mGaussianC = 0.f;
  float mNeutronLengthReal = 0.f;
  float mNeutronLengthImag = 0.f;
  float mRadius = 0.f;
};

// Every existing scattering power, in order of construction.
extern ObjRegistry<ScatteringPower> gGlobalScatteringPowerRegistry;
// Every existing ScatteringPowerAtom.
extern ObjRegistry<ScatteringPowerAtom> gGlobalScatteringPowerAtomRegistry;

// The drawing colour of an element by atomic number ("White" for most).
const char* DefaultColourNameOfElement(int atomicNumber);

} // namespace Marvane
