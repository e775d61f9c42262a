#pragma once

#include <QStyledItemDelegate>

namespace window {

// Draws the Transfers window's progress cells as progress bars and its Cancel cells as buttons,
// and tells of a click on such a button (or Space on its cell). Drawn rather than made of a widget
// per row: widgets cost each row its own painting and layout, which froze the window with a few
// hundred rows, while a drawn cell costs nothing until it is in sight.
class TransfersDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    explicit TransfersDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  signals:
    // The Cancel of that row was pressed.
    void cancelClicked(int row);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace window
