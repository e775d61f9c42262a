#pragma once

#include <string>

#include <QListWidget>

namespace window {

// A list box whose clicked() comes whenever an entry is picked, by the user (a click on an entry,
// or moving the pick with the keyboard) or by the program through pick(), and never when entries
// are added or removed.
class ListBox : public QListWidget
{
    Q_OBJECT

  public:
    explicit ListBox(QWidget* parent = nullptr);

    // Appends an entry; its text is bytes in the system's code page, kept exactly as given.
    void addEntry(const std::string& text);
    // The picked entry's text as it was added; empty when nothing is picked.
    std::string currentEntry() const;

    // Picks the entry at row and raises clicked() at once, before returning. Throws
    // platform::Failure(InvalidArgument) for a row that holds no entry.
    void pick(int row);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace window
