/*
 * Tests the WeeChat relay client on two levels. The decoder, the command builder and the password
 * hash get input assembled by hand, so a failure there points at the wire format and needs no
 * network. The connection tests log in to a running WeeChat, post through it and query it, while a
 * separate listener on the IRC channel shows what was delivered. initTestCase() starts these peers
 * once for the class, and where they are missing, the tests that need them are skipped.
 */
#include "irc/weechatrelay.h"
#include "relaychannel.h"

#include "ircpeers.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <memory>

using namespace kivo;

namespace {

// Gives four bytes, most significant first, whatever the byte order of the machine: 300 becomes 00
// 00 01 2c. The array may start uninitialized because qToBigEndian() writes its full length.
QByteArray be32(qint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

// A four-byte length and then the raw bytes, without a terminator. The length counts bytes and not
// characters, so "ü" in UTF-8 counts as 2.
QByteArray str(const QByteArray &s)
{
    return be32(qint32(s.size())) + s;
}
// A length of -1 with no bytes after it stands for a null string, which the decoder has to keep
// apart from length 0.
QByteArray nullStr()
{
    return be32(-1);
}
// The length is a single byte here, enough for numbers and pointers sent as text; more than 255
// bytes could not be described.
QByteArray shortText(const QByteArray &s)
{
    return char(s.size()) + s;
}

// A whole message: length, compression byte, id, objects.
QByteArray frame(const QByteArray &id, const QByteArray &objects, char compression = 0)
{
    const QByteArray body = QByteArray(1, compression) + str(id) + objects;
    // The length counts its own four bytes. For id "x" and one int, the body is 1 + 5 + 7 = 13
    // bytes and the length field says 17.
    return be32(qint32(body.size() + 4)) + body;
}

// Takes the length as given, so that a message can be wrong about its own size; the rest matches
// frame() without compression.
QByteArray frameWithLength(qint32 length, const QByteArray &id, const QByteArray &objects)
{
    return be32(length) + QByteArray(1, 0) + str(id) + objects;
}

const QString kPassword = QStringLiteral("Zeitung-2026!");
const QString kChannel = QStringLiteral("#news");

} // namespace

class TestWeeChatRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decodesEveryType_data();
    void decodesEveryType();
    void decodesNullAndEmptyStrings();
    void decodesSeveralObjects();
    void rejectsBrokenFrames_data();
    void rejectsBrokenFrames();
    void buildsCommandLines_data();
    void buildsCommandLines();
    void hashesPasswordLikeWeeChat();

    void refusesWorkWhenNotConnected();
    void login_data();
    void login();
    void postedMessageArrivesOnce();
    void answersInfoAndInfolists();

private:
    bool peersReady();

    QString m_peerError;
    // One WeeChat and one listener serve the whole run, so a post made by one test stays in the
    // listener's record for the next.
    ircpeers::ChannelPeers m_peers;
};

// Does not assert, so that the decoder tests run without peers too. The reason for a failed start
// waits in m_peerError.
void TestWeeChatRelay::initTestCase()
{
    // The listener joins first, so it sees everything WeeChat posts to the channel.
    m_peers.start(QStringLiteral("zuhoerer"), kChannel, kPassword, &m_peerError);
}

bool TestWeeChatRelay::peersReady()
{
    return m_peers.weechat && m_peerError.isEmpty();
}

