#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "xml/SaveAll.h"

using namespace Marvane;
namespace fs = std::filesystem;

TEST(SaveAllToXMLFile, EmptyEnvironment) {
  SaveAllToXMLFile("empty.xml");
  const std::string content = MarvaneTest::ReadFile("empty.xml");
  const std::regex expected("<Marvane Date=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[A-Z]+\">\n</Marvane>");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST(SaveAllToXMLFile, UnwritableTargetThrowsAndKeepsOldFile) {
  MarvaneTest::CoutCapture out;
  EXPECT_THROW(SaveAllToXMLFile("no/such/dir/out.xml"), MarvaneException);
  EXPECT_NE(std::string::npos, out.str().find("no/such/dir/out.xml"));
  fs::create_directory("target.xml");  // a directory cannot be replaced by the rename
  EXPECT_THROW(SaveAllToXMLFile("target.xml"), MarvaneException);
  EXPECT_TRUE(fs::is_directory("target.xml"));
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(std::string::npos, e.path().string().find(".tmp")) << e.path();
}

TEST(LoadAllFromXMLFile, MissingFileAndMissingRoot) {
  MarvaneTest::CoutCapture out;
  try {
    LoadAllFromXMLFile("absent.xml");
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("absent.xml"));
  }
  std::ofstream("noroot.xml") << "<Other a=\"1\"/>\n<Crystal>";
  EXPECT_THROW(LoadAllFromXMLFile("noroot.xml"), MarvaneException);
}

TEST(LoadAllFromXMLFile, ReadsItsOwnEmptyFileAndSkipsUnknownTags) {
  SaveAllToXMLFile("empty.xml");
  LoadAllFromXMLFile("empty.xml");
  std::ofstream("extra.xml") << "<Before/> <Marvane Date=\"x\">\n  <Unknown><Child/></Unknown>\n</Marvane>\n<After/>";
  LoadAllFromXMLFile("extra.xml");
}

// A file is XML only when its first character after blanks (and a UTF-8
// byte-order mark) is "<" and it holds no NUL byte; a directory is no file.
TEST(LoadAllFromXMLFile, WhatCannotBeXMLIsRefusedAsSuch) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string nul(1, '\0');
  const std::string root = "<Marvane Date=\"x\">\n</Marvane>";
  const struct {
    const char* what;
    std::string text;
    const char* message;  // empty: the file loads
  } cases[] = {
      {"blanks first", " \t\r\n" + root, ""},
      {"a byte-order mark first", bom + root, ""},
      {"a byte-order mark and blanks", bom + "\n  " + root, ""},
      {"words first", "Marvane file\n" + root, "not an XML file: it does not begin with \"<\""},
      {"a byte-order mark and words", bom + "x" + root, "not an XML file: it does not begin with \"<\""},
      {"half a byte-order mark", "\xEF\xBB" + root, "not an XML file: it does not begin with \"<\""},
      {"NUL bytes only", std::string(100, '\0'), "not an XML file: it holds a NUL byte"},
      {"a NUL in a tag", "<Marv" + nul + "ane>\n</Marvane>", "not an XML file: it holds a NUL byte"},
      {"a NUL between tags", "<Marvane Date=\"x\">" + nul + "\n</Marvane>", "not an XML file: it holds a NUL byte"},
      {"a NUL before the root", "<Other/>" + nul + root, "not an XML file: it holds a NUL byte"},
      {"a NUL in a number",
       "<Marvane Date=\"x\">\n<GlobalOptimObj Name=\"n\"><TempMaxMin>1" + nul + " 2</TempMaxMin></GlobalOptimObj>\n</Marvane>",
       "not an XML file: it holds a NUL byte"},
  };
  const long optimizersBefore = gOptimizationObjList.GetCount();
  for (const auto& c : cases) {
    std::ofstream("input.xml", std::ios::binary) << c.text;
    MarvaneTest::Quiet quiet;
    try {
      LoadAllFromXMLFile("input.xml");
      EXPECT_STREQ("", c.message) << c.what << ": loaded";
    } catch (const MarvaneException& e) {
      EXPECT_EQ("XML input: " + std::string(c.message) + " (file input.xml)", e.Message()) << c.what;
    }
  }
  // The optimiser whose number held the NUL was made before the number was read.
  while (gOptimizationObjList.GetCount() > optimizersBefore)
    delete &gOptimizationObjList.Get(gOptimizationObjList.GetCount() - 1);
  fs::create_directory("folder.xml");
  MarvaneTest::Quiet quiet;
  try {
    LoadAllFromXMLFile("folder.xml");
    ADD_FAILURE() << "a directory loaded";
  } catch (const MarvaneException& e) {
    EXPECT_EQ("LoadAllFromXMLFile(): cannot load folder.xml: it is a directory, not an XML file", e.Message());
  }
}

