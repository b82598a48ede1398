// Scatterer: the abstract base of everything a crystal holds at a position
// (atoms, Z-matrix scatterers, molecules). A scatterer has a reference
// position in fractional coordinates, an occupancy, a drawing colour, a clock
// that tells when it changed and the crystal that owns it. It describes its
// scattering as a ScatteringComponentList and draws itself in OpenGL and in
// POV-Ray scenes.
#pragma once

#include <ostream>
#include <string>

#include "refobj/ObjRegistry.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"
#include "structure/ScatteringComponent.h"

namespace Marvane {

class Crystal;
class ScatteringPower;

// Parameter types of scatterers: "Scatterer" under the root; "Translation"
// (with "Translation along X/Y/Z"), "Orientation", "Conformation" and
// "Occupancy" under "Scatterer"; "BondLengths", "Bond Angles", "Dihedral
// Angles " (trailing blank), "Orth. X/Y/Z coordinates" under "Conformation".
extern const RefParType* gParTypeScatterer;
extern const RefParType* gParTypeTranslation;
extern const RefParType* gParTypeTranslationX;
extern const RefParType* gParTypeTranslationY;
extern const RefParType* gParTypeTranslationZ;
extern const RefParType* gParTypeOrientation;
extern const RefParType* gParTypeConformation;
extern const RefParType* gParTypeBondLengths;
extern const RefParType* gParTypeBondAngles;
extern const RefParType* gParTypeDihedralAngles;
extern const RefParType* gParTypeOrthX;
extern const RefParType* gParTypeOrthY;
extern const RefParType* gParTypeOrthZ;
extern const RefParType* gParTypeOccupancy;

// What the 3-D view hands to the POV-Ray output of a crystal and its
// scatterers: the fractional display limits and whether names are shown.
struct POVRayViewOptions {
  float mXMin = 0, mXMax = 1;
  float mYMin = 0, mYMax = 1;
  float mZMin = 0, mZMax = 1;
  bool mShowNames = false;
};

class Scatterer : virtual public RefinableObj {
public:
  // Position (0, 0, 0), occupancy 1, colour "White", no crystal; joins
  // "Global Scatterer Registry".
  Scatterer();
  // Position, occupancy, colour name, crystal and name of old; new clocks.
  Scatterer(const Scatterer& old);
  Scatterer& operator=(const Scatterer&) = delete;
  ~Scatterer() override;

  // A new heap copy made with the subclass's copy constructor.
  virtual Scatterer* Clone() const = 0;
  const std::string& GetClassName() const override;
  virtual long GetComponentCount() const = 0;
  // Rewritten from the current parameters on each call.
  virtual const ScatteringComponentList& GetScatteringComponentList() const = 0;
  virtual std::string GetComponentName(long i) const = 0;
  // Move the position through its parameter (RefinablePar::MoveTo): a fixed
  // coordinate stays, a periodic one is wrapped once into [0, 1].
  virtual void SetX(float x);
  virtual void SetY(float y);
  virtual void SetZ(float z);
  // Ticks the scatterer clock, then stores the occupancy (even when equal).
  virtual void SetOccupancy(float occupancy);
  // One description on standard output.
  void Print() const override = 0;
  virtual const std::string& GetColourName() const;
  virtual const float* GetColourRGB() const;
  // Writes the scatterer's POV-Ray objects; returns os.
  virtual std::ostream& WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const = 0;
  // Draws into the display list being compiled (limits are fractional).
  virtual void DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin,
                          float zMax, bool enantiomer, bool showNames) const = 0;
  virtual void InitRefParList() = 0;
  // Colour from the colour name; an unknown name prints a message and gives white.
  virtual void UpdateColourRGB();
  // The editor panel, kept as the GUI twin; null without a GUI.
  GuiTwin* WXCreate(wxWindow* parent) override;

  // True when this scatterer, or a part of it such as a Z-matrix row, uses
  // power; user then names what uses it, for messages. The crystal asks this
  // before it removes a power. This version looks at the scattering
  // components; Atom answers from its own power, and scatterers whose parts
  // may use a power without a component (Z-matrix rows under the global
  // approximation, molecules) override it.
  virtual bool UsesScatteringPower(const ScatteringPower& power, std::string& user) const;

  float GetX() const { return mXYZ(0); }
  float GetY() const { return mXYZ(1); }
  float GetZ() const { return mXYZ(2); }
  float GetOccupancy() const { return mOccupancy; }
  // The three coordinates, x first; their parameters are found by these addresses.
  const float* GetPositionPointer() const { return mXYZ.Data(); }
  // The occupancy; its parameter, where there is one, is found by this address.
  const float* GetOccupancyPointer() const { return &mOccupancy; }

  // Ticked when the occupancy is set and by every parameter attached to it;
  // the crystal compares it to know when to rebuild its component list.
  RefinableObjClock& GetClock() { return mConfigurationChangeClock; }
  const RefinableObjClock& GetClock() const { return mConfigurationChangeClock; }
  RefinableObjClock& GetScattererClock() { return mConfigurationChangeClock; }
  const RefinableObjClock& GetScattererClock() const { return mConfigurationChangeClock; }
  // For subclasses that cache their component list (Z-matrix scatterers,
  // molecules): ticked each time they rebuild it.
  RefinableObjClock& GetComponentListClock() { return mComponentListClock; }
  const RefinableObjClock& GetComponentListClock() const { return mComponentListClock; }

  // The owning crystal (not owned).
  void SetCrystal(Crystal* crystal) { mpCrystal = crystal; }
  // The owning crystal; throws MarvaneException when none was set.
  Crystal& GetCrystal();
  const Crystal& GetCrystal() const;
  bool HasCrystal() const { return mpCrystal != nullptr; }

protected:
  // Fractional x, y, z of the reference point; driven by parameters that
  // are found by the address of each coordinate.
  ZynVector<float> mXYZ;
  float mOccupancy = 1.0f;
  std::string mColourName = "White";
  float mColourRGB[3] = {1.f, 1.f, 1.f};
  RefinableObjClock mConfigurationChangeClock;
  RefinableObjClock mComponentListClock;
  Crystal* mpCrystal = nullptr;

private:
  void MoveCoordinate(int axis, float value);
};

// Every existing scatterer, in order of construction.
extern ObjRegistry<Scatterer> gGlobalScattererRegistry;

} // namespace Marvane
