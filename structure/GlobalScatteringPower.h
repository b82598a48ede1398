// GlobalScatteringPower: the scattering of a whole Z-matrix group averaged
// over orientations, used while a ZScatterer stands for its group as one
// component (the global approximation). The power keeps a private copy of
// the group; its scattering factor for a reflection is the modulus of the
// copy's structure factor, alone in a P1 cell with the data's lattice,
// averaged over a fixed grid of 9 x 9 x 9 orientations. The atoms'
// temperature and resonant terms are inside that average, so the power's
// own temperature factor is 1 and its resonant terms are 0.
#pragma once

#include "structure/ScatteringPower.h"

namespace Marvane {

class ZScatterer;

class GlobalScatteringPower : virtual public ScatteringPower {
public:
  explicit GlobalScatteringPower(const ZScatterer& scatterer);
  // Deletes the copy.
  ~GlobalScatteringPower() override;

  // Name = the scatterer's name + "_Global"; a new copy of the scatterer
  // (named + "_GlobalCopy") replaces the previous one; the dynamical
  // occupancy index is the sum of the copy's components' indices.
  void Init(const ZScatterer& scatterer);

  // One value per reflection of data: the mean |F| of the copy over the
  // orientation grid, weighted by cos(Phi).
  ZynVector<float> GetScatteringFactor(const ScatteringData& data) const override;
  // The sum of the forward factors of the copy's components (occupancies not applied).
  float GetForwardScatteringFactor(int radiationType) const override;
  // 1 for every reflection of data.
  ZynVector<float> GetTemperatureFactor(const ScatteringData& data) const override;
  // A 1 x 1 matrix holding 0.
  ZynMatrix<float> GetResonantReal(const ScatteringData& data) const override;
  ZynMatrix<float> GetResonantImag(const ScatteringData& data) const override;
  // 3 Angstrom.
  float GetRadius() const override;
  // No parameters.
  void InitRefParList() override;

  // The private copy of the group (global approximation off).
  const ZScatterer& GetCopy() const { return *mpCopy; }

private:
  ZScatterer* mpCopy = nullptr;
};

} // namespace Marvane
