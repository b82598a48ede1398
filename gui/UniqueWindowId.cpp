#include "gui/UniqueWindowId.h"

namespace Marvane {
namespace {

// Function-local, so that static ids of any file, constructed in any order
// at start-up, find the counter ready.
int& NextWindowId() {
  static int next = kFirstUniqueWindowId;
  return next;
}

} // namespace

UniqueWindowId::UniqueWindowId() : mId(NextWindowId()++) {}

} // namespace Marvane
