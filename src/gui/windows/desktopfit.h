#pragma once

#include <QObject>

namespace kivo {

class BrowserView;
class Ticker;

// Fits the main window's browser to the desktop it runs on: the program's
// own pages follow the palette the program was given (dark for a dark
// window colour, also when the palette changes while it runs), the web
// pages run their scripts as section BROWSER of the settings says, and the
// program shows itself to a screen reader that is switched on only after
// the start. Made once the settings are loaded; owned by its parent.
class DesktopFit : public QObject
{
    Q_OBJECT
public:
    DesktopFit(Ticker &ticker, BrowserView &browser, QObject *parent);

    // A palette whose window colour is dark.
    static bool isDark(const QPalette &palette);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followPalette();

    Ticker &m_ticker;
    BrowserView &m_browser;
};

} // namespace kivo
