// The library's one exception type and the user-message hook.
//
// Constructing a MarvaneException prints the message and saves the whole
// environment to a time-stamped XML file, so that an error leaves a copy of
// the user's work behind (no file when no object exists). The message is also kept for callers that want to
// show it again. Raised while a file is being loaded on the same thread, the
// message ends with " (file <name>)", and the save waits for the load to
// remove what it had built (ExceptionSaveDeferral).
#pragma once

#include <atomic>
#include <string>

namespace Marvane {

class MarvaneException {
public:
  explicit MarvaneException(const std::string& message);
  const std::string& Message() const { return mMessage; }

private:
  std::string mMessage;
};

// Thrown, during an optimisation only, by an object that a trial moved into
// a configuration that cannot be computed (a cell without volume). It is no
// error: the optimiser rejects that trial as if its cost were infinite. It
// neither prints nor saves anything; an optimisation that starts from such a
// configuration turns it into a MarvaneException.
class ImpossibleConfiguration {
public:
  explicit ImpossibleConfiguration(const std::string& reason) : mReason(reason) {}
  const std::string& Reason() const { return mReason; }

private:
  std::string mReason;
};

// True while an exception is saving the environment: exceptions raised during
// that save only print their message.
extern std::atomic<bool> gExceptionSaveInProgress;

// While one is alive on a thread, the exceptions raised on that thread print
// their message but do not save the environment at once: the owner first
// undoes what it had begun (a failed load deletes the objects it created),
// then calls SaveIfRaised, so that the file holds the user's work rather
// than half-built objects. Scopes nest; the innermost receives the request.
class ExceptionSaveDeferral {
public:
  ExceptionSaveDeferral();
  ~ExceptionSaveDeferral();
  ExceptionSaveDeferral(const ExceptionSaveDeferral&) = delete;
  ExceptionSaveDeferral& operator=(const ExceptionSaveDeferral&) = delete;
  // Saves the environment once if an exception was raised in the scope
  // since the last call, as that exception would have.
  void SaveIfRaised();

private:
  friend class MarvaneException;
  ExceptionSaveDeferral* mOuter;
  bool mRaised = false;
};

// The file that this thread is reading, "" when none: an exception raised on
// the thread ends its message with " (file <name>)". The XML layer sets it
// for the time of a load (XMLSourceScope) and puts the previous name back.
const std::string& ThreadSourceName();
void SetThreadSourceName(const std::string& name);

// Receives the informational texts meant for the user; standard output by
// default, the main window's status bar in GUI mode.
void WriteMessageToConsole(const std::string& text);
using UserMessageHook = void (*)(const std::string& text);
extern UserMessageHook gUserMessageHook;

// Informs the user through the current hook.
inline void InformUser(const std::string& text) { gUserMessageHook(text); }

// Name of the crash-save file for the current UTC time ("Marvane2021-03-05_14-05-09.xml"),
// with "-1", "-2", ... before ".xml" when that file already exists.
std::string ExceptionSaveFileName();

} // namespace Marvane
