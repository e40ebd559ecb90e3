#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace kivo {

class TrayIcon;
class TrayWait;

// How a window goes into the tray and comes back: minimizing leaves only the
// tray icon, and the window comes back as it was shown, maximized or full
// screen, raised and active. A maximized window stays maximized when the
// embedded browser makes its native window anew.
class TrayWindow : public QObject
{
    Q_OBJECT
public:
    TrayWindow(QWidget &window, TrayIcon &tray);

    // Minimized and, where there is a tray, hidden.
    void hideToTray();
    // "KivoVorlix minimiert Starten": to the tray; started with the session
    // (`wait` given) and still without a tray, minimized until it comes.
    void startInTray(TrayWait *wait);
    // Shown, raised and active again.
    void restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepMaximized(QEvent *event);
    void stateChanged();
    // Hides the minimized window once the window manager keeps it as an icon.
    void hideWhenIconic(int asked);

    QWidget &m_window;
    TrayIcon &m_tray;
    // Since the native window was made anew while maximized.
    QElapsedTimer m_keepMaximized;
    // Maximized or full screen as the window was last shown; it opens maximized.
    Qt::WindowStates m_shownState = Qt::WindowMaximized;
};

} // namespace kivo