// objects is what follows the id in a message: a three-letter type name, then the value in the
// layout of that type.
void TestWeeChatRelay::decodesEveryType_data()
{
    QTest::addColumn<QByteArray>("objects");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("chr") << QByteArray("chrA") << "chr" << QVariant(65);
    // The byte is read as signed, so 0xff is -1 and not 255.
    QTest::newRow("chr negative") << (QByteArray("chr") + char(0xff)) << "chr" << QVariant(-1);
    QTest::newRow("int") << (QByteArray("int") + be32(-123456)) << "int" << QVariant(-123456);
    // The value travels as decimal text and lies beyond 32 bits, so the row shows that the decoder
    // keeps 64.
    QTest::newRow("lon") << (QByteArray("lon") + shortText("-9876543210")) << "lon" << QVariant(qint64(-9876543210LL));
    QTest::newRow("str utf8") << (QByteArray("str") + str("Grüße aus Köln")) << "str"
                              << QVariant(QStringLiteral("Grüße aus Köln"));
    // The explicit length 3 is needed because the data starts with a zero byte, where the plain
    // constructor would stop.
    QTest::newRow("buf") << (QByteArray("buf") + str(QByteArray("\x00\x01\xfe", 3))) << "buf"
                         << QVariant(QByteArray("\x00\x01\xfe", 3));
    // Pointers arrive as bare hex digits. The decoder puts 0x in front, the same form in which the
    // tests hand pointers to infolist().
    QTest::newRow("ptr") << (QByteArray("ptr") + shortText("1a2b3c4d")) << "ptr"
                         << QVariant(QStringLiteral("0x1a2b3c4d"));
    QTest::newRow("ptr null") << (QByteArray("ptr") + shortText("0")) << "ptr" << QVariant(QStringLiteral("0x0"));
    QTest::newRow("tim") << (QByteArray("tim") + shortText("1321993456")) << "tim" << QVariant(qint64(1321993456));
    // One type name covers the elements; the count follows, then the bare values without a type of
    // their own.
    QTest::newRow("arr str") << (QByteArray("arrstr") + be32(2) + str("a") + str("bc")) << "arr"
                             << QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("bc")});
    QTest::newRow("arr int") << (QByteArray("arrint") + be32(3) + be32(1) + be32(-2) + be32(300)) << "arr"
                             << QVariant(QVariantList{1, -2, 300});
    // Type of the keys, type of the values, number of pairs, then key and value in turn.
    QTest::newRow("htb") << (QByteArray("htbstrstr") + be32(2) + str("nonce") + str("85b1ee00")
                             + str("password_hash_iterations") + str("100000"))
                         << "htb"
                         << QVariant(
                                QVariantMap{{QStringLiteral("nonce"), QStringLiteral("85b1ee00")},
                                            {QStringLiteral("password_hash_iterations"), QStringLiteral("100000")}});
    QTest::newRow("inf") << (QByteArray("inf") + str("version") + str("3.8")) << "inf"
                         << QVariant(QVariantMap{{QStringLiteral("name"), QStringLiteral("version")},
                                                 {QStringLiteral("value"), QStringLiteral("3.8")}});
    // After the name comes the number of items. An item states how many variables it has and gives
    // name and type before a value, so items may differ: the first has two variables, the second
    // one.
    QTest::newRow("inl") << (QByteArray("inl") + str("irc_channel") + be32(2) + be32(2) + str("name") + "str"
                             + str("#news") + str("type") + "int" + be32(0) + be32(1) + str("name") + "str"
                             + str("alice"))
                         << "inl"
                         << QVariant(QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("#news")},
                                                              {QStringLiteral("type"), 0}},
                                                  QVariantMap{{QStringLiteral("name"), QStringLiteral("alice")}}});
    // The path buffer/lines has two parts, so the item begins with two pointers, returned under
    // __path. The values follow without types and in the order of the key list, which alone tells
    // that number is an int.
    QTest::newRow("hda") << (QByteArray("hda") + str("buffer/lines") + str("number:int,full_name:str") + be32(1)
                             + shortText("12ab") + shortText("34cd") + be32(3) + str("irc.server.test"))
                         << "hda"
                         << QVariant(QVariantList{
                                QVariantMap{{QStringLiteral("__path"),
                                             QVariantList{QStringLiteral("0x12ab"), QStringLiteral("0x34cd")}},
                                            {QStringLiteral("number"), 3},
                                            {QStringLiteral("full_name"), QStringLiteral("irc.server.test")}}});
}

