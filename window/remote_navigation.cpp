#include "window/main_window.h"

namespace window {

// Remote navigation asks the engine for the picked node's top directory here; until it does, a
// pick changes nothing but the box.
void Window::onTargetCompClick() {}

} // namespace window
