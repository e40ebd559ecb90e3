/*
 * Puts the news column and the browser panel side by side and rules on the column's width. The
 * callback handed to setCanResize answers for a proposed width and switches the setup button as it
 * does so, while fitTo sets both widths straight from the window's size.
 */
#include "mainsplitter.h"

#include "windows/browserview.h"
#include "windows/maintoolbar.h"
#include "windows/newscolumn.h"

#include <QVBoxLayout>

#include <cmath>

namespace kivo {

MainSplitter::MainSplitter(Program &program, QWidget *parent)
    : AskingSplitter(parent)
{
    setObjectName(QStringLiteral("splitter"));
    m_column = new NewsColumn(program, this);

    auto *browserPanel = new QWidget(this);
    browserPanel->setObjectName(QStringLiteral("browserPanel"));
    auto *right = new QVBoxLayout(browserPanel);
    right->setContentsMargins(0, 0, 0, 0);
    m_browser = new BrowserView(browserPanel);
    right->addWidget(m_browser);

    addWidget(m_column);
    addWidget(browserPanel);
    setStretchFactor(1, 1);
    setCanResize([this](int newWidth) { return canResizeColumn(newWidth); });
}

bool MainSplitter::canResizeColumn(int newWidth)
{
    bool accept = newWidth <= 410;
    m_column->toolbar().button(MainToolbar::Setup)->setVisible(newWidth >= 385);
    if (newWidth < 240)
        accept = false;
    return accept;
}

int MainSplitter::columnWidth(int outerWidth)
{
    return int(std::nearbyint(outerWidth / 2.56));
}

void MainSplitter::fitTo(int outerWidth, int innerWidth)
{
    const int newsWidth = columnWidth(outerWidth);
    // Until the splitter has a width of its own, the window's inner width stands in.
    const int total = width() > 0 ? width() : innerWidth;
    // An outer width of 1024 gives the column 400; the browser gets what the handle leaves.
    setSizes({newsWidth, std::max(0, total - newsWidth - handleWidth())});
}

} // namespace kivo
