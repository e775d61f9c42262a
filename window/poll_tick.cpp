#include "window/failure_box.h"
#include "window/main_window.h"

namespace window {

void Window::onRRefreshTimer()
{
    m_poller.tick();
}

// Unlike the poll tick this handler stops at its first failure, and says so.
void Window::onForceRefreshClick()
{
    try {
        m_poller.forceRefresh();
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs,
                    "The listing in \"" + m_state.ReturnFilePath + "\" could not be marked for a refresh.",
                    failure);
    }
}

} // namespace window
