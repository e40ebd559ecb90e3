#include "setuppanel.h"

#include "kit/glyphs.h"
#include "kit/widgets.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

namespace kivo {

namespace {
constexpr WinColor LeftColumnColour = 16105891;   // behind the left column's check boxes
constexpr WinColor RightColumnColour = 16241594;  // behind the right column's

struct SourcePlace
{
    NewsSource source;
    QRect button;
    QRect tick;
    QRect panel;
    QString markHint;
    QColor accent;
};

QCheckBox *makeCheck(QWidget *parent, const QString &text, const QRect &geometry, bool checked, WinColor back)
{
    auto *box = new QCheckBox(text, parent);
    box->setGeometry(geometry);
    box->setChecked(checked);
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, WinColors::toQColor(back));
    box->setPalette(pal);
    return box;
}
} // namespace

QString SetupPanel::intervalText(int minutes)
{
    return QStringLiteral("Intervall: %1 minuten").arg(minutes);
}

SetupPanel::SetupPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pSetup"));
    resize(DesignWidth, DesignHeight);
    m_gradient = new GradientPanel(16105118, 16308417, this);
    m_gradient->setObjectName(QStringLiteral("JvGradient4"));
    m_gradient->lower();

    const std::array<SourcePlace, NewsSourceCount> places = {{
        {nsHeise, {8, 4, 80, 35}, {91, 30, 16, 8}, {91, 8, 16, 16}, QString(), QColor(0xc0, 0x10, 0x20)},
        {nsSecurity, {117, 4, 80, 35}, {200, 30, 16, 8}, {200, 8, 16, 16}, QString(), QColor(0x20, 0x60, 0x20)},
        {nsMobil, {226, 4, 80, 35}, {309, 29, 16, 8}, {309, 8, 16, 16}, QString(), QColor(0x10, 0x50, 0xa0)},
        {nsGolem, {7, 46, 80, 35}, {90, 72, 16, 8}, {90, 50, 16, 16}, QString(), QColor(0x30, 0x30, 0x30)},
        {nsPcwelt, {117, 46, 80, 35}, {200, 72, 16, 8}, {200, 50, 16, 16},
         QStringLiteral("PCWelt News Abonnieren"), QColor(0xd0, 0x60, 0x00)},
        {nsCbase, {226, 46, 80, 35}, {309, 71, 16, 8}, {309, 50, 16, 16},
         QStringLiteral("Computerbase Newsticker abonieren"), QColor(0x80, 0x10, 0x80)},
    }};
    for (const SourcePlace &place : places) {
        const NewsSourceInfo &info = sourceInfo(place.source);
        auto *button = new QToolButton(this);
        button->setObjectName(info.subscribeButton);
        button->setGeometry(place.button);
        button->setCheckable(true);
        button->setChecked(true);
        button->setToolTip(info.subscribeHint);
        button->setIcon(QIcon(Glyphs::sourcePicture(info.title, place.accent, place.button.size() - QSize(6, 6))));
        button->setIconSize(place.button.size() - QSize(6, 6));
        button->setFocusPolicy(Qt::NoFocus);
        m_subscribe[place.source] = button;

        auto *tick = new QLabel(this);
        tick->setObjectName(info.indicator);
        tick->setGeometry(place.tick);
        tick->setPixmap(Glyphs::subscribedTick());
        tick->setToolTip(place.markHint);
        m_indicator[place.source] = tick;

        auto *panel = new ColourPanel(this);
        panel->setObjectName(info.colourPanel);
        panel->setGeometry(place.panel);
        panel->setToolTip(place.markHint);
        m_colour[place.source] = panel;
    }

    Label1 = new QLabel(QStringLiteral("Gelesen:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont underlined = Label1->font();
    underlined.setUnderline(true);
    Label1->setFont(underlined);
    Label1->move(333, 8);
    Label1->adjustSize();
    pcRead = new ColourPanel(this);
    pcRead->setObjectName(QStringLiteral("pcRead"));
    pcRead->setGeometry(378, 8, 16, 16);

    cbAuto = makeCheck(this, QStringLiteral("Automatisch Aktualisieren"), {8, 98, 153, 17}, true, LeftColumnColour);
    cbAuto->setObjectName(QStringLiteral("cbAuto"));
    sInter = new QSlider(Qt::Horizontal, this);
    sInter->setObjectName(QStringLiteral("sInter"));
    sInter->setGeometry(8, 114, 141, 25);
    sInter->setRange(2, 30);
    sInter->setValue(5);
    sInter->setAutoFillBackground(true);
    {
        QPalette pal = sInter->palette();
        pal.setColor(QPalette::Window, WinColors::toQColor(LeftColumnColour));
        sInter->setPalette(pal);
    }
    lInter = new QLabel(intervalText(5), this);
    lInter->setObjectName(QStringLiteral("lInter"));
    lInter->move(8, 146);
    lInter->resize(141, 16);
    cbMini = makeCheck(this, QStringLiteral("KivoVorlix minimiert Starten"), {8, 168, 161, 17}, false, LeftColumnColour);
    cbMini->setObjectName(QStringLiteral("cbMini"));
    cbOwnHp = makeCheck(this, QStringLiteral("Eigene Startseite verwenden: "), {8, 188, 161, 17}, false, LeftColumnColour);
    cbOwnHp->setObjectName(QStringLiteral("cbOwnHp"));
    eUrl = new QLineEdit(this);
    eUrl->setObjectName(QStringLiteral("eUrl"));
    eUrl->setGeometry(24, 209, 144, 21);

    cbAlert = makeCheck(this, QStringLiteral("Auf neue News aufmerksam machen"), {180, 98, 209, 17}, true, RightColumnColour);
    cbAlert->setObjectName(QStringLiteral("cbAlert"));
    cbSound = makeCheck(this, QStringLiteral("Sound abspielen"), {200, 117, 185, 17}, true, RightColumnColour);
    cbSound->setObjectName(QStringLiteral("cbSound"));
    cbPopup = makeCheck(this, QStringLiteral("PopUp anzeigen"), {200, 135, 185, 17}, true, RightColumnColour);
    cbPopup->setObjectName(QStringLiteral("cbPopup"));
    cbParseNews = makeCheck(this, QStringLiteral("Nur Newstext anzeigen falls möglich"), {180, 167, 205, 17}, false,
                            RightColumnColour);
    cbParseNews->setObjectName(QStringLiteral("cbParseNews"));
    cbParseNews->setToolTip(QStringLiteral("Ganze Webseite oder nur den Newstext anzeigen"));
    cbMirc = makeCheck(this, QStringLiteral("mIrc Support aktivieren"), {180, 189, 145, 17}, false, RightColumnColour);
    cbMirc->setObjectName(QStringLiteral("cbMirc"));
    cbPrivat = makeCheck(this, QStringLiteral("Privat Nachricht"), {200, 210, 105, 17}, false, RightColumnColour);
    cbPrivat->setObjectName(QStringLiteral("cbPrivat"));
    cbPublic = makeCheck(this, QStringLiteral("Post to Channel:"), {200, 233, 98, 17}, false, RightColumnColour);
    cbPublic->setObjectName(QStringLiteral("cbPublic"));
    eChan = new QLineEdit(QStringLiteral("#"), this);
    eChan->setObjectName(QStringLiteral("eChan"));
    eChan->setGeometry(300, 231, 93, 21);

    JvTransparentButton1 = new QToolButton(this);
    JvTransparentButton1->setObjectName(QStringLiteral("JvTransparentButton1"));
    JvTransparentButton1->setGeometry(8, 256, 182, 29);
    JvTransparentButton1->setText(QStringLiteral("KivoVorlix mit Windows starten  "));
    JvTransparentButton1->setToolTip(QStringLiteral("Verknüpfung im Startmenü erstellen"));
    JvTransparentButton1->setIcon(Glyphs::toolbarIcon(Glyphs::Glyph::Shortcut, 20));
    JvTransparentButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    JvTransparentButton1->setAutoRaise(true);

    BCLose = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Close, 20), QStringLiteral("Fenster schliessen"), this);
    BCLose->setObjectName(QStringLiteral("BCLose"));
    BCLose->setGeometry(365, 257, 28, 29);
    BCLose->setIconSize(QSize(20, 20));

    for (NewsSource source : allNewsSources()) {
        connect(m_subscribe[source], &QToolButton::clicked, this, [this, source] {
            m_indicator[source]->setVisible(m_subscribe[source]->isChecked());
            emit subscribeClicked(source);
        });
        connect(m_colour[source], &ColourPanel::clicked, this, [this, source] { emit colourPanelClicked(m_colour[source]); });
    }
    connect(pcRead, &ColourPanel::clicked, this, [this] { emit colourPanelClicked(pcRead); });
    connect(cbAuto, &QCheckBox::toggled, this, [this](bool on) {
        lInter->setVisible(on);
        sInter->setEnabled(on);
        emit autoUpdateToggled(on);
    });
    connect(cbAlert, &QCheckBox::toggled, this, &SetupPanel::cbAlertClick);
    connect(cbPublic, &QCheckBox::toggled, this, &SetupPanel::cbPublicClick);
    connect(cbOwnHp, &QCheckBox::toggled, this, &SetupPanel::cbOwnHpClick);
    connect(sInter, &QSlider::valueChanged, this, &SetupPanel::sInterChange);
    // A change is finished when a drag ends, or at once for a click on the
    // track or a key.
    connect(sInter, &QSlider::sliderReleased, this, [this] { emit intervalChosen(sInter->value()); });
    connect(sInter, &QSlider::valueChanged, this, [this](int value) {
        if (!sInter->isSliderDown())
            emit intervalChosen(value);
    });
    // The edit fields start in the state their check boxes call for.
    cbPublicClick();
    cbOwnHpClick();
}

