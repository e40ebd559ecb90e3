/*
 * Builds a fixed-size info dialog by hand: labels and links at set positions on a gradient panel,
 * and a close button. A click on a link runs that link's slot, which hands the full address to
 * openAddress() and so to the current opener. That is the desktop's unless setUrlOpener() has put
 * another in its place. openFailed covers an opener that returns false as well as a failure the
 * desktop opener reports later.
 */
#include "vorlixinfo.h"

#include "kit/desktopopener.h"
#include "kit/wincolor.h"
#include "kit/glyphs.h"
#include "kit/fonts.h"
#include "kit/widgets.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

namespace kivo {

namespace {

constexpr WinColor GradientTop = 14073244; // light blue-grey
// The last two links share their rows with the close button, the
// redactions' line with the links.
constexpr int CloseButtonLeft = 303;
constexpr int SiteLinksLeft = 130;

} // namespace

TfrmVorlixInfo::TfrmVorlixInfo(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_desktop(new DesktopOpener(this))
    , m_opener(desktopOpener())
{
    setObjectName(QStringLiteral("frmVorlixInfo"));
    m_desktop->setObjectName(QStringLiteral("desktopOpener"));
    // Connected once for the dialog's lifetime: setUrlOpener() replaces only the function, so
    // m_desktop stays ready to be used again.
    connect(m_desktop, &DesktopOpener::notOpened, this, &TfrmVorlixInfo::openFailed);
    setWindowTitle(QStringLiteral("KivoVorlix - Info-"));
    setModal(true);
    setFont(DesignFonts::sans(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, WinColors::toQColor(WinColors::BtnFace, face));
    setPalette(face);
    setFixedSize(DesignWidth, DesignHeight);

    // The parent of the labels, links and button, so it has to exist before them. It fills the
    // dialog, which makes its coordinates the dialog's own.
    m_background = new GradientPanel(GradientTop, WinColors::BtnFace, this);
    m_background->setObjectName(QStringLiteral("background"));
    m_background->setGeometry(rect());

    const QFont big = DesignFonts::sans(16);
    m_makerHeading = addLabel(QStringLiteral("makerHeading"), 8, 8, QStringLiteral("Idee, Programmierung und Support:"),
                              big, DesignWidth);
    m_makerLink = addLink(QStringLiteral("makerLink"), 8, 40, MakerAddress, DesignWidth);
    m_designerHeading = addLabel(QStringLiteral("designerHeading"), 8, 72,
                                 QStringLiteral("Buttonskins erstellt durch:"), big, DesignWidth);
    m_designerLink = addLink(QStringLiteral("designerLink"), 8, 109, DesignerAddress, DesignWidth);

    const QFont narrow = DesignFonts::narrow(11);
    m_copyrightLabel = addLabel(QStringLiteral("copyrightLabel"), 4, 124,
                                QStringLiteral(
                                    "Das Copyright aller News Meldungen liegt bei den Redaktionen der  jeweilig"),
                                narrow, DesignWidth);
    m_disclaimerLabel = addLabel(QStringLiteral("disclaimerLabel"), 4, 140,
                                 QStringLiteral(
                                     "abonierten RDF Channels. KivoEDV hat keinen Einfluss auf die Inhalte der News."),
                                 narrow, DesignWidth);
    // Ends where the links' column begins, at 130, instead of at the dialog's edge.
    m_newsroomsLabel = addLabel(QStringLiteral("newsroomsLabel"), 3, 157, QStringLiteral("Homepages der  Redakionen:"),
                                narrow, SiteLinksLeft);

    m_heiseLink = addLink(QStringLiteral("heiseLink"), SiteLinksLeft, 159, HeiseAddress, DesignWidth);
    m_golemLink = addLink(QStringLiteral("golemLink"), SiteLinksLeft, 175, GolemAddress, DesignWidth);
    // The close button takes the height from 193 to 222, starting at x 303. The links at 189 and
    // 203 reach into it and stop there; those at 159 and 175 may run to the dialog's edge.
    m_pcWeltLink = addLink(QStringLiteral("pcWeltLink"), SiteLinksLeft, 189, PcWeltAddress, CloseButtonLeft);
    m_computerbaseLink = addLink(QStringLiteral("computerbaseLink"), SiteLinksLeft, 203, ComputerbaseAddress,
                                 CloseButtonLeft);
    // Each slot names its address itself. To point a link elsewhere, change both the constant
    // given to addLink() and the one in its slot, or the text and the page opened will differ.
    connect(m_makerLink, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel1Click);
    connect(m_designerLink, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel2Click);
    connect(m_heiseLink, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel3Click);
    connect(m_golemLink, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel4Click);
    connect(m_pcWeltLink, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel5Click);
    connect(m_computerbaseLink, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel6Click);

    m_closeButton = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Close), QStringLiteral("Fenster schliessen"),
                                    m_background);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(CloseButtonLeft, 193, 28, 29);
    connect(m_closeButton, &GlyphButton::clicked, this, &TfrmVorlixInfo::BCLoseClick);
}

// The last argument is the x of the right edge the text is fitted to, not a width.
QLabel *TfrmVorlixInfo::addLabel(const QString &name, int left, int top, const QString &text, const QFont &font,
                                 int right)
{
    auto *label = new QLabel(text, m_background);
    label->setObjectName(name);
    // Keeps QLabel from detecting markup in the text by itself.
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(false);
    label->move(left, top);
    DesignFonts::fitText(label, font, right);
    return label;
}

LinkLabel *TfrmVorlixInfo::addLink(const QString &name, int left, int top, const QString &address, int right)
{
    auto *link = new LinkLabel(QStringLiteral("http://") + QUrl(address).host(), m_background);
    link->setObjectName(name);
    link->move(left, top);
    DesignFonts::fitText(link, DesignFonts::sans(11), right);
    return link;
}

TfrmVorlixInfo::UrlOpener TfrmVorlixInfo::desktopOpener() const
{
    // The pointer is copied when this is called, so m_desktop must be set before the constructor
    // fills m_opener from here.
    return [desktop = m_desktop](const QUrl &url) { return desktop->open(url); };
}

void TfrmVorlixInfo::setUrlOpener(UrlOpener opener)
{
    // An empty function brings the desktop's opener back, so m_opener can be called without a
    // check.
    m_opener = opener ? std::move(opener) : desktopOpener();
}

void TfrmVorlixInfo::setVisible(bool visible)
{
    // Only on the way from hidden to visible: a repeated show leaves the dialog where the user has
    // moved it. show(), open() and exec() all come through here.
    if (visible && !isVisible())
        centreOnScreen(this);
    QDialog::setVisible(visible);
}

void TfrmVorlixInfo::openAddress(const QString &address)
{
    const QUrl url(address);
    // False means the failure is known at once; one that shows only later comes through notOpened
    // instead.
    if (!m_opener(url))
        emit openFailed(url);
}

void TfrmVorlixInfo::JvLinkLabel1Click()
{
    openAddress(MakerAddress);
}

void TfrmVorlixInfo::JvLinkLabel2Click()
{
    openAddress(DesignerAddress);
}

void TfrmVorlixInfo::JvLinkLabel3Click()
{
    openAddress(HeiseAddress);
}

void TfrmVorlixInfo::JvLinkLabel4Click()
{
    openAddress(GolemAddress);
}

void TfrmVorlixInfo::JvLinkLabel5Click()
{
    openAddress(PcWeltAddress);
}

void TfrmVorlixInfo::JvLinkLabel6Click()
{
    openAddress(ComputerbaseAddress);
}

void TfrmVorlixInfo::BCLoseClick()
{
    // Closing hides the dialog, and showing the same one again centres it anew.
    close();
}

} // namespace kivo
