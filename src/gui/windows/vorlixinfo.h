#pragma once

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

// Who made the ticker, and where the news come from.
class TfrmVorlixInfo : public QDialog
{
    Q_OBJECT
public:
    // Gets each address the links open; QDesktopServices::openUrl by default.
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit TfrmVorlixInfo(QWidget *parent = nullptr);

    // An empty opener restores the default.
    void setUrlOpener(UrlOpener opener);

    void setVisible(bool visible) override;

    // The size of the client area.
    static constexpr int DesignWidth = 337;
    static constexpr int DesignHeight = 223;

    // The addresses behind the links, in the order of JvLinkLabel1 .. 6.
    static inline const QString MakerAddress = QStringLiteral("http://www.kivoedv.de");
    static inline const QString DesignerAddress = QStringLiteral("http://www.buttonskins.de");
    static inline const QString HeiseAddress = QStringLiteral("http://www.heise.de");
    static inline const QString GolemAddress = QStringLiteral("http://www.golem.de");
    static inline const QString PcWeltAddress = QStringLiteral("http://www.pcwelt.de");
    static inline const QString ComputerbaseAddress = QStringLiteral("http://www.computerbase.de");

    kivo::GradientPanel *JvGradient1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    kivo::LinkLabel *JvLinkLabel1 = nullptr;
    kivo::LinkLabel *JvLinkLabel2 = nullptr;
    kivo::LinkLabel *JvLinkLabel3 = nullptr;
    kivo::LinkLabel *JvLinkLabel4 = nullptr;
    kivo::LinkLabel *JvLinkLabel5 = nullptr;
    kivo::LinkLabel *JvLinkLabel6 = nullptr;
    kivo::GlyphButton *BCLose = nullptr;

    void JvLinkLabel1Click();
    void JvLinkLabel2Click();
    void JvLinkLabel3Click();
    void JvLinkLabel4Click();
    void JvLinkLabel5Click();
    void JvLinkLabel6Click();
    void BCLoseClick();

private:
    QLabel *addLabel(const QString &name, int left, int top, const QString &text, const QFont &font, int right);
    kivo::LinkLabel *addLink(const QString &name, int left, int top, const QString &address, int right);
    void openAddress(const QString &address) const;

    UrlOpener m_opener;
};
