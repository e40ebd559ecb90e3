#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace kivo {

// The program's own message boxes over a window: a message that closes
// itself, and the one box that tells why the archive did not open, shown
// again with the newer text rather than stacked.
class MessageBoxes : public QObject
{
    Q_OBJECT
public:
    // The boxes belong to the window `owner` lies in.
    explicit MessageBoxes(QWidget *owner);

    void showMessage(const QString &text, bool error);
    void showArchiveError(const QString &text);
    // The text of the last box shown, or of a failure told where no box could be.
    QString lastMessage() const { return m_lastMessage; }
    void setLastMessage(const QString &text) { m_lastMessage = text; }
    QMessageBox *archiveErrorBox() const;

private:
    QWidget *m_owner;
    QString m_lastMessage;
    QPointer<QMessageBox> m_archiveErrorBox;
};

} // namespace kivo
