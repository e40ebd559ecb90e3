/*
 * Keeps the program's boxes in view and drives a handful of small painted controls. The box
 * helpers share one search for a shown window that stays on top, and where a new parent or new
 * flags would hide a shown box, they show it again. The panels store Windows colour values and
 * resolve them against the palette when they paint. A splitter drag goes from a handle of its own
 * kind to dragTo(), which asks before it moves; the link label keeps hover and click flags from
 * which its text colour follows.
 */
#include "widgets.h"

#include "contrast.h"

#include <QApplication>
#include <QLinearGradient>
#include <QTimer>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace kivo {

void centreOnScreen(QWidget *window)
{
    window->winId(); // creates the native window, so that its frame is known
    const QWidget *parent = window->parentWidget();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize outer = window->size().grownBy(frame);
    // move() places the frame's corner, so the frame counts in the size. On a screen 1920 wide the
    // centre is 959; an outer width of 800 takes off 399, which puts the window at 560 with 560
    // pixels free on both sides.
    window->move(screen->geometry().center() - QPoint((outer.width() - 1) / 2, (outer.height() - 1) / 2));
}

namespace {

// A shown main window of the program (no box or dialog) that stays on top of
// the others; null for none.
QWidget *windowOnTop(const QWidget *except)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // The excepted window is skipped so that a box or owner that stays on top itself is not
        // taken for the window it has to stand above.
        if (window != except && window->windowType() == Qt::Window && window->isVisible() && !window->isMinimized()
            && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    }
    return nullptr;
}

} // namespace

QWidget *boxParent(QWidget *owner)
{
    QWidget *top = windowOnTop(owner ? owner->window() : nullptr);
    return top ? top : owner;
}

void adoptBox(QWidget *box, QWidget *owner)
{
    QWidget *parent = boxParent(owner);
    // The search leaves out only the owner's window, so it can come upon the box itself, which
    // must not become its own parent.
    if (box->parentWidget() == parent || parent == box)
        return;
    // Read before setParent(), which hides the widget. The flags are handed over as well, since
    // setParent() without them would turn the box into a child inside the parent.
    const bool shown = box->isVisible();
    box->setParent(parent, box->windowFlags());
    if (shown)
        box->show();
}

void keepAboveOwnWindows(QWidget *box)
{
    const bool onTop = windowOnTop(box) != nullptr;
    if (box->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing the flags hides a shown window.
    const bool shown = box->isVisible();
    // Works both ways: a box that was put on top earlier loses the flag once no other window of
    // the program stays on top.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        box->show();
}

void bringBoxForward(QWidget *box)
{
    box->raise();
    box->activateWindow();
}

void refuseWindowStates(QWidget *window, QEvent *event, Qt::WindowStates refused)
{
    // The state change this function makes itself sends the same event again; by then the refused
    // bits are gone and it ends here.
    if (event->type() != QEvent::WindowStateChange || !(window->windowState() & refused))
        return;
    // Once the window manager is done with the change.
    QTimer::singleShot(0, window, [window, refused] {
        // The state may have changed again before the timer fired. The window is the timer's
        // context object, so nothing runs once it is destroyed.
        if (!(window->windowState() & refused))
            return;
        const bool wasMinimised = window->isMinimized();
        window->setWindowState(window->windowState() & ~refused);
        // Back from the task bar, where nothing is left to answer it.
        if (wasMinimised)
            window->activateWindow();
    });
}

GradientPanel::GradientPanel(WinColor from, WinColor to, QWidget *parent)
    : QWidget(parent)
    , m_from(from)
    , m_to(to)
{
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::setColours(WinColor from, WinColor to)
{
    m_from = from;
    m_to = to;
    update();
}

QColor GradientPanel::topColour() const
{
    return WinColors::toQColor(m_from, palette());
}

QColor GradientPanel::bottomColour() const
{
    return WinColors::toQColor(m_to, palette());
}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, WinColors::toQColor(m_from, palette()));
    gradient.setColorAt(1, WinColors::toQColor(m_to, palette()));
    p.fillRect(rect(), gradient);
}

void keepTextReadableOn(QWidget *widget, const QList<QColor> &fill)
{
    const QWidget *parent = widget->parentWidget();
    // Starts from the parent's palette, not the widget's own, so that colours replaced by an
    // earlier call do not count as the palette's choice.
    QPalette pal = parent ? parent->palette() : QGuiApplication::palette();
    // The lowest contrast of an ink over the colours of the fill. It starts at 21, the highest
    // ratio there is, so an empty fill replaces nothing.
    const auto worst = [&fill](const QColor &ink) {
        double least = 21.0;
        for (const QColor &c : fill)
            least = std::min(least, Contrast::ratio(ink, c));
        return least;
    };
    QColor blend(0, 0, 0);
    if (!fill.isEmpty()) {
        int r = 0, g = 0, b = 0;
        for (const QColor &c : fill) {
            r += c.red();
            g += c.green();
            b += c.blue();
        }
        // The average of the fill, channel by channel, which stands for the background when the
        // disabled shade is mixed.
        blend = QColor(r / int(fill.size()), g / int(fill.size()), b / int(fill.size()));
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor fallback = worst(black) >= worst(white) ? black : white;
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
        bool replaced = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (worst(pal.color(group, role)) < 4.5) {
                pal.setColor(group, role, fallback);
                replaced = true;
            }
        }
        // The palette's disabled shade was made for its own background.
        if (replaced) {
            // Halfway between the ink and the average fill: white on (0, 0, 128) gives (127, 127,
            // 191).
            const QColor faded((fallback.red() + blend.red()) / 2, (fallback.green() + blend.green()) / 2,
                               (fallback.blue() + blend.blue()) / 2);
            pal.setColor(QPalette::Disabled, role, faded);
        }
    }
    widget->setPalette(pal);
}

