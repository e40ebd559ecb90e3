#include "mainkeys.h"

#include "windows/archiveview.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"
#include "windows/newscolumn.h"
#include "windows/sharingactions.h"

#include <QApplication>
#include <QShortcut>

namespace kivo {

MainKeys::MainKeys(QWidget *window, NewsColumn &column)
    : QObject(window)
    , m_window(window)
    , m_column(column)
{
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), window, this, &MainKeys::refreshRequested,
                                  Qt::WindowShortcut);
    refresh->setAutoRepeat(false);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window, this, &MainKeys::searchRequested, Qt::WindowShortcut);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), window, this, &MainKeys::copyFromKeyboard, Qt::WindowShortcut);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window, this, &MainKeys::quitRequested, Qt::WindowShortcut);
}

void MainKeys::copyFromKeyboard()
{
    // The headline is copied from the lists and the toolbar, and where no part
    // has the focus; anywhere else the key is left to do nothing rather than
    // to copy something the user did not point at.
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == m_window || m_column.toolbar().isAncestorOf(focus)
        || m_column.headlineList().isAncestorOf(focus) || m_column.archiveView().isAncestorOf(focus))
        m_column.sharing().BtnClipClick();
}

} // namespace kivo
