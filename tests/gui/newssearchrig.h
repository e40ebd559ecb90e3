/*
 * Builds a search window on real headline and archive models, with an SQLite archive in a
 * temporary folder, for tests to derive from. setUpRig() makes the folder, the lists and the
 * window, and fill() then opens the archive and stores a named set of rows. The window reads the
 * models by reference and asks for a fresh archive grid through a callback, which is counted and
 * passed to MainLists::reloadArchive(). Tests start a search, let waitForSearch() run the event
 * loop until the hits have their texts, and compare hitTitles() or the chosen links with m_links.
 * tearDownRig() takes everything down in reverse order.
 */
#pragma once

// What the search window's tests share: the main window's lists with a real
// archive file behind the grid, the search window and ways to fill them.

#include "models/archivegrid.h"
#include "archive/archivefetcher.h"
#include "archive/archivestore.h"
#include "windows/newssearch.h"
#include "models/searchresults.h"
#include "archive/searchterms.h"
#include "feeds/headlinegrid.h"
#include "kit/widgets.h"
#include "platform/onlinecheck.h"
#include "widgetlookup.h"

#include <QClipboard>
#include <QDate>
#include <QRandomGenerator>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace newssearchrig {

using namespace kivo;

inline const QString Caption = QStringLiteral("KivoVorlix v 9.8.7.6");

// The main window's lists: real ones, and the archive file behind the grid.
struct MainLists
{
    // What the main window does when the search asks for a fresh archive grid.
    void reloadArchive()
    {
        // With the store closed the grid is emptied, so rows from an earlier load don't linger.
        // The "disconnected" fixture takes this path.
        if (store.isOpen())
            archive.load(settings);
        else
            archive.clear();
    }

    HeadlineGridModel headlines;
    // Declared before the archive model, which is constructed with a reference to it.
    ArchiveFetcher fetcher;
    ArchiveGridModel archive{fetcher};
    ArchiveStore store;
    ArchiveSettings settings;
};

// Headline list, newest first as the ticker shows it.
inline const QStringList StandardHeadlines = {
    QStringLiteral("Linux-Kernel 6.1 erschienen"),
    QStringLiteral("ÄRGER UM KERNELPATCHES"),
    QStringLiteral("Äpfel und Birnen"),
    QStringLiteral("Ärzte warnen vor Hitze"),
    QStringLiteral("Neuer Patch für den Kernel"),
    QStringLiteral("Wetter: äußerst heiß"),
    QStringLiteral("Patchday bei Microsoft"),
};
// Archived today, oldest first: the grid shows them in the reverse order.
inline const QStringList StandardArchive = {
    QStringLiteral("LINUX: Neue Distribution"),
    QStringLiteral("Kernel-Patch gegen Lücke"),
    QStringLiteral("Ärger mit dem Drucker"),
    QStringLiteral("Sport am Sonntag"),
};
// Archived years ago: last in the grid.
inline const QString OldArchive = QStringLiteral("Alte linux Meldung");