void SetupPanel::cbAlertClick()
{
    const bool on = cbAlert->isChecked();
    cbSound->setEnabled(on);
    cbPopup->setEnabled(on);
    cbSound->setChecked(on);
    cbPopup->setChecked(on);
}

void SetupPanel::cbPublicClick()
{
    eChan->setEnabled(cbPublic->isChecked());
}

void SetupPanel::cbOwnHpClick()
{
    eUrl->setEnabled(cbOwnHp->isChecked());
}

void SetupPanel::sInterChange()
{
    lInter->setText(intervalText(sInter->value()));
}

void SetupPanel::updateIndicators()
{
    for (NewsSource source : allNewsSources())
        m_indicator[source]->setVisible(m_subscribe[source]->isChecked());
}

namespace {
QCheckBox *checkFor(const SetupPanel &p, const QString &key)
{
    static const QHash<QString, QCheckBox *SetupPanel::*> map = {
        {QStringLiteral("autoupdate"), &SetupPanel::cbAuto}, {QStringLiteral("alert"), &SetupPanel::cbAlert},
        {QStringLiteral("startmini"), &SetupPanel::cbMini},  {QStringLiteral("ownhp"), &SetupPanel::cbOwnHp},
        {QStringLiteral("sound"), &SetupPanel::cbSound},     {QStringLiteral("popup"), &SetupPanel::cbPopup},
        {QStringLiteral("mirc"), &SetupPanel::cbMirc},       {QStringLiteral("privat"), &SetupPanel::cbPrivat},
        {QStringLiteral("parsenews"), &SetupPanel::cbParseNews}, {QStringLiteral("public"), &SetupPanel::cbPublic},
    };
    const auto it = map.constFind(key.toLower());
    return it == map.constEnd() ? nullptr : p.*(it.value());
}

QLineEdit *editFor(const SetupPanel &p, const QString &key)
{
    if (key.compare(QLatin1String("hpurl"), Qt::CaseInsensitive) == 0)
        return p.eUrl;
    if (key.compare(QLatin1String("chan"), Qt::CaseInsensitive) == 0)
        return p.eChan;
    return nullptr;
}

bool sourceForKey(const QString &key, bool colour, NewsSource *source)
{
    for (NewsSource s : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(s);
        if (key.compare(colour ? info.colourKey : info.subscriptionKey, Qt::CaseInsensitive) == 0) {
            *source = s;
            return true;
        }
    }
    return false;
}
} // namespace

