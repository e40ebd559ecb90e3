#pragma once

#include <QObject>

class QAbstractButton;
class QWidget;

namespace kivo {

class MessageBoxes;
class SetupPanel;
class Ticker;
class TrayIcon;

// What the setup panel's buttons do: the toolbar's setup button and the
// panel's own close button open and close it (closing writes the settings),
// an edit goes to the ticker at once, a new colour shows in the headline
// list, and "KivoVorlix mit Windows starten" makes the autostart entry.
class SetupActions : public QObject
{
    Q_OBJECT
public:
    SetupActions(SetupPanel &panel, QAbstractButton &setupButton, QWidget &headlineList, Ticker &ticker, TrayIcon &tray,
                 MessageBoxes &messages, QObject *parent);

    void btnSetupClick();
    void JvTransparentButton1Click();
    // False (with a message) when the settings could not be written, or when
    // the file was there at start but could not be read.
    bool SaveSettings();
    // The program ends: the tray stops blinking, the ticker stops and the
    // settings are written, unless the file could not be read at the start.
    // A failure is told in a box unless nobody may be there to answer it.
    void end(bool quietly);

private:
    SetupPanel &m_panel;
    QAbstractButton &m_setupButton;
    QWidget &m_headlineList;
    Ticker &m_ticker;
    TrayIcon &m_tray;
    MessageBoxes &m_messages;
};

} // namespace kivo
