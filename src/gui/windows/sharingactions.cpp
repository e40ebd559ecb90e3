/*
 * Copies the chosen headline to the clipboard or opens its link outside the program. Both actions
 * ask the same callback for the headline and stop when it returns false. A link passes
 * externalUrl() before the opener gets it, and openFailed goes out when the opener returns false
 * or the desktop opener reports a failure later.
 */
#include "sharingactions.h"

#include "archive/searchterms.h"
#include "feeds/headline.h"
#include "kit/desktopopener.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kivo {

SharingActions::SharingActions(Chosen chosen, QObject *parent)
    : QObject(parent)
    , m_chosen(std::move(chosen))
{
    setExternalOpener({});
}

void SharingActions::BtnClipClick()
{
    QString title;
    QString link;
    if (!m_chosen(&title, &link))
        return; // nothing to copy: the clipboard keeps what it holds
    QGuiApplication::clipboard()->setText(clipboardText(title, link));
}

QUrl SharingActions::externalUrl(const QString &link)
{
    // The desktop's browser gets only addresses that read the same in every
    // program: strictly formed.
    const QUrl url = webAddressForLink(link);
    // The address is parsed a second time in strict mode, because QUrl's default mode repairs
    // malformed text. An invalid result ends btnBrowseClick() without a signal.
    if (!url.isValid() || !QUrl(addressForLink(link), QUrl::StrictMode).isValid())
        return QUrl();
    return url;
}

void SharingActions::btnBrowseClick()
{
    QString title;
    QString link;
    if (!m_chosen(&title, &link))
        return;
    const QUrl url = externalUrl(link);
    if (url.isValid() && !m_openExternal(url))
        emit openFailed(url);
}

void SharingActions::setExternalOpener(std::function<bool(const QUrl &)> opener)
{
    if (opener) {
        m_openExternal = std::move(opener);
        return;
    }
    // Made once and kept, so restoring the desktop repeatedly does not connect notOpened twice.
    if (!m_desktop) {
        m_desktop = new DesktopOpener(this);
        m_desktop->setObjectName(QStringLiteral("desktopOpener"));
        connect(m_desktop, &DesktopOpener::notOpened, this, &SharingActions::openFailed);
    }
    m_openExternal = [desktop = m_desktop](const QUrl &url) { return desktop->open(url); };
}

} // namespace kivo
