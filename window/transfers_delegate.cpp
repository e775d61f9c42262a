/*
 * Paints two kinds of cell in the transfers table through the widget's style, and turns input on
 * Cancel cells into cancelClicked(row). A progress cell gets its item background, then a bar
 * filled from PercentRole and labelled with the display text. A Cancel cell with a caption gets a
 * raised push button. Every other cell, an empty Cancel cell included, goes to
 * QStyledItemDelegate.
 */
#include "window/transfers_delegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "window/transfers_model.h"

namespace window {

namespace {

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// The Cancel button within its cell: a pixel of the cell's own around it.
QRect buttonRect(const QStyleOptionViewItem& option)
{
    // Used both to draw the button and to hit-test releases, so a release on the one-pixel border
    // does not cancel.
    return option.rect.adjusted(1, 1, -1, -1);
}

QStyleOptionButton buttonOption(const QStyleOptionViewItem& option, const QString& caption)
{
    QStyleOptionButton button;
    button.rect = buttonRect(option);
    button.text = caption;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    button.direction = option.direction;
    // Only Enabled is carried over from the cell, so the row's selection or hover flags do not
    // change how the button looks.
    button.state = QStyle::State_Raised | (option.state & QStyle::State_Enabled);
    return button;
}

bool isButton(const QModelIndex& index)
{
    // A Cancel cell counts as a button only while the model gives it a caption, which data() does
    // for cancellable requests only.
    return index.column() == TransfersModel::CancelColumn && !index.data().toString().isEmpty();
}

} // namespace

TransfersDelegate::TransfersDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TransfersDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    if (index.column() != TransfersModel::ProgressColumn && !isButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // With the text cleared, the panel primitive draws only the background and selection, and the
    // bar or button draws the label.
    cell.text.clear();
    QStyle* style = styleOf(option);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, option.widget);

    if (index.column() == TransfersModel::ProgressColumn) {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(1, 1, -1, -1);
        bar.palette = option.palette;
        bar.fontMetrics = option.fontMetrics;
        bar.direction = option.direction;
        bar.state = (option.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
        bar.minimum = 0;
        bar.maximum = 100;
        // Read as an int against the 0 to 100 range, so a value of 45 fills 45 per cent of the
        // bar.
        bar.progress = index.data(TransfersModel::PercentRole).toInt();
        bar.text = index.data().toString();
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
        return;
    }
    const QStyleOptionButton button = buttonOption(option, index.data().toString());
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

QSize TransfersDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isButton(index))
        return QStyledItemDelegate::sizeHint(option, index);
    const QStyleOptionButton button = buttonOption(option, index.data().toString());
    // Sized as the style sizes a push button around the caption's text, margins included.
    const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, button.text);
    return styleOf(option)->sizeFromContents(QStyle::CT_PushButton, &button, text, option.widget);
}

bool TransfersDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!isButton(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The press belongs to the button: it neither selects the row nor starts a drag.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A release outside the button is still consumed, but it does not cancel.
        if (buttonRect(option).contains(mouse->position().toPoint()))
            emit cancelClicked(index.row());
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Space or Select on the cell acts as a click; any other key is left for the view.
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        emit cancelClicked(index.row());
        return true;
    }
    default:
        return false;
    }
}

} // namespace window
