#include "structure/DrawGLText.h"

namespace Marvane {

DrawGLTextHook gDrawGLTextHook = nullptr;

void DrawGLText(const std::string& text) {
  if (gDrawGLTextHook != nullptr) gDrawGLTextHook(text);
}

} // namespace Marvane
