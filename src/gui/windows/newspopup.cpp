/*
 * Shows a small frameless window that opens from its middle as a widening strip, stays a while and
 * closes the same way. The window keeps its size throughout; only its mask changes, with m_inset
 * as the width cut off at the left and at the right. showPopup places the window and starts both
 * the display timer and the opening; when the display timer fires, Timer1Timer starts the closing
 * that ends in hiding. Both directions run through startAnimation and step, and a new run first
 * stops the one before, so they can share the inset, the direction and the step count.
 */
#include "newspopup.h"

#include "kit/fonts.h"
#include "kit/x11window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

namespace kivo {

namespace {

constexpr WinColor GradientTop = 14073244; // light blue-grey
constexpr int GradientSteps = 31;
const QColor HeadColour(0x80, 0x80, 0x00); // olive
const QColor CaptionColour(0x0a, 0x24, 0x6a); // the dark blue of a caption bar
const QRect HeadRect(13, 6, 150, 18);
// The narrowest stretch tried, in percent of the font's normal width.
constexpr int MinimumStretch = 50;

// The heading was laid out for Trebuchet MS; a wider stand-in is narrowed
// until the text fits the heading's width.
QFont headFont(const QString &text, int room)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(13);
    font.setBold(true);
    font.setUnderline(true);
    // Measured without stretch to find the starting point: 180 pixels of text in a room of 150
    // start at 100 * 150 / 180 = 83 percent. From there the loop goes down by single percents,
    // since real glyph widths need not shrink exactly in proportion.
    const int width = QFontMetrics(font).horizontalAdvance(text);
    if (width > room) {
        for (int stretch = 100 * room / width; stretch >= MinimumStretch; --stretch) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(text) <= room)
                break;
        }
    }
    return font;
}

// Goes in a straight line from one value to the other: from 100 to 200 with last 30, index 15
// gives 150 and index 1 gives 103. With a single band last is 0, and the check avoids dividing by
// it.
int mix(int from, int to, int index, int last)
{
    return last > 0 ? qRound(from + (to - from) * double(index) / last) : from;
}

} // namespace

// At least one band is kept, as paintEvent divides by the number of steps.
BandedGradientPanel::BandedGradientPanel(WinColor from, WinColor to, int steps, QWidget *parent)
    : QWidget(parent)
    , m_from(from)
    , m_to(to)
    , m_steps(qMax(1, steps))
{
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The colours are resolved with the widget's present palette at each call, and an index outside
// the bands takes the nearest end colour.
QColor BandedGradientPanel::bandColour(int index) const
{
    const QColor from = WinColors::toQColor(m_from, palette());
    const QColor to = WinColors::toQColor(m_to, palette());
    const int last = m_steps - 1;
    index = qBound(0, index, last);
    return QColor(mix(from.red(), to.red(), index, last), mix(from.green(), to.green(), index, last),
                  mix(from.blue(), to.blue(), index, last));
}

// Each band ends where the next begins, so rounding leaves no gap. At height 100 with 31 bands,
// the first covers rows 0 to 2, the second 3 to 5 and the last 96 to 99. In a widget lower than
// the number of bands, some are empty and skipped.
void BandedGradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int h = height();
    for (int i = 0; i < m_steps; ++i) {
        const int top = i * h / m_steps;
        const int bottom = (i + 1) * h / m_steps;
        if (bottom > top)
            p.fillRect(QRect(0, top, width(), bottom - top), bandColour(i));
    }
}

