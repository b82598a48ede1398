#include "refobj/MarvaneException.h"

#include <ctime>
#include <filesystem>
#include <iostream>

#include "xml/SaveAll.h"

namespace Marvane {

std::atomic<bool> gExceptionSaveInProgress{false};
UserMessageHook gUserMessageHook = &WriteMessageToConsole;

void WriteMessageToConsole(const std::string& text) { std::cout << text << std::endl; }

std::string ExceptionSaveFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[41];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &utc);
  const std::string base = std::string("Marvane") + stamp;
  std::string name = base + ".xml";
  for (int i = 1; std::filesystem::exists(name); ++i) name = base + "-" + std::to_string(i) + ".xml";
  return name;
}

MarvaneException::MarvaneException(const std::string& message) : mMessage(message) {
  std::cout << "LibZyn ++ exception thrown!!" << std::endl;
  std::cout << "  Message: " << message << std::endl;
  // A failure before anything was built or loaded (a missing input file)
  // leaves nothing worth a file.
  if (EnvironmentIsEmpty()) return;
  bool expected = false;
  if (!gExceptionSaveInProgress.compare_exchange_strong(expected, true)) return;
  const std::string fileName = ExceptionSaveFileName();
  std::cout << "Attempting to save Marvane environment to file:" << fileName << std::endl;
  try {
    SaveAllToXMLFile(fileName);
  } catch (...) {
    std::cout << "Sorry, failed to save Marvane environment" << std::endl;
  }
  gExceptionSaveInProgress = false;
}

} // namespace Marvane
