// The relay's wire format: decoding WeeChat's binary messages, encoding
// commands and the password hash of the login.
#include "irc/weechatrelay.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QtEndian>

#include <cctype>
#include <utility>

namespace kivo {

namespace {

// Caps the recursion of Reader::object(). A nested arr costs only seven bytes a level (three for
// the item type, four for the count), so a message of 16 MiB could otherwise nest over two million
// calls deep and exhaust the stack. Depth starts at 0 for a top-level object, so a value at depth
// 16 is still decoded and one at 17 fails.
constexpr int kMaxDepth = 16;

// A cursor over the body of one message. Each read either advances m_pos and returns true, or
// records an error and returns false. A failed compound read may already have consumed part of its
// bytes, so callers give up at the first false instead of reading on.
class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : m_data(data)
    {
    }

    bool atEnd() const { return m_pos >= m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    QString error() const { return m_error; }

    // Keeps the first message, which comes from the innermost read and names the actual cause. The
    // constant false lets callers write "return fail(...)".
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // Compares n with what is left instead of adding it to m_pos, so a huge length from the
    // message cannot overflow the sum.
    bool bytes(qsizetype n, QByteArray *out)
    {
        if (n < 0 || n > remaining())
            return fail(QStringLiteral("Nachricht ist abgeschnitten"));
        *out = m_data.mid(m_pos, n);
        m_pos += n;
        return true;
    }

    bool int32(qint32 *out)
    {
        if (remaining() < 4)
            return fail(QStringLiteral("Nachricht ist abgeschnitten"));
        *out = qFromBigEndian<qint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return true;
    }

    bool byte(quint8 *out)
    {
        if (remaining() < 1)
            return fail(QStringLiteral("Nachricht ist abgeschnitten"));
        *out = quint8(m_data.at(m_pos++));
        return true;
    }

    // Type names are three bytes without a length in front.
    bool type(QByteArray *out) { return bytes(3, out); }

    // str and buf: 4-byte length, -1 for NULL.
    bool sized(QByteArray *out, bool *isNull)
    {
        qint32 len = 0;
        if (!int32(&len))
            return false;
        if (len < -1)
            return fail(QStringLiteral("Ungültige Länge in der Nachricht"));
        *isNull = (len == -1);
        // Lengths 0 and -1 both give a null array here, so isNull is the only thing that tells an
        // empty value from a NULL one. string() and the buf case use it to restore the difference.
        if (len <= 0) {
            *out = QByteArray();
            return true;
        }
        return bytes(len, out);
    }

    // lon, tim, ptr: 1-byte length, then ASCII.
    bool shortText(QByteArray *out)
    {
        quint8 len = 0;
        // The length is unsigned, so the text has at most 255 bytes. An empty text passes here:
        // number() then rejects it, while the ptr case reads it as zero.
        return byte(&len) && bytes(len, out);
    }

    bool string(QString *out)
    {
        QByteArray raw;
        bool isNull = false;
        if (!sized(&raw, &isNull))
            return false;
        *out = isNull ? QString() : QString::fromUtf8(raw.constData(), raw.size());
        // An empty str must not come out as a null QString, because WeeChatRelay::info() takes a
        // null value for an unset info.
        if (!isNull && out->isNull())
            *out = QLatin1String("");
        return true;
    }

    // Reads the count that drives a decoding loop and checks it before the loop starts. A count of
    // two billion in a message with 40 bytes left fails here rather than after filling memory.
    bool count(qint32 *out)
    {
        if (!int32(out))
            return false;
        // Every element takes at least one byte, so a larger count cannot be honest.
        if (*out < 0 || *out > remaining())
            return fail(QStringLiteral("Ungültige Anzahl in der Nachricht"));
        return true;
    }

    bool object(const QByteArray &type, QVariant *out, int depth = 0);

private:
    // Numbers travel as decimal text, for example "-5". Empty text, stray characters and values
    // beyond 64 bits are errors.
    bool number(QVariant *out)
    {
        QByteArray text;
        if (!shortText(&text))
            return false;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("Ungültige Zahl in der Nachricht"));
        *out = value;
        return true;
    }

