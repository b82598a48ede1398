// Sample data objects for the XML tests: a single-crystal data set and a
// whole powder set-up (tube radiation, background, crystalline phase with
// texture, excluded regions, observed points), built on a given crystal.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "XMLTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"

namespace XMLTest {

using MarvaneTest::Vec;

// Four reflections with observed data and weights, sorted as a reader sorts
// them; molybdenum tube, the twinning correction on, a global Biso.
inline Marvane::DiffractionDataSingleCrystal* BuildSingleCrystalData(Marvane::Crystal& crystal) {
  using namespace Marvane;
  Quiet quiet;
  auto* data = new DiffractionDataSingleCrystal(crystal);
  data->SetName("Single \"one\"");
  data->SetWavelength("Mo", 0.5f);
  data->GetRadiation().SetLinearPolarRate(0.25f);
  data->SetHklIobsSigma(Vec<long>({0, 1, 2, -1}), Vec<long>({1, 1, 0, 2}), Vec<long>({0, 1, 1, 1}),
                        Vec<float>({120.5f, 33.25f, 7.125f, 0.5f}), Vec<float>({11, 6, 2.5f, 0.75f}));
  data->SetWeightToInvSigma2(0.001f);
  data->SortReflections(-1);
  data->GetTwinningOption().SetChoice(1);
  data->GetPar("Global Biso")->SetValue(0.125f);
  data->SetMaxSinThetaOvLambda(0.45f);
  return data;
}

// A copper-tube pattern of 20 points with a three-point background, a phase
// of crystal with one texture phase and a scale factor, two excluded regions,
// a refined zero shift and the full-profile option.
inline Marvane::PowderPattern* BuildPowderPattern(Marvane::Crystal& crystal) {
  using namespace Marvane;
  Quiet quiet;
  auto* pattern = new PowderPattern();
  pattern->SetName("Powder 1");
  pattern->SetWavelength("Cu");
  pattern->GetRadiation().SetLinearPolarRate(0.8f);
  pattern->GetIntegratedProfilesOption().SetChoice(1);
  pattern->SetMaxSinThetaOvLambda(0.3f);
  pattern->GetPar("2Theta0")->SetFixed(false);
  pattern->GetPar("2Theta0")->SetValue(Rad(0.01));

  auto* background = new PowderPatternBackground();
  background->SetName("Background");
  background->SetInterpPoints(Vec<float>({Rad(10), Rad(20), Rad(40)}), Vec<float>({50, 40.5f, 20}));
  background->GetPar("Background_Point_2")->SetFixed(false);
  background->GetInterpolationModelOption().SetChoice(PowderPatternBackground::kLinear);
  pattern->AddPowderPatternComponent(*background);

  auto* phase = new PowderPatternDiffraction();
  phase->SetName("Phase");
  phase->SetCrystal(crystal);
  phase->SetProfileParameters(PowderPatternDiffraction::kPseudoVoigt, 5e-5f, 2e-6f, -1e-6f, 0.4f, 0.01f);
  phase->SetIgnoreImagScattFact(false);
  phase->GetTexture().AddPhase(0.75f, 0.9f, 0, 0, 1);
  pattern->AddPowderPatternComponent(*phase);
  pattern->SetScaleFactor(1, 2.5e-3f);

  std::vector<float> obs, sigma, weight;
  for (int i = 0; i < 20; ++i) {
    obs.push_back(100 + 7.5f * (i % 5));
    sigma.push_back(std::sqrt(obs.back()));
    weight.push_back(1 / obs.back());
  }
  pattern->SetObservedData(Rad(10), Rad(1.5), Vec(obs), Vec(sigma), Vec(weight));
  pattern->AddExcluded2ThetaRegion(Rad(30), Rad(32.5));
  pattern->AddExcluded2ThetaRegion(Rad(11), Rad(12));
  return pattern;
}

// Every kind of element the file format holds: the sample crystal (powers
// of both kinds, atoms, a Z-matrix scatterer, a molecule, anti-bump pairs), a
// second crystal, a single-crystal data set, a powder pattern with a
// background, a textured phase and excluded regions, and an optimiser that
// refines all of them.
inline void BuildEveryElementKind() {
  using namespace Marvane;
  Crystal* crystal = BuildSampleCrystal();
  DiffractionDataSingleCrystal* data = BuildSingleCrystalData(*crystal);
  PowderPattern* pattern = BuildPowderPattern(*crystal);
  Quiet quiet;
  auto* second = new Crystal(5, 5, 5, "P1");
  second->SetName("Second");
  auto* optimizer = new MonteCarloObj(std::string("Search"));
  optimizer->AddRefinedObject(*crystal);
  optimizer->AddRefinedObject(*second);
  optimizer->AddRefinedObject(*data);
  optimizer->AddRefinedObject(*pattern);
}

} // namespace XMLTest
