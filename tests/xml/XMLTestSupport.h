// Helpers shared by the XML element tests: a sample crystal, saving and
// loading through strings, clearing the environment, and a watchdog that ends
// the test program when a load does not come back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"
#include "xml/SaveAll.h"

namespace XMLTest {

using MarvaneTest::kRight;
using MarvaneTest::Quiet;
using MarvaneTest::Rad;


// A monoclinic crystal with two atom powers (one with its own colour) and a
// sphere power, four atoms with varied parameter settings, a molecule with
// a dummy atom and three restraints, a Z-matrix scatterer, four anti-bump
// pairs and non-default options; it is registered and owns everything.
inline Marvane::Crystal* BuildSampleCrystal() {
  using namespace Marvane;
  Quiet quiet;
  auto* crystal = new Crystal(7.25f, 8.5f, 9.75f, kRight, Rad(101.5), kRight, "P 1 21/c 1");
  crystal->SetName("Sample & <\"one\">");
  crystal->GetPar("beta")->SetFixed(false);
  crystal->GetPar("a")->SetDisplayMin(6.5f);
  auto* oxygen = new ScatteringPowerAtom("O", "O", 1.25f);
  auto* iron = new ScatteringPowerAtom("Fe 1", "Fe3+", 0.5f);
  iron->SetColourRGB(0.25f, 0.5f, 1.0f / 3);
  iron->GetPar("ML Error")->SetFixed(false);
  crystal->AddScatteringPower(oxygen);
  crystal->AddScatteringPower(iron);
  auto* o1 = new Atom(0.125f, 0.25f, 0.375f, "O1", oxygen, 0.75f);
  o1->GetPar(o1->GetPositionPointer())->SetFixed(true);
  o1->GetPar(o1->GetPositionPointer() + 1)->SetLimited(true);
  auto* o2 = new Atom(0.5f, 0.0625f, 0.9f, "O2", oxygen);
  auto* fe1 = new Atom(1.0f / 3, 2.0f / 3, 0.0f, "Fe1", iron, 0.5f);
  crystal->AddScatterer(o1);
  crystal->AddScatterer(o2);
  crystal->AddScatterer(fe1);
  crystal->AddBumpMergeDistance(*oxygen, *iron, 1.8f);
  crystal->AddBumpMergeDistance(*iron, *iron, 2.5f, false);
  crystal->AddBumpMergeDistance(*oxygen, *oxygen, 1.4f);
  // A sphere power with an atom of its own, and a molecule.
  auto* ball = new ScatteringPowerSphere();
  ball->Init("C60 ball", 3.75f, 2.f);
  crystal->AddScatteringPower(ball);
  crystal->AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "Ball", ball, 0.25f));
  auto* molecule = new Molecule(*crystal, "Mol 1");
  crystal->AddScatterer(molecule);
  MolAtom& m1 = molecule->AddAtom(0, 0, 0, oxygen, "M1");
  MolAtom& m2 = molecule->AddAtom(1.4f, 0, 0, iron, "M2");
  MolAtom& m3 = molecule->AddAtom(1.9f, 1.2f, 0.1f, oxygen, "M3");
  molecule->AddAtom(2.5f, 1.5f, 1.2f, nullptr, "Dummy");
  molecule->AddBond(m1, m2, 1.4f, 0.01f, 0.02f);
  molecule->AddBondAngle(m1, m2, m3, Rad(112.5), 0.02f, 0.05f);
  molecule->AddDihedralAngle(m1, m2, m3, *molecule->GetAtomList().back(), Rad(-60), 0.02f, 0.05f);
  // A Z-matrix of five rows (one a dummy), turned, with its pivot on row 1.
  // Its values lie within their parameters' ranges, which reading applies.
  auto* zmatrix = new ZScatterer("Z 1", crystal, 0.25f, 0.5f, 0.75f, Rad(30), Rad(45), Rad(300));
  zmatrix->AddAtom("Fe0", iron, 0, 1.5f, 0, 0, 0, 0);
  zmatrix->AddAtom("O1", oxygen, 0, 1.95f, 0, 0, 0, 0, 0.5f);
  zmatrix->AddAtom("O2", oxygen, 0, 2.05f, 1, Rad(95), 0, 0);
  zmatrix->AddAtom("X", nullptr, 0, 1.5f, 2, Rad(120), 1, Rad(180));
  zmatrix->AddAtom("O4", oxygen, 0, 1.9f, 1, Rad(87.5), 2, Rad(260));
  zmatrix->SetPivotAtom(1);
  zmatrix->GetPar(&zmatrix->GetZAtomRegistry().Get(2).GetBondLength())->SetFixed(true);
  crystal->AddScatterer(zmatrix);
  crystal->AddBumpMergeDistance(*ball, *oxygen, 3.f);
  crystal->SetAntiBumpScale(0.4f);
  crystal->SetUseDynamicalOccupancyCorrection(0);
  crystal->mOptionRegistry.Get("Display Enantiomer").SetChoice(1);
  return crystal;
}

inline std::string SaveToString() {
  std::ostringstream os;
  Marvane::SaveAllToXMLStream(os);
  return os.str();
}

inline void LoadFromString(const std::string& text) {
  std::istringstream is(text);
  Marvane::LoadAllFromXMLStream(is, "test input");
}

// Everything after the root start tag, whose Date changes from save to save.
inline std::string WithoutDate(const std::string& file) {
  const size_t eol = file.find('\n');
  return eol == std::string::npos ? std::string() : file.substr(eol);
}

using Marvane::DeleteAllObjects;

// Starts and ends each test with an empty environment.
class EmptyEnvironment : public testing::Test {
protected:
  void SetUp() override { DeleteAllObjects(); }
  void TearDown() override { DeleteAllObjects(); }
};

// Ends the whole test program, naming what was under way, when it is not
// destroyed within the given time: a hang becomes a failure, not a stall.
class Watchdog {
public:
  Watchdog(int seconds, const std::atomic<long>& progress, std::string what)
      : mThread([this, seconds, &progress, what] {
          std::unique_lock<std::mutex> lock(mMutex);
          if (!mDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return mFinished; })) {
            std::cerr << "Watchdog: " << what << " did not finish within " << seconds << " s (case "
                      << progress.load() << ")" << std::endl;
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mFinished = true;
    }
    mDone.notify_all();
    mThread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  std::mutex mMutex;
  std::condition_variable mDone;
  bool mFinished = false;
  std::thread mThread;  // last: starts once the members above exist
};

} // namespace XMLTest
