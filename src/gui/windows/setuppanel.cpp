/*
 * Builds the setup panel's controls and translates between them and a TickerSettings value. The
 * constructor runs build() before wire(), so the starting values set off none of the handlers.
 * Reading and writing go key by key through value() and setValue(), which share the lookups
 * checkFor(), editFor() and sourceForKey(). User changes leave as edited() through emitEdited(),
 * which stays silent while setSettings() holds m_applying. Loading does not refresh everything,
 * the subscribed marks for one, so prepareToggle() has to run before the panel is shown.
 */
#include "setuppanel.h"

#include "kit/glyphs.h"
#include "kit/widgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>

namespace kivo {

namespace {

// Where one source's controls sit and how they look. The rectangles read left, top, width, height:
// {91, 30, 16, 8} is a 16 by 8 mark at x 91, y 30.
struct SourcePlace
{
    NewsSource source;
    QRect button;
    QRect tick;
    QRect panel;
    // Tooltip of both the mark and the colour panel. When it is empty, the mark's accessible name
    // falls back to the subscribe hint.
    QString markHint;
    QColor accent;
};

// The boxes have no background of their own: the gradient shows through.
QCheckBox *makeCheck(QWidget *parent, const QString &text, const QRect &geometry, bool checked)
{
    auto *box = new QCheckBox(text, parent);
    box->setGeometry(geometry);
    box->setChecked(checked);
    box->setAutoFillBackground(false);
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
    setObjectName(QStringLiteral("setupPanel"));
    resize(DesignWidth, DesignHeight);
    build();
    wire();
}

void SetupPanel::build()
{
    // Siblings paint in stacking order, so the gradient must stay lowest or it would cover the
    // controls. Like the other children it belongs to the panel, which deletes it.
    m_gradient = new GradientPanel(16105118, 16308417, this);
    m_gradient->setObjectName(QStringLiteral("setupBackground"));
    m_gradient->lower();

    // Each source needs its entry, because the loop files the widgets under place.source, and
    // wire(), value() and setValue() use those slots without testing for null.
    const std::array<SourcePlace, NewsSourceCount> places = {{
        {nsHeise, {8, 4, 80, 35}, {91, 30, 16, 8}, {91, 8, 16, 16}, QString(), QColor(0xc0, 0x10, 0x20)},
        {nsSecurity, {117, 4, 80, 35}, {200, 30, 16, 8}, {200, 8, 16, 16}, QString(), QColor(0x20, 0x60, 0x20)},
        {nsMobil, {226, 4, 80, 35}, {309, 29, 16, 8}, {309, 8, 16, 16}, QString(), QColor(0x10, 0x50, 0xa0)},
        {nsGolem, {7, 46, 80, 35}, {90, 72, 16, 8}, {90, 50, 16, 16}, QString(), QColor(0x30, 0x30, 0x30)},
        {nsPcwelt,
         {117, 46, 80, 35},
         {200, 72, 16, 8},
         {200, 50, 16, 16},
         QStringLiteral("PCWelt News Abonnieren"),
         QColor(0xd0, 0x60, 0x00)},
        {nsCbase,
         {226, 46, 80, 35},
         {309, 71, 16, 8},
         {309, 50, 16, 16},
         QStringLiteral("Computerbase Newsticker abonieren"),
         QColor(0x80, 0x10, 0x80)},
    }};
    for (const SourcePlace &place : places) {
        const NewsSourceInfo &info = sourceInfo(place.source);
        auto *button = new QToolButton(this);
        button->setObjectName(info.subscribeButton);
        button->setGeometry(place.button);
        button->setCheckable(true);
        button->setChecked(true);
        button->setToolTip(info.subscribeHint);
        button->setAccessibleName(info.subscribeHint);
        // Bright while subscribed, pale while not, besides the pressed frame.
        button->setIcon(Glyphs::sourceIcon(info.title, place.accent, place.button.size() - QSize(6, 6)));
        // Six pixels less each way, 74 by 29 in a button of 80 by 35, so the frame stays visible
        // around the icon.
        button->setIconSize(place.button.size() - QSize(6, 6));
        button->setFocusPolicy(Qt::NoFocus);
        m_subscribe[place.source] = button;

        auto *tick = new QLabel(this);
        tick->setObjectName(info.indicator);
        tick->setGeometry(place.tick);
        tick->setPixmap(Glyphs::subscribedTick());
        tick->setToolTip(place.markHint);
        tick->setAccessibleName(place.markHint.isEmpty() ? info.subscribeHint : place.markHint);
        m_indicator[place.source] = tick;

        auto *panel = new ColourPanel(this);
        panel->setObjectName(info.colourPanel);
        panel->setGeometry(place.panel);
        panel->setToolTip(place.markHint);
        panel->setAccessibleName(QStringLiteral("Farbe: ") + info.title);
        m_colour[place.source] = panel;
    }

    m_readColourLabel = new QLabel(QStringLiteral("Gelesen:"), this);
    m_readColourLabel->setObjectName(QStringLiteral("readColourLabel"));
    QFont underlined = m_readColourLabel->font();
    underlined.setUnderline(true);
    m_readColourLabel->setFont(underlined);
    m_readColourLabel->move(333, 8);
    m_readColourLabel->adjustSize();
    m_readColour = new ColourPanel(this);
    m_readColour->setObjectName(QStringLiteral("readColourPanel"));
    m_readColour->setGeometry(378, 8, 16, 16);
    m_readColour->setAccessibleName(QStringLiteral("Farbe: Gelesen"));

    m_autoUpdate = makeCheck(this, QStringLiteral("Automatisch Aktualisieren"), {8, 98, 153, 17}, true);
    m_autoUpdate->setObjectName(QStringLiteral("autoUpdateBox"));
    m_interval = new QSlider(Qt::Horizontal, this);
    m_interval->setObjectName(QStringLiteral("intervalSlider"));
    m_interval->setGeometry(8, 114, 141, 25);
    m_interval->setRange(2, 30);
    m_interval->setValue(5);
    m_interval->setAutoFillBackground(false);
    m_interval->setAccessibleName(QStringLiteral("Aktualisierungsintervall in Minuten"));
    // The 5 repeats the slider's starting value by hand, since valueChanged is not connected until
    // wire(). Change both together.
    m_intervalLabel = new QLabel(intervalText(5), this);
    m_intervalLabel->setObjectName(QStringLiteral("intervalLabel"));
    m_intervalLabel->move(8, 146);
    m_intervalLabel->resize(141, 16);
    m_startMinimized = makeCheck(this, QStringLiteral("KivoVorlix minimiert Starten"), {8, 168, 161, 17}, false);
    m_startMinimized->setObjectName(QStringLiteral("startMinimizedBox"));
    m_ownHomePage = makeCheck(this, QStringLiteral("Eigene Startseite verwenden: "), {8, 188, 161, 17}, false);
    m_ownHomePage->setObjectName(QStringLiteral("ownHomePageBox"));
    m_homePage = new QLineEdit(this);
    m_homePage->setObjectName(QStringLiteral("homePageEdit"));
    m_homePage->setGeometry(24, 209, 144, 21);
    m_homePage->setAccessibleName(QStringLiteral("Adresse der eigenen Startseite"));

    m_alert = makeCheck(this, QStringLiteral("Auf neue News aufmerksam machen"), {180, 98, 209, 17}, true);
    m_alert->setObjectName(QStringLiteral("alertBox"));
    m_sound = makeCheck(this, QStringLiteral("Sound abspielen"), {200, 117, 185, 17}, true);
    m_sound->setObjectName(QStringLiteral("soundBox"));
    m_popup = makeCheck(this, QStringLiteral("PopUp anzeigen"), {200, 135, 185, 17}, true);
    m_popup->setObjectName(QStringLiteral("popupBox"));
    m_articleTextOnly = makeCheck(this, QStringLiteral("Nur Newstext anzeigen falls möglich"), {180, 167, 205, 17},
                                  false);
    m_articleTextOnly->setObjectName(QStringLiteral("articleTextOnlyBox"));
    m_articleTextOnly->setToolTip(QStringLiteral("Ganze Webseite oder nur den Newstext anzeigen"));
    m_ircSupport = makeCheck(this, QStringLiteral("mIrc Support aktivieren"), {180, 189, 145, 17}, false);
    m_ircSupport->setObjectName(QStringLiteral("ircSupportBox"));
    m_ircToSelf = makeCheck(this, QStringLiteral("Privat Nachricht"), {200, 210, 105, 17}, false);
    m_ircToSelf->setObjectName(QStringLiteral("ircToSelfBox"));
    m_ircToChannel = makeCheck(this, QStringLiteral("Post to Channel:"), {200, 233, 98, 17}, false);
    m_ircToChannel->setObjectName(QStringLiteral("ircToChannelBox"));
    m_ircChannel = new QLineEdit(QStringLiteral("#"), this);
    m_ircChannel->setObjectName(QStringLiteral("ircChannelEdit"));
    m_ircChannel->setGeometry(300, 231, 93, 21);
    m_ircChannel->setAccessibleName(QStringLiteral("IRC-Channel"));

    m_autostartButton = new QToolButton(this);
    m_autostartButton->setObjectName(QStringLiteral("autostartButton"));
    m_autostartButton->setGeometry(8, 256, 182, 29);
    m_autostartButton->setText(QStringLiteral("KivoVorlix mit Windows starten  "));
    m_autostartButton->setToolTip(QStringLiteral("Verknüpfung im Startmenü erstellen"));
    m_autostartButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_autostartButton->setAutoRaise(true);

    m_closeButton = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Close, 20), QStringLiteral("Fenster schliessen"),
                                    this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(365, 257, 28, 29);
    m_closeButton->setIconSize(QSize(20, 20));

