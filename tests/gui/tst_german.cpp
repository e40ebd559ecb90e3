// Qt's own dialogs speak German, as the program does (the embedded browser:
// tst_offlinewindow).
#include "kit/german.h"
#include "windows/setuppanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QtTest>

using namespace kivo;

// The application gets Qt's German catalogue once, and then the colour dialog found inside a
// SetupPanel is searched for button and label texts. The order matters: initTestCase() runs before
// the panel is built, so the dialog is created with the translation already in place.
class TestGerman : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void colourDialogSpeaksGerman();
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
    // All texts in one string, so that a failed check shows what the dialog really says.
    const QString all = texts.join(QLatin1Char('|'));
    QVERIFY2(texts.contains(QStringLiteral("Abbrechen")), qPrintable(all));
    // The ampersand marks the mnemonic and is part of text(), so the expected string has to carry
    // it.
    QVERIFY2(texts.contains(QStringLiteral("Zu benutzerdefinierten Farben &hinzufügen")), qPrintable(all));
    for (const QString &english :
         {QStringLiteral("Cancel"), QStringLiteral("&Basic colors"), QStringLiteral("&Add to Custom Colors")})
        QVERIFY2(!texts.contains(english), qPrintable(all));
}

QTEST_MAIN(TestGerman)
#include "tst_german.moc"
