#pragma once

#include "kit/wincolor.h"

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QSplitter>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace kivo {

// Centres a window that is about to be shown on its screen, frame included
// as far as the frame is known before showing.
void centreOnScreen(QWidget *window);

// Makes a box or notice that is about to be shown stand above every window
// of the program the user may be in: while one of them stays on top of the
// others (the search window), the box stays on top too, or it would open
// under it and leave its owner blocked out of sight.
void keepAboveOwnWindows(QWidget *box);
// The window a box of `owner` belongs to: the owner's, or the program's
// window that stays on top while it is shown, which window managers keep
// only the boxes of above it.
QWidget *boxParent(QWidget *owner);
// Gives the box to boxParent(owner) when it belongs to another window; a box
// shown is shown again.
void adoptBox(QWidget *box, QWidget *owner);
// Brings a box just shown to the front, with the focus: a window manager
// places a new window that does not get the focus below the focused one.
void bringBoxForward(QWidget *box);

// Undoes the window states the title bar should not offer but a window
// manager may still grant (openbox offers maximising to every window that can
// be resized, and minimising to every window): call from changeEvent().
void refuseWindowStates(QWidget *window, QEvent *event, Qt::WindowStates refused);

// A panel painted with a vertical colour gradient; children sit on it at
// fixed places.
class GradientPanel : public QWidget
{
    Q_OBJECT
public:
    GradientPanel(WinColor from, WinColor to, QWidget *parent = nullptr);
    void setColours(WinColor from, WinColor to);
    // The colours at the top and the bottom edge, as painted.
    QColor topColour() const;
    QColor bottomColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinColor m_from;
    WinColor m_to;
};

// Gives a widget drawn on a fixed fill (a gradient that does not follow the
// palette) text that reads on it: the palette's own window and button text
// where it reads at 4.5:1 on every colour of the fill, otherwise black or
// white, whichever reads better; disabled text then takes a paler shade of
// it. The rest of the palette is the parent's. Called again when the
// parent's palette changes.
void keepTextReadableOn(QWidget *widget, const QList<QColor> &fill);

// A toolbar button that shows only its glyph, with an indented frame while
// down. Its hint is its tooltip and its accessible name; it takes no focus
// unless its owner gives it a focus policy, and shows the focus when it has it.
class GlyphButton : public QToolButton
{
    Q_OBJECT
public:
    GlyphButton(const QIcon &icon, const QString &hint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small clickable colour swatch holding a Windows colour value.
class ColourPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ColourPanel(QWidget *parent = nullptr);
    WinColor color() const { return m_color; }
    void setColor(WinColor color);
    QColor qcolor() const;

signals:
    void clicked();
    void colorChanged(kivo::WinColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WinColor m_color = WinColors::BtnFace;
};

// A splitter that asks before it moves: the callback gets the proposed
// width of the left pane and answers whether the move is allowed.
class AskingSplitter : public QSplitter
{
    Q_OBJECT
public:
    using CanResize = std::function<bool(int newWidth)>;
    explicit AskingSplitter(QWidget *parent = nullptr);
    void setCanResize(CanResize callback) { m_canResize = std::move(callback); }
    // Moves the handle as a drag would, asking first.
    void dragTo(int newWidth);

protected:
    QSplitterHandle *createHandle() override;

private:
    CanResize m_canResize;
};

// A label whose whole text is one link: blue and underlined, purple while the
// mouse is over it, red once it was clicked. It has no background and no
// margins and keeps its size fitted to the text.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // Sets the text and fits the size to it.
    void setText(const QString &text);
    bool wasClicked() const { return m_clicked; }
    bool isHot() const { return m_hot; }
    // The colour the text is drawn in now.
    QColor currentColor() const;

    static QColor linkColor() { return QColor(0, 0, 255); }
    static QColor clickedColor() { return QColor(255, 0, 0); }
    static QColor hotColor() { return QColor(128, 0, 128); }

signals:
    void clicked();

protected:
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyColor();

    bool m_clicked = false;
    bool m_hot = false;
    bool m_pressed = false;
};

} // namespace kivo
