// Helpers shared by the XML element tests: a quiet console, saving and
// loading through strings, clearing the environment, and a watchdog that ends
// the test program when a load does not come back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "xml/SaveAll.h"

namespace XMLTest {

inline void SilentMessage(const std::string&) {}

// Captures standard output and silences the user messages while alive (the
// space group describes itself at every initialisation).
class Quiet {
public:
  Quiet() : mOldHook(Marvane::gUserMessageHook) { Marvane::gUserMessageHook = SilentMessage; }
  ~Quiet() { Marvane::gUserMessageHook = mOldHook; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  std::string Output() const { return mOut.str(); }
  void Clear() { mOut.clear(); }

private:
  MarvaneTest::CoutCapture mOut;
  Marvane::UserMessageHook mOldHook;
};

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

// Deletes every crystal (with its scatterers and powers) and every optimiser.
inline void DeleteAllObjects() {
  while (Marvane::gOptimizationObjList.GetCount() > 0)
    delete &Marvane::gOptimizationObjList.Get(Marvane::gOptimizationObjList.GetCount() - 1);
  while (Marvane::gCrystalList.GetCount() > 0)
    delete &Marvane::gCrystalList.Get(Marvane::gCrystalList.GetCount() - 1);
}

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