void TestWeeChatRelay::decodesEveryType()
{
    QFETCH(QByteArray, objects);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);

    RelayMessage message;
    QString error;
    QVERIFY2(decodeRelayMessage(frame("id7", objects), &message, &error), qPrintable(error));
    QCOMPARE(message.id, QStringLiteral("id7"));
    // types and objects run in parallel, so one object in the message gives one entry in both.
    QCOMPARE(message.types, QStringList{type});
    QCOMPARE(message.objects.size(), 1);
    QCOMPARE(message.objects.constFirst(), expected);
}

void TestWeeChatRelay::decodesNullAndEmptyStrings()
{
    RelayMessage message;
    QString error;
    const QByteArray objects = QByteArray("str") + nullStr() + "str" + be32(0) + "buf" + nullStr() + "buf" + be32(0)
                               + "inf" + str("missing") + nullStr();
    QVERIFY2(decodeRelayMessage(frame(QByteArray(), objects), &message, &error), qPrintable(error));
    QVERIFY(message.id.isEmpty());
    QCOMPARE(message.objects.size(), 5);
    // Both strings compare as empty, so isNull() is what tells them apart. A caller can thus
    // distinguish no value from a value without text.
    QVERIFY(message.objects.at(0).toString().isNull());
    QVERIFY(!message.objects.at(1).toString().isNull());
    QVERIFY(message.objects.at(1).toString().isEmpty());
    QVERIFY(message.objects.at(2).toByteArray().isNull());
    QVERIFY(!message.objects.at(3).toByteArray().isNull());
    QVERIFY(message.objects.at(4).toMap().value(QStringLiteral("value")).toString().isNull());
}

void TestWeeChatRelay::decodesSeveralObjects()
{
    RelayMessage message;
    QString error;
    // A message carries no object count; decoding goes on until the announced length is used up.
    const QByteArray objects = QByteArray("int") + be32(42) + "str" + str("x") + "lon" + shortText("7");
    QVERIFY2(decodeRelayMessage(frame("_pong", objects), &message, &error), qPrintable(error));
    QCOMPARE(message.id, QStringLiteral("_pong"));
    QCOMPARE(message.types, (QStringList{QStringLiteral("int"), QStringLiteral("str"), QStringLiteral("lon")}));
    QCOMPARE(message.objects, (QVariantList{42, QStringLiteral("x"), qint64(7)}));
}

