/*
 * Drives a SetupPanel without showing it, by handing it TickerSettings and by clicking its
 * controls, and compares the settings it gives back. Each test builds a panel of its own, so no
 * state passes between them, and gets at the controls by name through part(). Values set by
 * setSettings() must come back as they were and without edited(), while a user's click or a
 * finished drag changes settings() and is reported.
 */
#include "settings/tickersettings.h"
#include "windows/setuppanel.h"

#include "widgetlookup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using namespace kivo;
using testsupport::part;

// The setup panel edits a copy of the settings: what goes in comes back, its
// controls react as when clicked, and it tells when the user changed something.
class TestSetupPanel : public QObject
{
    Q_OBJECT
private slots:
    void firstStartSettings();
    void everySettingComesBack();
    void controlsReactToTheValues();
    void intervalTextFollowsTheSlider();
    void editedOnlyForTheUsersChanges();
    void alertOffClearsSoundAndPopupWhenToggled();
};

void TestSetupPanel::firstStartSettings()
{
    SetupPanel panel;
    QVERIFY(panel.settings() == TickerSettings());
    QCOMPARE(part<QLabel>(&panel, "intervalLabel")->text(), QStringLiteral("Intervall: 5 minuten"));
    QVERIFY(!part<QLineEdit>(&panel, "homePageEdit")->isEnabled());
    QVERIFY(!part<QLineEdit>(&panel, "ircChannelEdit")->isEnabled());
}

void TestSetupPanel::everySettingComesBack()
{
    TickerSettings settings;
    settings.autoUpdate = false;
    settings.intervalMinutes = 17;
    settings.alert = false;
    settings.startMinimized = true;
    settings.ownHomePage = true;
    settings.homePageAddress = QStringLiteral("  http://intranet.example/start  ");
    settings.sound = true;
    settings.popup = false;
    settings.ircSupport = true;
    settings.ircToSelf = true;
    settings.articleTextOnly = true;
    settings.ircToChannel = true;
    settings.ircChannel = QStringLiteral("#nachrichten äöü");
    settings.subscribed = {false, true, false, true, false, true};
    settings.sourceColour = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xABCDEF, WinColor(0x80000005)};
    settings.readColour = 0x808080;

    SetupPanel panel;
    panel.setSettings(settings);
    QVERIFY(panel.settings() == settings);
    // The address went in with two blanks at each end and must come back with them, not trimmed.
    QCOMPARE(panel.settings().homePageAddress, settings.homePageAddress);
    QCOMPARE(panel.readColour(), QColor(0x80, 0x80, 0x80));
    // 0x808080 reads the same in either byte order, so this is the check that shows it: with red
    // in the low byte, 0x0000FF is pure red, not blue.
    QCOMPARE(panel.sourceColour(nsHeise), QColor(Qt::red));
}

void TestSetupPanel::controlsReactToTheValues()
{
    // Read in file order: the alert box clears sound and popup, which are set after it.
    TickerSettings settings;
    settings.alert = false;
    settings.sound = true;
    settings.popup = true;
    settings.autoUpdate = false;
    settings.ircToChannel = true;
    settings.ownHomePage = true;
    SetupPanel panel;
    panel.setSettings(settings);
    QVERIFY(!part<QCheckBox>(&panel, "alertBox")->isChecked());
    // A box switched off with the alert keeps its tick, so the stored sound and popup values are
    // not lost while the alert is off.
    QVERIFY(part<QCheckBox>(&panel, "soundBox")->isChecked());
    QVERIFY(part<QCheckBox>(&panel, "popupBox")->isChecked());
    QVERIFY(!part<QCheckBox>(&panel, "soundBox")->isEnabled());
    QVERIFY(!part<QCheckBox>(&panel, "popupBox")->isEnabled());
    QVERIFY(!part<QSlider>(&panel, "intervalSlider")->isEnabled());
    QVERIFY(part<QLineEdit>(&panel, "ircChannelEdit")->isEnabled());
    QVERIFY(part<QLineEdit>(&panel, "homePageEdit")->isEnabled());
    QVERIFY(panel.settings() == settings);
}

void TestSetupPanel::intervalTextFollowsTheSlider()
{
    TickerSettings settings;
    // setValue() cuts 45 to the maximum while reading, so the panel gets a value the slider can
    // show, and both slider and label say 30.
    settings.setValue(QStringLiteral("intervall"), 45); // beyond the slider
    QCOMPARE(settings.intervalMinutes, TickerSettings::MaximumInterval);
    SetupPanel panel;
    panel.setSettings(settings);
    QCOMPARE(part<QSlider>(&panel, "intervalSlider")->value(), 30);
    QCOMPARE(part<QLabel>(&panel, "intervalLabel")->text(), SetupPanel::intervalText(30));
}

void TestSetupPanel::editedOnlyForTheUsersChanges()
{
    SetupPanel panel;
    QSignalSpy edited(&panel, &SetupPanel::edited);
    TickerSettings settings;
    settings.ircSupport = true;
    settings.intervalMinutes = 9;
    settings.subscribed[nsGolem] = false;
    panel.setSettings(settings);
    QCOMPARE(edited.count(), 0);

    QTest::mouseClick(part<QCheckBox>(&panel, "articleTextOnlyBox"), Qt::LeftButton);
    QCOMPARE(edited.count(), 1);
    QVERIFY(panel.settings().articleTextOnly);
    QTest::mouseClick(part<QToolButton>(&panel, sourceInfo(nsGolem).subscribeButton), Qt::LeftButton);
    QCOMPARE(edited.count(), 2);
    QVERIFY(panel.settings().subscribed[nsGolem]);

    // The interval counts once the drag ends.
    QSlider *slider = part<QSlider>(&panel, "intervalSlider");
    // setSliderDown() stands for the mouse button: while it is down the move from 9 to 12 adds no
    // signal, and letting go adds exactly one.
    slider->setSliderDown(true);
    slider->setValue(12);
    QCOMPARE(edited.count(), 2);
    slider->setSliderDown(false);
    QCOMPARE(edited.count(), 3);
    QCOMPARE(panel.settings().intervalMinutes, 12);
}

void TestSetupPanel::alertOffClearsSoundAndPopupWhenToggled()
{
    TickerSettings settings;
    settings.alert = false;
    SetupPanel panel;
    panel.setSettings(settings);
    // Loading alone leaves the default sound on although the alert is off; the toggle below is
    // what clears it.
    QVERIFY(panel.settings().sound);
    QSignalSpy edited(&panel, &SetupPanel::edited);
    panel.prepareToggle();
    QVERIFY(!panel.settings().sound);
    QVERIFY(!panel.settings().popup);
    // Sound and popup both change here, so the number of signals is left open; at least one must
    // come.
    QVERIFY(edited.count() > 0);
}

QTEST_MAIN(TestSetupPanel)
#include "tst_setuppanel.moc"
