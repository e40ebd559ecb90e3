#include "traywindow.h"

#include "kit/traywait.h"
#include "kit/x11window.h"
#include "windows/trayicon.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kivo {

namespace {
constexpr Qt::WindowStates ShownStates = Qt::WindowMaximized | Qt::WindowFullScreen;
}

TrayWindow::TrayWindow(QWidget &window, TrayIcon &tray)
    : QObject(&window)
    , m_window(window)
    , m_tray(tray)
{
    window.installEventFilter(this);
}

bool TrayWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        keepMaximized(event);
        if (event->type() == QEvent::WindowStateChange)
            stateChanged();
    }
    return QObject::eventFilter(watched, event);
}

void TrayWindow::keepMaximized(QEvent *event)
{
    // The embedded browser's first page makes the native window anew for its
    // drawing; the window manager then reports the new one as not maximized.
    // A window that was maximized is maximized again then, once: the user's
    // own later choice stands.
    if (event->type() == QEvent::WinIdChange && m_window.isVisible()
        && (m_window.windowState() & Qt::WindowMaximized)) {
        m_keepMaximized.start();
    } else if (event->type() == QEvent::WindowStateChange && m_keepMaximized.isValid()) {
        // Only the window manager's first word on the new window counts.
        const bool lost = !(m_window.windowState() & (ShownStates | Qt::WindowMinimized));
        if (lost && m_window.isVisible() && m_keepMaximized.elapsed() < 5000) {
            QTimer::singleShot(0, this, [this] {
                if (m_window.isVisible() && !(m_window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
                    m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
            });
        }
        m_keepMaximized.invalidate();
    }
}

void TrayWindow::stateChanged()
{
    if (!(m_window.windowState() & Qt::WindowMinimized)) {
        // How the window comes back from the tray: the window manager
        // forgets it once the window is hidden.
        if (m_window.isVisible())
            m_shownState = m_window.windowState() & ShownStates;
    } else if (m_tray.isAvailable()) {
        // Minimizing leaves only the tray icon.
        hideWhenIconic(0);
    }
}

void TrayWindow::hideWhenIconic(int asked)
{
    // Qt may report a window that was hidden while minimized as minimized
    // once more while it is shown again, and may report a minimize before
    // the window manager has made the window an icon: the window goes when
    // the window manager says it is an icon, looked at for a second at most.
    constexpr int Looks = 20;
    QTimer::singleShot(asked == 0 ? 0 : 50, this, [this, asked] {
        if (!m_window.isVisible() || !(m_window.windowState() & Qt::WindowMinimized))
            return;
        if (X11Window::isIconic(m_window.windowHandle()))
            m_window.hide();
        else if (asked + 1 < Looks)
            hideWhenIconic(asked + 1);
    });
}

void TrayWindow::hideToTray()
{
    if (!(m_window.windowState() & Qt::WindowMinimized)) {
        if (m_window.isVisible())
            m_shownState = m_window.windowState() & ShownStates;
        m_window.showMinimized();
    }
    if (m_tray.isAvailable())
        m_window.hide();
}

void TrayWindow::startInTray(TrayWait *wait)
{
    hideToTray();
    // Started with the session, the program may be quicker than the panel
    // that holds the tray: minimized meanwhile, it goes to the tray when that
    // comes, unless the user has brought the window back in the meantime.
    if (!wait || m_tray.isAvailable())
        return;
    connect(
        wait, &TrayWait::trayAvailable, this,
        [this] {
            if (m_window.isVisible() && (m_window.windowState() & Qt::WindowMinimized))
                hideToTray();
        },
        Qt::SingleShotConnection);
    wait->start();
}

void TrayWindow::restore()
{
    Qt::WindowStates state = m_window.windowState() & ~(Qt::WindowMinimized | Qt::WindowActive);
    if (m_window.isHidden()) {
        // Maximized again if it was when it went to the tray. Hidden while
        // minimized, it still says "start iconic" to the window manager,
        // which would map it as an icon only.
        state = (state & ~ShownStates) | m_shownState;
        X11Window::setNormalStartState(m_window.windowHandle());
    }
    m_window.setWindowState(state);
    m_window.show();
    m_window.raise();
    // The user asked for it elsewhere (the tray, a notification, a second
    // start): the window manager hears it as a request of now.
    if (X11Window::isActive())
        X11Window::requestActivation(m_window.windowHandle());
    else
        m_window.activateWindow();
}

} // namespace kivo
