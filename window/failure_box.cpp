/*
 * Shows a failure in a dialog with an OK button and the stop style.
 */
#include "window/failure_box.h"

#include "window/dialogs.h"

namespace window {

void showFailure(Dialogs& dialogs, const std::string& what, const platform::Failure& failure)
{
    // CR LF puts the cause on its own line below what failed.
    dialogs.show(what + "\r\n" + failure.what(), style::Ok + style::Stop, "MOXDESK");
}

} // namespace window
