#include "trayattention.h"

#include <QMetaObject>
#include <QString>
#include <QSystemTrayIcon>

// Qt 6.4 keeps the item's status to itself: QSystemTrayIcon has no call for
// it, and its D-Bus item changes it only while it shows a message of its
// own through the desktop's notification service. The item is reached
// through Qt's private headers, of exactly the Qt the program is built with
// and, as the package's dependency says, runs with.
#include <QtGui/private/qdbustrayicon_p.h>
#include <QtWidgets/private/qsystemtrayicon_p.h>

namespace kivo {

namespace {

// The item's status field. An explicit instantiation may name a private
// member; the friend function defined by it hands the member on.
struct StatusField
{
    using Type = QString QDBusTrayIcon::*;
    friend Type member(StatusField);
};

template<typename Field, typename Field::Type Member> struct FieldOf
{
    friend typename Field::Type member(Field) { return Member; }
};

template struct FieldOf<StatusField, &QDBusTrayIcon::m_status>;

// Neither class is exported from Qt, nor is their type information, which
// the sanitizer's check of a cast to them would need: these two functions
// go without that check.
#if defined(__GNUC__)
#define KIVO_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define KIVO_NO_VPTR_CHECK
#endif

KIVO_NO_VPTR_CHECK QDBusTrayIcon *dbusItem(QSystemTrayIcon &icon)
{
    auto *d = static_cast<QSystemTrayIconPrivate *>(QObjectPrivate::get(&icon));
    QPlatformSystemTrayIcon *platform = d->qpa_sys;
    // Its meta-object says what it is.
    if (!platform || qstrcmp(platform->metaObject()->className(), "QDBusTrayIcon") != 0)
        return nullptr;
    return static_cast<QDBusTrayIcon *>(platform);
}

KIVO_NO_VPTR_CHECK QString &statusOf(QDBusTrayIcon *item)
{
    return item->*member(StatusField{});
}

} // namespace

bool TrayAttention::setNeedsAttention(QSystemTrayIcon &icon, bool needsAttention)
{
    QDBusTrayIcon *item = dbusItem(icon);
    if (!item)
        return false;
    const QString status = needsAttention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
    QString &field = statusOf(item);
    if (field == status)
        return true;
    field = status;
    // The item's adaptor passes this on to the tray as the signal NewStatus;
    // the item's property Status now says the same.
    QMetaObject::invokeMethod(item, "statusChanged", Qt::DirectConnection, Q_ARG(QString, status));
    return true;
}

} // namespace kivo
