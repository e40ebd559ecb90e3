/*
 * Builds the row of glyph buttons from a table and places them again whenever the room or the set
 * of shown buttons changes. Resizing the toolbar, or showing or hiding one of its buttons, leads
 * to arrange, which works out gap, button width and number of rows from the toolbar's width alone.
 * It then sets the buttons, their icons, the development mark and the toolbar's own height to
 * match.
 */
#include "maintoolbar.h"

#include "kit/contrast.h"
#include "kit/glyphs.h"

#include <QEvent>
#include <QLabel>
#include <QList>

#include <algorithm>

namespace kivo {

namespace {
constexpr int ButtonWidth = 35;
constexpr int DesignStep = 40;
constexpr int LeftEdge = 4;
constexpr int RightEdge = 1;
constexpr int LeastButtonWidth = 26;
constexpr int LeastGap = 1;
constexpr int GlyphSize = 24;

struct ButtonPlace
{
    MainToolbar::Button which;
    const char *name;
    Glyphs::Glyph glyph;
    const char *hint;
    int left; // the info button is placed by the layout
    bool checkable;
};
} // namespace

MainToolbar::MainToolbar(QWidget *parent)
    : GradientPanel(16105118, 16308417, parent)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(Height);

    using G = Glyphs::Glyph;
    // Each entry is stored under its enum value, so the order here decides the Tab order and not
    // which button a caller gets.
    const ButtonPlace places[ButtonCount] = {
        {Archive, "archiveButton", G::History, "Lokales Newsarchiv anzeigen", 4, true},
        {Browse, "browseButton", G::Browse, "News im externen Browser ansehen", 44, false},
        {Mail, "mailButton", G::Mail, "News via EMail versenden", 84, false},
        {Copy, "copyButton", G::Clip, "News in die Zwischenablage kopieren", 124, false},
        {Refresh, "refreshButton", G::Refresh, "News Aktualisieren", 164, false},
        {Search, "searchButton", G::Search, "In den News Suchen", 204, false},
        {HomePage, "homePageButton", G::Homepage, "zur Startseite", 244, false},
        {Setup, "setupButton", G::Setup, "Einstellungen", 316, true},
        {Info, "infoButton", G::Info, "Info und Copyright", 0, false},
    };
    for (const ButtonPlace &place : places) {
        auto *button = new GlyphButton(Glyphs::toolbarIcon(place.glyph), QString::fromUtf8(place.hint), this);
        button->setObjectName(QLatin1String(place.name));
        button->setGeometry(place.left, 1, ButtonWidth, Height - 2);
        button->setCheckable(place.checkable);
        // Reached with Tab, left to right in the order made here; a click
        // leaves the focus where it was, on the headline list for instance.
        button->setFocusPolicy(Qt::TabFocus);
        m_buttons[place.which] = button;
        // The setup button comes and goes with the width of the column.
        button->installEventFilter(this);
    }

    m_devMark = new QLabel(QStringLiteral("(Dev)"), this);
    m_devMark->setObjectName(QStringLiteral("devLabel"));
    QFont bold = m_devMark->font();
    bold.setBold(true);
    m_devMark->setFont(bold);
    // Red, dark enough to read on the gradient.
    QColor red(255, 0, 0);
    // The lower of the contrasts with the two ends of the gradient has to reach 4.5; each round
    // divides the brightness by 1.05.
    while (std::min(Contrast::ratio(red, topColour()), Contrast::ratio(red, bottomColour())) < 4.5)
        red = red.darker(105);
    QPalette pal = m_devMark->palette();
    // Set for all three groups, so the mark keeps its red when the window is inactive or the label
    // disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, red);
    m_devMark->setPalette(pal);
    m_devMark->setAutoFillBackground(false);
    m_devMark->move(284, 10);
    m_devMark->adjustSize();
}

void MainToolbar::setDevMarkVisible(bool visible)
{
    m_devMark->setVisible(visible);
}

