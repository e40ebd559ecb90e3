#pragma once

#include "ticker/articlereader.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace kivo {

class ArchiveGridModel;
class HeadlineGridModel;
class NewsAlert;
class Ticker;
class TrayIcon;
class TrayWait;

// The program outside its windows: the headline list, the ticker with its
// archive and archive reader, the archive grid's model, the article reader,
// the tray icon and the alert. main() makes it, starts it and hands it to
// the windows, which lay out, wire and show what it holds. A new top headline
// is announced here, window or not.
class Program : public QObject
{
    Q_OBJECT
public:
    // The article reader finds the article in a downloaded page; without one
    // the ticker cuts the Heise and Golem pages by their markers alone.
    explicit Program(std::unique_ptr<ArticleReader> articleReader = {}, QObject *parent = nullptr);
    ~Program() override;

    HeadlineGridModel &newsModel() const { return *m_newsModel; }
    Ticker &ticker() const { return *m_ticker; }
    ArchiveGridModel &archiveModel() const { return *m_archiveModel; }
    ArticleReader *articleReader() const { return m_articleReader.get(); }
    TrayIcon &tray() const { return *m_tray; }
    NewsAlert &alert() const { return *m_alert; }

    // "KivoVorlix v " and the version the build put into the executable:
    // the main window's title, the popup's and the tray's hint.
    QString title() const { return m_title; }

    // What a start does before the windows take the settings: the data
    // folder and the alert sound are put in place, the settings file is read.
    void start();

    // The desktop started the program with the user's session (its autostart
    // entry): a start in the tray waits up to trayWaitLimit for the tray.
    void startedWithSession(std::chrono::milliseconds trayWaitLimit = std::chrono::seconds(30));
    // The wait for the tray after a start with the session; none otherwise.
    TrayWait *trayWait() const { return m_trayWait.get(); }

    // Tray, sound and popup for the top headlines the last refresh changed.
    void AnnounceNewHeadlines();

private:
    // Gone in the reverse order: the alert before the tray it blinks, the
    // ticker before the article reader and the list it fills.
    std::unique_ptr<HeadlineGridModel> m_newsModel;
    std::unique_ptr<ArticleReader> m_articleReader;
    std::unique_ptr<Ticker> m_ticker;
    std::unique_ptr<ArchiveGridModel> m_archiveModel;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<NewsAlert> m_alert;
    std::unique_ptr<TrayWait> m_trayWait;
    QString m_title;
};

} // namespace kivo