    // Only a reference: the array given to the constructor must outlive the Reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    QString m_error;
};

// Decodes one value whose type the caller has already read, since containers name their item type
// once for all items. Containers are built in locals and *out is assigned just before returning
// true, so a failed call leaves it untouched.
bool Reader::object(const QByteArray &type, QVariant *out, int depth)
{
    if (depth > kMaxDepth)
        return fail(QStringLiteral("Nachricht ist zu tief verschachtelt"));

    // A chr is signed: the byte 0xFF becomes -1, not 255.
    if (type == "chr") {
        quint8 c = 0;
        if (!byte(&c))
            return false;
        *out = int(qint8(c));
        return true;
    }
    if (type == "int") {
        qint32 v = 0;
        if (!int32(&v))
            return false;
        *out = int(v);
        return true;
    }
    if (type == "lon" || type == "tim")
        return number(out);
    if (type == "str") {
        QString s;
        if (!string(&s))
            return false;
        *out = s;
        return true;
    }
    if (type == "buf") {
        QByteArray b;
        bool isNull = false;
        if (!sized(&b, &isNull))
            return false;
        if (!isNull && b.isNull())
            b = QByteArray("");
        *out = b;
        return true;
    }
    if (type == "ptr") {
        QByteArray hex;
        if (!shortText(&hex))
            return false;
        if (hex.isEmpty())
            hex = "0";
        // isxdigit() is undefined for negative values other than EOF, so the cast is needed where
        // char is signed and the byte is above 0x7F.
        for (char c : std::as_const(hex)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return fail(QStringLiteral("Ungültiger Zeiger in der Nachricht"));
        }
        *out = QString(QLatin1String("0x") + QString::fromLatin1(hex));
        return true;
    }
    if (type == "arr") {
        QByteArray itemType;
        qint32 n = 0;
        // The parameter named type hides the member function, hence this->type().
        if (!this->type(&itemType) || !count(&n))
            return false;
        QVariantList list;
        for (qint32 i = 0; i < n; ++i) {
            QVariant v;
            if (!object(itemType, &v, depth + 1))
                return false;
            list.append(v);
        }
        *out = list;
        return true;
    }
    if (type == "htb") {
        QByteArray keyType, valueType;
        qint32 n = 0;
        if (!this->type(&keyType) || !this->type(&valueType) || !count(&n))
            return false;
        QVariantMap map;
        for (qint32 i = 0; i < n; ++i) {
            QVariant k, v;
            if (!object(keyType, &k, depth + 1) || !object(valueType, &v, depth + 1))
                return false;
            // Keys become strings whatever their type, so an int key 5 is found under "5". A
            // repeated key keeps the later value.
            map.insert(k.toString(), v);
        }
        *out = map;
        return true;
    }
    if (type == "inf") {
        QString name, value;
        if (!string(&name) || !string(&value))
            return false;
        QVariantMap map;
        map.insert(QStringLiteral("name"), name);
        map.insert(QStringLiteral("value"), value);
        *out = map;
        return true;
    }
    if (type == "inl") {
        QString name;
        qint32 items = 0;
        if (!string(&name) || !count(&items))
            return false;
        QVariantList list;
        // Each item brings its own variable count, and each variable its own name and type, so
        // items of one list may differ in their keys.
        for (qint32 i = 0; i < items; ++i) {
            qint32 vars = 0;
            if (!count(&vars))
                return false;
            QVariantMap item;
            for (qint32 j = 0; j < vars; ++j) {
                QString varName;
                QByteArray varType;
                QVariant v;
                if (!string(&varName) || !this->type(&varType) || !object(varType, &v, depth + 1))
                    return false;
                item.insert(varName, v);
            }
            list.append(item);
        }
        *out = list;
        return true;
    }
    if (type == "hda") {
        QString path, keys;
        qint32 n = 0;
        if (!string(&path) || !string(&keys) || !count(&n))
            return false;
        // Every item starts with one pointer per path element: "buffer/lines/line" has two slashes
        // and so three pointers.
        const int pathLength = path.isEmpty() ? 0 : int(path.count(QLatin1Char('/'))) + 1;
        QList<QPair<QString, QByteArray>> fields;
        if (!keys.isEmpty()) {
            const QStringList parts = keys.split(QLatin1Char(','));
            for (const QString &part : parts) {
                // Splits "number:int" into name and type: the colon is at 6 of 10 characters,
                // which leaves the required three. A missing colon or an empty name gives colon <=
                // 0 and is refused.
                const int colon = int(part.lastIndexOf(QLatin1Char(':')));
                if (colon <= 0 || part.size() - colon - 1 != 3)
                    return fail(QStringLiteral("Ungültige Schlüssel in der Nachricht"));
                fields.append({part.left(colon), part.mid(colon + 1).toLatin1()});
            }
        }
        // Items without a path and without keys take no bytes, so no count of
        // them could be checked against the message size.
        if (n > 0 && pathLength == 0 && fields.isEmpty())
            return fail(QStringLiteral("Ungültige Anzahl in der Nachricht"));
        QVariantList list;
        for (qint32 i = 0; i < n; ++i) {
            QVariantList pointers;
            // The pointers carry no type of their own in the data, so they are decoded as ptr
            // directly.
            for (int p = 0; p < pathLength; ++p) {
                QVariant ptr;
                if (!object("ptr", &ptr, depth + 1))
                    return false;
                pointers.append(ptr);
            }
            QVariantMap item;
            item.insert(QStringLiteral("__path"), pointers);
            for (const auto &field : std::as_const(fields)) {
                QVariant v;
                if (!object(field.second, &v, depth + 1))
                    return false;
                item.insert(field.first, v);
            }
            list.append(item);
        }
        *out = list;
        return true;
    }
    // An unknown type has no length that could be skipped, so the whole message fails. The name is
    // shown in hex because its bytes may not be printable.
    return fail(QStringLiteral("Unbekannter Typ „%1“ in der Nachricht").arg(QString::fromLatin1(type.toHex())));
}

} // namespace

