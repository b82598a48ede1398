// vesk -i on hostile inputs, each run in a child process: numbers that are not
// finite or not what their element means, cut files, counts that used to cost
// minutes, failed inputs and output targets of every kind. Every case checks
// the exit status and the message, and that vesk neither crashed nor hung.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "InputFiles.h"
#include "TestSupport.h"
#include "VeskProcess.h"

using namespace MarvaneTest;
namespace fs = std::filesystem;

namespace {

const std::string kExamplePath = std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml";
const std::string kBye = "End of Vesk execution. Bye !";

// The bundled example: a crystal, a powder pattern and a parallel-tempering optimiser.
const std::string& Example() {
  static const std::string text = ReadFile(kExamplePath);
  return text;
}

// text with the first from replaced by to; an empty result when from is missing.
std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return std::string();
  return text.substr(0, at) + to + text.substr(at + from.size());
}

std::string Tail(const std::string& out) { return out.substr(out.size() > 2000 ? out.size() - 2000 : 0); }

int CountFilesStartingWith(const std::string& prefix) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
  return count;
}

VeskResult RunBatchOn(const std::string& text, const std::string& trials = "300") {
  std::ofstream("in.xml") << text;
  fs::remove("out.xml");
  return RunVesk({"--nogui", "-n", trials, "-i", "in.xml", "-o", "out.xml"});
}

// A load that fails: status 1, the message naming the file, nothing run or written.
void ExpectRefusedLoad(const VeskResult& r, const std::string& message, const std::string& label) {
  EXPECT_EQ(1, r.exitStatus) << label << "\n" << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find(message)) << label << "\n" << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find("(file in.xml)")) << label << "\n" << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find("Batch run failed: could not load input file in.xml")) << label;
  EXPECT_EQ(std::string::npos, r.out.find("Starting Parallel Tempering")) << label;
  EXPECT_EQ(std::string::npos, r.out.find(kBye)) << label;
  EXPECT_FALSE(fs::exists("out.xml")) << label;
}

struct Mutation {
  std::string from, to;
  std::string message;
};

} // namespace

TEST(HostileInput, TheExampleItselfRunsAndEveryMutationBelowFindsItsText) {
  const VeskResult r = RunBatchOn(Example());
  EXPECT_EQ(0, r.exitStatus) << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find(kBye));
}

