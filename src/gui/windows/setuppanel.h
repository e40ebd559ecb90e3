#pragma once

#include "feeds/newssource.h"
#include "kit/wincolor.h"

#include <QVariant>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace kivo {

class ColourPanel;
class GlyphButton;
class GradientPanel;

// The setup panel in the main window's left column. Its controls hold the
// program's settings; the rest of the program reads them through the
// accessors below.
class SetupPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 398;
    static constexpr int DesignHeight = 289;

    explicit SetupPanel(QWidget *parent = nullptr);

    bool isSubscribed(NewsSource source) const;
    WinColor sourceColour(NewsSource source) const;
    WinColor readColour() const;
    QColor sourceQColor(NewsSource source) const;
    QColor readQColor() const;

    QToolButton *subscribeButton(NewsSource source) const { return m_subscribe[source]; }
    QLabel *indicator(NewsSource source) const { return m_indicator[source]; }
    ColourPanel *colourPanel(NewsSource source) const { return m_colour[source]; }

    // The controls, named as the settings know them.
    ColourPanel *pcRead = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *cbAuto = nullptr;
    QSlider *sInter = nullptr;
    QLabel *lInter = nullptr;
    QCheckBox *cbMini = nullptr;
    QCheckBox *cbOwnHp = nullptr;
    QLineEdit *eUrl = nullptr;
    QCheckBox *cbAlert = nullptr;
    QCheckBox *cbSound = nullptr;
    QCheckBox *cbPopup = nullptr;
    QCheckBox *cbParseNews = nullptr;
    QCheckBox *cbMirc = nullptr;
    QCheckBox *cbPrivat = nullptr;
    QCheckBox *cbPublic = nullptr;
    QLineEdit *eChan = nullptr;
    QToolButton *JvTransparentButton1 = nullptr;
    GlyphButton *BCLose = nullptr;

    // "Intervall: " + minutes + " minuten"
    static QString intervalText(int minutes);

    // The value a settings key stands for: check state, slider value, text,
    // button down state or panel colour.
    QVariant settingValue(const QString &key) const;
    void setSettingValue(const QString &key, const QVariant &value);

    // Reactions of the controls. They run on every change of state, by the
    // user or from code.
    void cbAlertClick();
    void cbPublicClick();
    void cbOwnHpClick();
    void sInterChange();
    // Shows each subscribed mark exactly when its source is subscribed.
    void updateIndicators();

signals:
    // cbAuto changed its state.
    void autoUpdateToggled(bool on);
    // The user has finished moving the slider.
    void intervalChosen(int minutes);
    // A subscribe button or a colour panel was clicked.
    void subscribeClicked(kivo::NewsSource source);
    void colourPanelClicked(kivo::ColourPanel *panel);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GradientPanel *m_gradient = nullptr;
    std::array<QToolButton *, NewsSourceCount> m_subscribe{};
    std::array<QLabel *, NewsSourceCount> m_indicator{};
    std::array<ColourPanel *, NewsSourceCount> m_colour{};
};

} // namespace kivo
