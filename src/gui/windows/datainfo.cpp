/*
 * Builds a fixed-size dialog of labels and links at set pixel positions and opens the address
 * behind a clicked link. Clicks go through openUrl to m_opener, which is the desktop's opener
 * unless the caller sets another; a failure comes out as openFailed. The addresses live in m_links
 * and are read at the moment of the click. An optional cause line at the bottom is the one part
 * that changes the window's height, and fitHeight works that out.
 */
#include "datainfo.h"

#include "kit/desktopopener.h"
#include "kit/wincolor.h"
#include "kit/glyphs.h"
#include "kit/fonts.h"
#include "kit/widgets.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

namespace kivo {

namespace {

constexpr WinColor GradientTop = 14073244; // light blue-grey
const QColor CauseColour(128, 0, 0);
// Starts 3 pixels above the bottom of the plain window (259). The window grows by the full height
// of the line, so the same 3 pixels stay free below it.
constexpr int CauseTop = 256;
constexpr int CauseLeft = 4;
// The mail link follows the last line of text.
constexpr int MailLinkLeft = 416;

} // namespace

// m_desktop must stay declared before m_opener in the class: members are initialised in that
// order, and desktopOpener() copies the m_desktop pointer.
TfrmDataInfo::TfrmDataInfo(const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_desktop(new DesktopOpener(this))
    , m_opener(desktopOpener())
{
    setObjectName(QStringLiteral("frmDataInfo"));
    m_desktop->setObjectName(QStringLiteral("desktopOpener"));
    // Brings in failures that show up only after the opener has returned true; openUrl reports
    // those known at once.
    connect(m_desktop, &DesktopOpener::notOpened, this, &TfrmDataInfo::openFailed);
    setWindowTitle(caption);
    setModal(true);
    setFont(DesignFonts::sans(11));

    m_background = new GradientPanel(GradientTop, WinColors::BtnFace, this);
    m_background->setObjectName(QStringLiteral("background"));

    const QFont big = DesignFonts::sans(16);
    m_driverNeededLabel = addLabel(QStringLiteral("driverNeededLabel"), 0, 0,
                                   QStringLiteral("Für die Datenbank und Archivierungsfunktion brauchen Sie einen"),
                                   big);
    m_extraDriverLabel = addLabel(QStringLiteral("extraDriverLabel"), 0, 24,
                                  QStringLiteral("zusätzlichen Datenbanktreiber."), big);
    m_installHintLabel = addLabel(QStringLiteral("installHintLabel"), 0, 48,
                                  QStringLiteral(
                                      "Klicken Sie einen der folgenden Links und installieren Sie den Treiber"),
                                  big);
    m_restartHintLabel = addLabel(QStringLiteral("restartHintLabel"), 0, 72,
                                  QStringLiteral("nach Herstellerangaben. Starten Sie dann KivoVorlix neu."), big);
    m_firstOptionLabel = addLabel(QStringLiteral("firstOptionLabel"), 8, 102, QStringLiteral("Treiberoption 1:"),
                                  font());
    m_freeVersionLabel = addLabel(QStringLiteral("freeVersionLabel"), 88, 136,
                                  QStringLiteral("(Download Free Version 5)"), font());
    m_secondOptionLabel = addLabel(QStringLiteral("secondOptionLabel"), 8, 158, QStringLiteral("Treiberoption 2:"),
                                   font());
    m_directLinkLabel = addLabel(QStringLiteral("directLinkLabel"), 112, 200, QStringLiteral("(Direktlink)"), font());
    m_untestedSystemsLabel = addLabel(QStringLiteral("untestedSystemsLabel"), 4, 224,
                                      QStringLiteral(
                                          "Da es unmöglich ist alle möglichen Windowskonfigurationen zu testen, ist es "
                                          "möglich das nur einer der beiden Treiber"),
                                      DesignFonts::narrow(11));
    // Its right limit is the left edge of the mail link instead of the window's width, as the two
    // share a line.
    m_problemsLabel = addLabel(QStringLiteral("problemsLabel"), 5, 237,
                               QStringLiteral("auf Ihrem System  funktioniert. Falls Sie Probleme mit der "
                                              "Installation der Datenbanktreiber haben -> "),
                               DesignFonts::narrow(11), MailLinkLeft);

    m_productPageLink = addLink(QStringLiteral("productPageLink"), 2, 118,
                                QStringLiteral("zstylegroup IBOLE Treiber Homepage besuchen"), 13);
    // Has no text yet; setLinks at the end of the constructor writes it, since it names the host
    // of the address.
    m_downloadLink = addLink(QStringLiteral("downloadLink"), 2, 179, QString(), 13);
    m_mailLink = addLink(QStringLiteral("mailLink"), MailLinkLeft, 238, QStringLiteral("KivoEDV Mailen"), 11);
    connect(m_productPageLink, &LinkLabel::clicked, this, &TfrmDataInfo::JvLinkLabel1Click);
    connect(m_downloadLink, &LinkLabel::clicked, this, &TfrmDataInfo::JvLinkLabel2Click);
    connect(m_mailLink, &LinkLabel::clicked, this, &TfrmDataInfo::JvLinkLabel3Click);

    m_closeButton = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Close), QStringLiteral("Fenster schliessen"),
                                    m_background);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(463, 188, 28, 29);
    connect(m_closeButton, &GlyphButton::clicked, this, &QDialog::reject);

