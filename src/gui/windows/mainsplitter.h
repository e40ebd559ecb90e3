#pragma once

#include "kit/widgets.h"

namespace kivo {

class BrowserView;
class NewsColumn;
class Program;

// The main window's two halves: the news column on the left, the embedded
// browser on the right, with the splitter between them. The column takes
// its share of the window's width, the browser the rest.
class MainSplitter : public AskingSplitter
{
    Q_OBJECT
public:
    MainSplitter(Program &program, QWidget *parent);

    NewsColumn &column() const { return *m_column; }
    BrowserView &browser() const { return *m_browser; }
    // The column's width for a window this wide outside: the width divided
    // by 2.56, rounded to the nearest, halves to the even neighbour.
    static int columnWidth(int outerWidth);
    void fitTo(int outerWidth, int innerWidth);
    // A drag of the handle to give the column this width: refused above 410
    // and below 240 pixels; the setup button shows from 385 on, even when
    // the width is refused.
    bool canResizeColumn(int newWidth);

private:
    NewsColumn *m_column = nullptr;
    BrowserView *m_browser = nullptr;
};

} // namespace kivo
