// Whole set-ups with data objects saved, loaded into an empty environment
// and saved again.
#include <gtest/gtest.h>

#include "DataObjectsTestSupport.h"
#include "XMLTestSupport.h"
#include "refobj/optim/MonteCarloObj.h"

using namespace Marvane;

namespace {
class DataSetupRoundTrip : public XMLTest::EmptyEnvironment {};
} // namespace

TEST_F(DataSetupRoundTrip, SaveLoadSaveGivesTheSameFile) {
  Crystal* crystal = XMLTest::BuildSampleCrystal();
  XMLTest::BuildSingleCrystalData(*crystal);
  XMLTest::BuildPowderPattern(*crystal);
  PowderPattern* second = XMLTest::BuildPowderPattern(*crystal);  // same names, own components
  second->SetName("Powder 2");
  auto* optimizer = new MonteCarloObj(std::string("Search"));
  optimizer->AddRefinedObject(*second);
  optimizer->AddRefinedObject(gGlobalDiffractionDataSingleCrystalRegistry.Get(0));
  const std::string first = XMLTest::SaveToString();
  // The writer order: crystals, single-crystal data, powder patterns, optimisers.
  const size_t crystalAt = first.find("\n  <Crystal ");
  const size_t dataAt = first.find("\n  <DiffractionDataSingleCrystal ");
  const size_t patternAt = first.find("\n  <PowderPattern ");
  const size_t optimizerAt = first.find("\n  <GlobalOptimObj ");
  EXPECT_LT(crystalAt, dataAt);
  EXPECT_LT(dataAt, patternAt);
  EXPECT_LT(patternAt, optimizerAt);
  EXPECT_NE(std::string::npos, optimizerAt);

  XMLTest::DeleteAllObjects();
  {
    XMLTest::Quiet quiet;
    XMLTest::LoadFromString(first);
  }
  ASSERT_EQ(1, gCrystalList.GetCount());
  ASSERT_EQ(1, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  ASSERT_EQ(2, gPowderPatternList.GetCount());
  EXPECT_EQ(4, gPowderPatternComponentList.GetCount());
  const Crystal& loaded = gCrystalList.Get(0);
  const DiffractionDataSingleCrystal& data = gGlobalDiffractionDataSingleCrystalRegistry.Get(0);
  EXPECT_EQ(&loaded, &data.GetCrystal());
  EXPECT_EQ(4, data.GetReflectionCount());
  EXPECT_EQ(Radiation::kXRayTube, data.GetRadiation().GetSpectrumType());
  for (PowderPattern* pattern : gPowderPatternList) {
    ASSERT_EQ(2, pattern->GetComponentCount());
    const auto& phase = dynamic_cast<const PowderPatternDiffraction&>(pattern->GetComponent(1));
    EXPECT_EQ(&loaded, &phase.GetCrystal());
    EXPECT_EQ(pattern, phase.GetParentPowderPattern());
    EXPECT_EQ(1, phase.GetTexture().GetPhaseCount());
    EXPECT_FLOAT_EQ(2.5e-3f, pattern->GetScaleFactor(1));
    EXPECT_EQ(20u, pattern->GetPointCount());
    EXPECT_EQ(2, pattern->GetExcludedRegionMin().Size());
  }
  ASSERT_EQ(1, gOptimizationObjList.GetCount());
  EXPECT_EQ(first.substr(first.find('\n')), XMLTest::WithoutDate(XMLTest::SaveToString()));

  // The reloaded patterns compute at once (the phase makes its reflection
  // list on the first calculation), and after preparing an optimisation.
  XMLTest::Quiet quiet;
  for (PowderPattern* pattern : gPowderPatternList) {
    EXPECT_EQ(20, pattern->GetPowderPatternCalc().Size());
    EXPECT_GT(pattern->GetChi2(), 0);
    pattern->PrepareForOptimization();
    EXPECT_GT(dynamic_cast<const PowderPatternDiffraction&>(pattern->GetComponent(1)).GetReflectionCount(), 0);
    EXPECT_EQ(20, pattern->GetPowderPatternCalc().Size());
    EXPECT_GT(pattern->GetChi2(), 0);
  }
}

TEST_F(DataSetupRoundTrip, LoadingTwiceGivesEachPatternItsOwnComponents) {
  Crystal* crystal = XMLTest::BuildSampleCrystal();
  XMLTest::BuildPowderPattern(*crystal);
  const std::string file = XMLTest::SaveToString();
  XMLTest::DeleteAllObjects();
  XMLTest::Quiet quiet;
  XMLTest::LoadFromString(file);
  XMLTest::LoadFromString(file);
  ASSERT_EQ(2, gCrystalList.GetCount());
  ASSERT_EQ(2, gPowderPatternList.GetCount());
  EXPECT_EQ(4, gPowderPatternComponentList.GetCount());
  for (long i = 0; i < 2; ++i) {
    const PowderPattern& pattern = gPowderPatternList.Get(i);
    const auto& phase = dynamic_cast<const PowderPatternDiffraction&>(pattern.GetComponent(1));
    // Each load's phase names the crystal of that load, the one registered last then.
    EXPECT_EQ(&gCrystalList.Get(i), &phase.GetCrystal());
    EXPECT_EQ(&pattern, pattern.GetComponent(0).GetParentPowderPattern());
  }
}

// What a load or a run builds, deleted at once (the program's exit does so):
// the registries end empty, the crystal's scatterers and powers with them, and
// nothing is used after its deletion (a data object deleted after its crystal
// would be; the address sanitizer build reports that).
TEST_F(DataSetupRoundTrip, DeleteAllObjectsLeavesNothingRegistered) {
  const long scatterersBefore = gGlobalScattererRegistry.GetCount();
  const long powersBefore = gGlobalScatteringPowerRegistry.GetCount();
  Crystal* crystal = XMLTest::BuildSampleCrystal();
  XMLTest::BuildSingleCrystalData(*crystal);
  PowderPattern* pattern = XMLTest::BuildPowderPattern(*crystal);
  new PowderPatternBackground();  // a component of no pattern
  auto* optimizer = new MonteCarloObj(std::string("Search"));
  optimizer->AddRefinedObject(*pattern);
  optimizer->AddRefinedObject(gGlobalDiffractionDataSingleCrystalRegistry.Get(0));
  ASSERT_GT(gGlobalScattererRegistry.GetCount(), scatterersBefore);
  ASSERT_GT(gGlobalScatteringPowerRegistry.GetCount(), powersBefore);

  DeleteAllObjects();
  EXPECT_EQ(0, gOptimizationObjList.GetCount());
  EXPECT_EQ(0, gPowderPatternList.GetCount());
  EXPECT_EQ(0, gPowderPatternComponentList.GetCount());
  EXPECT_EQ(0, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  EXPECT_EQ(0, gCrystalList.GetCount());
  EXPECT_EQ(scatterersBefore, gGlobalScattererRegistry.GetCount());
  EXPECT_EQ(powersBefore, gGlobalScatteringPowerRegistry.GetCount());
}
