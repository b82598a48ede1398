/*
 * Sets up two parameters that point straight at the object's own floats, so the cost is worked out
 * from whatever values they hold at the time.
 */
#include "QuadraticObject.h"

#include <chrono>
#include <thread>

#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"

using namespace Marvane;

namespace MarvaneTest {

QuadraticObject::QuadraticObject(const std::string& name) {
  SetName(name);
  AddPar(new RefinablePar("X", &mX, 0, 10, gParTypeRoot, 0, true, false, true, false, 1, 1));
  AddPar(new RefinablePar("Y", &mY, 0, 10, gParTypeRoot, 0, true, false, true, false, 1, 1));
}

const std::string& QuadraticObject::GetClassName() const {
  static const std::string name("QuadraticObject");
  return name;
}

float QuadraticObject::EvalLogLikelihood() const {
  // Counts before anything else, so a failing cost counts too: with 3 set, the third call throws,
  // without pausing.
  const long evaluation = ++mEvaluations;
  if (evaluation == mFailAtEvaluation) throw MarvaneException("QuadraticObject: the cost failed on request");
  if (const int pause = mMicrosecondsPerCost) std::this_thread::sleep_for(std::chrono::microseconds(pause));
  return (mX - 3) * (mX - 3) + (mY - 4) * (mY - 4);
}

} // namespace MarvaneTest
