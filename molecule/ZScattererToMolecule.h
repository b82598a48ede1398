// Turning a Z-matrix scatterer into a molecule that keeps its geometry with
// restraints. Used by the Z-matrix editor's "Convert to Molecule" and by the
// crystal editor's import of Fenske-Hall Z-matrix files.
#pragma once

namespace Marvane {

class Molecule;
class ZScatterer;

// A new molecule of the scatterer's crystal, with the scatterer's name and
// one atom per Z-matrix row at the row's place (dummy rows become dummy
// atoms). Restraints, all with sigma 0.01 and delta 0.05 (Angstrom or
// radians):
//  - a bond for each row whose bond length is fixed (ideal: the value) or
//    limited (ideal: the middle of the limits), and a bond angle for each
//    row whose angle is fixed or limited, likewise; a value that has no
//    parameter (the global scattering-power approximation removes them)
//    cannot move and counts as fixed; dihedral angles give no restraint;
//  - a bond, at the present distance, between every two non-dummy atoms
//    closer than 1.1 times the sum of their radii that are not yet bonded
//    and not both hydrogen;
//  - a bond angle, at the present angle, for every two bonds at one atom
//    that have none yet.
// The molecule's position is the mean of the rows (dummies included) moved
// into the cell, its orientation the identity, so every atom stays where its
// row was, up to a whole-cell shift.
//
// The caller owns the molecule until it hands it to the crystal
// (Crystal::AddScatterer); it is not in the crystal's scatterer registry.
// A Z-matrix without rows has nothing to convert: the result is null and
// nothing is created. The scatterer is only read (its coordinates may be
// recomputed); a scatterer without a crystal, or rows that cannot be placed,
// throw MarvaneException and nothing is created.
[[nodiscard]] Molecule* ConvertZScattererToMolecule(ZScatterer& scatterer);

} // namespace Marvane
