// The one road from any thread to the GUI thread.
//
// GTK is not thread-safe: only the GUI thread may touch a control. A worker
// (the optimisation run) therefore never calls the toolkit; it updates the
// widgets' caches and asks the dispatcher to finish the job on the GUI
// thread. The dispatcher is a long-lived object: notices meant for a widget
// are queued to it, not to the widget, and run only if that very widget
// still exists when the GUI thread gets to them (a widget destroyed in the
// meantime, or a new one built at the same address, gets nothing).
//
// CheckGuiThread guards every control access of the framework: off the GUI
// thread it refuses the access, counts it and says so on stderr, so a test
// can prove that a worker never reached a control.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

class wxEvtHandler;

namespace Marvane {

class WXZynObjBasic;

// True on the thread that runs the toolkit's event loop.
bool IsGuiThread();

// True on the GUI thread. Elsewhere: counts a refused access, writes
// "GUI control access off the GUI thread refused: <what>" to stderr and
// returns false; the caller must then leave the controls alone.
bool CheckGuiThread(const char* what);
// Accesses refused by CheckGuiThread since start-up.
long RefusedGuiAccessCount();

class GuiDispatcher {
public:
  // The program's dispatcher (never destroyed, so workers may post at any time).
  static GuiDispatcher& Instance();

  // Called on the GUI thread once the toolkit is up, and before it shuts
  // down; between Stop and the next Start queued work is dropped.
  void Start();
  void Stop();
  bool IsStarted() const;

  // Runs work on the GUI thread: at once when called there, else queued.
  void RunOnGuiThread(std::function<void()> work);
  // Queues work that concerns widget; it runs on the GUI thread only if
  // the widget still exists by then. Always queued, also on the GUI thread.
  void PostToWidget(const WXZynObjBasic& widget, std::function<void()> work);
  // Queues the update notice (an update-UI event with id 6007) for widget;
  // the GUI thread sends it to the widget, from where it travels up the
  // parent chain until a panel handles it.
  void PostUpdateNotice(WXZynObjBasic& widget);

  // Every widget announces its birth and death (GUI thread).
  void WidgetCreated(const WXZynObjBasic& widget);
  void WidgetDestroyed(const WXZynObjBasic& widget);

  // Notices queued for widgets since start-up (PostToWidget and PostUpdateNotice).
  long QueuedNoticeCount() const { return mQueuedNotices; }

private:
  GuiDispatcher() = default;
  void Queue(std::function<void()> work);
  bool IsAlive(const WXZynObjBasic* widget, std::uint64_t serial) const;
  std::uint64_t SerialOf(const WXZynObjBasic* widget) const;

  mutable std::mutex mMutex;
  wxEvtHandler* mHandler = nullptr;
  std::unordered_map<const WXZynObjBasic*, std::uint64_t> mLiveWidgets;
  std::uint64_t mNextSerial = 1;
  std::atomic<long> mQueuedNotices{0};
};

} // namespace Marvane
