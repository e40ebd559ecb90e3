/*
 * Shows the program's messages in boxes opened with open(), so the caller goes on without waiting
 * for an answer. Each general message gets a new box that deletes itself on closing, while archive
 * errors share one box that is kept and given new text. Both ways record the text in
 * m_lastMessage.
 */
#include "messageboxes.h"

#include "kit/widgets.h"

#include <QMessageBox>

namespace kivo {

MessageBoxes::MessageBoxes(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

// Null until showArchiveError() has run for the first time.
QMessageBox *MessageBoxes::archiveErrorBox() const
{
    return m_archiveErrorBox;
}

void MessageBoxes::showMessage(const QString &text, bool error)
{
    m_lastMessage = text;
    auto *box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral("KivoVorlix"), text,
                                QMessageBox::Ok, boxParent(m_owner->window()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("KivoMessage"));
    // The texts carry paths and the drivers' words, never markup.
    box->setTextFormat(Qt::PlainText);
    keepAboveOwnWindows(box);
    box->open();
    bringBoxForward(box);
}

void MessageBoxes::showArchiveError(const QString &text)
{
    QWidget *window = m_owner->window();
    m_lastMessage = text;
    // A further archive error changes the text of this box, even while it is open, instead of
    // stacking another.
    if (!m_archiveErrorBox) {
        m_archiveErrorBox = new QMessageBox(QMessageBox::Critical, QStringLiteral("KivoVorlix"), QString(),
                                            QMessageBox::Ok, window);
        m_archiveErrorBox->setObjectName(QStringLiteral("ArchiveError"));
        m_archiveErrorBox->setTextFormat(Qt::PlainText);
    }
    m_archiveErrorBox->setText(text);
    adoptBox(m_archiveErrorBox, window);
    keepAboveOwnWindows(m_archiveErrorBox);
    m_archiveErrorBox->open();
    bringBoxForward(m_archiveErrorBox);
}

} // namespace kivo
