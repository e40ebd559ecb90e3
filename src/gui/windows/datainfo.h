#pragma once

#include "archive/datainfolinks.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;

namespace kivo {

class GlyphButton;
class GradientPanel;
class LinkLabel;

} // namespace kivo

// The notice shown when the archive cannot be opened because its database
// driver is missing: the archive needs one; two places to get one and a way
// to mail the maker. On Linux an extra line tells the actual cause.
class TfrmDataInfo : public QDialog
{
    Q_OBJECT
public:
    // Gets each address the links open; QDesktopServices::openUrl by default.
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit TfrmDataInfo(const QString &caption, QWidget *parent = nullptr);

    void setLinks(const kivo::DataInfoLinks &links);
    const kivo::DataInfoLinks &links() const { return m_links; }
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

    kivo::GradientPanel *JvGradient1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    kivo::LinkLabel *JvLinkLabel1 = nullptr;
    kivo::LinkLabel *JvLinkLabel2 = nullptr;
    kivo::LinkLabel *JvLinkLabel3 = nullptr;
    kivo::GlyphButton *BCLose = nullptr;
    QLabel *lCause = nullptr;

    void JvLinkLabel1Click();
    void JvLinkLabel2Click();
    void JvLinkLabel3Click();

private:
    QLabel *addLabel(const QString &name, int left, int top, const QString &text, const QFont &font,
                     int right = DesignWidth);
    kivo::LinkLabel *addLink(const QString &name, int left, int top, const QString &text, int pixelSize);
    void fitText(QLabel *label, const QFont &font, int right = DesignWidth);
    void openUrl(const QUrl &url) const;
    void fitHeight();

    kivo::DataInfoLinks m_links;
    UrlOpener m_opener;
};
