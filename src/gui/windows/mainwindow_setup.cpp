// The setup panel on the main window: opening and closing it, the settings
// it hands back and the autostart entry.
#include "mainwindow.h"

#include "kit/glyphs.h"
#include "kit/widgets.h"
#include "platform/apppaths.h"
#include "platform/safefile.h"
#include "platform/shortcut.h"
#include "ticker/ticker.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"
#include "windows/setuppanel.h"

#include <QBuffer>

namespace kivo {

namespace {
const QString IconFile = QStringLiteral("data/kivovorlix.png");
}

void TfrmMainKivoVorlix::connectSetupPanel()
{
    connect(m_toolbar->button(MainToolbar::Setup), &QToolButton::clicked, this, [this] {
        m_toolbar->button(MainToolbar::Setup)->toggle();   // the handler toggles it, as for the panel's own close button
        btnSetupClick();
    });
    connect(m_setupPanel, &SetupPanel::closeRequested, this, &TfrmMainKivoVorlix::btnSetupClick);
    connect(m_setupPanel, &SetupPanel::edited, this, &TfrmMainKivoVorlix::takeEditedSettings);
    // The Security colour shows at the grid's next repaint.
    connect(m_setupPanel, &SetupPanel::sourceColourChosen, this, [this](NewsSource source) {
        if (source != nsSecurity)
            m_headlineList->viewport()->update();
    });
    connect(m_setupPanel, &SetupPanel::readColourChosen, this, [this] { m_headlineList->viewport()->update(); });
    connect(m_setupPanel, &SetupPanel::autostartRequested, this, &TfrmMainKivoVorlix::JvTransparentButton1Click);
}

void TfrmMainKivoVorlix::btnSetupClick()
{
    m_toolbar->button(MainToolbar::Setup)->setChecked(!m_toolbar->button(MainToolbar::Setup)->isChecked());
    m_setupPanel->prepareToggle();
    m_setupPanel->setVisible(!m_setupPanel->isVisible());
    m_ticker->setRefreshTimerEnabled(m_ticker->settings().autoUpdate);
    if (m_setupPanel->isHidden())
        SaveSettings();
}

void TfrmMainKivoVorlix::takeEditedSettings()
{
    m_ticker->setSettings(m_setupPanel->settings());
}

void TfrmMainKivoVorlix::JvTransparentButton1Click()
{
    // The entry points at an icon that the program keeps in its data folder.
    const QString icon = AppPaths::homeFolder() + QLatin1Char('/') + IconFile;
    const FileAtName present = fileAtName(icon);
    if (present == FileAtName::Other)
        warnNotRegularOnce(icon);
    if (present == FileAtName::Missing) {
        AppPaths::ensureDataFolder();
        // Encoded here and renamed into place: never written through a link at the name.
        QByteArray png;
        QBuffer buffer(&png);
        if (buffer.open(QIODevice::WriteOnly) && Glyphs::applicationIcon().pixmap(128, 128).save(&buffer, "PNG"))
            writeFileSafely(icon, png);
    }
    QString error;
    if (CreateShortcut(QStringLiteral("KivoVorlix"), QStringLiteral("start"), IconFile, true, &error))
        showMessage(QStringLiteral("Verknüpfung mit KivoVorlix im Startmenü erstellt."), false);
    else
        showMessage(error, true);
}

bool TfrmMainKivoVorlix::SaveSettings()
{
    QString error;
    m_ticker->setSettings(m_setupPanel->settings());
    if (m_ticker->SaveSettings(&error))
        return true;
    showMessage(error, true);
    return false;
}

} // namespace kivo
