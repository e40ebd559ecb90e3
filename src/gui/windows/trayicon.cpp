/*
 * Shows an icon in the notification area and turns clicks and menu choices into signals, leaving
 * the action to the receivers. Blinking is a timer that steps the icon index, and the picture
 * follows from that index alone. An alert's tooltip covers the resting one until the blinking
 * stops or setHint() replaces it.
 */
#include "trayicon.h"

#include "kit/glyphs.h"
#include "kit/trayattention.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace kivo {

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_frames{Glyphs::trayFrame(0), Glyphs::trayFrame(1)}
    , m_restingIcon(Glyphs::applicationIcon())
{
    m_menu->setObjectName(QStringLiteral("popUp"));
    QAction *restore = m_menu->addAction(QStringLiteral("&Wiederherstellen"));
    restore->setObjectName(QStringLiteral("restoreAction"));
    connect(restore, &QAction::triggered, this, &TrayIcon::restoreRequested);
    m_sleepAction = m_menu->addAction(QStringLiteral("&Aktualisieren Aus"));
    m_sleepAction->setObjectName(QStringLiteral("sleepAction"));
    m_sleepAction->setCheckable(true);
    // The action toggles its own check mark before the signal goes out.
    connect(m_sleepAction, &QAction::triggered, this, [this] { emit sleepToggled(m_sleepAction->isChecked()); });
    QAction *quit = m_menu->addAction(QStringLiteral("&Beenden"));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(quit, &QAction::triggered, this, &TrayIcon::quitRequested);

    m_animation.setInterval(AnimationDelayMs);
    // From the resting index the first tick gives (-1 + 1) % 2 = 0, then 1, then 0 again.
    connect(&m_animation, &QTimer::timeout, this, [this] { setIconIndex((m_index + 1) % int(m_frames.size())); });

    m_tray = new QSystemTrayIcon(m_restingIcon, this);
    // The tray icon does not take ownership of the menu; m_menu keeps it.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
        // A single click on the X11 tray; the only activation the D-Bus tray
        // (KDE Plasma, GNOME's AppIndicator) delivers.
        else if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
    m_tray->show();
}

// Defined here because the header only declares QMenu, and unique_ptr needs the whole type to
// delete it.
TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAsleep() const
{
    return m_sleepAction->isChecked();
}

bool TrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QRect TrayIcon::geometry() const
{
    return m_tray->geometry();
}

void TrayIcon::setHint(const QString &hint)
{
    m_alertHint = false;
    m_hint = hint;
    m_tray->setToolTip(hint);
}

void TrayIcon::setAlertHint(const QString &hint)
{
    // Only the first alert hint in a row saves the tooltip; a second would save the first alert's
    // text as the one to return to.
    if (!m_alertHint)
        m_restingHint = m_hint;
    m_alertHint = true;
    m_hint = hint;
    m_tray->setToolTip(hint);
}

// Stopping leaves the frame last shown in place; setIconIndex() picks another.
void TrayIcon::setAnimated(bool animated)
{
    // Comes before the early return, so an alert hint set while the icon stood still is taken back
    // as well.
    if (!animated && m_alertHint)
        setHint(m_restingHint);
    if (animated == m_animation.isActive())
        return;
    if (animated)
        m_animation.start();
    else
        m_animation.stop();
    TrayAttention::setNeedsAttention(*m_tray, animated);
}

void TrayIcon::setIconIndex(int index)
{
    m_index = index < 0 || index >= m_frames.size() ? -1 : index;
    showFrame();
}

void TrayIcon::showFrame()
{
    m_tray->setIcon(m_index < 0 ? m_restingIcon : m_frames.at(m_index));
}

} // namespace kivo
