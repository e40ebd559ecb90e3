#include "searchindexstatus.h"

#include "archive/archivestore.h"

namespace kivo {

SearchIndexStatus::SearchIndexStatus(ArchiveStore &archive, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("searchIndexText"));
    setTextFormat(Qt::PlainText);
    hide();
    connect(&archive, &ArchiveStore::searchIndexProgress, this, &SearchIndexStatus::showProgress);
    connect(&archive, &ArchiveStore::searchIndexFinished, this, &SearchIndexStatus::showFinished);
}

void SearchIndexStatus::showProgress(int percent)
{
    if (percent >= 100) {
        hide();
        return;
    }
    // A server's build says nothing of how far it is.
    setText(percent < 0 ? QStringLiteral("Suchindex wird aufgebaut")
                        : QStringLiteral("Suchindex wird aufgebaut: %1 %").arg(percent));
    setToolTip(QStringLiteral("Das Archiv bekommt einen Suchindex. Bis er fertig ist, liest die Suche jeden Titel."));
    show();
}

void SearchIndexStatus::showFinished(bool complete, const QString &errorText)
{
    if (complete) {
        hide();
        return;
    }
    // The search goes on reading every title; the next start tries again.
    setText(QStringLiteral("Suchindex unvollständig"));
    setToolTip(errorText);
    show();
}

} // namespace kivo
