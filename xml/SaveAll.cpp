#include "xml/SaveAll.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace fs = std::filesystem;

std::string XMLDateStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%S%Z", &utc);
  return buffer;
}

namespace {
// The objects that one load has created, in the order of creation. A load
// that fails deletes them all, the last first (an object refers only to
// objects made before it), so that the environment is as before the load.
class CreatedObjects {
public:
  template <class T>
  void Add(std::unique_ptr<T> object) {
    mDeleters.emplace_back([created = object.get()] { delete created; });
    object.release();
  }
  void DeleteAll() {
    for (; !mDeleters.empty(); mDeleters.pop_back()) mDeleters.back()();
  }

private:
  std::vector<std::function<void()>> mDeleters;
};

// The top-level elements, in the order they are written and matched.
struct TopLevelElement {
  const char* name;
  void (*read)(std::istream& is, const XMLZynTag& tag, CreatedObjects& created);
};
// Each reader builds a new object, which registers itself, and lets it read
// its element; an object whose element fails is deleted at once.
template <class T>
void ReadInto(std::unique_ptr<T> object, std::istream& is, const XMLZynTag& tag, CreatedObjects& created) {
  object->XMLInput(is, tag);
  created.Add(std::move(object));
}
void ReadCrystal(std::istream& is, const XMLZynTag& tag, CreatedObjects& created) {
  ReadInto(std::make_unique<Crystal>(), is, tag, created);
}
void ReadPowderPattern(std::istream& is, const XMLZynTag& tag, CreatedObjects& created) {
  ReadInto(std::make_unique<PowderPattern>(), is, tag, created);
}
// The data set is built for its crystal, which is looked up first.
void ReadSingleCrystalData(std::istream& is, const XMLZynTag& tag, CreatedObjects& created) {
  const std::string* crystalName = tag.FindAttribute("Crystal");
  const std::string* name = tag.FindAttribute("Name");
  const std::string label = XMLElementLabel(tag.GetName(), name != nullptr ? *name : std::string());
  if (crystalName == nullptr)
    throw MarvaneException("DiffractionDataSingleCrystal::XMLInput(): the single-crystal data set \"" +
                           (name != nullptr ? *name : std::string()) + "\" names no crystal.");
  Crystal& crystal = XMLFindCrystal(*crystalName, label);
  ReadInto(std::make_unique<DiffractionDataSingleCrystal>(crystal), is, tag, created);
}
void ReadOptimizer(std::istream& is, const XMLZynTag& tag, CreatedObjects& created) {
  ReadInto(std::make_unique<MonteCarloObj>(std::string()), is, tag, created);
}

// Tested in this order; a tag matches at most one name.
const TopLevelElement kTopLevelElements[] = {
    {"Crystal", &ReadCrystal},
    {"PowderPattern", &ReadPowderPattern},
    {"DiffractionDataSingleCrystal", &ReadSingleCrystalData},
    {"GlobalOptimObj", &ReadOptimizer},
};
} // namespace

bool EnvironmentIsEmpty() {
  return gCrystalList.GetCount() == 0 && gGlobalDiffractionDataSingleCrystalRegistry.GetCount() == 0 &&
         gPowderPatternList.GetCount() == 0 && gOptimizationObjList.GetCount() == 0;
}

void SaveAllToXMLStream(std::ostream& os) {
  XMLZynTag root("Marvane", false, false);
  root.AddAttribute("Date", XMLDateStamp());
  os << root << std::endl;
  // Objects refer to others by name, so what is referred to comes first:
  // crystals, single-crystal data, powder patterns, then the optimisers.
  for (const Crystal* crystal : gCrystalList) crystal->XMLOutput(os, 1);
  for (const DiffractionDataSingleCrystal* data : gGlobalDiffractionDataSingleCrystalRegistry) data->XMLOutput(os, 1);
  for (const PowderPattern* pattern : gPowderPatternList) pattern->XMLOutput(os, 1);
  for (const OptimizationObj* optimizer : gOptimizationObjList) optimizer->XMLOutput(os, 1);
  root.SetIsEndTag(true);
  os << root;
}

