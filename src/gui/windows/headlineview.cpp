#include "headlineview.h"

#include "kit/contrast.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QItemSelectionModel>
#include <QScrollBar>

namespace kivo {

HeadlineView::HeadlineView(QWidget *parent)
    : QTableView(parent)
{
    setAccessibleName(QStringLiteral("Aktuelle News"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setShowGrid(true);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);
    verticalHeader()->setMinimumSectionSize(10);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setFixedHeight(18);
    // The header row reacts to a press like the grid does: it opens what is current.
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, &HeadlineView::openRequested);
}

void HeadlineView::setHeaderFixed(bool fixed, const QColor &fixedColour)
{
    const QString back = fixed ? fixedColour.name() : QStringLiteral("white");
    const QString fore = fixed ? QStringLiteral("white") : QStringLiteral("black");
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: 1px solid #808080;"
                       " padding-left: 2px; }")
            .arg(back, fore));
}

int HeadlineView::chosenRow() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel() || !selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return -1;
    return current.row();
}

void HeadlineView::updateGeometries()
{
    QTableView::updateGeometries();
    // The left edge stays in view: a click on a column wider than the view,
    // a key or a reload must not carry the grid sideways, and without a
    // scroll bar there would be no way back.
    horizontalScrollBar()->setRange(0, 0);
}

void HeadlineView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit openRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void HeadlineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QTableView::mousePressEvent(event);
    } else if (m_anyButtonSelects) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
    }
    emit openRequested();
}

void HeadlineView::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double click keeps the current row.
    emit openRequested();
}

void HeadlineView::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved();
    // No drag selection: the current row changes only by a press or the keys.
    Q_UNUSED(event)
}

RowColourDelegate::RowColourDelegate(ColourFor colourFor, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_colourFor(std::move(colourFor))
{
}

void RowColourDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QColor fill = m_colourFor ? m_colourFor(index) : QColor();
    const bool selected = option.state & QStyle::State_Selected;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The row the keyboard stands on shows even before it is chosen.
    const bool current = view && view->hasFocus() && view->currentIndex().isValid()
                         && view->currentIndex().row() == index.row();
    // The frame marks the row; the style's own focus frame would mark one cell.
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QColor ink;
    if (!fill.isValid()) {
        QStyledItemDelegate::paint(painter, plain, index);
        ink = Contrast::readableOn(option.palette.color(selected ? QPalette::Highlight : QPalette::Base),
                                   option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    } else {
        // A source colour is the user's choice and stays as it is, also on
        // the chosen row; the text takes whatever reads on it.
        ink = Contrast::readableOn(fill, option.palette.color(QPalette::Text));
        painter->save();
        painter->fillRect(option.rect, fill);
        painter->setPen(ink);
        painter->setFont(option.font);
        const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    if (selected || current)
        drawRowFrame(painter, option.rect, index, ink);
}

void RowColourDelegate::drawRowFrame(QPainter *painter, const QRect &cell, const QModelIndex &index, const QColor &ink)
{
    // Two pixels wide, along the whole row: over and under every cell, at
    // the row's two ends.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawRect(QRect(cell.left(), cell.top(), cell.width(), 2));
    painter->drawRect(QRect(cell.left(), cell.bottom() - 1, cell.width(), 2));
    if (index.column() == 0)
        painter->drawRect(QRect(cell.left(), cell.top(), 2, cell.height()));
    if (index.model() && index.column() == index.model()->columnCount(index.parent()) - 1)
        painter->drawRect(QRect(cell.right() - 1, cell.top(), 2, cell.height()));
    painter->restore();
}

} // namespace kivo
