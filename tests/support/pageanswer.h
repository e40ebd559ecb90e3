#pragma once

// What a page answers, asked and waited for in one call. The page calls back
// whenever its answer is ready, also after the test has given up waiting and
// gone on: the answer goes into a place the callback owns, never into the
// caller's variables, whose stack by then holds something else.

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtTest>

#include <memory>
#include <optional>

namespace testsupport {

// What the script returns in the given world of the page; an invalid QVariant
// when no answer came within timeoutMs.
inline QVariant scriptAnswer(QWebEnginePage *page, const QString &code,
                             quint32 world = QWebEngineScript::ApplicationWorld, int timeoutMs = 10000)
{
    const auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(code, world, [answer](const QVariant &value) { *answer = value; });
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, timeoutMs))
        return QVariant();
    return **answer;
}

// The page's text; empty when it did not come within timeoutMs.
inline QString plainTextOf(QWebEnginePage *page, int timeoutMs = 10000)
{
    const auto answer = std::make_shared<std::optional<QString>>();
    page->toPlainText([answer](const QString &text) { *answer = text; });
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, timeoutMs))
        return QString();
    return **answer;
}

} // namespace testsupport