// The base of a search window test: setUpRig() in init(), tearDownRig() in cleanup().
class NewsSearchTestBase : public QObject
{
protected:
    void setUpRig()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_online = true;
        // The lambda reads m_online at each call, so a test can go offline midway by changing the
        // member. It holds this object, so tearDownRig() has to remove it.
        OnlineCheck::setOverride([this] { return m_online; });
        m_lists = std::make_unique<MainLists>();
        // The window gets references to both models, so m_lists has to outlive it.
        m_window = std::make_unique<TfrmNewsSearch>(Caption, m_lists->headlines, m_lists->archive);
        // As the program sets it up: the grid is reloaded before the search goes on.
        m_reloads = 0;
        m_window->setArchiveReload([this] {
            ++m_reloads;
            m_lists->reloadArchive();
        });
        m_opened = std::make_unique<QSignalSpy>(m_window.get(), &TfrmNewsSearch::linkChosen);
        m_links.clear();
    }

    void tearDownRig()
    {
        // The reverse of the building order: the spy before the window it watches, the window
        // before its models, and the lists with their open store before the folder that holds the
        // file.
        m_opened.reset();
        m_window.reset();
        m_lists.reset();
        m_dir.reset();
        OnlineCheck::setOverride({});
    }

    void openArchive()
    {
        ArchiveSettings settings;
        settings.dataSource = m_dir->filePath(QStringLiteral("archiv.sqlite"));
        // Kept in the lists too, because reloadArchive() loads the grid with these settings and
        // not with the store's.
        m_lists->settings = settings;
        m_lists->store.setSettings(settings);
        QString error;
        // Has to come before archiveOld() and archiveMany(), which open the same file on their own
        // and expect the table MELDUNGEN to be there.
        QVERIFY2(m_lists->store.open(&error), qPrintable(error));
    }

    void setHeadlines(const QStringList &titles)
    {
        QStringList links;
        for (int i = 0; i < titles.size(); ++i) {
            // Numbered from 1 in list order, so the first title gets news/1.html. A title given
            // twice keeps both rows, but m_links remembers only the later link.
            const QString link = QStringLiteral("http://127.0.0.1/news/%1.html").arg(i + 1);
            links.append(link);
            m_links.insert(titles.at(i), link);
        }
        m_lists->headlines.setContent(QStringLiteral("News Meldungen"), titles, links, true);
    }

    void archiveToday(const QString &title)
    {
        // The number goes on from the links known so far: after the seven standard headlines the
        // first archived title gets archiv/8.html.
        const QString link = QStringLiteral("http://127.0.0.1/archiv/%1.html").arg(m_links.size() + 1);
        QVERIFY(m_lists->store.ArchiveHeadline(QLatin1Char('H'), title, link));
        m_links.insert(title, link);
    }

    // Writes the row past the store, because ArchiveHeadline() takes no date and this one has to
    // lie in 2001.
    void archiveOld(const QString &title, int newsId)
    {
        const QString link = QStringLiteral("http://127.0.0.1/alt/%1.html").arg(newsId);
        {
            // The block destroys the query and the connection object before removeDatabase(),
            // which otherwise warns that the connection is still in use. Only then is the name
            // "raw" free for the next call.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(m_dir->filePath(QStringLiteral("archiv.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                         "values (?, ?, ?, '0', 'G', '2001-02-03')"));
            query.addBindValue(newsId);
            query.addBindValue(title);
            query.addBindValue(link);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        m_links.insert(title, link);
    }

    // "standard": seven headlines, four archived today and one old one.
    // "single": one headline row and one archive row.
    // "disconnected": the standard headlines, the archive file exists but is closed.
    void fill(const QString &fixture)
    {
        // The store has to be open before anything is archived. Nothing here loads the archive
        // grid; that is left to the reload callback.
        openArchive();
        if (fixture == QLatin1String("single")) {
            setHeadlines({QStringLiteral("Einzige Meldung")});
            archiveToday(QStringLiteral("Einziger Eintrag"));
            return;
        }
        setHeadlines(StandardHeadlines);
        for (const QString &title : StandardArchive)
            archiveToday(title);
        archiveOld(OldArchive, 1000);
        // Closed only after filling, so the rows are in the file while isOpen() is false. Any
        // other unknown fixture name gives the standard set.
        if (fixture == QLatin1String("disconnected"))
            m_lists->store.close();
    }

    QStringList hitTitles() const
    {
        QStringList titles;
        const SearchResultModel &results = m_window->results();
        for (int row = 0; row < results.hitCount(); ++row)
            titles.append(results.title(row));
        return titles;
    }

    // True once the search has ended and each hit has its texts, false after 10 seconds. A search
    // without hits is done as soon as it ends.
    bool waitForSearch()
    {
        const SearchResultModel &results = m_window->results();
        const auto done = [&] {
            if (m_window->isSearching())
                return false;
            bool all = true;
            for (int row = 0; row < results.hitCount(); ++row) {
                // Called for each row, even after one was found without texts, so that all are
                // requested in the same pass.
                results.title(row); // asks for its texts
                all = all && results.hasTexts(row);
            }
            return all;
        };
        // Handles events between the checks, without which an answer delivered through the event
        // loop could not arrive.
        return QTest::qWaitFor(done, 10000);
    }

    // In coordinates of the table's viewport, so mouse events at this point belong to
    // hitTable()->viewport().
    QPoint rowCentre(int row) const { return hitTable()->visualRect(m_window->results().index(row, 0)).center(); }

    void archiveMany(int count, const std::function<QString(int)> &title)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(m_dir->filePath(QStringLiteral("archiv.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // One transaction for all rows; otherwise SQLite would commit each insert by itself,
            // which is slow for large counts.
            QVERIFY(query.exec(QStringLiteral("BEGIN")));
            QVERIFY(query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                                 "values (?, ?, ?, '0', 'n', ?)")));
            for (int id = 1; id <= count; ++id) {
                query.bindValue(0, id);
                query.bindValue(1, title(id));
                query.bindValue(2, QStringLiteral("http://127.0.0.1/viele/%1.html").arg(id));
                // Integer division moves the date on at every fiftieth id: 1 to 49 fall on
                // 2020-01-01, 50 to 99 on 2020-01-02, and 120 on 2020-01-03. These titles are not
                // entered in m_links.
                query.bindValue(3, QDate(2020, 1, 1).addDays(id / 50).toString(Qt::ISODate));
                QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            }
            QVERIFY(query.exec(QStringLiteral("COMMIT")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    // The parts are looked up in the current window at each call, so no pointer is kept past
    // tearDownRig(). They need setUpRig() to have run.
    QLineEdit *searchEdit() const { return testsupport::part<QLineEdit>(m_window.get(), "searchEdit"); }
    GlyphButton *searchButton() const { return testsupport::part<GlyphButton>(m_window.get(), "searchButton"); }
    GlyphButton *copyButton() const { return testsupport::part<GlyphButton>(m_window.get(), "copyButton"); }
    QTableView *hitTable() const { return testsupport::part<QTableView>(m_window.get(), "hitTable"); }

    // Folder, lists, window and spy are declared in building order, so plain destruction also
    // takes them down in the order tearDownRig() uses.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainLists> m_lists;
    std::unique_ptr<TfrmNewsSearch> m_window;
    int m_reloads = 0;
    std::unique_ptr<QSignalSpy> m_opened;
    bool m_online = true;
    QMap<QString, QString> m_links; // title -> link as stored
};

} // namespace newssearchrig
