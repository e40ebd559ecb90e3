#pragma once

#include "archive/datainfolinks.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;

namespace kivo {

class DesktopOpener;
class GlyphButton;
class GradientPanel;
class LinkLabel;

// The notice shown when the archive cannot be opened because its database
// driver is missing: the archive needs one; two places to get one and a way
// to mail the maker. On Linux an extra line tells the actual cause.
class TfrmDataInfo : public QDialog
{
    Q_OBJECT
public:
    // Gets each address the links open; false when it could not be opened.
    // By default the desktop's program opens web and mail addresses, and
    // should that fail after it started, openFailed follows then.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit TfrmDataInfo(const QString &caption, QWidget *parent = nullptr);

    void setLinks(const DataInfoLinks &links);
    const DataInfoLinks &links() const { return m_links; }
    // An empty opener restores the default.
    void setUrlOpener(UrlOpener opener);

    // One German line below the notice; empty removes it. The window grows by
    // the line and keeps everything else where it is.
    void setCause(const QString &germanLine);
    QString cause() const;

    void setVisible(bool visible) override;

    // The size of the client area without a cause line.
    static constexpr int DesignWidth = 492;
    static constexpr int DesignHeight = 259;

    // What the three links do.
    void JvLinkLabel1Click();
    void JvLinkLabel2Click();
    void JvLinkLabel3Click();

signals:
    // The desktop could not open the address (no program for it), at once
    // or once its program ended.
    void openFailed(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;

private:
    QLabel *addLabel(const QString &name, int left, int top, const QString &text, const QFont &font,
                     int right = DesignWidth);
    LinkLabel *addLink(const QString &name, int left, int top, const QString &text, int pixelSize);
    void fitText(QLabel *label, const QFont &font, int right = DesignWidth);
    void openUrl(const QUrl &url);
    UrlOpener desktopOpener() const;
    void fitHeight();

    GradientPanel *m_background = nullptr;
    // The notice, four lines in the large font.
    QLabel *m_driverNeededLabel = nullptr;
    QLabel *m_extraDriverLabel = nullptr;
    QLabel *m_installHintLabel = nullptr;
    QLabel *m_restartHintLabel = nullptr;
    // The two places to get a driver.
    QLabel *m_firstOptionLabel = nullptr;
    LinkLabel *m_productPageLink = nullptr;
    QLabel *m_freeVersionLabel = nullptr;
    QLabel *m_secondOptionLabel = nullptr;
    LinkLabel *m_downloadLink = nullptr;
    QLabel *m_directLinkLabel = nullptr;
    // The small print and the mail link at its end.
    QLabel *m_untestedSystemsLabel = nullptr;
    QLabel *m_problemsLabel = nullptr;
    LinkLabel *m_mailLink = nullptr;
    GlyphButton *m_closeButton = nullptr;
    QLabel *m_causeLabel = nullptr;

    DataInfoLinks m_links;
    DesktopOpener *m_desktop = nullptr;
    UrlOpener m_opener;
};

} // namespace kivo
