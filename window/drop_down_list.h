#pragma once

#include <string>

#include <QComboBox>

namespace window {

// A drop-down list whose entries the user can pick but never edit. clicked() comes whenever an
// entry is picked, by the user (mouse, wheel or arrow keys) or by the program through pick(), and
// never when entries are added or removed.
class DropDownList : public QComboBox
{
    Q_OBJECT

  public:
    explicit DropDownList(QWidget* parent = nullptr);

    // Appends an entry; its text is bytes in the system's code page, kept exactly as given.
    void addEntry(const std::string& text);
    // The picked entry's text as it was added; empty when nothing is picked.
    std::string text() const;

    // Picks the entry at index and raises clicked() at once, before returning. Throws
    // platform::Failure(InvalidArgument) for an index that holds no entry.
    void pick(int index);

  signals:
    void clicked();
};

} // namespace window
