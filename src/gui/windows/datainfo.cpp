#include "datainfo.h"

#include "kit/wincolor.h"
#include "kit/glyphs.h"
#include "kit/fonts.h"
#include "kit/widgets.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

using namespace kivo;

namespace {

constexpr WinColor GradientTop = 14073244;  // light blue-grey
const QColor CauseColour(128, 0, 0);
constexpr int CauseTop = 256;
constexpr int CauseLeft = 4;
// The mail link follows the last line of text.
constexpr int MailLinkLeft = 416;



void defaultOpener(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

} // namespace

TfrmDataInfo::TfrmDataInfo(const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_opener(defaultOpener)
{
    setObjectName(QStringLiteral("frmDataInfo"));
    setWindowTitle(caption);
    setModal(true);
    setFont(DesignFonts::sans(11));

    JvGradient1 = new GradientPanel(GradientTop, WinColors::BtnFace, this);
    JvGradient1->setObjectName(QStringLiteral("JvGradient1"));

    const QFont big = DesignFonts::sans(16);
    Label3 = addLabel(QStringLiteral("Label3"), 0, 0,
                      QStringLiteral("Für die Datenbank und Archivierungsfunktion brauchen Sie einen"), big);
    Label1 = addLabel(QStringLiteral("Label1"), 0, 24, QStringLiteral("zusätzlichen Datenbanktreiber."), big);
    Label2 = addLabel(QStringLiteral("Label2"), 0, 48,
                      QStringLiteral("Klicken Sie einen der folgenden Links und installieren Sie den Treiber"), big);
    Label5 = addLabel(QStringLiteral("Label5"), 0, 72,
                      QStringLiteral("nach Herstellerangaben. Starten Sie dann KivoVorlix neu."), big);
    Label6 = addLabel(QStringLiteral("Label6"), 8, 102, QStringLiteral("Treiberoption 1:"), font());
    Label4 = addLabel(QStringLiteral("Label4"), 88, 136, QStringLiteral("(Download Free Version 5)"), font());
    Label7 = addLabel(QStringLiteral("Label7"), 8, 158, QStringLiteral("Treiberoption 2:"), font());
    Label8 = addLabel(QStringLiteral("Label8"), 112, 200, QStringLiteral("(Direktlink)"), font());
    Label9 = addLabel(QStringLiteral("Label9"), 4, 224,
                      QStringLiteral("Da es unmöglich ist alle möglichen Windowskonfigurationen zu testen, ist es "
                                     "möglich das nur einer der beiden Treiber"),
                      DesignFonts::narrow(11));
    Label10 = addLabel(QStringLiteral("Label10"), 5, 237,
                       QStringLiteral("auf Ihrem System  funktioniert. Falls Sie Probleme mit der Installation der "
                                      "Datenbanktreiber haben -> "),
                       DesignFonts::narrow(11), MailLinkLeft);

    JvLinkLabel1 = addLink(QStringLiteral("JvLinkLabel1"), 2, 118,
                           QStringLiteral("zstylegroup IBOLE Treiber Homepage besuchen"), 13);
    JvLinkLabel2 = addLink(QStringLiteral("JvLinkLabel2"), 2, 179, QString(), 13);
    JvLinkLabel3 = addLink(QStringLiteral("JvLinkLabel3"), MailLinkLeft, 238, QStringLiteral("KivoEDV Mailen"), 11);
    connect(JvLinkLabel1, &LinkLabel::clicked, this, &TfrmDataInfo::JvLinkLabel1Click);
    connect(JvLinkLabel2, &LinkLabel::clicked, this, &TfrmDataInfo::JvLinkLabel2Click);
    connect(JvLinkLabel3, &LinkLabel::clicked, this, &TfrmDataInfo::JvLinkLabel3Click);

    BCLose = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Close), QStringLiteral("Fenster schliessen"),
                             JvGradient1);
    BCLose->setObjectName(QStringLiteral("BCLose"));
    BCLose->setGeometry(463, 188, 28, 29);
    connect(BCLose, &GlyphButton::clicked, this, &QDialog::reject);

    lCause = new QLabel(JvGradient1);
    lCause->setObjectName(QStringLiteral("lCause"));
    lCause->setTextFormat(Qt::PlainText);
    lCause->setWordWrap(true);
    QPalette causePalette = lCause->palette();
    causePalette.setColor(QPalette::WindowText, CauseColour);
    lCause->setPalette(causePalette);
    lCause->hide();

    setLinks(m_links);
    fitHeight();
}

QLabel *TfrmDataInfo::addLabel(const QString &name, int left, int top, const QString &text, const QFont &font,
                              int right)
{
    auto *label = new QLabel(text, JvGradient1);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    fitText(label, font, right);
    return label;
}

LinkLabel *TfrmDataInfo::addLink(const QString &name, int left, int top, const QString &text, int pixelSize)
{
    auto *link = new LinkLabel(text, JvGradient1);
    link->setObjectName(name);
    link->move(left, top);
    fitText(link, DesignFonts::sans(pixelSize));
    return link;
}

void TfrmDataInfo::fitText(QLabel *label, const QFont &font, int right)
{
    DesignFonts::fitText(label, font, right);
}

void TfrmDataInfo::setLinks(const DataInfoLinks &links)
{
    m_links = links;
    JvLinkLabel2->setText(QStringLiteral("IbOleDB von ") + m_links.downloadUrl().host());
    fitText(JvLinkLabel2, DesignFonts::sans(13));
}

void TfrmDataInfo::setUrlOpener(UrlOpener opener)
{
    m_opener = opener ? std::move(opener) : UrlOpener(defaultOpener);
}

void TfrmDataInfo::setCause(const QString &germanLine)
{
    lCause->setText(germanLine);
    fitHeight();
}

QString TfrmDataInfo::cause() const
{
    return lCause->text();
}

void TfrmDataInfo::fitHeight()
{
    int height = DesignHeight;
    if (lCause->text().isEmpty()) {
        lCause->hide();
    } else {
        const int width = DesignWidth - 2 * CauseLeft;
        lCause->setGeometry(CauseLeft, CauseTop, width, lCause->heightForWidth(width));
        lCause->show();
        height += lCause->height();
    }
    setFixedSize(DesignWidth, height);
    JvGradient1->setGeometry(rect());
}

void TfrmDataInfo::setVisible(bool visible)
{
    if (visible && !isVisible())
        centreOnScreen(this);
    QDialog::setVisible(visible);
}

void TfrmDataInfo::openUrl(const QUrl &url) const
{
    m_opener(url);
}

void TfrmDataInfo::JvLinkLabel1Click()
{
    openUrl(m_links.productPageUrl());
}

void TfrmDataInfo::JvLinkLabel2Click()
{
    openUrl(m_links.downloadUrl());
}

void TfrmDataInfo::JvLinkLabel3Click()
{
    openUrl(m_links.mailUrl());
}
