// Window ids of the GUI.
//
// A few ids are fixed: several classes bind the same number in their event
// handlers (every field's editing control is 6010, every panel's update
// notice 6007). All other ids only have to be unique; each source file draws
// them as static UniqueWindowId objects from one program-wide counter, so the
// ids of one file are consecutive. The counter starts above the fixed ids and
// the toolkit's stock ids (5000-5999).
#pragma once

namespace Marvane {

enum FixedWindowId : int {
  kIdOk = 5100,               // the toolkit's OK
  kIdCancel = 5101,           // the toolkit's Cancel
  kIdFirstMenu = 6000,        // first menu of an editor ("File", "Data", "Object", "Phases")
  kIdParametersMenu = 6003,   // the "Parameters" menu
  kIdFixAll = 6004,           // "Fix all"
  kIdUnfixAll = 6005,         // "Unfix all"
  kIdRandomize = 6006,        // "Randomize Configuration"
  kIdUpdateUI = 6007,         // the update notice a widget gets after a change made off the GUI thread
  kIdCollapseButton = 6008,   // a panel's collapse button
  kIdNameField = 6009,        // a panel's name field
  kIdFieldControl = 6010,     // the editing control inside every field
};

// The first id the counter hands out.
constexpr int kFirstUniqueWindowId = 6099;

// Ids drawn by a static object with this attribute are drawn before every
// other static id of the program: the main window's command ids, which are
// therefore 6099 onwards whatever the link order.
#define MARVANE_INIT_FIRST_WINDOW_IDS __attribute__((init_priority(110)))

class UniqueWindowId {
public:
  // Takes the next id of the counter.
  UniqueWindowId();
  int Value() const { return mId; }
  operator int() const { return mId; }

private:
  int mId;
};

} // namespace Marvane
