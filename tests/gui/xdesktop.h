#pragma once
// The X desktop a test runs on (Xvfb from xvfb-run): its window manager, tray
// and notification daemon started by the test, and what the X tools a
// person's desktop answers to say about its windows.

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <vector>

namespace xdesktop {

// Runs a tool; its standard output.
inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline QString hex(quint32 window)
{
    return QStringLiteral("0x") + QString::number(window, 16);
}

// The numbers an xprop line gives, hexadecimal or decimal.
inline QList<quint32> numbers(const QString &xpropLine)
{
    QList<quint32> values;
    const qsizetype start = xpropLine.indexOf(QLatin1Char('='));
    const qsizetype hash = xpropLine.indexOf(QLatin1Char('#'));
    const QString list = xpropLine.mid(std::max(start, hash) + 1);
    static const QRegularExpression number(QStringLiteral(R"((0x[0-9a-fA-F]+|\d+))"));
    for (auto it = number.globalMatch(list); it.hasNext();)
        values.append(it.next().captured(1).toUInt(nullptr, 0));
    return values;
}

inline QString property(quint32 window, const char *name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(window), QString::fromLatin1(name)}).trimmed();
}

inline QString rootProperty(const char *name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)}).trimmed();
}

inline quint32 activeWindow()
{
    return numbers(rootProperty("_NET_ACTIVE_WINDOW")).value(0);
}

// The managed windows from the bottom to the top.
inline QList<quint32> stacking()
{
    return numbers(rootProperty("_NET_CLIENT_LIST_STACKING"));
}

inline QString info(quint32 window, const QStringList &options = {})
{
    return run(QStringLiteral("xwininfo"), options + QStringList{QStringLiteral("-id"), hex(window)});
}

inline bool isViewable(quint32 window)
{
    return info(window).contains(QStringLiteral("Map State: IsViewable"));
}

// Where the window is on the screen, without the window manager's frame.
inline QRect geometry(quint32 window)
{
    const QString text = info(window);
    auto field = [&text](const char *name) {
        const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(R"(:\s+(-?\d+))"));
        return re.match(text).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// The left, right, top and bottom of the frame the window manager draws; empty when it sets none.
inline QList<quint32> frameExtents(quint32 window)
{
    const QString line = property(window, "_NET_FRAME_EXTENTS");
    return line.contains(QLatin1Char('=')) ? numbers(line) : QList<quint32>();
}

inline QRect withFrame(quint32 window)
{
    const QList<quint32> frame = frameExtents(window);
    const QRect inner = geometry(window);
    if (frame.size() < 4)
        return inner;
    return inner.adjusted(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
}

// The first work area of _NET_WORKAREA: the screen less the panels.
inline QRect workArea()
{
    const QList<quint32> area = numbers(rootProperty("_NET_WORKAREA"));
    return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
}

// The part of the window its bounding shape lets show, in window coordinates.
inline QRect boundingShape(quint32 window)
{
    static const QRegularExpression extents(QStringLiteral(R"(Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))"));
    const QRegularExpressionMatch m = extents.match(info(window, {QStringLiteral("-shape")}));
    return m.hasMatch()
               ? QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt())
               : QRect();
}

// The first window whose name (WM_NAME) matches, 0 for none.
inline quint32 windowNamed(const QString &pattern)
{
    const QStringList ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--name"), pattern})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? 0 : ids.first().toUInt();
}

inline void clickAt(const QPoint &point, int button = 1)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QString::number(button)});
}

// Programs that run as long as the test: they end with it.
class Programs
{
public:
    ~Programs()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(3000)) {
                (*it)->kill();
                (*it)->waitForFinished();
            }
        }
    }

    // False with the reason when a program is not installed.
    bool start(const QString &program, const QStringList &arguments, QString *why,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            *why = program + QStringLiteral(" fehlt (scripts/install-deps.sh installiert es)");
            return false;
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!process->waitForStarted()) {
            *why = program + QStringLiteral(" startet nicht");
            return false;
        }
        m_processes.push_back(std::move(process));
        return true;
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace xdesktop
