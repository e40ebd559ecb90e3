/*
 * Draws small custom widgets, a button and a splitter that can ask before it moves. The panels
 * keep WinColor values and resolve them against the palette at paint time. The splitter makes its
 * own handle, which turns mouse drags into positions for dragTo; there m_canResize may refuse,
 * otherwise moveSplitter applies them.
 */
#include "widgets.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace kivo {

GradientPanel::GradientPanel(WinColor from, WinColor to, QWidget *parent)
    : QWidget(parent)
    , m_from(from)
    , m_to(to)
{
    // Spares Qt erasing the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::setColours(WinColor from, WinColor to)
{
    m_from = from;
    m_to = to;
    update();
}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, WinColors::toQColor(m_from, palette()));
    gradient.setColorAt(1, WinColors::toQColor(m_to, palette()));
    p.fillRect(rect(), gradient);
}

GlyphButton::GlyphButton(const QIcon &icon, const QString &hint, QWidget *parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(24, 24));
    setToolTip(hint);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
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
    m_color = color;
    update();
}

QColor ColourPanel::qcolor() const
{
    return WinColors::toQColor(m_color, palette());
}

void ColourPanel::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before QFrame opens its own on the same widget.
        QPainter p(this);
        p.fillRect(contentsRect(), qcolor());
    }
    QFrame::paintEvent(event);
}

void ColourPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the panel cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

namespace {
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
        // The grabbed point within the handle, so that it stays under the cursor.
        if (event->button() == Qt::LeftButton)
            m_grab = int(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // In splitter coordinates: grabbed at x 1, with the cursor now at 121, gives 120.
        const int pos = mapToParent(event->position().toPoint()).x() - m_grab;
        m_drag(pos);
    }
    // The base handlers are not called, so each drag passes through m_drag.
    void mouseReleaseEvent(QMouseEvent *) override {}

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
    // Without a callback no width is refused.
    if (m_canResize && !m_canResize(newWidth))
        return;
    // Handle 1 lies between the first and the second widget.
    moveSplitter(newWidth, 1);
}

QSplitterHandle *AskingSplitter::createHandle()
{
    return new AskingHandle(orientation(), this, [this](int pos) { dragTo(pos); });
}

} // namespace kivo
