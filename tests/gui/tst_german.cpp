// Qt's own dialogs and the embedded browser speak German, as the program does.
#include "kit/german.h"
#include "windows/browserview.h"
#include "windows/setuppanel.h"

#include "pageanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

using namespace kivo;
using testsupport::plainTextOf;

class TestGerman : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void colourDialogSpeaksGerman();
    void browserAsksForGermanAndShowsGermanErrors();
};

void TestGerman::initTestCase()
{
    // As the program does right after making the application.
    QVERIFY2(German::install(*QCoreApplication::instance()),
             "Qt's German catalogue is missing (Debian: qt6-translations-l10n)");
}

void TestGerman::colourDialogSpeaksGerman()
{
    SetupPanel panel;
    auto *dialog = panel.findChild<QColorDialog *>(QStringLiteral("colourDialog"));
    QVERIFY(dialog);
    QStringList texts;
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    const QString all = texts.join(QLatin1Char('|'));
    QVERIFY2(texts.contains(QStringLiteral("Abbrechen")), qPrintable(all));
    QVERIFY2(texts.contains(QStringLiteral("Zu benutzerdefinierten Farben &hinzufügen")), qPrintable(all));
    for (const QString &english : {QStringLiteral("Cancel"), QStringLiteral("&Basic colors"),
                                   QStringLiteral("&Add to Custom Colors")})
        QVERIFY2(!texts.contains(english), qPrintable(all));
}

void TestGerman::browserAsksForGermanAndShowsGermanErrors()
{
    BrowserView browser;
    QCOMPARE(browser.page()->profile()->httpAcceptLanguage(), QString::fromLatin1(German::AcceptLanguage));
    // A port that no one answers on: the browser's own error page.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
    browser.resize(800, 600);
    browser.show();
    QVERIFY(browser.Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    QVERIFY(finished.wait(30000));
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            text = plainTextOf(browser.page());
            return text.contains(QStringLiteral("nicht erreichbar"));
        }(),
        20000);
    QVERIFY2(!text.contains(QStringLiteral("can't be reached")), qPrintable(text));
}

QTEST_MAIN(TestGerman)
#include "tst_german.moc"
