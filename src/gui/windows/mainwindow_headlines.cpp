// The headline list: its colours, opening a headline and its read mark.
#include "mainwindow.h"

#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "kit/wincolor.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/browserview.h"
#include "windows/headlineview.h"
#include "windows/trayicon.h"

#include <QLabel>

namespace kivo {

int TfrmMainKivoVorlix::currentNewsRow() const
{
    return m_headlineList->chosenRow();
}

// The row number becomes an index in column 0 of m_newsModel, the model the list shows.
// OpenAnnouncedHeadline() relies on this before it opens the row.
void TfrmMainKivoVorlix::setCurrentNewsRow(int row)
{
    m_headlineList->setCurrentIndex(m_newsModel->index(row, 0));
}

// A read headline takes the read colour before its source is looked at. The read mark is asked for
// by title, so two rows with the same title change colour together.
QColor TfrmMainKivoVorlix::newsGridCellColour(int row) const
{
    if (row < 0 || m_newsModel->links().isEmpty())
        return QColor();
    const TickerSettings &settings = m_ticker->settings();
    if (m_ticker->isRead(m_newsModel->title(row)))
        return WinColors::toQColor(settings.readColour);
    // The source whose feed brought the headline, whatever its link says;
    // a row of no known source keeps the base colour, Heise's.
    return WinColors::toQColor(settings.sourceColour[m_newsModel->source(row).value_or(nsHeise)]);
}

// Connected for the headline list and the archive alike: moving the mouse over either ends the
// blinking that AnnounceNewHeadlines() started. The icon index stays as it is, unlike in
// OpenSelectedHeadline().
void TfrmMainKivoVorlix::newsGridMouseMove()
{
    m_tray->setAnimated(false);
}

void TfrmMainKivoVorlix::OpenSelectedHeadline()
{
    setBusy(true);
    m_tray->setAnimated(false);
    m_tray->setIconIndex(0);
    const int row = currentNewsRow();
    // Offline nothing is shown, so nothing counts as read either.
    if (OnlineCheck::IsOnline() && m_newsModel->rowCount() > 0 && row >= 0) {
        openLink(m_newsModel->link(row));
        const QString error = m_ticker->markOpened(m_newsModel->title(row));
        m_headlineList->viewport()->update();
        // Reported only after the repaint was asked for, so a failure to record the opening does
        // not keep the list from being redrawn.
        if (!error.isEmpty())
            showMessage(error, true);
    }
    setBusy(false);
}

void TfrmMainKivoVorlix::OpenAnnouncedHeadline(const QString &link)
{
    RestoreFromTray();
    // The first match wins: with the links A, B, A a call for A gives row 0. An empty link gives
    // -1 and passes both branches below, so the window is merely restored.
    const int row = link.isEmpty() ? -1 : int(m_newsModel->links().indexOf(link));
    if (row >= 0) {
        // OpenSelectedHeadline() takes its row from currentNewsRow(), not from a parameter, so the
        // row has to be chosen first.
        setCurrentNewsRow(row);
        OpenSelectedHeadline();
    } else if (!link.isEmpty()) {
        openLink(link);   // a refresh since has taken it off the list
    }
}

void TfrmMainKivoVorlix::openLink(const QString &link)
{
    // The check, the message and the loading all work on the same trimmed text.
    const QString trimmed = trimControl(link);
    if (!webAddressForLink(trimmed).isValid()) {
        reportUnopenableLink(trimmed);
        return;
    }
    if (m_ticker->settings().articleTextOnly)
        m_ticker->loadArticle(trimmed);
    else
        Navigate(trimmed);
}

// The credit belongs to an extracted article, so it goes once the browser accepts another page. A
// refused address puts its own text in the status bar instead.
void TfrmMainKivoVorlix::Navigate(const QString &address)
{
    if (m_browser->Navigate(address))
        dropArticleCredit();
    else
        reportUnopenableLink(address);
}

void TfrmMainKivoVorlix::reportUnopenableLink(const QString &link)
{
    showStatus(m_ticker->refresh().statusWithNote(
        QStringLiteral("Nicht geöffnet: „%1“ ist keine Webadresse.").arg(trimControl(link))));
}

void TfrmMainKivoVorlix::showStatus(const QString &text, const QString &hint)
{
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(hint);
    // Any new text ends the credit's time in the status bar, whoever calls. showArticleCredit()
    // therefore sets the flag after its call here; set before, it would be lost at once.
    m_creditShown = false;
}

void TfrmMainKivoVorlix::showSearchIndexProgress(int percent)
{
    // 42 reads "Suchindex wird aufgebaut: 42 %"; from 100 on the label disappears.
    if (percent >= 100) {
        m_searchIndexLabel->hide();
        return;
    }
    m_searchIndexLabel->setText(QStringLiteral("Suchindex wird aufgebaut: %1 %").arg(percent));
    m_searchIndexLabel->setToolTip(
        QStringLiteral("Das Archiv bekommt einen Suchindex. Bis er fertig ist, liest die Suche jeden Titel."));
    m_searchIndexLabel->show();
}

void TfrmMainKivoVorlix::showSearchIndexFinished(bool complete, const QString &errorText)
{
    if (complete) {
        m_searchIndexLabel->hide();
        return;
    }
    // The search goes on reading every title; the next start tries again.
    m_searchIndexLabel->setText(QStringLiteral("Suchindex unvollständig"));
    m_searchIndexLabel->setToolTip(errorText);
    m_searchIndexLabel->show();
}

void TfrmMainKivoVorlix::showNoNetwork(const std::optional<QTime> &nextTry)
{
    // A page the user is reading stays; only the empty pane speaks up.
    if (!m_browser->showsNothing())
        return;
    // An empty nextTry stands for automatic refreshing being switched off, so the notice names no
    // time then.
    const QString when = nextTry ? QStringLiteral("Nächster Versuch um %1 oder sobald das Netzwerk wieder da ist.")
                                       .arg(statusTimeText(*nextTry))
                                 : QStringLiteral("Die automatische Aktualisierung ist aus. Sobald das Netzwerk wieder "
                                                  "da ist, werden die Meldungen geladen.");
    m_browser->showNotice(QStringLiteral("Keine Netzwerkverbindung"),
                          QStringLiteral("Die Meldungen können gerade nicht geladen werden. ") + when);
}

void TfrmMainKivoVorlix::showArticleCredit(const QString &credit)
{
    if (credit.isEmpty()) {
        dropArticleCredit();
        return;
    }
    showStatus(m_ticker->refresh().LastRefreshText() + credit);
    m_creditShown = true;
}

// Puts the plain refresh text back. showStatus() clears the flag on the way, so a second call does
// nothing.
void TfrmMainKivoVorlix::dropArticleCredit()
{
    // Any other text in the status bar stays.
    if (m_creditShown)
        showStatus(m_ticker->refresh().LastRefreshText());
}

} // namespace kivo
