// The hand-over of one crystal's display lists between an optimisation
// worker and the GUI thread.
//
// Only the GUI thread makes OpenGL calls, so only it compiles the lists that
// the 3-D view draws. A worker that moved the crystal while its view is open
// asks for new lists and waits until the GUI thread has drawn the crystal as
// the worker left it (the worker stands still meanwhile):
//
//   worker:     ticket = Request();   post the request to the GUI thread;   Wait(ticket, ...)
//   GUI thread: if (!IsServed(ticket)) { served = BeginCompile(); compile; FinishCompile(served); }
//
// A compilation serves every request made before it began. Each crystal
// editor has a hand-over of its own, so a worker never resumes on another
// crystal's lists. A wait ends when a compilation that began after the
// request has finished, when the view closes (ViewClosed; a request to a
// view that is gone can never be served), when the caller's abandon test
// says so (the GUI is shutting down; tested every 10 ms), or at the bound.
// Everything here may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Marvane {

class DisplayListHandOver {
public:
  // A worker's request: its number and the view it was made for.
  struct Ticket {
    std::uint64_t sequence = 0;  // 0: no view was open, nothing to wait for
    std::uint64_t view = 0;
    explicit operator bool() const { return sequence != 0; }
  };
  enum class WaitEnd { Compiled, ViewClosed, Abandoned, TimedOut };

  // A view opens or closes; closing wakes every waiting worker.
  void ViewOpened();
  void ViewClosed();
  bool IsViewOpen() const;

  // A new request for the open view; an empty ticket when none is open.
  Ticket Request();
  // True when a finished compilation began after the request (or the view it
  // was made for is gone, so nothing is left to compile for it).
  bool IsServed(const Ticket& ticket) const;

  // The newest request the compilation that starts now will serve.
  std::uint64_t BeginCompile() const;
  // The compilation that began with BeginCompile() == served has finished.
  void FinishCompile(std::uint64_t served);
  // Finished compilations since construction.
  long CompileCount() const;

  // Waits for the end of the ticket's request as described above.
  WaitEnd Wait(const Ticket& ticket, std::chrono::milliseconds bound,
               const std::function<bool()>& abandoned = nullptr) const;

private:
  bool IsServedLocked(const Ticket& ticket) const;

  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  std::uint64_t mRequested = 0;
  std::uint64_t mServed = 0;
  std::uint64_t mView = 0;  // the number of the open view, counted from 1
  bool mViewOpen = false;
  long mCompileCount = 0;
};

} // namespace Marvane
