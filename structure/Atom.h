// Atom: the simplest scatterer, one scattering power at one fractional
// position with one occupancy. It refines x, y, z and its occupancy, gives
// one scattering component, prints itself, writes a POV-Ray macro call for
// every copy of itself inside the view limits and draws itself in OpenGL.
// An atom without a scattering power is a dummy: it has a position but
// scatters nothing, has no occupancy parameter and is neither written nor
// drawn.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "structure/Scatterer.h"

namespace Marvane {

class Atom : public Scatterer {
public:
  // A dummy atom at (0, 0, 0) with the parameters x, y and z.
  Atom();
  // As Init with occupancy 1.
  Atom(float x, float y, float z, const std::string& name, const ScatteringPower* power);
  Atom(float x, float y, float z, const std::string& name, const ScatteringPower* power, float occupancy);
  // Same position, name, power and occupancy, and the settings (limits,
  // flags, steps) of the parameters that both atoms have.
  Atom(const Atom& old);
  ~Atom() override;
  virtual Atom& operator=(const Atom& old);

  Atom* Clone() const override;
  const std::string& GetClassName() const override;
  long GetComponentCount() const override { return 1; }
  // Writes x, y, z and the occupancy into the one component; allocates nothing.
  const ScatteringComponentList& GetScatteringComponentList() const override;
  // The atom's name, whatever i.
  std::string GetComponentName(long i) const override;
  void Print() const override;
  std::ostream& WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const override;
  void DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                  bool enantiomer, bool showNames) const override;
  // x, y and z (periodic, free); with a power also name + "occup" (fixed,
  // limited to 0.01..1, move step 0.2).
  void InitRefParList() override;
  GuiTwin* WXCreate(wxWindow* parent) override;
  // x, y and z move together in one group; the occupancy forms its own.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;
  bool UsesScatteringPower(const ScatteringPower& power, std::string& user) const override;
  // The "Atom" element (xml/AtomXML.cpp). A dummy atom writes nothing: the
  // element names the atom's power and the reader requires one.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // The atom must know its crystal, whose power the element names.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

  // Name, power, position; with a power the atom becomes its client, takes
  // the occupancy and rebuilds its parameters. Without one the occupancy
  // becomes 0 and the parameters are left as they are. The atom leaves the
  // client list of a previous, different power.
  void Init(float x, float y, float z, const std::string& name, const ScatteringPower* power,
            float occupancy = 1.0f);

  const ScatteringPower* GetScatteringPower() const { return mpScatteringPower; }
  bool IsDummy() const { return mComponentList(0).mpScatteringPower == nullptr; }
  // 0.5 for a dummy, else the power's radius (Angstrom).
  float GetRadius() const;

  // The orthonormal points (Angstrom) of every distinct symmetric copy, and
  // of its neighbours one cell away, that lie strictly inside the
  // fractional limits: the points the POV-Ray output and the full drawing show.
  std::vector<float> GetDisplayedPositions(float xMin, float xMax, float yMin, float yMax, float zMin,
                                           float zMax) const;

private:
  void LeavePowerClientList();
  void CopyParameterSettingsFrom(const Atom& old);

  mutable ScatteringComponentList mComponentList;
  const ScatteringPower* mpScatteringPower = nullptr;
};

} // namespace Marvane
