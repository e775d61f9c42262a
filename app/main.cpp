/*
 * Starts the program in a fixed order: a display check, the toolkit application, the host
 * platform, first-start preparation, the data, the check that refuses shared places, and then the
 * main window. If there is no display, it prints to stderr and returns 2 before any toolkit object
 * exists. If the host cannot be made or the shared-place check fails, it shows a stop dialog and
 * returns 1. A failed first start only warns, and start-up goes on.
 */
#include <cstdio>
#include <memory>

#include <QApplication>

#include "databank/data.h"
#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "window/dialogs.h"
#include "window/first_start.h"
#include "window/main_window.h"

int main(int argc, char** argv)
{
    // Without a display the toolkit would abort with a cryptic message; say plainly what to do.
    if (!platform::displayAvailable()) {
        std::fputs("moxdesk: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Run it under a virtual display, for example: xvfb-run scripts/demo.sh\n",
                   stderr);
        return 2;
    }
    QApplication application(argc, argv);
    // Ties the window to its menu entry and icon (packaging/org.moxdesk.Moxdesk.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.moxdesk.Moxdesk"));
    window::MessageBoxDialogs dialogs;
    std::unique_ptr<platform::HostPlatform> host;
    // The dialogs object needs no host and exists before this point, so a failure while building
    // the host can still reach the user as a dialog.
    try {
        host = std::make_unique<platform::HostPlatform>();
    } catch (const platform::Failure& failure) {
        dialogs.show(std::string("The drive map cannot be opened: ") + failure.what(),
                     window::style::Ok + window::style::Stop, "MOXDESK");
        return 1;
    }
    try {
        window::prepareFirstStart(host->services());
    } catch (const platform::Failure& failure) {
        dialogs.show(std::string("The default location cannot be made: ") + failure.what(),
                     window::style::Ok + window::style::Exclamation, "MOXDESK");
    }
    databank::Data data(host->services());
    try {
        window::refuseSharedPlaces(data);
    } catch (const platform::Failure& failure) {
        dialogs.show(std::string("MOXDESK does not start: ") + failure.what(),
                     window::style::Ok + window::style::Stop, "MOXDESK");
        return 1;
    }
    window::Window window(data, host->services(), dialogs);
    // The dialogs get the window as parent only once it exists, so every dialog shown earlier in
    // main has no parent window.
    dialogs.setParent(&window);
    window.load();
    window.show();
    return QApplication::exec();
}