    // One dialog serves the read colour and the sources. chooseColour() sets its colour before
    // each exec(), so the black given here is only a placeholder.
    m_colourDialog = new QColorDialog(Qt::black, this);
    m_colourDialog->setObjectName(QStringLiteral("colourDialog"));
    m_colourDialog->setWindowTitle(QStringLiteral("Farbe wählen"));

    // Has to follow the creation of the controls, because it dereferences the gradient and each
    // widget in captions().
    keepCaptionsReadable();
    arrange();
}

void SetupPanel::wire()
{
    for (NewsSource source : allNewsSources()) {
        // setChecked() does not emit clicked(), so values applied by setValue() leave the mark as
        // it was until updateIndicators() runs. toggled() fires for both, which is why
        // emitEdited() has to filter.
        connect(m_subscribe[source], &QToolButton::clicked, this,
                [this, source] { m_indicator[source]->setVisible(m_subscribe[source]->isChecked()); });
        connect(m_subscribe[source], &QToolButton::toggled, this, &SetupPanel::emitEdited);
        connect(m_colour[source], &ColourPanel::colorChanged, this, &SetupPanel::emitEdited);
        connect(m_colour[source], &ColourPanel::clicked, this, [this, source] {
            if (chooseColour(m_colour[source]))
                emit sourceColourChosen(source);
        });
    }
    connect(m_readColour, &ColourPanel::colorChanged, this, &SetupPanel::emitEdited);
    connect(m_readColour, &ColourPanel::clicked, this, [this] {
        if (chooseColour(m_readColour))
            emit readColourChosen();
    });
    connect(m_autoUpdate, &QCheckBox::toggled, this, [this](bool on) {
        m_intervalLabel->setVisible(on);
        m_interval->setEnabled(on);
    });
    // Connected ahead of the emitEdited() loop below, and Qt calls slots in connection order.
    // Switching the alert off with sound and popup ticked therefore sends edited() three times,
    // for sound, popup and the alert, and the last one carries the final state of all three.
    connect(m_alert, &QCheckBox::toggled, this, &SetupPanel::alertToggled);
    connect(m_ircToChannel, &QCheckBox::toggled, m_ircChannel, &QWidget::setEnabled);
    connect(m_ownHomePage, &QCheckBox::toggled, m_homePage, &QWidget::setEnabled);
    connect(m_interval, &QSlider::valueChanged, this,
            [this](int minutes) { m_intervalLabel->setText(intervalText(minutes)); });
    for (QCheckBox *box : {m_autoUpdate, m_startMinimized, m_ownHomePage, m_alert, m_sound, m_popup, m_articleTextOnly,
                           m_ircSupport, m_ircToSelf, m_ircToChannel})
        connect(box, &QCheckBox::toggled, this, &SetupPanel::emitEdited);
    for (QLineEdit *edit : {m_homePage, m_ircChannel})
        connect(edit, &QLineEdit::textChanged, this, &SetupPanel::emitEdited);
    // A change of the interval is finished when a drag ends, or at once for a
    // click on the track or a key.
    connect(m_interval, &QSlider::sliderReleased, this, &SetupPanel::emitEdited);
    // Dragging from 5 to 12 moves the label through the values passed while this check holds
    // edited() back; the release then sends it once. A release that leaves the value at 5 sends it
    // too.
    connect(m_interval, &QSlider::valueChanged, this, [this] {
        if (!m_interval->isSliderDown())
            emitEdited();
    });
    connect(m_closeButton, &QToolButton::clicked, this, &SetupPanel::closeRequested);
    // Esc closes the panel while it is shown, wherever in its window the focus is.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &SetupPanel::closeRequested, Qt::WindowShortcut);
    connect(m_autostartButton, &QToolButton::clicked, this, &SetupPanel::autostartRequested);
    // The edit fields start in the state their check boxes call for.
    m_ircChannel->setEnabled(m_ircToChannel->isChecked());
    m_homePage->setEnabled(m_ownHomePage->isChecked());
}

// The one gate for edits. During setSettings() the controls still react to each other, but nothing
// is announced, so the caller is not told about values it has just supplied.
void SetupPanel::emitEdited()
{
    if (!m_applying)
        emit edited();
}

// Makes sound and popup follow the alert in both directions: switching it on ticks both, whatever
// they were before. When settings are applied, the alert therefore has to come before the other
// two. If it goes from off to on and sound is stored as off, the alert ticks sound and the later
// sound key unticks it; in the other order sound would end up ticked.
void SetupPanel::alertToggled()
{
    const bool on = m_alert->isChecked();
    m_sound->setEnabled(on);
    m_popup->setEnabled(on);
    m_sound->setChecked(on);
    m_popup->setChecked(on);
}

bool SetupPanel::chooseColour(ColourPanel *panel)
{
    m_colourDialog->setCurrentColor(m_lastConfirmedColour);
    if (m_colourDialog->exec() != QDialog::Accepted)
        return false;
    m_lastConfirmedColour = m_colourDialog->selectedColor();
    panel->setColor(WinColors::fromQColor(m_lastConfirmedColour));
    return true;
}

// Settles what the signals alone do not cover: setChecked() with an unchanged state emits nothing,
// and the subscribed marks listen to clicks only.
void SetupPanel::prepareToggle()
{
    updateIndicators();
    m_intervalLabel->setVisible(m_autoUpdate->isChecked());
    m_interval->setEnabled(m_autoUpdate->isChecked());
    m_intervalLabel->setText(intervalText(m_interval->value()));
    m_homePage->setEnabled(m_ownHomePage->isChecked());
    // Only for the off state: with the alert on, alertToggled() would tick both boxes and lose a
    // choice of just one. With it off, a sound box left ticked by setSettings() is cleared here,
    // and that goes out as edited() because m_applying is false.
    if (!m_alert->isChecked())
        alertToggled();
}

void SetupPanel::updateIndicators()
{
    for (NewsSource source : allNewsSources())
        m_indicator[source]->setVisible(m_subscribe[source]->isChecked());
}

void SetupPanel::setSettings(const TickerSettings &settings)
{
    // Raised for the whole loop, because the setters can fire toggled(), textChanged() or
    // valueChanged(). No edited() follows, so the caller has to pass the values on itself.
    m_applying = true;
    for (const SettingKey &k : TickerSettings::keys())
        setValue(k.key, settings.value(k.key));
    m_applying = false;
}

TickerSettings SetupPanel::settings() const
{
    // Starts from a default value and overwrites each key from its control. value() returns an
    // invalid QVariant for a key that no control matches, so a new key needs handling there and in
    // setValue().
    TickerSettings settings;
    for (const SettingKey &k : TickerSettings::keys())
        settings.setValue(k.key, value(k.key));
    return settings;
}

namespace {
// Finds the source whose subscription key, or colour key when colour is true, equals the given key
// regardless of case. The output is written only on a match, so callers must not read it after
// false.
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

// The control a settings key stands for: check state, slider value, text,
// button down state or panel colour.
QCheckBox *SetupPanel::checkFor(const QString &key) const
{
    // A row here serves both value() and setValue(). A new check box also has to join the
    // emitEdited() loop in wire(), or changes to it would go unannounced.
    const std::pair<const char *, QCheckBox *> boxes[] = {
        {"autoupdate", m_autoUpdate}, {"alert", m_alert},      {"startmini", m_startMinimized},
        {"ownhp", m_ownHomePage},     {"sound", m_sound},      {"popup", m_popup},
        {"mirc", m_ircSupport},       {"privat", m_ircToSelf}, {"parsenews", m_articleTextOnly},
        {"public", m_ircToChannel},
    };
    for (const auto &[name, box] : boxes) {
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return box;
    }
    return nullptr;
}

QLineEdit *SetupPanel::editFor(const QString &key) const
{
    if (key.compare(QLatin1String("hpurl"), Qt::CaseInsensitive) == 0)
        return m_homePage;
    if (key.compare(QLatin1String("chan"), Qt::CaseInsensitive) == 0)
        return m_ircChannel;
    return nullptr;
}

QVariant SetupPanel::value(const QString &key) const
{
    if (QCheckBox *box = checkFor(key))
        return box->isChecked();
    if (QLineEdit *edit = editFor(key))
        return edit->text();
    if (key.compare(QLatin1String("intervall"), Qt::CaseInsensitive) == 0)
        return m_interval->value();
    // Colours travel as int in the QVariant, and setValue() turns them back with
    // WinColor(value.toInt()), so the two casts must stay a pair.
    if (key.compare(QLatin1String("colorread"), Qt::CaseInsensitive) == 0)
        return int(m_readColour->color());
    // Holds no value until sourceForKey() returns true, the only case in which it is read.
    NewsSource source;
    if (sourceForKey(key, false, &source))
        return m_subscribe[source]->isChecked();
    if (sourceForKey(key, true, &source))
        return int(m_colour[source]->color());
    return QVariant();
}

void SetupPanel::setValue(const QString &key, const QVariant &value)
{
    if (QCheckBox *box = checkFor(key)) {
        box->setChecked(value.toBool());
    } else if (QLineEdit *edit = editFor(key)) {
        edit->setText(value.toString());
    } else if (key.compare(QLatin1String("intervall"), Qt::CaseInsensitive) == 0) {
        m_interval->setValue(value.toInt()); // the slider clamps to 2..30
    } else if (key.compare(QLatin1String("colorread"), Qt::CaseInsensitive) == 0) {
        m_readColour->setColor(WinColor(value.toInt()));
    } else if (NewsSource source; sourceForKey(key, false, &source)) {
        m_subscribe[source]->setChecked(value.toBool());
    } else if (sourceForKey(key, true, &source)) {
        m_colour[source]->setColor(WinColor(value.toInt()));
    }
}

QColor SetupPanel::sourceColour(NewsSource source) const
{
    return m_colour[source]->qcolor();
}

QColor SetupPanel::readColour() const
{
    return m_readColour->qcolor();
}

void SetupPanel::resizeEvent(QResizeEvent *event)
{
    // The gradient is an ordinary child, so it covers the panel only because its geometry is set
    // on each resize.
    m_gradient->setGeometry(rect());
    arrange();
    QWidget::resizeEvent(event);
}

void SetupPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        keepCaptionsReadable();
    else if (event->type() == QEvent::FontChange)
        arrange();
}

// The widgets whose text is drawn straight on the gradient. A new label or check box has to be
// listed here to get its text colour adjusted; the edit fields are left out.
QList<QWidget *> SetupPanel::captions() const
{
    return {m_readColourLabel, m_autoUpdate,   m_intervalLabel,  m_startMinimized,  m_ownHomePage,
            m_alert,           m_sound,        m_popup,          m_articleTextOnly, m_ircSupport,
            m_ircToSelf,       m_ircToChannel, m_autostartButton};
}

void SetupPanel::keepCaptionsReadable()
{
    const QList<QColor> fill = {m_gradient->topColour(), m_gradient->bottomColour()};
    for (QWidget *caption : captions())
        keepTextReadableOn(caption, fill);
    // Follows the loop so that it picks up the button's text colour as the loop left it. Only the
    // bottom colour counts for the icon, as the button is designed at y 256 in a panel 289 high.
    m_autostartButton->setIcon(Glyphs::glyphOnFill(Glyphs::Glyph::Shortcut,
                                                   m_autostartButton->palette().color(QPalette::ButtonText),
                                                   fill.last()));
}

} // namespace kivo
