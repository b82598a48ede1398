// Set-up shared by the benchmarks: a quiet console while objects are built,
// and the crystal of pseudo-random atoms that the structure-factor and
// powder benchmarks compute.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "refobj/InstructionSet.h"
#include "refobj/MarvaneException.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace MarvaneBench {

inline void Silent(const std::string&) {}

// Sends standard output and the user messages elsewhere while alive (the
// space group describes itself at every initialisation).
class QuietConsole {
public:
  QuietConsole() : mOld(std::cout.rdbuf(mSink.rdbuf())), mOldHook(Marvane::gUserMessageHook) {
    Marvane::gUserMessageHook = Silent;
  }
  ~QuietConsole() {
    std::cout.rdbuf(mOld);
    Marvane::gUserMessageHook = mOldHook;
  }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

private:
  std::ostringstream mSink;
  std::streambuf* mOld;
  Marvane::UserMessageHook mOldHook;
};

// The hot loops run in their SSE2 form (forced) or in the form chosen at
// start-up (dispatched: the widest the processor has, unless
// MARVANE_INSTRUCTION_SET names another) while alive; the label names it.
class InstructionSetChoice {
public:
  explicit InstructionSetChoice(bool forceSse2)
      : mOld(Marvane::ActiveInstructionSet()),
        mUsed(Marvane::UseInstructionSet(forceSse2 ? Marvane::InstructionSet::kSse2 : mOld)) {}
  ~InstructionSetChoice() { Marvane::UseInstructionSet(mOld); }
  InstructionSetChoice(const InstructionSetChoice&) = delete;
  InstructionSetChoice& operator=(const InstructionSetChoice&) = delete;
  std::string Label() const { return Marvane::InstructionSetName(mUsed); }

private:
  Marvane::InstructionSet mOld;
  Marvane::InstructionSet mUsed;
};

// Adds the powers "C", "N" and "O" (Biso 1, 1.3, 1.6) and count atoms "A0",
// "A1", ... at fixed pseudo-random positions, cycling through the powers, to
// the crystal (which owns them); the same atoms on every run.
inline std::vector<Marvane::Atom*> AddPseudoRandomAtoms(Marvane::Crystal& crystal, int count) {
  const char* elements[3] = {"C", "N", "O"};
  Marvane::ScatteringPower* powers[3];
  for (int e = 0; e < 3; ++e) {
    powers[e] = new Marvane::ScatteringPowerAtom(elements[e], elements[e], 1.0f + 0.3f * e);
    crystal.AddScatteringPower(powers[e]);
  }
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xffff) / 65536.f;
  };
  std::vector<Marvane::Atom*> atoms;
  for (int i = 0; i < count; ++i) {
    const float x = next(), y = next(), z = next();
    atoms.push_back(new Marvane::Atom(x, y, z, "A" + std::to_string(i), powers[i % 3]));
    crystal.AddScatterer(atoms.back());
  }
  return atoms;
}

} // namespace MarvaneBench