// Checks the five header bytes first, then reads the id and objects until the body is used up.
// *out is written only after everything was decoded; both out and error may be null.
bool decodeRelayMessage(const QByteArray &frame, RelayMessage *out, QString *error)
{
    auto failWith = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (frame.size() < 5)
        return failWith(QStringLiteral("Nachricht ist abgeschnitten"));
    // The length counts itself: a message with a NULL id and no objects has 4 + 1 + 4 = 9 bytes.
    const quint32 length = qFromBigEndian<quint32>(frame.constData());
    if (length > quint32(RelayMaxMessageSize))
        return failWith(QStringLiteral("Nachricht ist zu groß"));
    if (length != quint32(frame.size()))
        return failWith(QStringLiteral("Nachrichtenlänge passt nicht zu den Daten"));
    // The fifth byte is the compression flag. The login asks for compression=off, so anything but
    // 0 is refused.
    if (frame.at(4) != 0)
        return failWith(QStringLiteral("Komprimierte Nachrichten werden nicht unterstützt"));

    // Needs a name of its own, because the Reader keeps a reference and a temporary would be gone
    // after the constructor.
    const QByteArray body = frame.mid(5);
    Reader reader(body);
    RelayMessage message;
    if (!reader.string(&message.id))
        return failWith(reader.error());
    // One or two stray bytes at the end fail in type(), so a message is accepted only when it is
    // consumed exactly.
    while (!reader.atEnd()) {
        QByteArray type;
        QVariant value;
        if (!reader.type(&type) || !reader.object(type, &value))
            return failWith(reader.error());
        message.types.append(QString::fromLatin1(type));
        message.objects.append(value);
    }
    if (out)
        *out = message;
    return true;
}

// With id "kivo7", command "info" and args "version" the line is "(kivo7) info version". Line
// breaks in the arguments are not filtered here; WeeChatRelay::request() and command() refuse them
// beforehand.
QByteArray relayCommand(const QString &id, const QString &command, const QString &args)
{
    QByteArray line;
    if (!id.isEmpty())
        line += '(' + id.toUtf8() + ") ";
    line += command.toUtf8();
    if (!args.isEmpty())
        line += ' ' + args.toUtf8();
    line += '\n';
    return line;
}

QString relayPasswordHash(const QString &password, const QByteArray &serverNonce, const QByteArray &clientNonce,
                          int iterations)
{
    // The hash is taken over the raw nonce bytes; hex is only the form in which salt and hash are
    // sent. The 64 bytes derived below become 128 hex digits.
    const QByteArray salt = serverNonce + clientNonce;
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha512, password.toUtf8(), salt,
                                                               iterations, 64);
    return QStringLiteral("pbkdf2+sha512:%1:%2:%3")
        .arg(QString::fromLatin1(salt.toHex()))
        .arg(iterations)
        .arg(QString::fromLatin1(hash.toHex()));
}

} // namespace kivo
