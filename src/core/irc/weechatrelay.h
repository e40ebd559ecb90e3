#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QTcpSocket;

namespace kivo {

// Where the user's WeeChat relay ("weechat" protocol) listens, and which IRC server
// buffer the ticker's commands go to.
struct RelaySettings
{
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 9001;
    QString password;
    QString server = QStringLiteral("test");
    int timeoutMs = 3000;
};

// One binary message from the relay. Objects are decoded into QVariant trees:
//   chr, int -> int;  lon, tim -> qint64;  str -> QString (null str = null QString);
//   buf -> QByteArray (null buf = null QByteArray);  ptr -> QString "0x..." ("0x0" for NULL);
//   arr -> QVariantList;  htb -> QVariantMap (keys as strings);
//   inf -> QVariantMap {"name", "value"};  inl -> QVariantList of QVariantMap items;
//   hda -> QVariantList of QVariantMap items, each with the item's pointer path under "__path".
class RelayMessage
{
public:
    QString id;
    QStringList types; // three-letter type of every top-level object
    QVariantList objects; // decoded top-level objects, same order as types
};

// Decodes one whole message, including its 4-byte length. Only uncompressed messages.
bool decodeRelayMessage(const QByteArray &frame, RelayMessage *out, QString *error);
// Largest message accepted from the relay; a ticker never asks for anything near it.
inline constexpr qint64 RelayMaxMessageSize = 16 * 1024 * 1024;

// "(id) command args\n"; without an id: "command args\n".
QByteArray relayCommand(const QString &id, const QString &command, const QString &args);

// "pbkdf2+sha512:<salt hex>:<iterations>:<hash hex>", salt = server nonce + client nonce.
QString relayPasswordHash(const QString &password, const QByteArray &serverNonce, const QByteArray &clientNonce,
                          int iterations);

// A blocking client for short requests (every wait bounded by RelaySettings::timeoutMs,
// taken in slices of at most 100 ms so that an interrupted thread stops at once).
// It waits, so the program uses it only on the IRC posting thread, never on the
// window's. The connection stays open between requests, since a login costs a
// PBKDF2 run on both ends.
class WeeChatRelay : public QObject
{
    Q_OBJECT
public:
    explicit WeeChatRelay(QObject *parent = nullptr);
    ~WeeChatRelay() override;

    void setSettings(const RelaySettings &s);
    RelaySettings settings() const { return m_settings; }

    // Connects, logs in and confirms the login with a ping. False when nothing listens,
    // the password is wrong or the peer does not speak the protocol; *error is German text.
    bool connectToClient(QString *error = nullptr);
    bool isConnected() const;
    void disconnectFromClient();

    // Runs a command line ("/msg #news text") in the configured IRC server buffer.
    // False when not connected, on a write failure or when the line holds a line break.
    bool command(const QString &commandLine);

    // The value of an info; nullopt when not connected, on timeout or when the info is unset.
    std::optional<QString> info(const QString &name, const QString &args = QString());
    // The objects an hdata path leads to, with the named keys; nullopt when
    // not connected or on timeout.
    std::optional<QList<QVariantMap>> hdata(const QString &path, const QString &keys);
    // The items of an infolist; nullopt when not connected or on timeout.
    std::optional<QList<QVariantMap>> infolist(const QString &name, const QString &pointer, const QString &args);

    QString lastError() const { return m_lastError; }

private:
    bool send(const QByteArray &data);
    std::optional<RelayMessage> request(const QString &command, const QString &args);
    std::optional<RelayMessage> waitForMessage(const QString &id, int timeoutMs);
    void fail(const QString &message);

    RelaySettings m_settings;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    bool m_loggedIn = false;
    quint32 m_nextId = 1;
    QString m_lastError;
};

} // namespace kivo