// Numbers that are not finite, beyond a float, or not what their element
// means: the load fails naming the element and the file.
TEST(HostileInput, NumbersThatAreNotFiniteOrOutOfTheirRangeAreLoadErrors) {
  const std::string a = "Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"a\">5.6<";
  const std::string occupancy = "Limited=\"1\" Min=\"0.01\" Max=\"1\" Name=\"Occup\">1<";
  // The phase's scale is whatever the example's generator fitted.
  std::smatch scaleMatch;
  const std::string example = Example();
  ASSERT_TRUE(std::regex_search(example, scaleMatch, std::regex("Scale=\"0\\.[0-9]+\"")));
  const std::string scale = scaleMatch.str();
  const std::vector<Mutation> cases = {
      {a, "Limited=\"0\" Min=\"1\" Max=\"100\" Name=\"a\">8e18<",
       "crystal \"Example\": the length a=8e+18 Angstrom is not at most 10000 Angstrom"},
      {a, "Limited=\"0\" Min=\"1\" Max=\"100\" Name=\"a\">20000<", "the length a=20000 Angstrom is not at most"},
      {a, "Limited=\"0\" Min=\"1\" Max=\"100\" Name=\"a\">nan<", "the number \"nan\" inside <Par a> is not a finite"},
      {a, "Limited=\"0\" Min=\"1\" Max=\"100\" Name=\"a\">inf<", "the number \"inf\" inside <Par a> is not a finite"},
      {"Name=\"Biso\">1.2<", "Name=\"Biso\">nan<", "the number \"nan\" inside <Par Biso> is not a finite number"},
      {"Name=\"Biso\">1.2<", "Name=\"Biso\">1e300<", "the number \"1e300\" inside <Par Biso> is beyond the range"},
      {scale, "Scale=\"inf\"",
       "attribute Scale=\"inf\" of <PowderPatternComponent> is not a finite number"},
      {"<LinearPolarRate>0<", "<LinearPolarRate>nan<", "the number \"nan\" inside <LinearPolarRate> is not a finite"},
      {"<LinearPolarRate>0<", "<LinearPolarRate>2<", "the polarisation rate 2 of <LinearPolarRate> is not between"},
      {"Name=\"Eta0\">0.5<", "Name=\"Eta0\">nan<", "the number \"nan\" inside <Par Eta0> is not a finite number"},
      {"<MutationMaxMin>8 0.125<", "<MutationMaxMin>nan 0.125<",
       "the number \"nan\" inside <MutationMaxMin> is not a finite number"},
      {"<MutationMaxMin>8 0.125<", "<MutationMaxMin>8 0<", "the smallest amplitude 0 of <MutationMaxMin> is not"},
      {"<MaxSinThetaOvLambda>10<", "<MaxSinThetaOvLambda>nan<", "inside <MaxSinThetaOvLambda> is not a finite"},
      {"<MaxSinThetaOvLambda>10<", "<MaxSinThetaOvLambda>0<", "the limit 0 of <MaxSinThetaOvLambda> is not positive"},
      {"TThetaMin=\"5\"", "TThetaMin=\"inf\"", "attribute TThetaMin=\"inf\" of <IobsSigmaWeightList> is not a finite"},
      {"TThetaStep=\"0.02\"", "TThetaStep=\"-0.02\"", "of <IobsSigmaWeightList> is not positive"},
      {"104 10.198 0.00961538", "104 10.198 nan", "inside <IobsSigmaWeightList> is not a finite number"},
      {occupancy, "Limited=\"0\" Min=\"0.01\" Max=\"1\" Name=\"Occup\">-1e30<",
       "the occupancy -1e+30 of <Atom Br1> is not between 0 and 1"},
      {"  </Crystal>",
       "<ScatteringPowerSphere Name=\"Ball\"><Par Name=\"Radius\">nan</Par></ScatteringPowerSphere></Crystal>",
       "the number \"nan\" inside <Par Radius> is not a finite number"},
      {"  </Crystal>", "<AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O\">nan</AntiBumpDistance></Crystal>",
       "the number \"nan\" inside <AntiBumpDistance> is not a finite number"},
      {"  </Crystal>",
       "<Molecule Name=\"M\"><Atom Name=\"M1\" ScattPow=\"O\" x=\"0\" y=\"0\" z=\"0\" Occup=\"1\"/>"
       "<Atom Name=\"M2\" ScattPow=\"O\" x=\"1.4\" y=\"0\" z=\"0\" Occup=\"1\"/>"
       "<Bond Atom1=\"M1\" Atom2=\"M2\" Length=\"nan\" Delta=\"0.02\" Sigma=\"0.01\" BondOrder=\"1\"/>"
       "</Molecule></Crystal>",
       "attribute Length=\"nan\" of <Bond> is not a finite number"},
  };
  for (const Mutation& c : cases) {
    const std::string text = ReplaceFirst(Example(), c.from, c.to);
    ASSERT_FALSE(text.empty()) << "the example holds no " << c.from;
    ExpectRefusedLoad(RunBatchOn(text), c.message, c.to);
  }
}

// Numbers closer to 0 than a float can tell apart are read as 0: the file
// loads and runs, and a sigma of 1e-40 is written back as 0.
TEST(HostileInput, TinyNumbersAreReadAsZero) {
  const std::vector<Mutation> cases = {
      {"104 10.198 0.00961538", "104 1e-40 0.00961538", "104 0 0.00961538"},
      {"104 10.198 0.00961538", "104 1e-300 0.00961538", "104 0 0.00961538"},
      {"Name=\"Eta1\">0<", "Name=\"Eta1\">-1e-300<", "Name=\"Eta1\">0<"},
  };
  for (const Mutation& c : cases) {
    const VeskResult r = RunBatchOn(ReplaceFirst(Example(), c.from, c.to));
    EXPECT_EQ(0, r.exitStatus) << c.to << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find(kBye)) << c.to;
    EXPECT_NE(std::string::npos, ReadFile("out.xml").find(c.message)) << c.to;
  }
}

