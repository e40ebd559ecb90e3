// The setup panel's handlers on the main window, and the settings file.
#include "mainwindow.h"

#include "kit/glyphs.h"
#include "windows/headlineview.h"
#include "windows/settings.h"
#include "windows/setuppanel.h"
#include "kit/widgets.h"
#include "platform/apppaths.h"
#include "platform/shortcut.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTimer>

using namespace kivo;

namespace {
const QString IconFile = QStringLiteral("data/kivovorlix.png");
}

QString TfrmMainKivoVorlix::settingsPath()
{
    return AppPaths::dataFile(QStringLiteral("setup.ini"));
}

void TfrmMainKivoVorlix::connectSetupPanel()
{
    ColorDia = new QColorDialog(Qt::black, this);
    ColorDia->setObjectName(QStringLiteral("ColorDia"));
    ColorDia->setWindowTitle(QStringLiteral("Farbe wählen"));

    connect(btnSetup, &QToolButton::clicked, this, [this] {
        btnSetup->toggle();   // the handler toggles it, as for the panel's own close button
        btnSetupClick();
    });
    connect(pSetup->BCLose, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnSetupClick);
    connect(pSetup, &SetupPanel::autoUpdateToggled, this, &TfrmMainKivoVorlix::cbAutoClick);
    connect(pSetup, &SetupPanel::intervalChosen, this, &TfrmMainKivoVorlix::sInterChanged);
    connect(pSetup, &SetupPanel::colourPanelClicked, this, &TfrmMainKivoVorlix::colourPanelClick);
    connect(pSetup->JvTransparentButton1, &QToolButton::clicked, this, &TfrmMainKivoVorlix::JvTransparentButton1Click);
}

void TfrmMainKivoVorlix::btnSetupClick()
{
    btnSetup->setChecked(!btnSetup->isChecked());
    pSetup->BCLose->move(pSetup->width() - 33, pSetup->BCLose->y());
    pSetup->updateIndicators();
    pSetup->setVisible(!pSetup->isVisible());
    cbAutoClick(pSetup->cbAuto->isChecked());
    pSetup->sInterChange();
    pSetup->cbOwnHpClick();
    if (!pSetup->cbAlert->isChecked()) {
        pSetup->cbSound->setEnabled(false);
        pSetup->cbPopup->setEnabled(false);
        pSetup->cbSound->setChecked(false);
        pSetup->cbPopup->setChecked(false);
    }
    if (pSetup->isHidden())
        SaveSettings();
}

void TfrmMainKivoVorlix::cbAutoClick(bool on)
{
    setRefreshTimerEnabled(on);
    pSetup->lInter->setVisible(on);
    pSetup->sInter->setEnabled(on);
}

void TfrmMainKivoVorlix::setRefreshTimerEnabled(bool enabled)
{
    // Enabling a running timer leaves its count alone.
    if (!enabled)
        tRefresh->stop();
    else if (!tRefresh->isActive())
        tRefresh->start();
}

void TfrmMainKivoVorlix::sInterChanged(int minutes)
{
    const int interval = minutes * 60000;
    if (tRefresh->interval() != interval)
        tRefresh->setInterval(interval);   // a running timer starts counting anew
}

void TfrmMainKivoVorlix::colourPanelClick(ColourPanel *panel)
{
    ColorDia->setCurrentColor(m_lastConfirmedColour);
    if (ColorDia->exec() != QDialog::Accepted)
        return;   // a cancelled dialog leaves the panel as it was
    m_lastConfirmedColour = ColorDia->selectedColor();
    panel->setColor(WinColors::fromQColor(m_lastConfirmedColour));
    // The Security colour shows at the grid's next repaint.
    if (panel != pSetup->colourPanel(nsSecurity))
        newsGrid->viewport()->update();
}

void TfrmMainKivoVorlix::JvTransparentButton1Click()
{
    // The entry points at an icon that the program keeps in its data folder.
    const QString icon = AppPaths::homeFolder() + QLatin1Char('/') + IconFile;
    if (!QFileInfo::exists(icon)) {
        AppPaths::ensureDataFolder();
        Glyphs::applicationIcon().pixmap(128, 128).save(icon, "PNG");
    }
    QString error;
    if (CreateShortcut(QStringLiteral("KivoVorlix"), QStringLiteral("start"), IconFile, true, &error))
        showMessage(QStringLiteral("Verknüpfung mit KivoVorlix im Startmenü erstellt."), false);
    else
        showMessage(error, true);
}

void TfrmMainKivoVorlix::LoadSettings(const IniDocument &ini)
{
    Settings::apply(*pSetup, Settings::readValues(ini, m_endpoints.ProductHomePage));
}

bool TfrmMainKivoVorlix::SaveSettings()
{
    if (!m_settingsRefusal.isEmpty()) {
        showMessage(QStringLiteral("Die Einstellungen werden nicht gespeichert. ") + m_settingsRefusal, true);
        return false;
    }
    QString error;
    if (Settings::SaveSettings(*pSetup, settingsPath(), &error))
        return true;
    showMessage(error, true);
    return false;
}

void TfrmMainKivoVorlix::showMessage(const QString &text, bool error)
{
    m_lastMessage = text;
    auto *box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral("KivoVorlix"),
                                text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("KivoMessage"));
    // The texts carry paths and the drivers' words, never markup.
    box->setTextFormat(Qt::PlainText);
    box->open();
}
