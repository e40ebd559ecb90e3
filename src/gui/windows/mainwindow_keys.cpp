// The main window's keys: the toolbar's work without the mouse.
#include "mainwindow.h"

#include "windows/archiveview.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"

#include <QApplication>
#include <QShortcut>

namespace kivo {

void TfrmMainKivoVorlix::connectKeys()
{
    // Window shortcuts: they count while this window is the active one, and
    // never where the focused part takes the key for itself (the text fields
    // of the setup panel and of the embedded browser answer the shortcut
    // override for their editing keys, Ctrl+C among them).
    // F5 held down refreshes once: its repeats are not presses.
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TfrmMainKivoVorlix::brefreshClick,
                                  Qt::WindowShortcut);
    refresh->setAutoRepeat(false);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, this, &TfrmMainKivoVorlix::bSuchenClick,
                  Qt::WindowShortcut);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this, this, &TfrmMainKivoVorlix::copyFromKeyboard,
                  Qt::WindowShortcut);
    // Ends the program as the tray menu's quit does.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, this, &QWidget::close, Qt::WindowShortcut);
}

void TfrmMainKivoVorlix::copyFromKeyboard()
{
    // The headline is copied from the lists and the toolbar, and where no part
    // has the focus; anywhere else the key is left to do nothing rather than
    // to copy something the user did not point at.
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this || m_toolbar->isAncestorOf(focus) || m_headlineList->isAncestorOf(focus)
        || m_archiveGrid->isAncestorOf(focus))
        BtnClipClick();
}

} // namespace kivo