TfrmNewsPopUp::TfrmNewsPopUp(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmNewsPopUp"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the popup never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFont(DesignFonts::sans(11));
    setFixedSize(DesignWidth, CaptionHeight + DesignHeight);

    // The small caption bar of a tool window: the caption and the close box.
    m_captionBar = new QWidget(this);
    m_captionBar->setObjectName(QStringLiteral("captionBar"));
    m_captionBar->setGeometry(0, 0, DesignWidth, CaptionHeight);
    m_captionBar->setAutoFillBackground(true);
    // The colours are set for all three groups because the popup normally stays inactive, and the
    // bar should look the same in each state.
    QPalette captionPalette = m_captionBar->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        captionPalette.setColor(group, QPalette::Window, CaptionColour);
        captionPalette.setColor(group, QPalette::WindowText, Qt::white);
        captionPalette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    m_captionBar->setPalette(captionPalette);
    m_captionLabel = new QLabel(m_captionBar);
    m_captionLabel->setObjectName(QStringLiteral("captionLabel"));
    m_captionLabel->setTextFormat(Qt::PlainText);
    QFont captionFont = DesignFonts::sans(11);
    captionFont.setBold(true);
    m_captionLabel->setFont(captionFont);
    // Starts at 3 and ends one pixel before the close box, which is a square as wide as the bar is
    // high. showPopup shortens the caption to this width.
    m_captionLabel->setGeometry(3, 0, DesignWidth - CaptionHeight - 4, CaptionHeight);
    m_closeButton = new QToolButton(m_captionBar);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setToolTip(QStringLiteral("Schließen"));
    m_closeButton->setAccessibleName(QStringLiteral("Schließen"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setGeometry(DesignWidth - CaptionHeight, 0, CaptionHeight, CaptionHeight);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("bevel"));
    m_bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_bevel->setLineWidth(1);
    m_bevel->setGeometry(0, CaptionHeight, DesignWidth, DesignHeight);

    m_background = new BandedGradientPanel(GradientTop, WinColors::BtnFace, GradientSteps, m_bevel);
    m_background->setObjectName(QStringLiteral("background"));
    // Taken after the frame style and line width are set, so the gradient lies inside the sunken
    // edge and does not cover it.
    m_background->setGeometry(m_bevel->contentsRect());

    const QString head = QStringLiteral("KivoVorlix Ticker Update");
    m_headingLabel = new QLabel(head, m_bevel);
    m_headingLabel->setObjectName(QStringLiteral("headingLabel"));
    m_headingLabel->setTextFormat(Qt::PlainText);
    m_headingLabel->setAutoFillBackground(false);
    m_headingLabel->setFont(headFont(head, HeadRect.width()));
    QPalette headPalette = m_headingLabel->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        headPalette.setColor(group, QPalette::WindowText, HeadColour);
    m_headingLabel->setPalette(headPalette);
    m_headingLabel->setGeometry(HeadRect);
    m_headingLabel->raise();

    m_displayTimer = new QTimer(this);
    m_displayTimer->setObjectName(QStringLiteral("displayTimer"));
    m_displayTimer->setInterval(3000);
    // One shot for each start; showPopup starts it together with the opening, so the three seconds
    // include the time the strip takes to open.
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer, &QTimer::timeout, this, &TfrmNewsPopUp::Timer1Timer);

    m_stepTimer.setInterval(StepMs);
    // A coarse timer may fire some percent early or late, which would make the strip move
    // unevenly.
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &TfrmNewsPopUp::step);

    // FormCreate: the corner of the screen the panels leave free.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        placeFor(screen->availableGeometry());
}

// The corner is the popup's upper left, measured back from the right and lower edges of the area.
// An invalid keepClear, such as a default QRect, changes nothing; otherwise an overlapping popup
// moves up until StepPixels rows are free between it and the icon.
void TfrmNewsPopUp::placeFor(const QRect &area, const QRect &keepClear)
{
    QPoint corner(area.x() + area.width() - RightOffset, area.y() + area.height() - BottomOffset);
    // Above the tray icon when the corner would cover it.
    if (keepClear.isValid() && QRect(corner, size()).intersects(keepClear))
        corner.setY(keepClear.top() - height() - StepPixels);
    move(corner);
}