void TestWeeChatRelay::rejectsBrokenFrames_data()
{
    QTest::addColumn<QByteArray>("data");

    // 22 bytes in all: 4 for the length, 1 for compression, 5 for the id and 12 for the string
    // object. The "cut off" row still announces 22 but holds 20.
    const QByteArray good = frame("x", QByteArray("str") + str("Hallo"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only length") << be32(5);
    QTest::newRow("cut off") << good.left(good.size() - 2);
    // The message is really 17 bytes long, so the announced 32 is too much and the 9 in the next
    // row too little. Both are refused, as the data has to be exactly one message.
    QTest::newRow("length larger than data")
        << frameWithLength(qint32(good.size() + 10), "x", QByteArray("int") + be32(1));
    QTest::newRow("length smaller than data") << frameWithLength(9, "x", QByteArray("int") + be32(1));
    QTest::newRow("oversized length") << frameWithLength(0x7fffffff, "x", QByteArray());
    QTest::newRow("compressed") << frame("x", QByteArray("int") + be32(1), 1);
    QTest::newRow("string longer than message") << frame("x", QByteArray("str") + be32(1000) + "abc");
    // -1 is the one negative length with a meaning; -7 must not pass as a null string.
    QTest::newRow("negative string length") << frame("x", QByteArray("str") + be32(-7));
    QTest::newRow("unknown type") << frame("x", QByteArray("xyz") + be32(1));
    QTest::newRow("half an int") << frame("x", QByteArray("int") + "\x01\x02");
    QTest::newRow("lon not a number") << frame("x", QByteArray("lon") + shortText("12a"));
    QTest::newRow("ptr not hex") << frame("x", QByteArray("ptr") + shortText("zz"));
    // The count promises about two billion elements where four bytes follow. Reserving memory by
    // it without a look at the remaining data would ask for gigabytes.
    QTest::newRow("huge array count") << frame("x", QByteArray("arrint") + be32(0x7ffffff0) + be32(1));
    QTest::newRow("negative infolist count") << frame("x", QByteArray("inl") + str("n") + be32(-1));
    // Without a type such as :int after the key there is no telling how many bytes its value
    // takes.
    QTest::newRow("hda keys without type")
        << frame("x", QByteArray("hda") + str("buffer") + str("number") + be32(1) + shortText("1"));

    QByteArray nested;
    for (int i = 0; i < 40; ++i)
        nested += QByteArray("arr") + be32(1);
    QTest::newRow("endless nesting") << frame("x", QByteArray("arr") + nested.mid(3) + "arrint" + be32(0));

    // The bytes follow a formula and not chance, so a failure can be repeated. They begin with 11,
    // 84, 157, 230.
    QByteArray garbage;
    for (int i = 0; i < 200; ++i)
        garbage += char((i * 73 + 11) & 0xff);
    QTest::newRow("garbage") << garbage;
    // The 5 covers the length field and the compression byte, so this row gets past the length
    // check. The first four garbage bytes then stand where the id's length belongs and give
    // 0x0b549de6, far more than the 200 bytes there are.
    QTest::newRow("garbage with right length") << (be32(qint32(garbage.size() + 5)) + QByteArray(1, 0) + garbage);
}

void TestWeeChatRelay::rejectsBrokenFrames()
{
    QFETCH(QByteArray, data);
    RelayMessage message;
    // Preset so that the last check can show that a failed decode leaves the caller's message
    // alone.
    message.id = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!decodeRelayMessage(data, &message, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(message.id, QStringLiteral("unchanged"));
}

void TestWeeChatRelay::buildsCommandLines_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("handshake") << "handshake"
                               << "handshake"
                               << "password_hash_algo=pbkdf2+sha512,compression=off"
                               << QByteArray(
                                      "(handshake) handshake password_hash_algo=pbkdf2+sha512,compression=off\n");
    // Without an id the parentheses are left out too. The expected literal is split after \x9f
    // because a hex escape takes in all hex digits that follow, and the final e of Grüße would be
    // one.
    QTest::newRow("no id") << ""
                           << "input"
                           << "irc.server.test /msg #news Grüße"
                           << QByteArray("input irc.server.test /msg #news Gr\xc3\xbc\xc3\x9f"
                                         "e\n");
    // Without arguments no blank is left between the command and the line end.
    QTest::newRow("no args") << "q1"
                             << "quit"
                             << "" << QByteArray("(q1) quit\n");
}

void TestWeeChatRelay::buildsCommandLines()
{
    QFETCH(QString, id);
    QFETCH(QString, command);
    QFETCH(QString, args);
    QFETCH(QByteArray, expected);
    QCOMPARE(relayCommand(id, command, args), expected);
}

void TestWeeChatRelay::hashesPasswordLikeWeeChat()
{
    // Expected value from Python: hashlib.pbkdf2_hmac('sha512', b'geheim-Passwort',
    // bytes.fromhex('85b1ee00695a5b254e14f4885538df0d') + b'clientnonce!', 1000).hex()
    const QString hash = relayPasswordHash(QStringLiteral("geheim-Passwort"),
                                           QByteArray::fromHex("85b1ee00695a5b254e14f4885538df0d"),
                                           QByteArray("clientnonce!"), 1000);
    // Algorithm, salt, iterations and hash are joined by colons. The salt is the 16 bytes of the
    // first nonce followed by the 12 of "clientnonce!"; the other order would change both salt and
    // hash.
    QCOMPARE(hash, QStringLiteral("pbkdf2+sha512:85b1ee00695a5b254e14f4885538df0d636c69656e746e6f6e636521:1000:"
                                  "69983ddf2f6008d146a725866ac8c0584fc9dddd68fa8b138ec32ae26d8d62d04c2fa0e9683d3a7f"
                                  "5d4dbfb0b06c0d81f14582db3e026d176594e63dc3859eb3"));
}

// The calls report the lack of a connection by their return value: false from command(), an empty
// optional from the queries. A caller can thus tell a failed query from an empty answer.
void TestWeeChatRelay::refusesWorkWhenNotConnected()
{
    WeeChatRelay relay;
    QVERIFY(!relay.isConnected());
    QVERIFY(!relay.command(QStringLiteral("/msg #news nichts")));
    QVERIFY(!relay.info(QStringLiteral("version")).has_value());
    QVERIFY(!relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"), QStringLiteral("test")).has_value());
}

void TestWeeChatRelay::login_data()
{
    // A flag and not the port itself, because this slot runs before login() has checked that there
    // is a WeeChat to ask for its port.
    QTest::addColumn<bool>("relayPort");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("expectOk");

    QTest::newRow("right password") << true << kPassword << true;
    QTest::newRow("wrong password") << true << QStringLiteral("Falsch-geraten-42") << false;
    QTest::newRow("empty password") << true << QString() << false;
    QTest::newRow("nothing listening") << false << kPassword << false;
}

void TestWeeChatRelay::login()
{
    if (!m_peers.weechat && m_peerError.startsWith(QLatin1String("missing")))
        QSKIP(qPrintable(m_peerError));
    QVERIFY2(peersReady(), qPrintable(m_peerError));
    QFETCH(bool, relayPort);
    QFETCH(QString, password);
    QFETCH(bool, expectOk);

    RelaySettings settings;
    settings.port = relayPort ? m_peers.weechat->relayPort() : ircpeers::freeLoopbackPort();
    settings.password = password;
    settings.timeoutMs = 5000;
    WeeChatRelay relay;
    relay.setSettings(settings);
    QString error;
    const bool ok = relay.connectToClient(&error);
    // Compared and not simply verified, as three of the four rows expect a failure. The error text
    // is shown if the outcome differs.
    QVERIFY2(ok == expectOk, qPrintable(error));
    QCOMPARE(relay.isConnected(), expectOk);
    if (expectOk) {
        QVERIFY(error.isEmpty());
        // Fixes the major version to 3, so this check has to change along with the WeeChat it runs
        // against.
        QVERIFY(relay.info(QStringLiteral("version")).value_or(QString()).startsWith(QLatin1String("3.")));
        relay.disconnectFromClient();
        QVERIFY(!relay.isConnected());
        // Refused, so it does not reach the channel; postedMessageArrivesOnce() relies on that
        // when it counts lines.
        QVERIFY(!relay.command(QStringLiteral("/msg #news zu spät")));
    } else {
        QVERIFY(!error.isEmpty());
        // Error texts can end up in logs, so neither the right password nor the one tried may
        // appear in them.
        QVERIFY(!error.contains(kPassword));
        // contains() is true for an empty string, so the row with the empty password has to be
        // left out here.
        if (!password.isEmpty())
            QVERIFY(!error.contains(password));
        QVERIFY(!relay.lastError().contains(kPassword));
        QVERIFY(!relay.command(QStringLiteral("/msg #news trotzdem")));
    }
}

void TestWeeChatRelay::postedMessageArrivesOnce()
{
    if (!m_peers.weechat && m_peerError.startsWith(QLatin1String("missing")))
        QSKIP(qPrintable(m_peerError));
    QVERIFY2(peersReady(), qPrintable(m_peerError));

    RelaySettings settings;
    settings.port = m_peers.weechat->relayPort();
    settings.password = kPassword;
    settings.timeoutMs = 5000;
    WeeChatRelay relay;
    relay.setSettings(settings);
    QString error;
    QVERIFY2(relay.connectToClient(&error), qPrintable(error));
    QVERIFY2(relaytest::waitUntilJoined(relay, kChannel), qPrintable(m_peers.weechat->output()));

    QVERIFY(relay.command(QStringLiteral("/msg #news Hallo Welt")));
    // A line break would smuggle in a second relay command: refused, nothing is sent.
    QVERIFY(!relay.command(QStringLiteral("/msg #news eins\ninput irc.server.test /msg #news zwei")));
    // Had the refused line been sent, its "eins" would come second and the check for Ende would
    // fail.
    QVERIFY(relay.command(QStringLiteral("/msg #news Ende")));

    // The closing message proves everything before it has been delivered.
    const QStringList lines = m_peers.listener->privmsgs(2, 15000);
    // The record is read from its start without an offset, so this holds only as long as no
    // earlier test posts to the channel.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(QLatin1String(":kivo!")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QLatin1String(" PRIVMSG #news :Hallo Welt")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QLatin1String(" PRIVMSG #news :Ende")), qPrintable(lines.at(1)));
    // A refused command must not cost the connection.
    QVERIFY(relay.isConnected());
}

void TestWeeChatRelay::answersInfoAndInfolists()
{
    if (!m_peers.weechat && m_peerError.startsWith(QLatin1String("missing")))
        QSKIP(qPrintable(m_peerError));
    QVERIFY2(peersReady(), qPrintable(m_peerError));

    RelaySettings settings;
    settings.port = m_peers.weechat->relayPort();
    settings.password = kPassword;
    settings.timeoutMs = 5000;
    WeeChatRelay relay;
    relay.setSettings(settings);
    QString error;
    QVERIFY2(relay.connectToClient(&error), qPrintable(error));
    QVERIFY2(relaytest::waitUntilJoined(relay, kChannel), qPrintable(m_peers.weechat->output()));

    QCOMPARE(relay.info(QStringLiteral("irc_nick"), QStringLiteral("test")),
             std::optional<QString>(QStringLiteral("kivo")));
    // An info without a value counts as no answer and not as an empty string. As the next check
    // shows, it leaves the connection up.
    QVERIFY(!relay.info(QStringLiteral("irc_nick"), QStringLiteral("no_such_server")).has_value());
    QVERIFY(relay.isConnected());

    const auto channels = relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"), QStringLiteral("test"));
    QVERIFY(channels.has_value());
    bool found = false;
    for (const QVariantMap &item : *channels) {
        // Other entries are passed over, so the test does not assume that #news is the only one.
        // Type 0 stands for a channel; private buffers have another type.
        if (item.value(QStringLiteral("name")).toString() == kChannel) {
            found = true;
            QCOMPARE(item.value(QStringLiteral("type")).toInt(), 0);
        }
    }
    QVERIFY(found);

    // 0x0 names no particular object, so the arguments select alone: server and channel, joined by
    // a comma.
    const auto nicks = relay.infolist(QStringLiteral("irc_nick"), QStringLiteral("0x0"), QStringLiteral("test,#news"));
    QVERIFY(nicks.has_value());
    QStringList names;
    for (const QVariantMap &item : *nicks)
        names.append(item.value(QStringLiteral("name")).toString());
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("kivo"), QStringLiteral("zuhoerer")}));

    // One entry is expected because the argument names a single server. Its port and address have
    // to be those of the local IRC server, which shows that number and text variables both come
    // through.
    const auto server = relay.infolist(QStringLiteral("irc_server"), QStringLiteral("0x0"), QStringLiteral("test"));
    QVERIFY(server.has_value());
    QCOMPARE(server->size(), 1);
    QCOMPARE(server->constFirst().value(QStringLiteral("current_port")).toInt(), int(m_peers.ircd->port()));
    QCOMPARE(server->constFirst().value(QStringLiteral("current_address")).toString(), QStringLiteral("127.0.0.1"));
}

// Runs with a QCoreApplication, so no display is needed; the relay's network code still has the
// application object it can rely on.
QTEST_GUILESS_MAIN(TestWeeChatRelay)
#include "tst_weechatrelay.moc"
