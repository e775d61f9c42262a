#include "window/main_window.h"

namespace window {

// The engine link relays the engine's message boxes and listings here; until it does, a tick does
// nothing.
void Window::onRRefreshTimer() {}

} // namespace window