void MainToolbar::resizeEvent(QResizeEvent *event)
{
    GradientPanel::resizeEvent(event);
    arrange();
}

bool MainToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // These two events tell of a button's own showing or hiding, which changes how many buttons
    // share the row.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        arrange();
    return GradientPanel::eventFilter(watched, event);
}

void MainToolbar::arrange()
{
    QList<GlyphButton *> left;
    QList<GlyphButton *> right;
    // Counts on the enum running from Archive to HomePage without a break.
    for (int i = Archive; i <= HomePage; ++i) {
        if (!m_buttons[i]->isHidden())
            left.append(m_buttons[i]);
    }
    for (const Button which : {Setup, Info}) {
        if (!m_buttons[which]->isHidden())
            right.append(m_buttons[which]);
    }
    const int w = width();
    const qsizetype count = left.size() + right.size();
    int buttonWidth = ButtonWidth;
    int gap = DesignStep - ButtonWidth;
    int perRow = int(count);
    const int designLeftEnd = LeftEdge + int(left.size()) * DesignStep - gap;
    const int designRightStart = w - RightEdge - int(right.size()) * DesignStep + gap;
    // With all nine buttons the left group ends at 279 and the right one starts at width - 76, so
    // the designed places hold from a width of 360 on.
    const bool designed = designRightStart >= designLeftEnd + gap;
    if (!designed) {
        const int room = w - LeftEdge - RightEdge;
        // Reads gap and buttonWidth afresh at each call, so the loops below see their own
        // progress. Nine buttons at width 340 have 335 pixels of room and fit once the gap is down
        // to 2 (331).
        const auto fits = [&] { return count * buttonWidth + (count - 1) * gap <= room; };
        while (!fits() && gap > LeastGap)
            --gap;
        while (!fits() && buttonWidth > LeastButtonWidth)
            --buttonWidth;
        // The last gap in a row needs no room, hence room + gap. Nine buttons at width 200 give
        // (195 + 1) / 27 = 7 in a row, so two rows.
        if (!fits())
            perRow = std::max(1, (room + gap) / (buttonWidth + gap));
    }
    // Keeps 4 pixels free on either side of the glyph; it starts to shrink once a button is
    // narrower than 32.
    const int iconSize = std::min(GlyphSize, buttonWidth - 8);
    // Rounds up; with no button shown perRow is 0, and the max keeps that from dividing by zero.
    const int rows = int((count + perRow - 1) / std::max(1, perRow));
    if (rows <= 1) {
        // The left group from the left edge, the right group at the right edge.
        for (qsizetype i = 0; i < left.size(); ++i)
            left[i]->setGeometry(LeftEdge + int(i) * (buttonWidth + gap), 1, buttonWidth, Height - 2);
        for (qsizetype i = 0; i < right.size(); ++i) {
            const int fromRight = int(right.size() - 1 - i);
            right[i]->setGeometry(w - RightEdge - buttonWidth - fromRight * (buttonWidth + gap), 1, buttonWidth,
                                  Height - 2);
        }
    } else {
        // Once wrapped, the right group loses its edge and simply follows the left one.
        const QList<GlyphButton *> all = left + right;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const int row = int(i) / perRow;
            const int column = int(i) % perRow;
            all[i]->setGeometry(LeftEdge + column * (buttonWidth + gap), row * Height + 1, buttonWidth, Height - 2);
        }
    }
    for (GlyphButton *button : m_buttons)
        button->setIconSize(QSize(iconSize, iconSize));
    // QRect::right() is the last pixel inside the button, hence the + 1.
    const int leftEnd = left.isEmpty() ? LeftEdge : left.last()->geometry().right() + 1;
    m_devMark->move(std::max(284, leftEnd + 5), 10);
    // A changed height brings another resize event and so another pass, which settles at once
    // because the row count depends on the width and not on the height.
    setFixedHeight(std::max(1, rows) * Height);
}

} // namespace kivo