// Qt sends this event just before the window appears, when its handle already exists, so the
// window manager finds the types set from the start.
void TfrmNewsPopUp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A notification to the window manager: no frame, no task-bar entry.
    X11Window::setWindowTypes(windowHandle(), {QByteArrayLiteral("_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                                               QByteArrayLiteral("_NET_WM_WINDOW_TYPE_UTILITY")});
}

// Can be called while the popup is still up: stopping the animation first also cancels a pending
// hide, and the display time starts over.
void TfrmNewsPopUp::showPopup(const QString &caption, const QRect &keepClear)
{
    stopAnimation();
    setWindowTitle(caption);
    // Only the label is shortened; the window title keeps the full caption.
    m_captionLabel->setText(m_captionLabel->fontMetrics().elidedText(caption, Qt::ElideRight, m_captionLabel->width()));
    // Where the panels are now: they may have come or gone since the start.
    const QScreen *screen = isVisible() ? this->screen() : QGuiApplication::screenAt(keepClear.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A popup already on show stays where it is and does not jump under the mouse.
    if (screen && !isVisible())
        placeFor(screen->availableGeometry(), keepClear);
    m_displayTimer->start();
    if (QWidget *active = QApplication::activeWindow(); active && active != this)
        m_keepActive = active;
    // Shown clipped, so that nothing flashes up before the strip starts.
    if (!isVisible())
        applyInset((width() + 1) / 2);
    show();
    AppearHorizontally();
}

// Starts from a closed strip even if the popup is open. Half the width is rounded up so that an
// odd width closes too: 201 gives an inset of 101, which leaves no strip.
void TfrmNewsPopUp::AppearHorizontally()
{
    startAnimation(Direction::Appear, (width() + 1) / 2);
}

// Begins at the inset now showing, so a popup that is only half open closes from there without
// first jumping to full width.
void TfrmNewsPopUp::DisappearHorizontally()
{
    startAnimation(Direction::Disappear, shownInset());
}

void TfrmNewsPopUp::Timer1Timer()
{
    m_displayTimer->stop();
    startAnimation(Direction::Disappear, shownInset(), true);
}

int TfrmNewsPopUp::shownInset() const
{
    // What shows now: the full width once the window has appeared, the strip
    // so far while it still appears.
    return mask().isEmpty() ? 0 : m_inset;
}

// An empty mask means that Qt clips nothing, hence the whole rectangle. The off-window mask of a
// closed strip becomes an empty region here, so receivers can tell closed from open.
QRegion TfrmNewsPopUp::currentMask() const
{
    const QRegion shape = mask();
    return shape.isEmpty() ? QRegion(rect()) : shape.intersected(rect());
}

void TfrmNewsPopUp::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Some window systems activate every window they show; the popup hands
    // the activation straight back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_keepActive && m_keepActive->isVisible())
        m_keepActive->activateWindow();
}

void TfrmNewsPopUp::hideEvent(QHideEvent *event)
{
    // Forgotten with each hiding, so a later show does not hand the activation to a window
    // remembered from before.
    m_keepActive.clear();
    QWidget::hideEvent(event);
}

// Stops both timers, or the display timer would later start a closing run on a window already
// closed. Neither appeared nor disappeared is emitted for a run cut off this way.
void TfrmNewsPopUp::closeEvent(QCloseEvent *event)
{
    stopAnimation();
    m_displayTimer->stop();
    QWidget::closeEvent(event);
}

// stopAnimation has to come first, since it clears m_hideWhenGone, which is set right after. The
// starting position is applied and announced at once, without waiting for the first tick.
void TfrmNewsPopUp::startAnimation(Direction direction, int inset, bool hideWhenGone)
{
    stopAnimation();
    m_direction = direction;
    m_hideWhenGone = hideWhenGone;
    m_steps = 0;
    stepTo(inset);
    m_stepTimer.start();
}

void TfrmNewsPopUp::stopAnimation()
{
    m_stepTimer.stop();
    m_hideWhenGone = false;
}

void TfrmNewsPopUp::step()
{
    ++m_steps;
    // Bounds the run whatever the width: at the last step the strip jumps to its end position,
    // fully open or fully closed.
    const bool lastStep = m_steps >= MaxSteps;
    if (m_direction == Direction::Appear) {
        const int inset = m_inset - StepPixels;
        if (inset > 0 && !lastStep) {
            stepTo(inset);
            return;
        }
        // Stopped before the final stepTo, so that isAnimating afterwards is true only if a
        // receiver of maskStepped has begun another run.
        m_stepTimer.stop();
        stepTo(0);
        if (!isAnimating()) // unless a receiver of the step started anew
            emit appeared();
        return;
    }

    const int inset = m_inset + StepPixels;
    // The inset counts on both sides, so the strip loses twice StepPixels at each step.
    if (width() - 2 * inset > 0 && !lastStep) {
        stepTo(inset);
        return;
    }
    m_stepTimer.stop();
    // Kept in a local, as the member is cleared before the final step to leave a clean state for a
    // run that a receiver may start.
    const bool hideNow = m_hideWhenGone;
    m_hideWhenGone = false;
    stepTo((width() + 1) / 2);
    if (isAnimating())
        return;
    // Hidden before the signal, so receivers of disappeared find the popup already gone.
    if (hideNow)
        hide();
    emit disappeared();
}

// Turns the inset into a mask: with width 200, an inset of 30 shows the 140 columns from 30 to
// 169. A negative inset counts as 0 and removes the mask.
void TfrmNewsPopUp::applyInset(int inset)
{
    m_inset = qMax(0, inset);
    const int stripWidth = width() - 2 * m_inset;
    if (m_inset == 0)
        clearMask();
    else if (stripWidth <= 0)
        setMask(QRegion(-1, -1, 1, 1)); // off the window: nothing shows (an empty region would remove the mask)
    else
        setMask(QRegion(m_inset, 0, stripWidth, height()));
}

// The mask is in place before the signal goes out. showPopup calls applyInset directly, because
// its clipping before the show is not a step to announce.
void TfrmNewsPopUp::stepTo(int inset)
{
    applyInset(inset);
    emit maskStepped(currentMask());
}

} // namespace kivo
