// Reads a program's accessibility tree as a screen reader does: from the
// AT-SPI bus over D-Bus. Prints one line per object, "depth<TAB>role<TAB>name",
// for the program whose process id is the first argument; a table's line
// has a fourth field, the names of its columns separated by "|".
//
// It waits for the program to appear on the bus (its accessibility bridge
// comes up a moment after the program starts) and ends with 1 when it does
// not, or when the bus is not there. With "--once" after the process id it
// looks only once, and ends with 1 at once when the program is not there.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace {

struct ObjectRef
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &arg, const ObjectRef &ref)
{
    arg.beginStructure();
    arg << ref.service << ref.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ObjectRef &ref)
{
    arg.beginStructure();
    arg >> ref.service >> ref.path;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(ObjectRef)

namespace {

const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int MaxObjects = 5000;
constexpr int MaxDepth = 30;

QString accessibilityBusAddress()
{
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                       QDBusConnection::sessionBus());
    const QDBusReply<QString> address = bus.call(QStringLiteral("GetAddress"));
    return address.isValid() ? address.value() : QString();
}

// The program's connection on the accessibility bus, found by its process id.
QString serviceOf(const QDBusConnection &a11y, uint pid)
{
    QDBusConnectionInterface *daemon = a11y.interface();
    const QDBusReply<QStringList> names = daemon->registeredServiceNames();
    if (!names.isValid())
        return QString();
    for (const QString &name : names.value()) {
        if (!name.startsWith(QLatin1Char(':')))
            continue;
        const QDBusReply<uint> owner = daemon->servicePid(name);
        if (owner.isValid() && owner.value() == pid)
            return name;
    }
    return QString();
}

QList<ObjectRef> childrenOf(const QDBusConnection &a11y, const ObjectRef &object)
{
    QDBusInterface accessible(object.service, object.path.path(), AccessibleInterface, a11y);
    const QDBusReply<QList<ObjectRef>> children = accessible.call(QStringLiteral("GetChildren"));
    return children.isValid() ? children.value() : QList<ObjectRef>();
}

QString nameOf(const QDBusConnection &a11y, const ObjectRef &object)
{
    QDBusInterface properties(object.service, object.path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                              a11y);
    const QDBusReply<QDBusVariant> name = properties.call(QStringLiteral("Get"), AccessibleInterface,
                                                          QStringLiteral("Name"));
    return name.isValid() ? name.value().variant().toString() : QString();
}

QString roleOf(const QDBusConnection &a11y, const ObjectRef &object)
{
    QDBusInterface accessible(object.service, object.path.path(), AccessibleInterface, a11y);
    const QDBusReply<QString> role = accessible.call(QStringLiteral("GetRoleName"));
    return role.isValid() ? role.value() : QString();
}

QString printable(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// The column names a screen reader announces for a table.
QStringList columnsOf(const QDBusConnection &a11y, const ObjectRef &object)
{
    const QString table = QStringLiteral("org.a11y.atspi.Table");
    QDBusInterface properties(object.service, object.path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                              a11y);
    const QDBusReply<QDBusVariant> count = properties.call(QStringLiteral("Get"), table, QStringLiteral("NColumns"));
    QStringList columns;
    if (!count.isValid())
        return columns;
    QDBusInterface tableInterface(object.service, object.path.path(), table, a11y);
    const int n = std::min(count.value().variant().toInt(), 50);
    for (int column = 0; column < n; ++column) {
        const QDBusReply<QString> name = tableInterface.call(QStringLiteral("GetColumnDescription"), column);
        columns << (name.isValid() ? printable(name.value()) : QString());
    }
    return columns;
}

int walk(const QDBusConnection &a11y, const ObjectRef &object, int depth, QTextStream &out, int printed)
{
    if (depth > MaxDepth || printed >= MaxObjects)
        return printed;
    const QString role = roleOf(a11y, object);
    out << depth << '\t' << role << '\t' << printable(nameOf(a11y, object));
    if (role == QLatin1String("table"))
        out << '\t' << columnsOf(a11y, object).join(QLatin1Char('|'));
    out << '\n';
    ++printed;
    for (const ObjectRef &child : childrenOf(a11y, object))
        printed = walk(a11y, child, depth + 1, out, printed);
    return printed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QList<ObjectRef>>();
    QTextStream err(stderr);
    bool ok = false;
    const uint pid = app.arguments().value(1).toUInt(&ok);
    if (!ok) {
        err << "usage: atspitree <pid>\n";
        return 2;
    }
    const QString address = accessibilityBusAddress();
    if (address.isEmpty()) {
        err << "no accessibility bus (org.a11y.Bus) on the session bus\n";
        return 1;
    }
    const QDBusConnection a11y = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
    if (!a11y.isConnected()) {
        err << "cannot connect to the accessibility bus " << address << '\n';
        return 1;
    }
    // The program's bridge comes up shortly after the program starts: first
    // its connection to the bus, then its objects, the windows below the
    // root last. Give it time.
    QString service;
    bool answers = false;
    const bool once = app.arguments().value(2) == QLatin1String("--once");
    const QDeadlineTimer deadline(once ? 0 : 30000);
    do {
        if (service.isEmpty())
            service = serviceOf(a11y, pid);
        answers = !service.isEmpty() && !childrenOf(a11y, ObjectRef{service, QDBusObjectPath(RootPath)}).isEmpty();
        if (!answers && !deadline.hasExpired())
            QThread::msleep(100);
    } while (!answers && !deadline.hasExpired());
    if (service.isEmpty()) {
        err << "process " << pid << " is not on the accessibility bus\n";
        return 1;
    }
    if (!answers) {
        err << "process " << pid << " shows no window on the accessibility bus\n";
        return 1;
    }
    QTextStream out(stdout);
    walk(a11y, ObjectRef{service, QDBusObjectPath(RootPath)}, 0, out, 0);
    return 0;
}