TEST(LoadAllFromXMLFile, ATruncatedFileIsAnUnexpectedEndOfFileNamingTheFile) {
  const char* const cuts[] = {
      "<Marvane Date=\"x\">\n  <Unkn",                       // inside an unknown tag
      "<Marvane Date=\"x\">\n  <Unknown/>\n",                 // between elements, no root end tag
      "<Marvane Date=\"x\">",                                 // the root start tag alone
      "<Marvane Da",                                          // inside the root start tag
      "<Marvane Date=\"x\">\n  <GlobalOptimObj Name=\"Exa",    // inside an element's start tag
      "<Marvane Date=\"x\">\n</Marvane>\n<After",              // a partial tag after the root
      "<Marvane Date=\"x\">\n</Marv",                         // inside the root end tag
  };
  const long optimizersBefore = gOptimizationObjList.GetCount();
  for (const char* text : cuts) {
    std::ofstream("cut.xml") << text;
    MarvaneTest::Quiet quiet;
    try {
      LoadAllFromXMLFile("cut.xml");
      ADD_FAILURE() << "no exception for " << text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("unexpected end of file")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("(file cut.xml)")) << e.Message();
    }
  }
  // Nothing was built from a start tag cut short.
  EXPECT_EQ(optimizersBefore, gOptimizationObjList.GetCount());
}

TEST(LoadAllFromXMLFile, OptimizersRoundTrip) {
  const long before = gOptimizationObjList.GetCount();
  auto* mc = new MonteCarloObj(std::string("Search"));
  SaveAllToXMLFile("one.xml");
  const std::string first = MarvaneTest::ReadFile("one.xml");
  LoadAllFromXMLFile("one.xml");
  ASSERT_EQ(before + 2, gOptimizationObjList.GetCount());
  EXPECT_EQ("Search", gOptimizationObjList.Get(before + 1).GetName());
  delete &gOptimizationObjList.Get(before + 1);
  SaveAllToXMLFile("two.xml");
  const std::string second = MarvaneTest::ReadFile("two.xml");
  auto body = [](const std::string& s) { return s.substr(s.find('\n')); };  // all but the Date line
  EXPECT_EQ(body(first), body(second));
  delete mc;
}

namespace {
// A crystal whose element cannot be written: the save fails half-way.
class UnwritableCrystal : public Crystal {
public:
  UnwritableCrystal() : Crystal(5, 5, 5, "P1") {}
  void XMLOutput(std::ostream& os, int indent) const override {
    os << "  <Crystal Name=\"half";
    throw MarvaneException("UnwritableCrystal: cannot write");
  }
};
} // namespace

TEST(SaveAllToXMLFile, SavingOverTheLoadedFileAndAFailedSaveKeepTheFile) {
  MarvaneTest::CoutCapture out;
  auto* crystal = new Crystal(5, 6, 7, "P1");
  crystal->SetName("Kept");
  SaveAllToXMLFile("env.xml");
  LoadAllFromXMLFile("env.xml");  // now two crystals named Kept
  SaveAllToXMLFile("env.xml");
  const std::string two = MarvaneTest::ReadFile("env.xml");
  size_t count = 0;
  for (size_t at = two.find("<Crystal Name=\"Kept\""); at != std::string::npos;
       at = two.find("<Crystal Name=\"Kept\"", at + 1))
    ++count;
  EXPECT_EQ(2u, count);
  auto* broken = new UnwritableCrystal();
  EXPECT_THROW(SaveAllToXMLFile("env.xml"), MarvaneException);
  EXPECT_EQ(two, MarvaneTest::ReadFile("env.xml"));
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(std::string::npos, e.path().string().find(".tmp")) << e.path();
  delete broken;
  while (gCrystalList.GetCount() > 0) delete &gCrystalList.Get(gCrystalList.GetCount() - 1);
}