QVariant SetupPanel::settingValue(const QString &key) const
{
    if (QCheckBox *box = checkFor(*this, key))
        return box->isChecked();
    if (QLineEdit *edit = editFor(*this, key))
        return edit->text();
    if (key.compare(QLatin1String("intervall"), Qt::CaseInsensitive) == 0)
        return sInter->value();
    if (key.compare(QLatin1String("colorread"), Qt::CaseInsensitive) == 0)
        return int(pcRead->color());
    NewsSource source;
    if (sourceForKey(key, false, &source))
        return m_subscribe[source]->isChecked();
    if (sourceForKey(key, true, &source))
        return int(m_colour[source]->color());
    return QVariant();
}

void SetupPanel::setSettingValue(const QString &key, const QVariant &value)
{
    if (QCheckBox *box = checkFor(*this, key)) {
        box->setChecked(value.toBool());
    } else if (QLineEdit *edit = editFor(*this, key)) {
        edit->setText(value.toString());
    } else if (key.compare(QLatin1String("intervall"), Qt::CaseInsensitive) == 0) {
        sInter->setValue(value.toInt());   // the slider clamps to 2..30
    } else if (key.compare(QLatin1String("colorread"), Qt::CaseInsensitive) == 0) {
        pcRead->setColor(WinColor(value.toInt()));
    } else if (NewsSource source; sourceForKey(key, false, &source)) {
        m_subscribe[source]->setChecked(value.toBool());
    } else if (sourceForKey(key, true, &source)) {
        m_colour[source]->setColor(WinColor(value.toInt()));
    }
}

bool SetupPanel::isSubscribed(NewsSource source) const
{
    return m_subscribe[source]->isChecked();
}

WinColor SetupPanel::sourceColour(NewsSource source) const
{
    return m_colour[source]->color();
}

WinColor SetupPanel::readColour() const
{
    return pcRead->color();
}

QColor SetupPanel::sourceQColor(NewsSource source) const
{
    return m_colour[source]->qcolor();
}

QColor SetupPanel::readQColor() const
{
    return pcRead->qcolor();
}

void SetupPanel::resizeEvent(QResizeEvent *event)
{
    m_gradient->setGeometry(rect());
    BCLose->move(width() - 33, BCLose->y());
    QWidget::resizeEvent(event);
}

} // namespace kivo
