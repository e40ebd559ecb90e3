#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kivo {

// Shows the program to a screen reader that is switched on after the start.
// Qt 6.4's accessibility bridge asks the session's accessibility status
// (org.a11y.Status: IsEnabled, ScreenReaderEnabled) only when it starts and
// when the bus launcher comes up; it never hears of a status that turns on
// later, so the program would stay off the accessibility bus until it is
// started again. This watches the status and brings the bridge onto the bus
// when it turns on. Qt from 6.5 on follows the status itself; there it does
// nothing.
class AccessibilityBus : public QObject
{
    Q_OBJECT
public:
    // Once per program; later calls do nothing.
    static void followLateSwitchOn();

private slots:
    void statusChanged(const QString &interfaceName, const QVariantMap &changed, const QStringList &invalidated);

private:
    explicit AccessibilityBus(QObject *parent);
    void comeOnTheBus();

    bool m_asking = false;
};

} // namespace kivo