// A configuration that loads but whose cost is not a number once computed:
// the run stops with a message and status 1 instead of reporting success.
TEST(HostileInput, ARunWhoseCostIsNotFiniteStopsWithStatus1) {
  const std::string text = ReplaceFirst(Example(), "        5 80 0 ", "        5 3e38 0 ");
  ASSERT_FALSE(text.empty());
  const VeskResult r = RunBatchOn(text, "3000");
  EXPECT_EQ(1, r.exitStatus) << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find("the cost of PowderPattern \"Example pattern\" is")) << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find("not a finite number: the optimisation \"Example optimisation\" stops"));
  EXPECT_NE(std::string::npos, r.out.find("Batch run failed: "));
  EXPECT_EQ(std::string::npos, r.out.find(kBye));
  EXPECT_FALSE(fs::exists("out.xml"));
}

// A file cut anywhere before the root end tag, inside a tag or between two
// elements, is an unexpected end of file: status 1, nothing run.
TEST(HostileInput, TruncatedFilesAreUnexpectedEndsOfFile) {
  const std::string& file = Example();
  const size_t rootEnd = file.rfind("</Marvane>");
  ASSERT_NE(std::string::npos, rootEnd);
  std::vector<size_t> cuts = {
      file.find("<GlobalOptimObj Name=\"Exa") + 25,            // inside the optimiser's start tag
      file.find("</Crystal>") + std::string("</Crystal>\n").size(),  // between two elements
      file.find("<GlobalOptimObj"),                             // just before the optimiser
      rootEnd,                                                  // only the root end tag missing
      rootEnd + 5,                                              // inside the root end tag
      file.find("ChoiceName=\"Parallel"),                       // inside an attribute
      file.find("0.00961538") + 4,                              // inside a number of the point list
  };
  // And cuts spread over the whole file.
  for (size_t k = 1; k <= 30; ++k) cuts.push_back(file.size() * k / 31);
  for (size_t cut : cuts) {
    ASSERT_LT(cut, file.size());
    ExpectRefusedLoad(RunBatchOn(file.substr(0, cut)), "unexpected end of file", "cut at " + std::to_string(cut));
  }
}

// A failed -i leaves no environment file behind when nothing was built.
TEST(HostileInput, FailedInputsWriteNoEnvironmentFile) {
  fs::create_directory("adir.xml");
  std::ofstream("empty.xml");
  std::ofstream("garbage.xml") << "\x01\x02 this is no XML file at all \xff";
  std::ofstream("other.xml") << "<Other/>";
  for (const char* input : {"absent.xml", "adir.xml", "empty.xml", "garbage.xml", "other.xml"}) {
    const VeskResult r = RunVesk({"--nogui", "-n", "100", "-i", input});
    EXPECT_EQ(1, r.exitStatus) << input << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find(std::string("Error loading input file:") + input)) << input;
    EXPECT_EQ(std::string::npos, r.out.find("Attempting to save")) << input;
  }
  EXPECT_EQ(0, CountFilesStartingWith("Marvane"));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

namespace {
// The environment file that the library exception saved (the one, removed
// once read): "" when there is none or more than one.
std::string TakeEnvironmentFile() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind("Marvane", 0) == 0) files.push_back(entry.path());
  const std::string text = files.size() == 1 ? WithoutRootLine(ReadFile(files[0].string())) : std::string();
  for (const fs::path& file : files) fs::remove(file);
  return text;
}
} // namespace

