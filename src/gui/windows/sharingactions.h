#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace kivo {

class DesktopOpener;

// The toolbar's sharing buttons on the chosen headline: its title and link
// to the clipboard, its link to the desktop's web browser.
class SharingActions : public QObject
{
    Q_OBJECT
public:
    // `chosen` gives the chosen headline's title and link, false for none.
    using Chosen = std::function<bool(QString *title, QString *link)>;
    SharingActions(Chosen chosen, QObject *parent);

    void BtnClipClick();
    void btnBrowseClick();
    // The address the desktop opens for a stored link: http or https only.
    static QUrl externalUrl(const QString &link);
    // Tests replace the desktop's "open" (false when it could not open the
    // address); an empty function restores it, which reports a failure of
    // the desktop's program after it started, too.
    void setExternalOpener(std::function<bool(const QUrl &)> opener);

signals:
    // The desktop could not open the address.
    void openFailed(const QUrl &url);

private:
    Chosen m_chosen;
    std::function<bool(const QUrl &)> m_openExternal;
    DesktopOpener *m_desktop = nullptr;
};

} // namespace kivo
