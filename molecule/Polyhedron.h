// Builders of regular coordination polyhedra (an SO4 tetrahedron, a TiO6
// octahedron, ...) as molecules: a central atom at the origin of the
// molecule frame and n corner atoms at distance distance from it, held by
// central bonds of ideal length distance and, for the shapes with edges (cube,
// square antiprism, trigonal prism, icosahedron), by edge bonds of their
// built length, or, for the others (tetrahedron, octahedron, square plane,
// triangle), by corner-centre-corner bond angles. Every bond has sigma 0.01
// and delta 0.05 Angstrom, every angle sigma 0.01 and delta 0.05 rad.
//
// The central atom is named after the central power, corner i after the
// corner power followed by i (O1, O2, ...). The new molecule belongs to the
// caller, who hands it to the crystal:
//
//   Molecule* m = BuildTetrahedronMolecule(crystal, "SO4", sulphur, oxygen, 1.5f);
//   crystal.AddScatterer(m);
#pragma once

#include <string>

namespace Marvane {

class Crystal;
class Molecule;
class ScatteringPower;

Molecule* BuildTetrahedronMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                   const ScatteringPower* corner, float distance);
Molecule* BuildOctahedronMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                  const ScatteringPower* corner, float distance);
Molecule* BuildSquarePlaneMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                   const ScatteringPower* corner, float distance);
Molecule* BuildCubeMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                            const ScatteringPower* corner, float distance);
Molecule* BuildSquareAntiprismMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                       const ScatteringPower* corner, float distance);
Molecule* BuildTrigonalPrismMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                     const ScatteringPower* corner, float distance);
Molecule* BuildIcosahedronMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                   const ScatteringPower* corner, float distance);
Molecule* BuildTriangleMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                const ScatteringPower* corner, float distance);

} // namespace Marvane
