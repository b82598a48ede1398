#include "structure/GlobalScatteringPower.h"

#include <cmath>
#include <memory>
#include <string>

#include "diffraction/ScatteringData.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

namespace Marvane {

GlobalScatteringPower::GlobalScatteringPower(const ZScatterer& scatterer) { Init(scatterer); }

GlobalScatteringPower::~GlobalScatteringPower() { delete mpCopy; }

void GlobalScatteringPower::Init(const ZScatterer& scatterer) {
  SetName(scatterer.GetName() + "_Global");
  // The copy replaces the previous one only once it is complete, so that a
  // failure (coincident atoms, no crystal) leaves no half-made copy behind.
  std::unique_ptr<ZScatterer> copy(new ZScatterer(scatterer));
  copy->UseGlobalScatteringPower(false);
  copy->SetName(scatterer.GetName() + "_GlobalCopy");
  int index = 0;
  const ScatteringComponentList& list = copy->GetScatteringComponentList();
  for (long i = 0; i < list.GetComponentCount(); ++i)
    if (list(i).mpScatteringPower != nullptr) index += list(i).mpScatteringPower->GetDynamicalOccupancyIndex();
  delete mpCopy;
  mpCopy = copy.release();
  mDynamicalOccupancyIndex = index;
}

float GlobalScatteringPower::GetForwardScatteringFactor(int radiationType) const {
  float sum = 0;
  const ScatteringComponentList& list = mpCopy->GetScatteringComponentList();
  for (long i = 0; i < list.GetComponentCount(); ++i)
    if (list(i).mpScatteringPower != nullptr)
      sum += list(i).mpScatteringPower->GetForwardScatteringFactor(radiationType);
  return sum;
}

ZynMatrix<float> GlobalScatteringPower::GetResonantReal(const ScatteringData&) const {
  ZynMatrix<float> zero(1, 1);
  zero = 0.0f;
  return zero;
}

ZynMatrix<float> GlobalScatteringPower::GetResonantImag(const ScatteringData&) const {
  ZynMatrix<float> zero(1, 1);
  zero = 0.0f;
  return zero;
}

float GlobalScatteringPower::GetRadius() const { return 3.0f; }

void GlobalScatteringPower::InitRefParList() {}

namespace {

// A P1 crystal with the lattice of another, to which the copy of the group
// and its scattering powers are lent for one calculation. On destruction,
// also after an exception, it hands them back unharmed: the copy refers to
// its former crystal again and neither it nor a power is deleted.
class LendingCrystal {
public:
  LendingCrystal(const Crystal& lattice, ZScatterer& copy)
      : mCopy(copy), mFormerCrystal(copy.HasCrystal() ? &copy.GetCrystal() : nullptr) {
    float parameters[6];
    for (int i = 0; i < 6; ++i) parameters[i] = lattice.LatticePar(i);
    mCrystal = std::make_unique<Crystal>(parameters[0], parameters[1], parameters[2], parameters[3], parameters[4],
                                         parameters[5], "P1");
    // The structure factors take only the powers of their crystal.
    for (const ZAtom* row : copy.GetZAtomRegistry())
      if (row->GetScatteringPower() != nullptr)
        mCrystal->GetScatteringPowerRegistry().Add(const_cast<ScatteringPower*>(row->GetScatteringPower()));
    mCrystal->AddScatterer(&copy);
    mCrystal->SetUseDynamicalOccupancyCorrection(0);
  }
  ~LendingCrystal() {
    mCrystal->GetScattererRegistry().Remove(&mCopy);
    mCopy.RemoveClient(*mCrystal);
    mCrystal->RemoveSubObject(mCopy);
    mCrystal->GetScatteringPowerRegistry().RemoveAll();
    mCopy.SetCrystal(mFormerCrystal);
  }
  LendingCrystal(const LendingCrystal&) = delete;
  LendingCrystal& operator=(const LendingCrystal&) = delete;

  Crystal& Get() { return *mCrystal; }

private:
  ZScatterer& mCopy;
  Crystal* mFormerCrystal;
  std::unique_ptr<Crystal> mCrystal;
};

} // namespace

ZynVector<float> GlobalScatteringPower::GetScatteringFactor(const ScatteringData& data) const {
  const long n = data.GetReflectionCount();
  ZynVector<float> result(n);
  result = 0.0f;
  LendingCrystal crystal(data.GetCrystal(), *mpCopy);
  // Declared after the crystal, so deleted before it.
  std::unique_ptr<ScatteringData> lentData(data.CreateCopy());
  lentData->SetCrystal(crystal.Get());
  lentData->SetName("GlobalScatteringPowerData!");

  // 9 x 9 x 9 orientations from -pi/2 to pi/2, each weighted by cos(Phi).
  const float step = 3.1415927f / 8;
  float sum = 0;
  for (int i = -4; i <= 4; ++i) {
    mpCopy->SetChi(i * step);
    for (int j = -4; j <= 4; ++j) {
      mpCopy->SetPhi(j * step);
      for (int k = -4; k <= 4; ++k) {
        mpCopy->SetPsi(k * step);
        const ZynVector<float>& real = lentData->GetFhklReal();
        const ZynVector<float>& imaginary = lentData->GetFhklImag();
        const float weight = std::cos(mpCopy->GetPhi());
        for (long r = 0; r < n; ++r)
          result(r) += weight * std::sqrt(real(r) * real(r) + imaginary(r) * imaginary(r));
        sum += weight;
      }
    }
  }
  result /= sum;
  return result;
}

ZynVector<float> GlobalScatteringPower::GetTemperatureFactor(const ScatteringData& data) const {
  ZynVector<float> one(data.GetReflectionCount());
  one = 1.0f;
  return one;
}

} // namespace Marvane
