/*
 * Fills a combo box with the drive map's drives, showing each letter in lower case while its
 * letter is stored as item data, and reads or sets the selection through that data.
 */
#include "window/drive_list_box.h"

#include <cctype>

#include "platform/failure.h"

namespace window {

namespace {

QString driveText(char drive)
{
    return QChar(std::tolower(static_cast<unsigned char>(drive))) + QStringLiteral(":");
}

} // namespace

DriveListBox::DriveListBox(platform::DriveMap& drives, QWidget* parent) : QComboBox(parent), m_drives(drives)
{
    refresh();
}

void DriveListBox::refresh()
{
    const char selected = drive();
    // The blocker keeps clearing and refilling from emitting selection-change signals while the
    // box empties and fills again.
    const QSignalBlocker quiet(this);
    clear();
    for (char letter : m_drives.drives())
        addItem(driveText(letter), QChar(letter));
    // A drive that has left the map makes findData return -1, so nothing is selected; nothing
    // selected before stays nothing.
    setCurrentIndex(selected != 0 ? findData(QChar(selected)) : -1);
}

char DriveListBox::drive() const
{
    const QVariant letter = currentData();
    return letter.isValid() ? static_cast<char>(letter.toChar().toLatin1()) : char(0);
}

void DriveListBox::setDrive(char drive)
{
    // The letter is upper-cased first, so "d" and "D" find the same entry.
    const int index = findData(QChar(std::toupper(static_cast<unsigned char>(drive))));
    if (index < 0)
        throw platform::Failure(platform::FailureKind::NotFound,
                                std::string("No such drive: ") + drive + ":");
    setCurrentIndex(index);
}

} // namespace window
