#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kivo {

// The notification-area icon with its menu and its two-frame animation.
// Works without a system tray too: then nothing is shown, and the window
// keeps the ordinary minimize.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int AnimationDelayMs = 1000;

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    bool isAvailable() const;
    // Where the icon is on the screen; empty where the tray does not say.
    QRect geometry() const;

    // The tooltip. Set while an alert's hint shows, it also ends that alert hint.
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    // A tooltip that shows while the icon blinks; the one before comes back
    // when the blinking stops.
    void setAlertHint(const QString &hint);

    // While the icon blinks, a D-Bus tray also hears that it needs attention.
    void setAnimated(bool animated);
    bool isAnimated() const { return m_animation.isActive(); }
    // -1 is the resting icon shown until the first restore.
    void setIconIndex(int index);
    int iconIndex() const { return m_index; }
    int frameCount() const { return m_frames.size(); }

    // The menu: "&Wiederherstellen", "&Aktualisieren Aus" (checkable) and "&Beenden".
    QMenu *popUp() const { return m_menu.get(); }
    bool isAsleep() const;

signals:
    void doubleClicked();
    void clicked();
    void restoreRequested();
    // The refresh was put to sleep (true) or woken (false) from the menu.
    void sleepToggled(bool asleep);
    void quitRequested();

private:
    void showFrame();

    std::unique_ptr<QMenu> m_menu;
    QAction *m_sleepAction = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QList<QIcon> m_frames;
    QIcon m_restingIcon;
    QTimer m_animation;
    QString m_hint;
    QString m_restingHint; // the tooltip under an alert's hint
    bool m_alertHint = false;
    int m_index = -1;
};

} // namespace kivo