// An input that fails after one that loaded: the objects of the first stay as
// they were and nothing of the failed one is left, so the environment saved
// after the error is that of the first file alone, as when the second input
// cannot even be opened.
TEST(HostileInput, AFailedInputLeavesTheObjectsLoadedBeforeAsTheyWere) {
  const std::string& example = Example();
  std::ofstream("good.xml") << example;
  const VeskResult reference = RunVesk({"--nogui", "-n", "100", "-i", "good.xml", "-i", "absent.xml"});
  ASSERT_EQ(1, reference.exitStatus) << Tail(reference.out);
  const std::string before = TakeEnvironmentFile();
  ASSERT_NE(std::string::npos, before.find("<Crystal Name=\"Example\"")) << Tail(reference.out);
  ASSERT_EQ(1, CountOccurrences(before, "<PowderPattern "));

  const std::string parEnd = "5.6</Par>";
  const size_t parAt = example.find(parEnd);
  ASSERT_NE(std::string::npos, parAt);
  const struct {
    std::string label, text, message;
  } cases[] = {
      {"cut in the middle", example.substr(0, example.size() / 2), "unexpected end of file"},
      {"a lattice parameter left open", example.substr(0, parAt + 3) + example.substr(parAt + parEnd.size()),
       "expected </Par> to close <Par a>, found <Par Name=\"b\">"},
      {"a phase naming a crystal not loaded",
       ReplaceFirst(example, "Crystal=\"Example\"", "Crystal=\"Nope\""),
       "<PowderPatternCrystal Example phase> names crystal 'Nope', which is not loaded"},
  };
  for (const auto& c : cases) {
    std::ofstream("bad.xml") << c.text;
    const VeskResult r = RunVesk({"--nogui", "-n", "100", "-i", "good.xml", "-i", "bad.xml"});
    EXPECT_EQ(1, r.exitStatus) << c.label << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << c.label << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find("(file bad.xml)")) << c.label << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find("Error loading input file:bad.xml")) << c.label;
    EXPECT_TRUE(before == TakeEnvironmentFile()) << c.label << ": the saved environment differs";
  }
}

// Input that cannot be XML is refused at once: a NUL byte, a first character
// (after blanks) other than "<", a directory. /dev/zero holds no "<" and
// never ends: it used to be read for ever.
TEST(HostileInput, InputThatIsNoXMLFileIsRefusedAtOnce) {
  fs::create_directory("adir.xml");
  std::ofstream("words.xml") << "  this is no XML file, though <Marvane> comes later\n<Marvane></Marvane>";
  std::ofstream("nul.xml") << std::string("<Marvane Date=\"x\">\n  ") + '\0' + "\n</Marvane>";
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"/dev/zero", "XML input: not an XML file: it holds a NUL byte (file /dev/zero)"},
      {"adir.xml", "LoadAllFromXMLFile(): cannot load adir.xml: it is a directory, not an XML file"},
      {"words.xml", "XML input: not an XML file: it does not begin with \"<\" (file words.xml)"},
      {"nul.xml", "XML input: not an XML file: it holds a NUL byte (file nul.xml)"},
  };
  for (const auto& c : cases) {
    ChildOptions options;
    options.timeoutSeconds = 30;
    const VeskResult r = RunVesk({"--nogui", "-n", "100", "-i", c.input, "-o", "out.xml"}, options);
    EXPECT_EQ(1, r.exitStatus) << c.input << "\n" << Tail(r.out);
    EXPECT_LT(r.seconds, 10 * TestTimeFactor()) << c.input;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << c.input << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find(std::string("Error loading input file:") + c.input)) << c.input;
    EXPECT_FALSE(fs::exists("out.xml")) << c.input;
  }
}