    m_causeLabel = new QLabel(m_background);
    m_causeLabel->setObjectName(QStringLiteral("causeLabel"));
    m_causeLabel->setTextFormat(Qt::PlainText);
    m_causeLabel->setWordWrap(true);
    // Changes a copy of the label's palette, so only the text colour differs from the rest of the
    // dialog.
    QPalette causePalette = m_causeLabel->palette();
    causePalette.setColor(QPalette::WindowText, CauseColour);
    m_causeLabel->setPalette(causePalette);
    m_causeLabel->hide();

    // Passes the member to itself just to fill in the download link's text. This and fitHeight use
    // the widgets made above, so both must come last.
    setLinks(m_links);
    fitHeight();
}

// `right` is a position within the panel, not a width. The panel is the label's parent and deletes
// it.
QLabel *TfrmDataInfo::addLabel(const QString &name, int left, int top, const QString &text, const QFont &font,
                               int right)
{
    auto *label = new QLabel(text, m_background);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    fitText(label, font, right);
    return label;
}

LinkLabel *TfrmDataInfo::addLink(const QString &name, int left, int top, const QString &text, int pixelSize)
{
    auto *link = new LinkLabel(text, m_background);
    link->setObjectName(name);
    link->move(left, top);
    fitText(link, DesignFonts::sans(pixelSize));
    return link;
}

void TfrmDataInfo::fitText(QLabel *label, const QFont &font, int right)
{
    DesignFonts::fitText(label, font, right);
}

// The text is fitted again because its length changes with the host name. The other two links keep
// their text and just open the new addresses.
void TfrmDataInfo::setLinks(const DataInfoLinks &links)
{
    m_links = links;
    m_downloadLink->setText(QStringLiteral("IbOleDB von ") + m_links.downloadUrl().host());
    fitText(m_downloadLink, DesignFonts::sans(13));
}

// The function holds a bare pointer to m_desktop, a child of this dialog, so a copy of it must not
// be called after the dialog is gone.
TfrmDataInfo::UrlOpener TfrmDataInfo::desktopOpener() const
{
    return [desktop = m_desktop](const QUrl &url) { return desktop->open(url); };
}

void TfrmDataInfo::setUrlOpener(UrlOpener opener)
{
    // Keeps m_opener callable at all times; openUrl calls it without a check, and calling an empty
    // std::function throws.
    m_opener = opener ? std::move(opener) : desktopOpener();
}

void TfrmDataInfo::setCause(const QString &germanLine)
{
    m_causeLabel->setText(germanLine);
    fitHeight();
}

QString TfrmDataInfo::cause() const
{
    return m_causeLabel->text();
}

void TfrmDataInfo::fitHeight()
{
    int height = DesignHeight;
    // Goes by the text and not by the label's visibility, since a child of a dialog not yet shown
    // counts as invisible in any case.
    if (m_causeLabel->text().isEmpty()) {
        m_causeLabel->hide();
    } else {
        const int width = DesignWidth - 2 * CauseLeft;
        m_causeLabel->setGeometry(CauseLeft, CauseTop, width, m_causeLabel->heightForWidth(width));
        m_causeLabel->show();
        height += m_causeLabel->height();
    }
    // The fixed size replaces the one before, so the window also shrinks back when the cause is
    // removed. The background does not follow by a layout and has to be resized by hand.
    setFixedSize(DesignWidth, height);
    m_background->setGeometry(rect());
}

// Centres before the window appears, so that it does not jump. A repeated setVisible(true) neither
// centres it again nor brings it forward, and a dialog the user has moved stays where it is.
void TfrmDataInfo::setVisible(bool visible)
{
    if (visible && !isVisible())
        centreOnScreen(this);
    // Has to be worked out before the base call, after which isVisible() no longer tells a first
    // showing from a repeated one.
    const bool showing = visible && !isVisible();
    QDialog::setVisible(visible);
    if (showing)
        bringBoxForward(this);
}

void TfrmDataInfo::changeEvent(QEvent *event)
{
    // The base class handles the event first, so the new window state has been processed before it
    // is refused.
    QDialog::changeEvent(event);
    // A fixed dialog: the program waits for its answer, so it must not go
    // out of sight.
    refuseWindowStates(this, event, Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Reports only a failure the opener returns at once. With the desktop's opener, a true result can
// still be followed by openFailed.
void TfrmDataInfo::openUrl(const QUrl &url)
{
    if (!m_opener(url))
        emit openFailed(url);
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

} // namespace kivo
