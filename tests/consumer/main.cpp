// Builds a face-centred cubic crystal through the core library and checks a
// few of its properties; exits 0 only when they are sound.
#include <cmath>
#include <iostream>

#include "structure/Crystal.h"

int main() {
  const float a = 4.05f;
  const float right = std::acos(0.0f);
  Marvane::Crystal crystal(a, a, a, right, right, right, "F m -3 m");
  float x = 1, y = 1, z = 1;
  crystal.FracToOrth(x, y, z);  // the cube's far corner, in Angstrom
  const Marvane::SpaceGroup& group = crystal.GetSpaceGroup();
  // 48 operations times the 4 centring translations.
  const bool sound = group.GetNumber() == 225 && group.GetSymmetricPositionCount() == 4 * 48 &&
                     std::abs(x - a) < 1e-4f && std::abs(y - a) < 1e-4f && std::abs(z - a) < 1e-4f;
  std::cout << "consumer: space group " << group.GetNumber() << ", " << group.GetSymmetricPositionCount()
            << " symmetric positions, corner at " << x << " " << y << " " << z << std::endl;
  return sound ? 0 : 1;
}