// Counts in a small file that used to take minutes (or gigabytes): each load
// is near-linear in the file's size. The bound is generous: each case takes
// about a second, and took from several seconds (the powers) or 25 s (the
// rows) to minutes and 2.6 GB (the cubic cell) before.
TEST(HostileInput, LargeCountsLoadInSeconds) {
  const std::string& example = Example();
  std::ostringstream regions;
  for (int i = 0; i < 100000; ++i) regions << "    <Exclude2Theta>" << 5 + i * 1e-4 << " " << 5 + i * 1e-4 + 5e-5
                                           << "</Exclude2Theta>\n";
  std::ostringstream rows;
  rows << "    <ZScatterer Name=\"Chain\">\n";
  for (int i = 0; i < 20000; ++i)
    rows << "      <ZAtom Name=\"Z" << i << "\" ScattPow=\"O\" BondAtom=\"Z" << std::max(i - 1, 0) << "\" AngleAtom=\"Z"
         << std::max(i - 2, 0) << "\" DihedAtom=\"Z" << std::max(i - 3, 0) << "\">\n"
         << "        <Par Refined=\"1\" Limited=\"1\" Min=\"1\" Max=\"2\" Name=\"BondLength\">1.5</Par>\n"
         << "        <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Angle\">109</Par>\n"
         << "        <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"DihedAng\">60</Par>\n"
         << "      </ZAtom>\n";
  rows << "      <PivotAtom Name=\"Z0\"/>\n    </ZScatterer>\n";
  std::ostringstream powers;
  for (int i = 0; i < 100000; ++i) powers << "    <ScatteringPowerAtom Name=\"P" << i << "\" Symbol=\"O\"/>\n";
  const struct {
    const char* label;
    std::string text;
    const char* trials;
    int status;
    const char* message;
  } cases[] = {
      {"1e5 excluded regions", ReplaceFirst(example, "  </PowderPattern>", regions.str() + "  </PowderPattern>"), "0",
       0, kBye.c_str()},
      {"2e4 Z-matrix rows", ReplaceFirst(example, "  </Crystal>", rows.str() + "  </Crystal>"), "0", 0, kBye.c_str()},
      {"1e5 unused scattering powers", ReplaceFirst(example, "  </Crystal>", powers.str() + "  </Crystal>"), "0", 0,
       kBye.c_str()},
      // A 200 Angstrom cubic cell: its reflection list would need gigabytes.
      {"a 200 Angstrom cubic cell",
       ReplaceFirst(ReplaceFirst(example, "SpaceGroup=\"P 1 21/c 1\"", "SpaceGroup=\"P m -3 m\""),
                    "Min=\"1\" Max=\"100\" Name=\"a\">5.6<", "Min=\"1\" Max=\"1000\" Name=\"a\">200<"),
       "10", 1, "MB are allowed"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.label;
    const auto start = std::chrono::steady_clock::now();
    const VeskResult r = RunBatchOn(c.text, c.trials);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(c.status, r.exitStatus) << c.label << "\n" << Tail(r.out);
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << c.label << "\n" << Tail(r.out);
    EXPECT_LT(seconds, 15 * TestTimeFactor()) << c.label;
  }
}

// The output file of a run, whatever it names: a link is followed and the
// file keeps its mode, special files stay what they are, and a write that
// fails ends the run with status 1.
TEST(HostileInput, OutputTargetsOfEveryKind) {
  std::ofstream("in.xml") << Example();
  std::ofstream("target.xml") << "old";
  fs::permissions("target.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("target.xml", "link.xml");
  const VeskResult linked = RunVesk({"--nogui", "-n", "0", "-i", "in.xml", "-o", "link.xml"});
  EXPECT_EQ(0, linked.exitStatus) << Tail(linked.out);
  EXPECT_TRUE(fs::is_symlink("link.xml"));
  EXPECT_NE(std::string::npos, ReadFile("target.xml").find("<Crystal Name=\"Example\""));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status("target.xml").permissions() & fs::perms::mask);

  // A FIFO that nobody reads is refused at once, not waited for.
  ASSERT_EQ(0, mkfifo("pipe.xml", 0644));
  const auto start = std::chrono::steady_clock::now();
  const VeskResult piped = RunVesk({"--nogui", "-n", "0", "-i", "in.xml", "-o", "pipe.xml"});
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30 * TestTimeFactor());
  EXPECT_EQ(1, piped.exitStatus) << Tail(piped.out);
  EXPECT_NE(std::string::npos, piped.out.find("Batch run failed: cannot write the output file pipe.xml"));
  EXPECT_TRUE(fs::is_fifo("pipe.xml"));

  // Device nodes of this test's own (the null and the full device), where
  // the test may make them.
  const bool nodes = mknod("null-device", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                     mknod("full-device", S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (nodes) {
    const VeskResult null = RunVesk({"--nogui", "-n", "0", "-i", "in.xml", "-o", "null-device"});
    EXPECT_EQ(0, null.exitStatus) << Tail(null.out);
    EXPECT_TRUE(fs::is_character_file("null-device"));
    const VeskResult full = RunVesk({"--nogui", "-n", "0", "-i", "in.xml", "-o", "full-device"});
    EXPECT_EQ(1, full.exitStatus) << Tail(full.out);
    EXPECT_NE(std::string::npos, full.out.find("error while writing file full-device"));
    EXPECT_EQ(std::string::npos, full.out.find(kBye));
    EXPECT_TRUE(fs::is_character_file("full-device"));
  }
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
  if (!nodes) GTEST_SKIP() << "device nodes cannot be made here; the other targets were checked";
}
