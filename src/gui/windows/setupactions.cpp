/*
 * Turns the setup panel's signals into calls on the ticker, the headline list and the message
 * display. Values flow one way here: m_panel.settings() is copied into the ticker and the ticker
 * does the writing, so both saving paths hand over the panel's state first. The widgets and
 * helpers are held by reference and must outlive this object.
 */
#include "setupactions.h"

#include "kit/glyphs.h"
#include "platform/apppaths.h"
#include "platform/safefile.h"
#include "platform/shortcut.h"
#include "ticker/ticker.h"
#include "windows/messageboxes.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QMessageBox>

namespace kivo {

namespace {
const QString IconFile = QStringLiteral("data/kivovorlix.png");
}

SetupActions::SetupActions(SetupPanel &panel, QAbstractButton &setupButton, QWidget &headlineList, Ticker &ticker,
                           TrayIcon &tray, MessageBoxes &messages, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
    , m_setupButton(setupButton)
    , m_headlineList(headlineList)
    , m_ticker(ticker)
    , m_tray(tray)
    , m_messages(messages)
{
    connect(&setupButton, &QAbstractButton::clicked, this, [this] {
        // A checkable button has already switched when clicked() arrives. Pressed while up, it
        // goes down, up again here and down once more in btnSetupClick(), so it ends in step with
        // the panel.
        m_setupButton.toggle(); // the handler toggles it, as for the panel's own close button
        btnSetupClick();
    });
    connect(&panel, &SetupPanel::closeRequested, this, &SetupActions::btnSetupClick);
    connect(&panel, &SetupPanel::edited, this, [this] { m_ticker.setSettings(m_panel.settings()); });
    // The Security colour shows at the grid's next repaint.
    connect(&panel, &SetupPanel::sourceColourChosen, this, [this](NewsSource source) {
        if (source != nsSecurity)
            m_headlineList.update();
    });
    connect(&panel, &SetupPanel::readColourChosen, this, [this] { m_headlineList.update(); });
    connect(&panel, &SetupPanel::autostartRequested, this, &SetupActions::JvTransparentButton1Click);
}

void SetupActions::btnSetupClick()
{
    m_setupButton.setChecked(!m_setupButton.isChecked());
    // Runs before the visibility changes; any boxes it clears reach the ticker through edited().
    m_panel.prepareToggle();
    m_panel.setVisible(!m_panel.isVisible());
    m_ticker.setRefreshTimerEnabled(m_ticker.settings().autoUpdate);
    if (m_panel.isHidden())
        SaveSettings();
}

void SetupActions::JvTransparentButton1Click()
{
    // The entry points at an icon that the program keeps in its data folder.
    const QString icon = AppPaths::homeFolder() + QLatin1Char('/') + IconFile;
    const FileAtName present = fileAtName(icon);
    // A missing icon is created, while one reported as Other is warned about and left alone. The
    // shortcut is attempted either way.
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
        m_messages.showMessage(QStringLiteral("Verknüpfung mit KivoVorlix im Startmenü erstellt."), false);
    else
        m_messages.showMessage(error, true);
}

bool SetupActions::SaveSettings()
{
    QString error;
    m_ticker.setSettings(m_panel.settings());
    if (m_ticker.SaveSettings(&error))
        return true;
    m_messages.showMessage(error, true);
    return false;
}

void SetupActions::end(bool quietly)
{
    m_tray.setAnimated(false);
    m_ticker.stop();
    // The return comes before the save, so the panel's values cannot replace a file that was
    // refused.
    if (!m_ticker.settingsRefusal().isEmpty())
        return;
    QString error;
    m_ticker.setSettings(m_panel.settings());
    if (m_ticker.SaveSettings(&error))
        return;
    // Kept and logged in both modes. The box blocks until it is answered, so a quiet end skips it.
    m_messages.setLastMessage(error);
    qWarning("%s", qPrintable(error));
    if (!quietly)
        QMessageBox::critical(nullptr, QStringLiteral("KivoVorlix"), error);
}

} // namespace kivo
