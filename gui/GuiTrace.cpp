/*
 * Writes status texts, titles and test answers to stdout as single lines, and applies the first
 * two to their windows. The lines go through WriteTestLine, whose mutex keeps them from mixing;
 * TraceGui puts the environment switch in front of it. Status texts may come from any thread and
 * are passed on to the GUI thread, while a title set elsewhere is refused.
 */
#include "gui/GuiTrace.h"

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <iostream>
#include <mutex>

#include "gui/GuiDispatcher.h"
#include "gui/WxText.h"

namespace Marvane {
namespace {

std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else if (c != '\r') line += c;
  }
  return line;
}

// Compares addresses only, so window may point to a frame that is already deleted.
bool IsLiveTopLevelWindow(const wxWindow* window) {
  for (const wxWindow* top : wxTopLevelWindows)
    if (top == window) return true;
  return false;
}

void WriteStatusBarOnGuiThread(wxFrame& frame, const std::string& text, int field) {
  // Traced before the checks below, so a frame without a status bar, or without that field, still
  // yields the line.
  TraceGui("status", text);
  wxStatusBar* bar = frame.GetStatusBar();
  if (bar != nullptr && field >= 0 && field < bar->GetFieldsCount()) bar->SetStatusText(ToWx(text), field);
}

} // namespace

bool IsGuiTraceOn() {
  static const bool on = [] {
    const char* value = std::getenv("MARVANE_GUI_TRACE");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
  }();
  return on;
}

void TraceGui(const std::string& kind, const std::string& text) {
  if (IsGuiTraceOn()) WriteTestLine(kind, text);
}

void WriteTestLine(const std::string& kind, const std::string& text) {
  // One write per line: an optimisation printing its progress on another
  // thread can come before or after it, never inside it.
  const std::string line = kind + ": " + OneLine(text) + "\n";
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cout << line << std::flush;
}

void SetStatusBarText(wxFrame& frame, const std::string& text, int field) {
  if (IsGuiThread()) {
    WriteStatusBarOnGuiThread(frame, text, field);
    return;
  }
  wxFrame* const target = &frame;
  GuiDispatcher::Instance().RunOnGuiThread([target, text, field]() {
    // The list is searched before target is dereferenced; IsBeingDeleted then rules out a frame
    // that is still listed but awaits deletion.
    if (IsLiveTopLevelWindow(target) && !target->IsBeingDeleted()) WriteStatusBarOnGuiThread(*target, text, field);
  });
}

void SetWindowTitle(wxTopLevelWindow& window, const std::string& title) {
  if (!CheckGuiThread("SetWindowTitle")) return;
  TraceGui("title", title);
  window.SetTitle(ToWx(title));
}

} // namespace Marvane