// ---------------------------------------------------------------- targets of every kind

namespace {
std::string FileText(const std::string& path) { return MarvaneTest::ReadFile(path); }

fs::perms Mode(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

bool HasTemporaries(const std::string& directory) {
  for (const auto& e : fs::directory_iterator(directory))
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

// The environment every target receives: one named optimiser.
struct OneOptimizer {
  OneOptimizer() : optimizer(std::string("Target test")) {}
  MonteCarloObj optimizer;
  std::string Text() const {
    std::ostringstream os;
    SaveAllToXMLStream(os);
    return os.str().substr(os.str().find('\n'));  // without the dated root line
  }
};

std::string WithoutRootLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end);
}
} // namespace

TEST(SaveAllToXMLFile, LinksAreFollowedAndRegularFilesKeepTheirMode) {
  OneOptimizer env;
  const auto ownerRead = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  struct Case {
    std::string saveAs;    // the name given to the save
    std::string written;   // the regular file that must hold the text
    bool targetExists;
    fs::perms mode;        // of the existing target
  };
  fs::create_directory("sub");
  const std::vector<Case> cases = {
      {"plain.xml", "plain.xml", true, ownerRead},
      {"private.xml", "private.xml", true, fs::perms::owner_read | fs::perms::owner_write},
      {"link.xml", "linked.xml", true, ownerRead},         // link.xml -> linked.xml
      {"chain.xml", "sub/end.xml", true, ownerRead},       // chain.xml -> hop.xml -> sub/end.xml
      {"dangling.xml", "sub/new.xml", false, fs::perms::none},  // dangling.xml -> sub/new.xml
  };
  fs::create_symlink("linked.xml", "link.xml");
  fs::create_symlink("hop.xml", "chain.xml");
  fs::create_symlink("sub/end.xml", "hop.xml");
  fs::create_symlink("sub/new.xml", "dangling.xml");
  for (const Case& c : cases) {
    if (c.targetExists) {
      std::ofstream(c.written) << "old";
      fs::permissions(c.written, c.mode);
    }
    SaveAllToXMLFile(c.saveAs);
    EXPECT_EQ(env.Text(), WithoutRootLine(FileText(c.written))) << c.saveAs;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.written))) << c.saveAs;
    if (c.targetExists) {
      EXPECT_EQ(c.mode, Mode(c.written)) << c.saveAs;
    }
    if (c.saveAs != c.written) {
      EXPECT_TRUE(fs::is_symlink(c.saveAs)) << c.saveAs;
    }
  }
  EXPECT_TRUE(fs::is_symlink("hop.xml"));
  EXPECT_FALSE(HasTemporaries("."));
  EXPECT_FALSE(HasTemporaries("sub"));
}

