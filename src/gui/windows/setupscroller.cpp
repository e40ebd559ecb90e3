/*
 * Wraps a panel in a scroll area that is never higher than the panel. An event filter on the panel
 * shows and hides the area with it and, when the panel's height changes, moves the limit and tells
 * the layout to ask for the size hints again.
 */
#include "setupscroller.h"

#include <QEvent>

#include <algorithm>

namespace kivo {

SetupScroller::SetupScroller(QWidget *panel, QWidget *parent)
    : QScrollArea(parent)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("setupScroller"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // Tab goes through the panel's controls, not to the holder.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setWidget(panel);
    panel->installEventFilter(this);
    setMaximumHeight(panel->height());
    hide();
}

QSize SetupScroller::sizeHint() const
{
    return QSize(m_panel->width(), m_panel->height());
}

QSize SetupScroller::minimumSizeHint() const
{
    return QSize(0, std::min(m_panel->height(), LeastHeight));
}

bool SetupScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        // The panel lies inside this area, which starts hidden, so a plain Show event would not
        // come; ShowToParent is sent under a hidden parent too.
        if (event->type() == QEvent::ShowToParent)
            show();
        else if (event->type() == QEvent::HideToParent)
            hide();
        else if (event->type() == QEvent::Resize && maximumHeight() != m_panel->height()) {
            setMaximumHeight(m_panel->height());
            updateGeometry();
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kivo
