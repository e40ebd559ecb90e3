#include "vorlixinfo.h"

#include "kit/wincolor.h"
#include "kit/glyphs.h"
#include "kit/fonts.h"
#include "kit/widgets.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

using namespace kivo;

namespace {

constexpr WinColor GradientTop = 14073244;  // light blue-grey
// The last two links share their rows with the close button, the
// redactions' line with the links.
constexpr int CloseButtonLeft = 303;
constexpr int SiteLinksLeft = 130;




void defaultOpener(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

} // namespace

TfrmVorlixInfo::TfrmVorlixInfo(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_opener(defaultOpener)
{
    setObjectName(QStringLiteral("frmVorlixInfo"));
    setWindowTitle(QStringLiteral("KivoVorlix - Info-"));
    setModal(true);
    setFont(DesignFonts::sans(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, WinColors::toQColor(WinColors::BtnFace, face));
    setPalette(face);
    setFixedSize(DesignWidth, DesignHeight);

    JvGradient1 = new GradientPanel(GradientTop, WinColors::BtnFace, this);
    JvGradient1->setObjectName(QStringLiteral("JvGradient1"));
    JvGradient1->setGeometry(rect());

    const QFont big = DesignFonts::sans(16);
    Label3 = addLabel(QStringLiteral("Label3"), 8, 8, QStringLiteral("Idee, Programmierung und Support:"), big,
                      DesignWidth);
    JvLinkLabel1 = addLink(QStringLiteral("JvLinkLabel1"), 8, 40, MakerAddress, DesignWidth);
    Label4 = addLabel(QStringLiteral("Label4"), 8, 72, QStringLiteral("Buttonskins erstellt durch:"), big,
                      DesignWidth);
    JvLinkLabel2 = addLink(QStringLiteral("JvLinkLabel2"), 8, 109, DesignerAddress, DesignWidth);

    const QFont narrow = DesignFonts::narrow(11);
    Label1 = addLabel(QStringLiteral("Label1"), 4, 124,
                      QStringLiteral("Das Copyright aller News Meldungen liegt bei den Redaktionen der  jeweilig"),
                      narrow, DesignWidth);
    Label2 = addLabel(QStringLiteral("Label2"), 4, 140,
                      QStringLiteral("abonierten RDF Channels. KivoEDV hat keinen Einfluss auf die Inhalte der "
                                     "News."),
                      narrow, DesignWidth);
    Label5 = addLabel(QStringLiteral("Label5"), 3, 157, QStringLiteral("Homepages der  Redakionen:"), narrow,
                      SiteLinksLeft);

    JvLinkLabel3 = addLink(QStringLiteral("JvLinkLabel3"), SiteLinksLeft, 159, HeiseAddress, DesignWidth);
    JvLinkLabel4 = addLink(QStringLiteral("JvLinkLabel4"), SiteLinksLeft, 175, GolemAddress, DesignWidth);
    JvLinkLabel5 = addLink(QStringLiteral("JvLinkLabel5"), SiteLinksLeft, 189, PcWeltAddress, CloseButtonLeft);
    JvLinkLabel6 = addLink(QStringLiteral("JvLinkLabel6"), SiteLinksLeft, 203, ComputerbaseAddress,
                           CloseButtonLeft);
    connect(JvLinkLabel1, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel1Click);
    connect(JvLinkLabel2, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel2Click);
    connect(JvLinkLabel3, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel3Click);
    connect(JvLinkLabel4, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel4Click);
    connect(JvLinkLabel5, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel5Click);
    connect(JvLinkLabel6, &LinkLabel::clicked, this, &TfrmVorlixInfo::JvLinkLabel6Click);

    BCLose = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Close), QStringLiteral("Fenster schliessen"),
                             JvGradient1);
    BCLose->setObjectName(QStringLiteral("BCLose"));
    BCLose->setGeometry(CloseButtonLeft, 193, 28, 29);
    connect(BCLose, &GlyphButton::clicked, this, &TfrmVorlixInfo::BCLoseClick);
}

QLabel *TfrmVorlixInfo::addLabel(const QString &name, int left, int top, const QString &text, const QFont &font,
                                 int right)
{
    auto *label = new QLabel(text, JvGradient1);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(false);
    label->move(left, top);
    DesignFonts::fitText(label, font, right);
    return label;
}

LinkLabel *TfrmVorlixInfo::addLink(const QString &name, int left, int top, const QString &address, int right)
{
    auto *link = new LinkLabel(QStringLiteral("http://") + QUrl(address).host(), JvGradient1);
    link->setObjectName(name);
    link->move(left, top);
    DesignFonts::fitText(link, DesignFonts::sans(11), right);
    return link;
}

void TfrmVorlixInfo::setUrlOpener(UrlOpener opener)
{
    m_opener = opener ? std::move(opener) : UrlOpener(defaultOpener);
}

void TfrmVorlixInfo::setVisible(bool visible)
{
    if (visible && !isVisible())
        centreOnScreen(this);
    QDialog::setVisible(visible);
}

void TfrmVorlixInfo::openAddress(const QString &address) const
{
    m_opener(QUrl(address));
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
    close();
}