TEST(SaveAllToXMLFile, SpecialFilesAreWrittenStraightThroughAndTheirErrorsReported) {
  OneOptimizer env;
  MarvaneTest::CoutCapture out;
  // A FIFO with a reader receives the whole file and stays a FIFO.
  ASSERT_EQ(0, mkfifo("pipe.xml", 0644));
  const int readEnd = open("pipe.xml", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  SaveAllToXMLFile("pipe.xml");  // small enough for the pipe's buffer
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
  close(readEnd);
  EXPECT_EQ(env.Text(), WithoutRootLine(received));
  EXPECT_TRUE(fs::is_fifo("pipe.xml"));
  // Without a reader it is refused at once rather than waited for.
  try {
    SaveAllToXMLFile("pipe.xml");
    ADD_FAILURE() << "a FIFO without a reader was written";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("cannot create file pipe.xml")) << e.Message();
  }
  EXPECT_TRUE(fs::is_fifo("pipe.xml"));
  // Device nodes stay device nodes and a full device is an error: nodes of
  // this test's own (the null and the full device), where it may make them.
  if (mknod("null-device", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
      mknod("full-device", S_IFCHR | 0666, makedev(1, 7)) == 0) {
    SaveAllToXMLFile("null-device");
    EXPECT_TRUE(fs::is_character_file("null-device"));
    try {
      SaveAllToXMLFile("full-device");
      ADD_FAILURE() << "the full device accepted the file";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("error while writing file full-device")) << e.Message();
    }
    EXPECT_TRUE(fs::is_character_file("full-device"));
  }
  EXPECT_FALSE(HasTemporaries("."));
}

TEST(SaveAllToXMLFile, TemporariesOfEndedProcessesAreRemovedOnTheNextSave) {
  OneOptimizer env;
  // The id of a process that has ended.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string stale = "out.xml.tmp" + std::to_string(ended) + "-4";
  const std::vector<std::string> kept = {
      "out.xml.tmp" + std::to_string(getpid()) + "-9999",  // this process's own
      "out.xml.tmp1-2",                                    // a running process's
      "out.xml.tmpnotes",                                  // not a temporary of a save
      "other.xml.tmp" + std::to_string(ended) + "-1",      // another file's
  };
  std::ofstream(stale) << "<Marvane Date=\"cut";
  for (const std::string& name : kept) std::ofstream(name) << "x";
  SaveAllToXMLFile("out.xml");
  EXPECT_FALSE(fs::exists(stale));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_EQ(env.Text(), WithoutRootLine(FileText("out.xml")));
}

// ---------------------------------------------------------------- syncing to the disk

