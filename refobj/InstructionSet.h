// The vector instruction set of the hot loops (structure factors, profile
// sums, distance table), chosen at run time.
//
// The program is built for any x86-64 processor (SSE2). Each hot loop is also
// compiled for AVX2 with FMA and for AVX-512, and every call runs the widest
// form that the processor has, unless a narrower one was asked for: by the
// environment variable MARVANE_INSTRUCTION_SET ("sse2", "avx2" or "avx512"),
// read once at the first call, or by UseInstructionSet (tests, benchmarks).
//
// A loop is written once, as an always-inlined function template that holds
// no call the compiler cannot inline, then stamped out three times by
// MARVANE_VECTOR_KERNEL and called through RunVectorKernel:
//
//   template <bool kFlag>
//   MARVANE_KERNEL_BODY void AddTerms(long n, const float* a, float* b) { ... }
//   MARVANE_VECTOR_KERNEL(AddTermsKernel, AddTerms<true>);
//   ...
//   RunVectorKernel<AddTermsKernel>(n, a, b);
//
// The forms may differ in the last bit of a result (FMA contraction rounds
// once where two operations round twice), never by more than float rounding.
#pragma once

namespace Marvane {

enum class InstructionSet { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

// "SSE2", "AVX2" or "AVX-512".
const char* InstructionSetName(InstructionSet set);
// The widest set that this processor (and its operating system) supports.
InstructionSet SupportedInstructionSet();
// The set the loops use now.
InstructionSet ActiveInstructionSet();
// Makes the loops use set, or the widest supported one below it; returns the
// set now in use. Not meant to be called while another thread computes.
InstructionSet UseInstructionSet(InstructionSet set);
// The set named by text ("sse2", "avx2", "avx512", any case); false when the
// text names none.
bool ParseInstructionSet(const char* text, InstructionSet& set);

} // namespace Marvane

// A loop body for the three forms: inlined into each, so that it is compiled
// for the form's instruction set.
#define MARVANE_KERNEL_BODY inline __attribute__((always_inline))
#define MARVANE_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define MARVANE_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,prefer-vector-width=512")))
// AVX-512 instructions on 256-bit vectors, for loops that 512-bit vectors do
// not speed up (those bound by scalar loads).
#define MARVANE_TARGET_AVX512_ON_256_BITS \
  __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,prefer-vector-width=256")))

// A struct Name holding the three forms of the body (a function, or a
// function template with its arguments); the AVX-512 form with the target
// attribute given.
#define MARVANE_VECTOR_KERNEL_FORMS(Name, Avx512Target, ...)      \
  struct Name {                                                  \
    template <class... Arguments>                                \
    static void Sse2(Arguments... arguments) {                   \
      __VA_ARGS__(arguments...);                                 \
    }                                                            \
    template <class... Arguments>                                \
    MARVANE_TARGET_AVX2 static void Avx2(Arguments... arguments) { \
      __VA_ARGS__(arguments...);                                 \
    }                                                            \
    template <class... Arguments>                                \
    Avx512Target static void Avx512(Arguments... arguments) {    \
      __VA_ARGS__(arguments...);                                 \
    }                                                            \
  }
#define MARVANE_VECTOR_KERNEL(Name, ...) MARVANE_VECTOR_KERNEL_FORMS(Name, MARVANE_TARGET_AVX512, __VA_ARGS__)
#define MARVANE_VECTOR_KERNEL_256(Name, ...) \
  MARVANE_VECTOR_KERNEL_FORMS(Name, MARVANE_TARGET_AVX512_ON_256_BITS, __VA_ARGS__)

namespace Marvane {

// Runs the form of Kernel (made by MARVANE_VECTOR_KERNEL) for the active set.
template <class Kernel, class... Arguments>
void RunVectorKernel(Arguments... arguments) {
  switch (ActiveInstructionSet()) {
  case InstructionSet::kAvx512:
    Kernel::Avx512(arguments...);
    break;
  case InstructionSet::kAvx2:
    Kernel::Avx2(arguments...);
    break;
  default:
    Kernel::Sse2(arguments...);
    break;
  }
}

} // namespace Marvane
