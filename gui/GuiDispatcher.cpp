/*
 * Hands work from any thread to the GUI thread through one wxEvtHandler, and drops it if its
 * widget has died meanwhile. A single mutex guards the handler and the table of live widgets,
 * which maps each address to a serial number. Posting for a widget reads its serial, queues the
 * work, and compares the serial again when the work's turn comes. Work that arrives while no
 * handler exists is discarded.
 */
#include "gui/GuiDispatcher.h"

#include <wx/event.h>
#include <wx/thread.h>

#include <iostream>

#include "gui/GuiServices.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXZynObjBasic.h"

namespace Marvane {
namespace {

std::atomic<long> gRefusedGuiAccesses{0};

// Queued work runs from the toolkit's idle processing, where an exception
// would end the program: it is caught and shown like one from a handler.
void RunGuarded(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    ShowCaughtException(nullptr);
  }
}

} // namespace

bool IsGuiThread() { return wxThread::IsMain(); }

bool CheckGuiThread(const char* what) {
  if (IsGuiThread()) return true;
  ++gRefusedGuiAccesses;
  std::cerr << "GUI control access off the GUI thread refused: " << what << std::endl;
  return false;
}

long RefusedGuiAccessCount() { return gRefusedGuiAccesses; }

GuiDispatcher& GuiDispatcher::Instance() {
  static GuiDispatcher* const dispatcher = new GuiDispatcher;
  return *dispatcher;
}

void GuiDispatcher::Start() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mHandler == nullptr) mHandler = new wxEvtHandler;
}

void GuiDispatcher::Stop() {
  wxEvtHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    handler = mHandler;
    // Once this is null, Queue drops new work. The delete waits until the lock is released,
    // because it destroys whatever the queued work captured, and a destructor that called the
    // dispatcher would block on this non-recursive mutex.
    mHandler = nullptr;
  }
  delete handler;  // deletes the work still queued to it
}

bool GuiDispatcher::IsStarted() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mHandler != nullptr;
}

void GuiDispatcher::Queue(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mHandler == nullptr) return;  // before start-up or after shut-down: nobody to run it
  mHandler->CallAfter([work = std::move(work)]() { RunGuarded(work); });
}

void GuiDispatcher::RunOnGuiThread(std::function<void()> work) {
  if (IsGuiThread()) {
    // An exception thrown here reaches the caller; only queued work goes through RunGuarded.
    work();
    return;
  }
  Queue(std::move(work));
}

void GuiDispatcher::PostToWidget(const WXZynObjBasic& widget, std::function<void()> work) {
  const WXZynObjBasic* const address = &widget;
  const std::uint64_t serial = SerialOf(address);
  ++mQueuedNotices;
  Queue([this, address, serial, work = std::move(work)]() {
    // A widget missing from the table was given serial 0, which matches nothing because serials
    // start at 1. IsAlive has released the mutex before work runs, so work may post again.
    if (IsAlive(address, serial)) work();
  });
}

void GuiDispatcher::PostUpdateNotice(WXZynObjBasic& widget) {
  WXZynObjBasic* const target = &widget;
  PostToWidget(widget, [target]() {
    wxUpdateUIEvent notice(kIdUpdateUI);
    notice.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(notice);
  });
}

void GuiDispatcher::WidgetCreated(const WXZynObjBasic& widget) {
  std::lock_guard<std::mutex> lock(mMutex);
  // A widget with serial 5 that dies may leave its address to a new one with serial 9; work queued
  // for 5 then finds 9 and is dropped.
  mLiveWidgets[&widget] = mNextSerial++;
}

void GuiDispatcher::WidgetDestroyed(const WXZynObjBasic& widget) {
  std::lock_guard<std::mutex> lock(mMutex);
  mLiveWidgets.erase(&widget);
}

bool GuiDispatcher::IsAlive(const WXZynObjBasic* widget, std::uint64_t serial) const {
  std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mLiveWidgets.find(widget);
  return found != mLiveWidgets.end() && found->second == serial;
}

std::uint64_t GuiDispatcher::SerialOf(const WXZynObjBasic* widget) const {
  std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mLiveWidgets.find(widget);
  return found == mLiveWidgets.end() ? 0 : found->second;
}

} // namespace Marvane
