#pragma once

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

// Who made the ticker, and where the news come from.
class TfrmVorlixInfo : public QDialog
{
    Q_OBJECT
public:
    // Gets each address the links open; false when it could not be opened.
    // By default the desktop's program opens it, and should that fail after
    // it started, openFailed follows then.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit TfrmVorlixInfo(QWidget *parent = nullptr);

    // An empty opener restores the default.
    void setUrlOpener(UrlOpener opener);

    void setVisible(bool visible) override;

    // The size of the client area.
    static constexpr int DesignWidth = 337;
    static constexpr int DesignHeight = 223;

    // The addresses behind the links, from top to bottom.
    static inline const QString MakerAddress = QStringLiteral("http://www.kivoedv.de");
    static inline const QString DesignerAddress = QStringLiteral("http://www.buttonskins.de");
    static inline const QString HeiseAddress = QStringLiteral("http://www.heise.de");
    static inline const QString GolemAddress = QStringLiteral("http://www.golem.de");
    static inline const QString PcWeltAddress = QStringLiteral("http://www.pcwelt.de");
    static inline const QString ComputerbaseAddress = QStringLiteral("http://www.computerbase.de");

    // What the links and the close button do.
    void JvLinkLabel1Click();
    void JvLinkLabel2Click();
    void JvLinkLabel3Click();
    void JvLinkLabel4Click();
    void JvLinkLabel5Click();
    void JvLinkLabel6Click();
    void BCLoseClick();

signals:
    // The desktop could not open the address (no program for it), at once
    // or once its program ended.
    void openFailed(const QUrl &url);

private:
    QLabel *addLabel(const QString &name, int left, int top, const QString &text, const QFont &font, int right);
    LinkLabel *addLink(const QString &name, int left, int top, const QString &address, int right);
    void openAddress(const QString &address);
    UrlOpener desktopOpener() const;

    GradientPanel *m_background = nullptr;
    QLabel *m_makerHeading = nullptr;
    LinkLabel *m_makerLink = nullptr;
    QLabel *m_designerHeading = nullptr;
    LinkLabel *m_designerLink = nullptr;
    // Two lines on the copyright of the news.
    QLabel *m_copyrightLabel = nullptr;
    QLabel *m_disclaimerLabel = nullptr;
    QLabel *m_newsroomsLabel = nullptr;
    LinkLabel *m_heiseLink = nullptr;
    LinkLabel *m_golemLink = nullptr;
    LinkLabel *m_pcWeltLink = nullptr;
    LinkLabel *m_computerbaseLink = nullptr;
    GlyphButton *m_closeButton = nullptr;

    DesktopOpener *m_desktop = nullptr;
    UrlOpener m_opener;
};

} // namespace kivo
