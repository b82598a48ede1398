#include "refobj/MarvaneException.h"

#include <ctime>
#include <filesystem>

#include "refobj/vector/ConsoleText.h"
#include "xml/SaveAll.h"

namespace Marvane {

std::atomic<bool> gExceptionSaveInProgress{false};
UserMessageHook gUserMessageHook = &WriteMessageToConsole;

void WriteMessageToConsole(const std::string& text) { WriteToConsole(text + "\n"); }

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

namespace {
// The scope of this thread that receives its exceptions' saves, if any.
thread_local ExceptionSaveDeferral* tSaveDeferral = nullptr;

// The file that this thread is reading, for the messages.
thread_local std::string tSourceName;

// The message with the file that this thread is loading, when it does not
// name it already.
std::string WithSourceName(const std::string& message) {
  const std::string& source = tSourceName;
  if (source.empty()) return message;
  const std::string suffix = " (file " + source + ")";
  if (message.find(suffix) != std::string::npos) return message;
  return message + suffix;
}

void SaveEnvironmentAfterError() {
  // A failure before anything was built or loaded (a missing input file)
  // leaves nothing worth a file.
  if (EnvironmentIsEmpty()) return;
  bool expected = false;
  if (!gExceptionSaveInProgress.compare_exchange_strong(expected, true)) return;
  const std::string fileName = ExceptionSaveFileName();
  WriteToConsole("Attempting to save Marvane environment to file:" + fileName + "\n");
  try {
    SaveAllToXMLFile(fileName);
  } catch (...) {
    WriteToConsole("Sorry, failed to save Marvane environment\n");
  }
  gExceptionSaveInProgress = false;
}
} // namespace

const std::string& ThreadSourceName() { return tSourceName; }

void SetThreadSourceName(const std::string& name) { tSourceName = name; }

ExceptionSaveDeferral::ExceptionSaveDeferral() : mOuter(tSaveDeferral) { tSaveDeferral = this; }

ExceptionSaveDeferral::~ExceptionSaveDeferral() { tSaveDeferral = mOuter; }

void ExceptionSaveDeferral::SaveIfRaised() {
  if (!mRaised) return;
  mRaised = false;
  SaveEnvironmentAfterError();
}

MarvaneException::MarvaneException(const std::string& message) : mMessage(WithSourceName(message)) {
  WriteToConsole("LibZyn ++ exception thrown!!\n  Message: " + mMessage + "\n");
  if (tSaveDeferral != nullptr) {
    tSaveDeferral->mRaised = true;
    return;
  }
  SaveEnvironmentAfterError();
}

} // namespace Marvane
