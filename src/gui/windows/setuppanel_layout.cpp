// Placing the setup panel's controls for the width of the left column.
#include "setuppanel.h"

#include "kit/widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace kivo {

namespace {
constexpr int Left = 8; // left margin of everything
constexpr int RightMargin = 4; // kept free at the right edge
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 35;
constexpr int MarkGap = 3; // between a source's button and its marks
constexpr int MarkSize = 16;
// 80 + 3 + 16 = 99: a source's button, the gap and its marks are placed as one cell.
constexpr int CellWidth = ButtonWidth + MarkGap + MarkSize;
constexpr int DesignCellGap = 10;
constexpr int LeastCellGap = 3;
constexpr int RowStep = 42;
constexpr int ReadLabelGap = 8; // between the last source and "Gelesen:"
constexpr int SourcesToOptions = 17;
constexpr int DesignRightColumn = 180;
constexpr int ColumnGap = 11;
constexpr int SubIndent = 20; // boxes that belong to the box above them
constexpr int ChannelGap = 2;
constexpr int LeastChannelWidth = 60;
// In percent of the font's normal width. fitCaption() goes no lower, so a caption can still be
// wider than its room here.
constexpr int LeastStretch = 60;
constexpr int TwoColumnStretch = 85;

// A control of an option column: its designed offset from the column's top,
// its designed size and its indent.
struct Slot
{
    QWidget *widget;
    // The slots of a column must be listed from top to bottom, as place() works out each one from
    // the bottom edge of the one before.
    int top;
    int width;
    int height;
    int indent;
};

// The width a control needs so that nothing of it is cut.
int neededWidth(QWidget *widget, int designWidth)
{
    // Measured in the font the control has now, so the font has to be set before asking. The size
    // hint also covers the box or icon beside the text.
    if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QToolButton *>(widget))
        return widget->sizeHint().width();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->fontMetrics().horizontalAdvance(label->text()) + label->contentsMargins().left()
               + label->contentsMargins().right() + 1;
    return designWidth;
}

// The designed height is a lower bound that a larger font or another style can raise; only a
// slider keeps it as it is.
int neededHeight(QWidget *widget, int designHeight)
{
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QToolButton *>(widget))
        return std::max(designHeight, widget->sizeHint().height());
    if (qobject_cast<QSlider *>(widget))
        return designHeight;
    int least = widget->fontMetrics().height() + 2;
    if (qobject_cast<QCheckBox *>(widget))
        least = std::max(least, widget->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget) + 2);
    return std::max(designHeight, least);
}
} // namespace

void SetupPanel::fitCaption(QWidget *caption, int room)
{
    // Each call starts again from the panel's own font, so the narrowing of an earlier, tighter
    // layout does not stay once there is room.
    QFont narrowed = font();
    narrowed.setUnderline(caption == m_readColourLabel);
    caption->setFont(narrowed);
    const int design = caption->width();
    // Measured anew after each step, because the needed width comes from the font just set: 95, 90
    // and so on until the caption fits or 60 is reached.
    for (int stretch = 95; stretch >= LeastStretch && neededWidth(caption, design) > room; stretch -= 5) {
        narrowed.setStretch(stretch);
        caption->setFont(narrowed);
    }
}