namespace {
// What each sync of a save saw: the file or directory it synced, and the
// text of the target at that moment.
struct SyncCall {
  std::string path;
  std::string target;
};
std::vector<SyncCall> gSyncCalls;
std::string gSyncTarget;
int gSyncFailure = 0;  // the errno of a failing sync, 0: none fails
std::string gSyncFailingKind;  // "file" or "directory"

std::string PathOf(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

int RecordingSync(int fd) {
  const std::string path = PathOf(fd);
  gSyncCalls.push_back({path, fs::exists(gSyncTarget) ? FileText(gSyncTarget) : std::string("(none)")});
  const bool directory = fs::is_directory(path);
  if (gSyncFailure != 0 && gSyncFailingKind == (directory ? "directory" : "file")) {
    errno = gSyncFailure;
    return -1;
  }
  return ::fsync(fd);
}

struct SyncRecorder {
  explicit SyncRecorder(const std::string& target) {
    gSyncCalls.clear();
    gSyncTarget = target;
    gSyncFailure = 0;
    SetFileSyncFunction(&RecordingSync);
  }
  ~SyncRecorder() { SetFileSyncFunction(nullptr); }
};
} // namespace

// The text reaches the disk before it replaces the old file, and the
// replacement (the directory entry) right after: a power failure at any
// moment leaves the old file or the new one, never an empty one.
TEST(SaveAllToXMLFile, TheFileIsSyncedBeforeTheRenameAndTheDirectoryAfterIt) {
  OneOptimizer env;
  fs::create_directory("disk");
  std::ofstream("disk/out.xml") << "old";
  const std::string directory = fs::canonical("disk").string();
  {
    SyncRecorder recorder("disk/out.xml");
    SaveAllToXMLFile("disk/out.xml");
  }
  ASSERT_EQ(2u, gSyncCalls.size());
  EXPECT_EQ(0u, gSyncCalls[0].path.find(directory + "/out.xml.tmp")) << gSyncCalls[0].path;
  EXPECT_EQ("old", gSyncCalls[0].target) << "the text is synced before the rename";
  EXPECT_EQ(directory, gSyncCalls[1].path);
  EXPECT_EQ(env.Text(), WithoutRootLine(gSyncCalls[1].target)) << "the directory is synced after the rename";
  EXPECT_EQ(env.Text(), WithoutRootLine(FileText("disk/out.xml")));

  // A file in the current directory: that directory is synced.
  {
    SyncRecorder recorder("here.xml");
    SaveAllToXMLFile("here.xml");
  }
  ASSERT_EQ(2u, gSyncCalls.size());
  EXPECT_EQ(fs::current_path().string(), gSyncCalls[1].path);
}

// A sync that fails is a failed save: the old file stays (when the text
// could not be synced) and no temporary is left.
TEST(SaveAllToXMLFile, AFailedSyncIsAFailedSave) {
  OneOptimizer env;
  MarvaneTest::CoutCapture out;
  struct Case {
    const char* kind;
    int error;
    const char* message;
    bool oldFileKept;
  } cases[] = {
      {"file", EIO, "SaveAllToXMLFile(): error while syncing file out.xml: Input/output error", true},
      {"file", ENOSPC, "SaveAllToXMLFile(): error while syncing file out.xml: No space left on device", true},
  };
  for (const Case& c : cases) {
    std::ofstream("out.xml") << "old";
    SyncRecorder recorder("out.xml");
    gSyncFailure = c.error;
    gSyncFailingKind = c.kind;
    try {
      SaveAllToXMLFile("out.xml");
      ADD_FAILURE() << c.kind << " " << c.error << ": saved";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(c.message, e.Message());
    }
    EXPECT_EQ(c.oldFileKept, FileText("out.xml") == "old") << c.message;
    EXPECT_FALSE(HasTemporaries(".")) << c.message;
  }
  // A file system that cannot sync a directory is no failure.
  SyncRecorder recorder("out.xml");
  gSyncFailure = EINVAL;
  gSyncFailingKind = "directory";
  SaveAllToXMLFile("out.xml");
  EXPECT_EQ(env.Text(), WithoutRootLine(FileText("out.xml")));
}

// A file system that cannot sync (EINVAL, ENOTSUP) makes no failure, for the
// file as for its directory: the save goes on, silently.
TEST(SaveAllToXMLFile, AFileSystemThatCannotSyncIsNoFailure) {
  OneOptimizer env;
  const struct {
    const char* kind;
    int error;
  } cases[] = {{"file", EINVAL}, {"file", ENOTSUP}, {"directory", EINVAL}, {"directory", ENOTSUP}};
  for (const auto& c : cases) {
    std::ofstream("out.xml") << "old";
    MarvaneTest::CoutCapture out;
    SyncRecorder recorder("out.xml");
    gSyncFailure = c.error;
    gSyncFailingKind = c.kind;
    EXPECT_NO_THROW(SaveAllToXMLFile("out.xml")) << c.kind << " " << c.error;
    EXPECT_EQ(env.Text(), WithoutRootLine(FileText("out.xml"))) << c.kind << " " << c.error;
    EXPECT_EQ("", out.str()) << c.kind << " " << c.error;
    EXPECT_FALSE(HasTemporaries(".")) << c.kind << " " << c.error;
  }
}

// The directory is synced after the rename has put the new file in place: a
// failure there is told as a warning, and the save has succeeded.
TEST(SaveAllToXMLFile, AFailedDirectorySyncAfterTheRenameIsAWarning) {
  OneOptimizer env;
  std::ofstream("out.xml") << "old";
  MarvaneTest::CoutCapture out;
  SyncRecorder recorder("out.xml");
  gSyncFailure = EIO;
  gSyncFailingKind = "directory";
  EXPECT_NO_THROW(SaveAllToXMLFile("out.xml"));
  EXPECT_EQ(env.Text(), WithoutRootLine(FileText("out.xml")));
  EXPECT_EQ("SaveAllToXMLFile(): warning: file out.xml is saved, but its directory could not be synced to the disk: "
            "Input/output error\n",
            out.str());
  EXPECT_FALSE(HasTemporaries("."));
}
