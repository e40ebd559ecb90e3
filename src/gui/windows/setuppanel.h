#pragma once

#include "feeds/newssource.h"
#include "settings/tickersettings.h"

#include <QColor>
#include <QWidget>

#include <array>

class QCheckBox;
class QColorDialog;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace kivo {

class ColourPanel;
class GlyphButton;
class GradientPanel;

// The setup panel in the main window's left column. It edits a copy of the
// settings: setSettings() puts a value into its controls, settings() gives
// it back, and edited() tells that the user changed something. Nothing
// outside the panel touches its controls.
class SetupPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 398;
    static constexpr int DesignHeight = 289;

    explicit SetupPanel(QWidget *parent = nullptr);

    // Puts the values into the controls key by key in reading order, so that
    // the controls react as when clicked (the alert box switching sound and
    // popup, the edit fields following their boxes).
    void setSettings(const TickerSettings &settings);
    TickerSettings settings() const;

    // "Intervall: " + minutes + " minuten"
    static QString intervalText(int minutes);

    // Brings the controls in line before the panel opens or closes: the
    // subscribed marks, the interval text, the edit fields, and sound and
    // popup off and disabled while the alert is off.
    void prepareToggle();

    // The colour a row of a source, or a read row, is filled with.
    QColor sourceColour(NewsSource source) const;
    QColor readColour() const;

signals:
    // The user changed a setting. The interval counts once it is chosen: at
    // the end of a drag, or at once for a click on the track or a key.
    void edited();
    // The user confirmed a new colour for a source's rows, or for read rows.
    void sourceColourChosen(kivo::NewsSource source);
    void readColourChosen();
    // The panel's own close button.
    void closeRequested();
    // "KivoVorlix mit Windows starten".
    void autostartRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    // Places the controls for the panel's width, at the designed places as far
    // as they fit, and gives the panel the height they need.
    void arrange();
    // The captions' text colour, readable on the gradient in any palette.
    void keepCaptionsReadable();
    // The caption's font, narrowed as far as needed for `room` pixels.
    void fitCaption(QWidget *caption, int room);
    QList<QWidget *> captions() const;
    void wire();
    void alertToggled();
    // False when the dialog was cancelled: the panel keeps its colour.
    bool chooseColour(ColourPanel *panel);
    QCheckBox *checkFor(const QString &key) const;
    QLineEdit *editFor(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    QVariant value(const QString &key) const;
    void updateIndicators();
    void emitEdited();

    GradientPanel *m_gradient = nullptr;
    std::array<QToolButton *, NewsSourceCount> m_subscribe{};
    std::array<QLabel *, NewsSourceCount> m_indicator{};
    std::array<ColourPanel *, NewsSourceCount> m_colour{};
    QLabel *m_readColourLabel = nullptr;
    ColourPanel *m_readColour = nullptr;
    QCheckBox *m_autoUpdate = nullptr;
    QSlider *m_interval = nullptr;
    QLabel *m_intervalLabel = nullptr;
    QCheckBox *m_startMinimized = nullptr;
    QCheckBox *m_ownHomePage = nullptr;
    QLineEdit *m_homePage = nullptr;
    QCheckBox *m_alert = nullptr;
    QCheckBox *m_sound = nullptr;
    QCheckBox *m_popup = nullptr;
    QCheckBox *m_articleTextOnly = nullptr;
    QCheckBox *m_ircSupport = nullptr;
    QCheckBox *m_ircToSelf = nullptr;
    QCheckBox *m_ircToChannel = nullptr;
    QLineEdit *m_ircChannel = nullptr;
    QToolButton *m_autostartButton = nullptr;
    GlyphButton *m_closeButton = nullptr;
    QColorDialog *m_colourDialog = nullptr;
    // The colour dialog opens with the colour confirmed last, on any panel.
    QColor m_lastConfirmedColour = Qt::black;
    bool m_applying = false;
    bool m_arranging = false;
};

} // namespace kivo