namespace {

[[noreturn]] void ThrowSaveError(const std::string& what, const std::string& fileName, int error) {
  throw MarvaneException("SaveAllToXMLFile(): " + what + " " + fileName + ": " + std::strerror(error));
}

// Follows a chain of symbolic links to the name it ends at (which need not
// exist yet): saving through a link replaces the file it names, not the link.
fs::path ResolveLinks(const std::string& fileName) {
  fs::path path(fileName);
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  ThrowSaveError("too many symbolic links from", fileName, ELOOP);
}

std::atomic<FileSyncFunction> gFileSync{&::fsync};

// Syncs fd to the disk; errno of a failure, 0 when done or when its file
// system cannot sync (EINVAL, ENOTSUP: there is nothing more to be had).
int SyncError(int fd) {
  const int error = gFileSync.load()(fd) == 0 ? 0 : errno;
  return error == EINVAL || error == ENOTSUP ? 0 : error;
}

// Syncs the directory that holds target, so that a rename in it reaches the
// disk; errno of a failure, 0 when done or when the directory cannot be
// opened for it or its file system does not sync directories.
int SyncDirectoryOf(const fs::path& target) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int error = SyncError(fd);
  ::close(fd);
  return error;
}

// Writes all of text to fd; false (with errno set) on the first failure.
bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The temporary siblings of target that SaveTextBeside makes:
// "<name>.tmp<process id>-<count>".
const std::string kTemporaryMark = ".tmp";
std::string TemporaryName(const fs::path& target, unsigned count) {
  return target.string() + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(count);
}

// Removes the temporary siblings of target left by a save that a process
// that has ended did not finish (killed during an autosave, for instance);
// those of running processes, this one included, may still be renamed.
void RemoveStaleTemporaries(const fs::path& target) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = target.filename().string() + kTemporaryMark;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos)
      continue;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    if (pid <= 0 || pid == getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// A regular file (or a new one) is replaced atomically: the text goes to a
// temporary sibling, which takes the old file's mode (and, when allowed, its
// owner), is synced to the disk and renamed over it once complete, and the
// directory is synced after the rename; so a failed save never destroys the
// earlier file and never leaves its temporary behind, and neither does a
// power failure.
void SaveTextBeside(const fs::path& target, const std::string& text, const struct stat* old,
                    const std::string& fileName) {
  static std::atomic<unsigned> saveCounter{0};
  RemoveStaleTemporaries(target);
  const std::string temporary = TemporaryName(target, saveCounter++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) ThrowSaveError("cannot create file", fileName, errno);
  bool written = true;
  if (old != nullptr) {
    written = ::fchmod(fd, old->st_mode & 07777) == 0;
    if (written && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
      (void)!::fchown(fd, old->st_uid, old->st_gid);  // allowed to root only; otherwise the saver owns it
  }
  const char* failure = "error while writing file";
  written = written && WriteAll(fd, text);
  int error = written ? 0 : errno;
  if (written && (error = SyncError(fd)) != 0) {
    written = false;
    failure = "error while syncing file";
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    ThrowSaveError(failure, fileName, error != 0 ? error : EIO);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    ThrowSaveError("cannot write file", fileName, renameError);
  }
  // The new file is in place: a directory that cannot be synced only leaves
  // the rename less sure to survive a power failure, no reason to call the
  // save failed.
  const int directoryError = SyncDirectoryOf(target);
  if (directoryError != 0)
    InformUser("SaveAllToXMLFile(): warning: file " + fileName +
               " is saved, but its directory could not be synced to the disk: " + std::strerror(directoryError));
}

// Anything else that exists (a FIFO, a device, ...) is written straight
// through: renaming a regular file over it would replace the special file.
// A FIFO that no process reads is refused rather than waited for.
void SaveTextThrough(const fs::path& target, const std::string& text, const std::string& fileName) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowSaveError("cannot create file", fileName, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool written = WriteAll(fd, text);
  const int error = errno;
  if (::close(fd) != 0 && written) written = false;
  if (!written) ThrowSaveError("error while writing file", fileName, error != 0 ? error : EIO);
}

} // namespace

void SetFileSyncFunction(FileSyncFunction sync) { gFileSync = sync != nullptr ? sync : &::fsync; }

void SaveAllToXMLFile(const std::string& fileName) {
  // The whole text first: an object that cannot be written fails the save
  // before any file is touched.
  std::ostringstream text;
  SaveAllToXMLStream(text);
  const fs::path target = ResolveLinks(fileName);
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) {
    SaveTextBeside(target, text.str(), nullptr, fileName);
  } else if (S_ISREG(old.st_mode)) {
    SaveTextBeside(target, text.str(), &old, fileName);
  } else {
    SaveTextThrough(target, text.str(), fileName);
  }
}

