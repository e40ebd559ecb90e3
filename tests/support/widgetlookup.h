#pragma once

// Finds a window's part by its object name. A part that is missing ends the
// test program with its name: a test that went on without it would prove nothing.

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace testsupport {

template<typename T> T *part(const QObject *owner, const char *objectName)
{
    T *found = owner->findChild<T *>(QLatin1String(objectName));
    if (!found)
        qFatal("Kein Teil „%s“ des erwarteten Typs unter „%s“", objectName, qPrintable(owner->objectName()));
    return found;
}

template<typename T> T *part(const QObject *owner, const QString &objectName)
{
    return part<T>(owner, qPrintable(objectName));
}

} // namespace testsupport
