#include "desktopfit.h"

#include "browserview.h"
#include "kit/accessibilitybus.h"
#include "ticker/ticker.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kivo {

DesktopFit::DesktopFit(Ticker &ticker, BrowserView &browser, QObject *parent)
    : QObject(parent)
    , m_ticker(ticker)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("desktopFit"));
    m_browser.setPageScripts(m_ticker.browserSettings().javaScript);
    // Every widget hears of a new application palette; the browser is one.
    m_browser.installEventFilter(this);
    followPalette();
    AccessibilityBus::followLateSwitchOn();
}

bool DesktopFit::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

bool DesktopFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_browser
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
        followPalette();
    return QObject::eventFilter(watched, event);
}

void DesktopFit::followPalette()
{
    // Qt 6.4 cannot tell the desktop's dark mode, nor tell the engine: the
    // palette the program runs in decides.
    const bool dark = isDark(QGuiApplication::palette());
    m_ticker.setDarkPages(dark);
    m_browser.setDarkPages(dark);
}

} // namespace kivo
