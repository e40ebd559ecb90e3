#pragma once

#include <QObject>

class QWidget;

namespace kivo {

class NewsColumn;

// The main window's keys: the toolbar's work without the mouse. They count
// while the window is the active one, and never where the focused part takes
// the key for itself (the text fields of the setup panel and of the embedded
// browser answer the shortcut override for their editing keys, Ctrl+C among them).
class MainKeys : public QObject
{
    Q_OBJECT
public:
    MainKeys(QWidget *window, NewsColumn &column);

signals:
    // F5; held down it refreshes once: its repeats are not presses.
    void refreshRequested();
    // Ctrl+F.
    void searchRequested();
    // Ctrl+Q ends the program as the tray menu's quit does.
    void quitRequested();

private:
    void copyFromKeyboard();

    QWidget *m_window;
    NewsColumn &m_column;
};

} // namespace kivo
