#pragma once

#include "kit/wincolor.h"

#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace kivo {

// A vertical gradient drawn in a fixed number of flat bands, the top colour
// first and the bottom colour last.
class BandedGradientPanel : public QWidget
{
    Q_OBJECT
public:
    BandedGradientPanel(WinColor from, WinColor to, int steps, QWidget *parent = nullptr);
    int steps() const { return m_steps; }
    // The colour of band `index` (0 .. steps - 1).
    QColor bandColour(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinColor m_from;
    WinColor m_to;
    int m_steps;
};

// The small window that announces new headlines near the screen's corner.
// It shows without taking the focus, opens as a widening strip, and after
// three seconds closes again as a narrowing strip. It is a notification
// without the window manager's frame (which would not narrow with it): it
// draws its small caption bar with the close box itself.
class TfrmNewsPopUp : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmNewsPopUp(QWidget *parent = nullptr);

    // The size of the client area, below the caption bar.
    static constexpr int DesignWidth = 177;
    static constexpr int DesignHeight = 33;
    static constexpr int CaptionHeight = 15;
    // Distance of the window's top-left corner from the screen's right and bottom edges.
    static constexpr int RightOffset = 195;
    static constexpr int BottomOffset = 70;
    // Each animation step moves both edges of the strip by this much, this often.
    static constexpr int StepPixels = 2;
    static constexpr int StepMs = 10;
    static constexpr int MaxSteps = 600;

    // Puts the window at (right - 195, bottom - 70) of the area the panels
    // leave, clear of `keepClear` (the tray icon) when it would cover it.
    void placeFor(const QRect &area, const QRect &keepClear = QRect());

    // Sets the caption, starts the display timer, shows the window in the
    // corner of its screen's free area without activating it and lets it
    // appear. A popup already showing starts over.
    void showPopup(const QString &caption, const QRect &keepClear = QRect());

    // The strip animations. Both run on a timer and return at once; a new one
    // ends one that is still running.
    void AppearHorizontally();
    void DisappearHorizontally();
    // The display time is over: stops the display timer and lets the window
    // disappear, then hides it.
    void Timer1Timer();

    bool isAnimating() const { return m_stepTimer.isActive(); }
    // The part of the window that shows now: the whole window without a mask,
    // nothing when fully clipped.
    QRegion currentMask() const;

signals:
    void appeared();
    void disappeared();
    // Each step of either animation, with the part of the window that shows.
    void maskStepped(const QRegion &shown);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Direction { Appear, Disappear };

    void startAnimation(Direction direction, int inset, bool hideWhenGone = false);
    int shownInset() const;
    void step();
    void applyInset(int inset);
    void stepTo(int inset);
    void stopAnimation();

    QWidget *m_captionBar = nullptr;
    QLabel *m_captionLabel = nullptr;
    QToolButton *m_closeButton = nullptr;
    QFrame *m_bevel = nullptr;
    BandedGradientPanel *m_background = nullptr;
    QLabel *m_headingLabel = nullptr;
    // How long the popup shows before it disappears.
    QTimer *m_displayTimer = nullptr;
    QTimer m_stepTimer;
    Direction m_direction = Direction::Appear;
    int m_inset = 0; // pixels clipped on each side
    int m_steps = 0;
    bool m_hideWhenGone = false;
    QPointer<QWidget> m_keepActive; // the window that was active when the popup came up
};

} // namespace kivo
