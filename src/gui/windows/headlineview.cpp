#include "headlineview.h"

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
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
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
    if (!fill.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->fillRect(option.rect, fill);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace kivo
