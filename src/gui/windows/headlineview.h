#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace kivo {

// The grid of a headline list. Any mouse press and the Enter key ask to open
// the current row; only a single left press changes the current row first.
// It never scrolls sideways.
class HeadlineView : public QTableView
{
    Q_OBJECT
public:
    explicit HeadlineView(QWidget *parent = nullptr);

    // The archive grid selects the row under the mouse for every button.
    void setPressSelectsWithAnyButton(bool any) { m_anyButtonSelects = any; }
    // The row the user chose: the current row while it is highlighted. After
    // a reload no row is, even where the view keeps a current index for the
    // keyboard.
    int chosenRow() const;
    // The fixed header row: shown in the fixed colour, or plain.
    void setHeaderFixed(bool fixed, const QColor &fixedColour);

signals:
    void openRequested();
    void mouseMoved();

protected:
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_anyButtonSelects = false;
};

// Fills each cell with the colour the owner chooses for its row and writes
// the text 2 pixels in from the top left corner; an invalid colour leaves the
// cell to the default drawing.
class RowColourDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using ColourFor = std::function<QColor(const QModelIndex &index)>;
    RowColourDelegate(ColourFor colourFor, QObject *parent = nullptr);

    // The chosen row, and the row the keyboard stands on, are framed in the
    // colour of their text; every text reads on its fill.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static void drawRowFrame(QPainter *painter, const QRect &cell, const QModelIndex &index, const QColor &ink);

    ColourFor m_colourFor;
};

} // namespace kivo
