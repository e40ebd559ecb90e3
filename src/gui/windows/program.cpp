#include "program.h"

#include "feeds/headlinegrid.h"
#include "kit/traywait.h"
#include "models/archivegrid.h"
#include "platform/apppaths.h"
#include "ticker/ticker.h"
#include "windows/newsalert.h"
#include "windows/readabilityreader.h"
#include "windows/trayicon.h"

namespace kivo {

Program::Program(QObject *parent)
    : QObject(parent)
    , m_newsModel(std::make_unique<HeadlineGridModel>())
    , m_articleReader(std::make_unique<ReadabilityReader>())
    , m_ticker(std::make_unique<Ticker>(*m_newsModel))
{
    m_ticker->setObjectName(QStringLiteral("ticker"));
    m_articleReader->setObjectName(QStringLiteral("articleReader"));
    m_ticker->setArticleReader(m_articleReader.get());
    m_archiveModel = std::make_unique<ArchiveGridModel>(m_ticker->archiveReader());
    m_tray = std::make_unique<TrayIcon>();
    m_alert = std::make_unique<NewsAlert>(*m_tray);
}

Program::~Program() = default;

void Program::start()
{
    AppPaths::ensureDataFolder();
    NewsAlert::ensureSoundFile();
    m_ticker->LoadSettings();
}

void Program::startedWithSession(std::chrono::milliseconds trayWaitLimit)
{
    m_trayWait = std::make_unique<TrayWait>(trayWaitLimit);
}

} // namespace kivo
