/*
 * Builds a row of glyph buttons from one table and hands them out by enumerator. The constructor
 * creates each button at a fixed position and stores it in m_buttons under its enumerator. Each
 * resize then moves the info and setup buttons to follow the right edge. Click handling is left to
 * the owner, which reaches the buttons through button().
 */
#include "maintoolbar.h"

#include "kit/glyphs.h"

#include <QLabel>

namespace kivo {

namespace {
constexpr int ButtonWidth = 35;

struct ButtonPlace
{
    MainToolbar::Button which;
    const char *name;
    Glyphs::Glyph glyph;
    const char *hint;
    int left;   // the info button is placed by the layout
    bool checkable;
};
} // namespace

MainToolbar::MainToolbar(QWidget *parent)
    : GradientPanel(16105118, 16308417, parent)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(Height);

    using G = Glyphs::Glyph;
    // Every enumerator needs its row: a missing one would be zero-filled and, Archive being 0,
    // take that button's slot. Row order is also the Tab order.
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
    }

    m_devMark = new QLabel(QStringLiteral("(Dev)"), this);
    m_devMark->setObjectName(QStringLiteral("devLabel"));
    QFont bold = m_devMark->font();
    bold.setBold(true);
    m_devMark->setFont(bold);
    m_devMark->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_devMark->move(284, 10);
    // No layout sizes the label, so it is fitted to its text once the bold font is set.
    m_devMark->adjustSize();
}

void MainToolbar::setDevMarkVisible(bool visible)
{
    m_devMark->setVisible(visible);
}

void MainToolbar::resizeEvent(QResizeEvent *event)
{
    GradientPanel::resizeEvent(event);
    GlyphButton *info = m_buttons[Info];
    // With a width of 400 and 35 pixel buttons, info lands at 364 and setup at 324, 5 pixels
    // apart. Info moves first because setup is placed from its new position.
    info->move(width() - info->width() - 1, info->y());
    m_buttons[Setup]->move(info->x() - 40, m_buttons[Setup]->y());
}

} // namespace kivo
