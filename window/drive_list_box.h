#pragma once

#include <QComboBox>

#include "platform/drive_map.h"

namespace window {

// The drives of the drive map as a drop-down list, each shown by its lower-case letter ("c:"),
// whether it is ready or not.
class DriveListBox : public QComboBox
{
    Q_OBJECT

  public:
    explicit DriveListBox(platform::DriveMap& drives, QWidget* parent = nullptr);

    // Re-reads the drives, keeping the selected one where it is still there.
    void refresh();
    // The selected drive's upper-case letter, or 0 when none is selected.
    char drive() const;
    // Selects a drive, ready or not. Throws platform::Failure(NotFound) for a drive the map does not
    // hold.
    void setDrive(char drive);

  private:
    platform::DriveMap& m_drives;
};

} // namespace window
