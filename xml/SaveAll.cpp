#include "xml/SaveAll.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <unistd.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

std::string XMLDateStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%S%Z", &utc);
  return buffer;
}

namespace {
// The top-level elements, in the order they are written and matched.
struct TopLevelElement {
  const char* name;
  void (*read)(std::istream& is, const XMLZynTag& tag);
};
// Each reader builds a new object, which registers itself, and lets it read
// its element. An object whose element fails stays registered.
void ReadCrystal(std::istream& is, const XMLZynTag& tag) { (new Crystal())->XMLInput(is, tag); }
void ReadPowderPattern(std::istream& is, const XMLZynTag& tag) { (new PowderPattern())->XMLInput(is, tag); }
// The crystal is looked up before the data set exists: a data set left
// without a crystal by a failed read could not be saved again.
void ReadSingleCrystalData(std::istream& is, const XMLZynTag& tag) {
  const std::string* crystalName = tag.FindAttribute("Crystal");
  if (crystalName == nullptr) {
    const std::string* name = tag.FindAttribute("Name");
    throw MarvaneException("DiffractionDataSingleCrystal::XMLInput(): the single-crystal data set \"" +
                           (name != nullptr ? *name : std::string()) + "\" names no crystal.");
  }
  Crystal& crystal = gCrystalList.Get(*crystalName);
  (new DiffractionDataSingleCrystal(crystal))->XMLInput(is, tag);
}
void ReadOptimizer(std::istream& is, const XMLZynTag& tag) { (new MonteCarloObj(std::string()))->XMLInput(is, tag); }

// Tested in this order; a tag matches at most one name.
const TopLevelElement kTopLevelElements[] = {
    {"Crystal", &ReadCrystal},
    {"PowderPattern", &ReadPowderPattern},
    {"DiffractionDataSingleCrystal", &ReadSingleCrystalData},
    {"GlobalOptimObj", &ReadOptimizer},
};
} // namespace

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

void SaveAllToXMLFile(const std::string& fileName) {
  static std::atomic<unsigned> saveCounter{0};
  const std::string temporary =
      fileName + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(saveCounter++);
  {
    std::ofstream out(temporary.c_str());
    if (!out) throw MarvaneException("SaveAllToXMLFile(): cannot create file " + fileName);
    try {
      SaveAllToXMLStream(out);
    } catch (...) {
      out.close();
      std::remove(temporary.c_str());
      throw;
    }
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      throw MarvaneException("SaveAllToXMLFile(): error while writing file " + fileName);
    }
  }
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw MarvaneException("SaveAllToXMLFile(): cannot write file " + fileName);
  }
}

void LoadAllFromXMLStream(std::istream& is, const std::string& sourceName) {
  XMLZynTag tag;
  do {
    is >> tag;
    if (is.eof() || is.fail())
      throw MarvaneException("LoadAllFromXMLFile(): no <Marvane> element in " + sourceName);
  } while (tag.GetName() != "Marvane" || tag.IsEndTag());
  for (;;) {
    XMLZynTag next;
    is >> next;
    if (is.eof() || is.fail()) break;
    if (next.IsEndTag()) continue;
    for (const TopLevelElement& element : kTopLevelElements)
      if (next.GetName() == element.name) {
        element.read(is, next);
        break;
      }
  }
}

void LoadAllFromXMLFile(const std::string& fileName) {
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
