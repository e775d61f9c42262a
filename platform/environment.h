#pragma once

#include <string>

namespace platform {

class DriveMap;

class Environment
{
  public:
    virtual ~Environment() = default;

    // The variable's value, or the empty text when it is unset.
    virtual std::string variable(const std::string& name) const = 0;
    // The directory of the running program in Windows form, without a trailing "\" except for a
    // drive's root (C:\).
    virtual std::string programDirectory() const = 0;
    // Whether the program is installed (its directory the system's, as /usr/bin or Program Files)
    // rather than a copy of the user's own: an installed program writes nothing into its directory,
    // whoever runs it, root too, for whom every directory would take files.
    virtual bool programInstalled() const = 0;
};

// The process environment; host paths are shown through the drive map.
class HostEnvironment : public Environment
{
  public:
    explicit HostEnvironment(const DriveMap& drives);

    std::string variable(const std::string& name) const override;
    std::string programDirectory() const override;
    bool programInstalled() const override;

  private:
    const DriveMap& m_drives;
};

// Whether this session has a display for windows: on POSIX hosts one that DISPLAY or WAYLAND_DISPLAY
// names, or any the toolkit is told to use through QT_QPA_PLATFORM; Windows always has one.
bool displayAvailable();

} // namespace platform