void SetupPanel::arrange()
{
    // A call that comes in while the controls are being placed returns at once; it would change
    // the fonts and positions this one is still working with.
    if (m_arranging)
        return;
    m_arranging = true;
    const int w = width();
    const int room = w - RightMargin;

    // The sources: three to a row as designed, "Gelesen:" and its colour at
    // the end of the first row; closer together, or fewer to a row and
    // "Gelesen:" on a row of its own, where the width is short.
    fitCaption(m_readColourLabel, room - Left - MarkSize - 4);
    const int readLabelWidth = std::max(45, neededWidth(m_readColourLabel, 0) + 4);
    const int readWidth = readLabelWidth + MarkSize;
    // Three cells at the least gap need 8 + 3 * 99 + 2 * 3 = 311 pixels, two need 209. One column
    // stays even where that is too wide.
    int columns = 3;
    while (columns > 1 && Left + columns * CellWidth + (columns - 1) * LeastCellGap > room)
        --columns;
    int gap = DesignCellGap;
    bool readBeside = false;
    // Looks for the widest gap that leaves the label and its mark beside the first row. With three
    // columns and the least label width, gap 10 needs 8 + 297 + 20 + 8 + 61 = 394 and gap 3 needs
    // 380.
    for (int g = DesignCellGap; g >= LeastCellGap; --g) {
        if (Left + columns * CellWidth + (columns - 1) * g + ReadLabelGap + readWidth <= room) {
            gap = g;
            readBeside = true;
            break;
        }
    }
    // Without the label beside them the cells share the whole room: 315 gives (315 - 8 - 297) / 2
    // = 5. A single column has no gap and would divide by zero.
    if (!readBeside && columns > 1)
        gap = std::clamp((room - Left - columns * CellWidth) / (columns - 1), LeastCellGap, DesignCellGap);
    int bottom = 0;
    for (NewsSource source : allNewsSources()) {
        // The enum's value picks the cell, not the place in the list: values that do not run from
        // 0 without gaps leave holes in the grid.
        const int x = Left + (int(source) % columns) * (CellWidth + gap);
        const int y = 4 + (int(source) / columns) * RowStep;
        m_subscribe[source]->setGeometry(x, y, ButtonWidth, ButtonHeight);
        m_colour[source]->setGeometry(x + ButtonWidth + MarkGap, y + 4, MarkSize, MarkSize);
        m_indicator[source]->setGeometry(x + ButtonWidth + MarkGap, y + 26, MarkSize, 8);
        bottom = std::max(bottom, y + ButtonHeight);
    }
    const int labelHeight = neededHeight(m_readColourLabel, 16);
    if (readBeside) {
        const int x = Left + columns * CellWidth + (columns - 1) * gap + ReadLabelGap;
        m_readColourLabel->setGeometry(x, 8, readLabelWidth - 4, labelHeight);
        m_readColour->setGeometry(x + readLabelWidth, 8, MarkSize, MarkSize);
    } else {
        // The same 7 pixels that lie between two rows of buttons (42 - 35).
        const int y = bottom + 7;
        m_readColourLabel->setGeometry(Left, y, readLabelWidth - 4, labelHeight);
        m_readColour->setGeometry(Left + readLabelWidth, y, MarkSize, MarkSize);
        bottom = y + std::max(labelHeight, MarkSize);
    }
    const int optionsTop = bottom + SourcesToOptions;

    // The options in two columns as designed, or one below the other.
    const QList<Slot> leftColumn = {
        {m_autoUpdate, 0, 153, 17, 0},      {m_interval, 16, 141, 25, 0},    {m_intervalLabel, 48, 141, 16, 0},
        {m_startMinimized, 70, 161, 17, 0}, {m_ownHomePage, 90, 161, 17, 0}, {m_homePage, 111, 144, 21, 16},
    };
    // m_ircChannel has no slot of its own: needs() adds its least width to the m_ircToChannel row,
    // and place() puts it beside that box.
    const QList<Slot> rightColumn = {
        {m_alert, 0, 209, 17, 0},
        {m_sound, 19, 185, 17, SubIndent},
        {m_popup, 37, 185, 17, SubIndent},
        {m_articleTextOnly, 69, 205, 17, 0},
        {m_ircSupport, 91, 145, 17, 0},
        {m_ircToSelf, 112, 105, 17, SubIndent},
        {m_ircToChannel, 135, 98, 17, SubIndent},
    };
    // The interval text is as wide as its longest value needs.
    const QString shown = m_intervalLabel->text();
    // This text stays in the label until both columns are placed, since needs() and place()
    // measure the label by it. Otherwise the columns could shift whenever the interval changes.
    m_intervalLabel->setText(intervalText(m_interval->maximum()));
    // What a column needs with its captions in their own font, or narrowed.
    const auto needs = [this](const QList<Slot> &column, int stretch) {
        int most = 0;
        for (const Slot &slot : column) {
            if (qobject_cast<QCheckBox *>(slot.widget) || qobject_cast<QLabel *>(slot.widget)) {
                // A room this large never narrows anything, so the call only resets the font
                // before the wanted stretch is set. The fonts stay changed after measuring;
                // place() fits them again.
                fitCaption(slot.widget, 1 << 20);
                QFont narrowed = slot.widget->font();
                narrowed.setStretch(stretch);
                slot.widget->setFont(narrowed);
            }
            int need = slot.indent + neededWidth(slot.widget, slot.width);
            if (slot.widget == m_ircToChannel)
                need += ChannelGap + LeastChannelWidth;
            most = std::max(most, need);
        }
        return most;
    };
    // Two columns while their captions need be narrowed no more than a little.
    const int leftNeed = needs(leftColumn, 100);
    const int rightNarrowNeed = needs(rightColumn, TwoColumnStretch);
    const int leftNarrowNeed = needs(leftColumn, TwoColumnStretch);
    // The right column moves right to spare the left captions, but only as far as its own narrowed
    // width allows. With needs of 200 and 172 on the left and 190 on the right, room 400 gives
    // max(180, 191, min(219, 210)) = 210, and 210 + 190 just fits. Room 380 gives 191, and 381 is
    // too wide: one column.
    const int rightX = std::max({DesignRightColumn, Left + leftNarrowNeed + ColumnGap,
                                 std::min(Left + leftNeed + ColumnGap, room - rightNarrowNeed)});
    const bool twoColumns = rightX + rightNarrowNeed <= room;

    // Puts the controls one below the other between x and right and returns the bottom edge of the
    // last row.
    const auto place = [this](const QList<Slot> &column, int x, int top, int right) {
        int previousDesignBottom = 0;
        int previousBottom = top;
        for (const Slot &slot : column) {
            const int space = right - x - slot.indent;
            if (qobject_cast<QCheckBox *>(slot.widget) || qobject_cast<QLabel *>(slot.widget))
                fitCaption(slot.widget, slot.widget == m_ircToChannel ? space - ChannelGap - LeastChannelWidth : space);
            const int need = neededWidth(slot.widget, slot.width);
            int width = std::min(std::max(need, slot.width), space);
            if (slot.widget == m_ircToChannel)
                width = std::min(std::max(need, slot.width), space - ChannelGap - LeastChannelWidth);
            // Matters only for m_ircToChannel: a caption that cannot be narrowed enough takes its
            // width from the channel field. With space 150 and need 100 the box is first held to
            // 150 - 62 = 88, then gets 100, and the field keeps 48.
            width = std::max(width, std::min(need, space));
            const int height = neededHeight(slot.widget, slot.height);
            // Designed rows may overlap by a pixel, as m_interval at 16 does under a box that ends
            // at 17; that counts as no gap.
            const int designGap = std::max(0, slot.top - previousDesignBottom);
            // A control that grew pushes the later ones down by the designed gap: with m_alert 21
            // high instead of 17, m_sound goes to top + 21 + 2, not top + 19.
            const int y = previousDesignBottom == 0 && slot.top == 0
                              ? top
                              : std::max(top + slot.top, previousBottom + designGap);
            slot.widget->setGeometry(x + slot.indent, y, width, height);
            previousDesignBottom = slot.top + slot.height;
            previousBottom = y + height;
            if (slot.widget == m_ircToChannel) {
                const int chanX = x + slot.indent + width + ChannelGap;
                const int chanHeight = neededHeight(m_ircChannel, 21);
                m_ircChannel->setGeometry(chanX, y - 2, std::min(93, right - chanX), chanHeight);
                // The field starts 2 pixels above the box and may end below it; the lower edge of
                // the two ends the row.
                previousBottom = std::max(previousBottom, y - 2 + chanHeight);
            }
        }
        return previousBottom;
    };
    int optionsBottom = 0;
    if (twoColumns) {
        optionsBottom = std::max(place(leftColumn, Left, optionsTop, rightX - ColumnGap),
                                 place(rightColumn, rightX, optionsTop, room));
    } else {
        // Stacked, each column may use the whole width, and the second starts from where the first
        // really ended.
        const int leftBottom = place(leftColumn, Left, optionsTop, room);
        optionsBottom = place(rightColumn, Left, leftBottom + 10, room);
    }
    m_intervalLabel->setText(shown);

    // The shortcut button at the bottom left, the close button at the right edge.
    const int closeX = w - 33;
    fitCaption(m_autostartButton, closeX - 2 - Left);
    // At the designed heights the channel field ends lowest, at 133 + 21 = 154, and with 4 more
    // both values are 158. Taller or stacked controls push the buttons down.
    const int buttonY = std::max(optionsTop + 158, optionsBottom + 4);
    const int autostartHeight = neededHeight(m_autostartButton, 29);
    m_autostartButton->setGeometry(Left, buttonY,
                                   std::min(std::max(182, neededWidth(m_autostartButton, 182)), closeX - 2 - Left),
                                   autostartHeight);
    m_closeButton->setGeometry(closeX, buttonY + 1, 28, 29);
    // 30 is where the close button ends below buttonY (1 + 29).
    const int height = buttonY + std::max(autostartHeight, 30) + 3;
    // Cleared before the height is set, so that a call the new height brings about is not turned
    // away. The comparison keeps a settled height from being set again.
    m_arranging = false;
    if (height != this->height())
        setFixedHeight(height);
    m_gradient->setGeometry(0, 0, w, height);
}

} // namespace kivo
