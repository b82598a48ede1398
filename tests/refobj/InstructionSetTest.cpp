// The choice of the hot loops' instruction set: names, the environment
// variable read at the first use, and the cap at what the processor has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "refobj/InstructionSet.h"

using namespace Marvane;
using MarvaneTest::RestoreInstructionSet;

namespace {


// Compares the enumerators as integers, so it is right only while they are declared from the
// narrowest set to the widest.
InstructionSet Narrower(InstructionSet a, InstructionSet b) { return int(a) < int(b) ? a : b; }

} // namespace

TEST(InstructionSet, NamesAreParsedInAnyCaseAndOthersAreRefused) {
  struct Case {
    const char* text;
    bool known;
    InstructionSet set;
  };
  // Letter case and the dash of AVX-512 do not matter, but the whole text must match: "avx" and
  // "avx2 " with its blank are refused. For refused names the last column holds the value that the
  // variable had before the call.
  const Case cases[] = {{"sse2", true, InstructionSet::kSse2},     {"SSE2", true, InstructionSet::kSse2},
                        {"avx2", true, InstructionSet::kAvx2},     {"Avx2", true, InstructionSet::kAvx2},
                        {"avx512", true, InstructionSet::kAvx512}, {"AVX-512", true, InstructionSet::kAvx512},
                        {"", false, InstructionSet::kAvx2},        {"avx", false, InstructionSet::kAvx2},
                        {"sse4", false, InstructionSet::kAvx2},    {"avx2 ", false, InstructionSet::kAvx2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    InstructionSet parsed = InstructionSet::kAvx2;  // left alone when refused
    EXPECT_EQ(c.known, ParseInstructionSet(c.text, parsed));
    EXPECT_EQ(c.set, parsed);
  }
  EXPECT_STREQ("SSE2", InstructionSetName(InstructionSet::kSse2));
  EXPECT_STREQ("AVX2", InstructionSetName(InstructionSet::kAvx2));
  EXPECT_STREQ("AVX-512", InstructionSetName(InstructionSet::kAvx512));
}

// This test binary also runs with MARVANE_INSTRUCTION_SET=sse2 (tests/CMakeLists.txt).
TEST(InstructionSet, TheFirstChoiceFollowsTheEnvironmentUpToWhatTheProcessorHas) {
  const char* asked = std::getenv("MARVANE_INSTRUCTION_SET");
  // Without the variable, or with a name that is refused, the widest supported set is expected. A
  // valid name can only lower that: avx512 asked of a processor that ends at AVX2 gives AVX2.
  InstructionSet expected = SupportedInstructionSet();
  InstructionSet named;
  if (asked != nullptr && ParseInstructionSet(asked, named)) expected = Narrower(named, expected);
  EXPECT_EQ(expected, ActiveInstructionSet()) << (asked != nullptr ? asked : "(not set)");
}

TEST(InstructionSet, AskingForASetGivesItOrTheWidestSupportedBelowIt) {
  // UseInstructionSet changes the choice for the whole process, so the guard is created before the
  // first change. The test of the first choice above would fail if it ran after a changed set was
  // left behind.
  RestoreInstructionSet restore;
  const InstructionSet supported = SupportedInstructionSet();
  for (InstructionSet set : {InstructionSet::kSse2, InstructionSet::kAvx2, InstructionSet::kAvx512}) {
    SCOPED_TRACE(InstructionSetName(set));
    const InstructionSet used = UseInstructionSet(set);
    // On a processor with AVX2 but not AVX-512, the three requests give SSE2, AVX2 and AVX2.
    EXPECT_EQ(Narrower(set, supported), used);
    EXPECT_EQ(used, ActiveInstructionSet());
  }
}
