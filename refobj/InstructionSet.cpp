/*
 * Decides which compiled form of the hot loops runs and keeps the decision in one atomic shared by
 * the threads. The first ActiveInstructionSet call settles it from the processor and the
 * environment variable; later calls only load it. UseInstructionSet replaces the decision. Both
 * ways cap the request at what the processor supports.
 */
#include "refobj/InstructionSet.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

namespace Marvane {

namespace {

constexpr const char* kVariableName = "MARVANE_INSTRUCTION_SET";
constexpr int kNotChosen = -1;

// The active set; chosen at the first call, so that no start-up order matters.
std::atomic<int> gActiveSet{kNotChosen};

// Relies on the enumerators rising with vector width.
InstructionSet Narrower(InstructionSet a, InstructionSet b) {
  return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

InstructionSet ChooseAtFirstUse() {
  const InstructionSet supported = SupportedInstructionSet();
  const char* asked = std::getenv(kVariableName);
  if (asked == nullptr || *asked == '\0') return supported;
  InstructionSet set;
  if (!ParseInstructionSet(asked, set)) {
    std::cout << kVariableName << "=" << asked << " names no instruction set (sse2, avx2 or avx512): using "
              << InstructionSetName(supported) << std::endl;
    return supported;
  }
  // Asking for avx512 on a processor that stops at AVX2 gives AVX2.
  return Narrower(set, supported);
}

} // namespace

const char* InstructionSetName(InstructionSet set) {
  switch (set) {
  case InstructionSet::kAvx512:
    return "AVX-512";
  case InstructionSet::kAvx2:
    return "AVX2";
  default:
    return "SSE2";
  }
}

InstructionSet SupportedInstructionSet() {
  // The processor test also checks that the operating system saves the
  // wide registers.
  __builtin_cpu_init();
  // The AVX-512 kernels are compiled for all of these features, so a processor lacking one could
  // stop on an illegal instruction.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma"))
    return InstructionSet::kAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return InstructionSet::kAvx2;
  return InstructionSet::kSse2;
}

InstructionSet ActiveInstructionSet() {
  int active = gActiveSet.load(std::memory_order_relaxed);
  if (active == kNotChosen) {
    int expected = kNotChosen;
    // Several threads may choose at once, but only the first one stores. The reload makes the
    // others return that stored value, or one set meanwhile by UseInstructionSet.
    gActiveSet.compare_exchange_strong(expected, static_cast<int>(ChooseAtFirstUse()));
    active = gActiveSet.load();
  }
  return static_cast<InstructionSet>(active);
}

InstructionSet UseInstructionSet(InstructionSet set) {
  const InstructionSet used = Narrower(set, SupportedInstructionSet());
  gActiveSet.store(static_cast<int>(used));
  return used;
}

bool ParseInstructionSet(const char* text, InstructionSet& set) {
  std::string name(text);
  // tolower is undefined for negative char values, hence the unsigned char parameter.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (name == "sse2") set = InstructionSet::kSse2;
  else if (name == "avx2") set = InstructionSet::kAvx2;
  else if (name == "avx512" || name == "avx-512") set = InstructionSet::kAvx512;
  else return false;
  return true;
}

} // namespace Marvane
