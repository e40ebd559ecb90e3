/*
 * Builds the ticker, tray icon and alert around one shared headline model and ties them together
 * by a signal. Construction only creates and connects; start() then does the disk work. Later,
 * each topHeadlineChanged from the ticker leads to the alert, which gets its input from the ticker
 * at that moment.
 */
#include "program.h"

#include "feeds/headlinegrid.h"
#include "kit/traywait.h"
#include "models/archivegrid.h"
#include "platform/apppaths.h"
#include "platform/fileversion.h"
#include "ticker/articlereader.h"
#include "ticker/ticker.h"
#include "windows/newsalert.h"
#include "windows/trayicon.h"

#include <QCoreApplication>

namespace kivo {

Program::Program(std::unique_ptr<ArticleReader> articleReader, QObject *parent)
    : QObject(parent)
    , m_newsModel(std::make_unique<HeadlineGridModel>())
    , m_articleReader(std::move(articleReader))
    , m_ticker(std::make_unique<Ticker>(*m_newsModel))
    , m_title(QStringLiteral("KivoVorlix v ") + FileVersionText(QCoreApplication::applicationFilePath()))
{
    m_ticker->setObjectName(QStringLiteral("ticker"));
    // The constructor's parameter was moved from above, so the member is passed; it is null when
    // no reader was given.
    m_ticker->setArticleReader(m_articleReader.get());
    m_archiveModel = std::make_unique<ArchiveGridModel>(m_ticker->archiveReader());
    m_tray = std::make_unique<TrayIcon>();
    m_tray->setHint(m_title);
    m_alert = std::make_unique<NewsAlert>(*m_tray);
    connect(m_ticker.get(), &Ticker::topHeadlineChanged, this, &Program::AnnounceNewHeadlines);
}

// Defined here because the unique_ptr members need complete types, which the header only
// forward-declares.
Program::~Program() = default;

void Program::start()
{
    AppPaths::ensureDataFolder();
    NewsAlert::ensureSoundFile();
    m_ticker->LoadSettings();
}

void Program::startedWithSession(std::chrono::milliseconds trayWaitLimit)
{
    // A second call destroys the earlier wait, so pointers from trayWait() must not be kept across
    // it.
    m_trayWait = std::make_unique<TrayWait>(trayWaitLimit);
}

void Program::AnnounceNewHeadlines()
{
    m_alert->AnnounceNewHeadlines(m_ticker->settings(), m_title, m_ticker->alertSettings(),
                                  m_ticker->refresh().freshHeadlines());
}

} // namespace kivo