GlyphButton::GlyphButton(const QIcon &icon, const QString &hint, QWidget *parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(24, 24));
    setToolTip(hint);
    // A screen reader says the hint: the glyph alone names nothing.
    setAccessibleName(hint);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!hasFocus())
        return;
    // A dotted frame inside the button, drawn whatever the style does, so
    // that the button reached by the keyboard shows.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence 4 on the far
    // sides against 3 on the near ones. In a button 30 wide the frame runs from 3 to 26 and leaves
    // three pixels on either side.
    p.drawRect(rect().adjusted(3, 3, -4, -4));
}

ColourPanel::ColourPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
}

void ColourPanel::setColor(WinColor color)
{
    // Setting the same value again emits nothing, so a slot that writes the colour back does not
    // start a loop.
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

QColor ColourPanel::qcolor() const
{
    return WinColors::toQColor(m_color, palette());
}

void ColourPanel::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QFrame opens its own; a widget takes only one
        // active painter at a time.
        QPainter p(this);
        p.fillRect(contentsRect(), qcolor());
    }
    QFrame::paintEvent(event);
}

void ColourPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A button let go outside the swatch does not count, so a press can be taken back by dragging
    // off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

namespace {
// Passes drags on as proposed positions instead of moving the splitter. The mouse handlers leave
// out the base class's, which would move the panes without asking.
class AskingHandle : public QSplitterHandle
{
public:
    AskingHandle(Qt::Orientation orientation, AskingSplitter *parent, std::function<void(int)> drag)
        : QSplitterHandle(orientation, parent)
        , m_drag(std::move(drag))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_grab = int(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // The handle's proposed left edge in the splitter. Grabbed at 1 and now with the mouse at
        // 51 inside a handle that stands at 200, it is 200 + 51 - 1 = 250. Without the grab offset
        // the handle would jump at the first move.
        const int pos = mapToParent(event->position().toPoint()).x() - m_grab;
        m_drag(pos);
    }
    void mouseReleaseEvent(QMouseEvent *) override { }

private:
    std::function<void(int)> m_drag;
    int m_grab = 0;
};
} // namespace

AskingSplitter::AskingSplitter(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(3);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

void AskingSplitter::dragTo(int newWidth)
{
    // Without a callback every move is allowed. The callback sees the width as proposed, before
    // moveSplitter() limits it to what the panes permit, so it may be out of range or negative.
    if (m_canResize && !m_canResize(newWidth))
        return;
    // Handle 1 lies between the first two panes; QSplitter keeps handle 0, left of the first,
    // hidden.
    moveSplitter(newWidth, 1);
}

QSplitterHandle *AskingSplitter::createHandle()
{
    return new AskingHandle(orientation(), this, [this](int pos) { dragTo(pos); });
}

LinkLabel::LinkLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setIndent(0);
    setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    applyColor();
    setText(text);
}

// Hides QLabel::setText(), which is not virtual: a call through a QLabel pointer changes the text
// without fitting the size.
void LinkLabel::setText(const QString &text)
{
    QLabel::setText(text);
    adjustSize();
}

QColor LinkLabel::currentColor() const
{
    // Hover goes before clicked, so a link just clicked stays purple until the mouse leaves it and
    // only then turns red.
    if (m_hot)
        return hotColor();
    return m_clicked ? clickedColor() : linkColor();
}

void LinkLabel::applyColor()
{
    QPalette pal = palette();
    const QColor colour = currentColor();
    if (pal.color(QPalette::WindowText) == colour)
        return;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, colour);
    setPalette(pal);
}

void LinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // A font given later keeps the underline; the size follows the new font.
    if (!font().underline()) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined); // comes back here with the underline set
        return;
    }
    adjustSize();
}

void LinkLabel::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    applyColor();
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    m_hot = false;
    applyColor();
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A click needs both press and release on the label. The flag is cleared first, so a release
    // outside leaves no half-finished click behind.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (!wasPressed || !rect().contains(event->position().toPoint()))
        return;
    // Set before the signal, so that a slot asking wasClicked() already gets true.
    m_clicked = true;
    applyColor();
    emit clicked();
}

} // namespace kivo