namespace {
void ReadAllFromXMLStream(std::istream& is, const std::string& sourceName, CreatedObjects& created) {
  XMLSourceScope source(sourceName);
  XMLExpectMarkupFirst(is);
  const std::string root("Marvane");
  // Tags before the root start tag, and text between them, are passed over.
  for (;;) {
    if (!XMLSkipToTag(is)) throw MarvaneException("LoadAllFromXMLFile(): no <Marvane> element in " + sourceName);
    const XMLZynTag tag = XMLReadTag(is, root);
    if (tag.GetName() == root && !tag.IsEndTag()) {
      if (tag.IsEmptyTag()) return;
      break;
    }
  }
  // Elements after the root end tag are still loaded, but a file is whole
  // only with that end tag: a file cut between two elements would otherwise
  // load as if nothing were missing.
  bool rootClosed = false;
  while (XMLSkipToTag(is)) {
    const XMLZynTag next = XMLReadTag(is, root);
    if (next.IsEndTag()) {
      if (next.GetName() == root) rootClosed = true;
      continue;
    }
    for (const TopLevelElement& element : kTopLevelElements)
      if (next.GetName() == element.name) {
        element.read(is, next, created);
        break;
      }
  }
  if (!rootClosed) XMLThrowInputError("unexpected end of file inside <Marvane>: the file ends before </Marvane>");
}
} // namespace

void LoadAllFromXMLStream(std::istream& is, const std::string& sourceName) {
  // A load is whole or nothing: one that fails deletes what it has built,
  // and only then saves the environment as its exception would have.
  ExceptionSaveDeferral deferredSave;
  CreatedObjects created;
  try {
    ReadAllFromXMLStream(is, sourceName, created);
  } catch (...) {
    created.DeleteAll();
    deferredSave.SaveIfRaised();
    throw;
  }
  deferredSave.SaveIfRaised();
}

void LoadAllFromXMLFile(const std::string& fileName) {
  // A directory opens as a stream that holds nothing.
  struct stat status {};
  if (::stat(fileName.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    throw MarvaneException("LoadAllFromXMLFile(): cannot load " + fileName + ": it is a directory, not an XML file");
  std::ifstream in(fileName.c_str());
  if (!in) throw MarvaneException("LoadAllFromXMLFile(): cannot open file " + fileName);
  LoadAllFromXMLStream(in, fileName);
}

namespace {
// Deletes the registry's objects, the last first; each removes itself.
template <typename T>
void DeleteEach(ObjRegistry<T>& registry) {
  while (registry.GetCount() > 0) delete &registry.Get(registry.GetCount() - 1);
}
} // namespace

void DeleteAllObjects() {
  DeleteEach(gOptimizationObjList);
  DeleteEach(gPowderPatternList);
  DeleteEach(gPowderPatternComponentList);
  DeleteEach(gGlobalDiffractionDataSingleCrystalRegistry);
  DeleteEach(gCrystalList);
}

} // namespace Marvane
