/*
 * Checks how TmIRCControl turns calls into client commands and client answers into values, first
 * without and then with a real client. The earlier tests put a recording transport under the
 * control, so that command strings and cut lengths can be compared exactly. The later ones chain
 * relay, transport and control to a running WeeChat and a local IRC server, which initTestCase()
 * starts once and the tests share. A separate listener on the channel shows what really arrived
 * there. Its record grows across tests, so a test counts the lines present beforehand and judges
 * what came after.
 */
#include "irc/mirccontrol.h"
#include "relaychannel.h"

#include "ircpeers.h"
#include "platform/inifile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace kivo;

namespace {

// Handed to the peers at start and to relaySettings(); the two have to match or the relay login
// fails.
const QString kPassword = QStringLiteral("Ticker-Relay-77");
const QString kChannel = QStringLiteral("#news");

// Stands in for a client only to check the component's own text rules.
class RecordingTransport : public IrcClientTransport
{
public:
    bool reachable = true;
    // An expression without an entry is answered with its own text, which the tests use as the
    // sign for "no answer". An entry with an empty value is a real, empty answer.
    QMap<QString, QString> answers;
    // Entries have the form flags|text, for example "1|/msg #n x", so one string comparison covers
    // both arguments.
    QStringList commands;
    QStringList asked;

    bool available() override { return reachable; }
    void command(const QString &text, int flags) override
    {
        // The flags are filled in first and the text last, so a percent sequence inside the text
        // is not taken for a placeholder.
        if (reachable)
            commands.append(QStringLiteral("%1|%2").arg(flags).arg(text));
    }
    QString evaluate(const QString &expression) override
    {
        // Noted exactly as the control passed it on; the length test reads the shortened
        // expression back from here.
        asked.append(expression);
        return reachable ? answers.value(expression, expression) : expression;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here and calls a _data slot before its test
// to supply the rows. Column names and types in a _data slot have to match the QFETCH lines of its
// test, or the fetch fails.
class TestMircControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void safeText_data();
    void safeText();
    void messageCommands_data();
    void messageCommands();
    void cutsLongTextsAtCharacterBoundary_data();
    void cutsLongTextsAtCharacterBoundary();
    void readsChannelLines_data();
    void readsChannelLines();
    void readsChannelNicks_data();
    void readsChannelNicks();
    void activeGatesNickAndChannel();
    void readsSettingsFromIni();

    void noClientEndsSilently_data();
    void noClientEndsSilently();
    void channelPostArrivesAsOneLine();
    void msgToMeReachesOwnNick();
    void answersClientExpressions();

private:
    bool peersReady();
    RelaySettings relaySettings() const;

    // Keeps the reason from initTestCase() until a test needs the peers. If there is no WeeChat
    // and the text starts with "missing", that test is skipped; otherwise it fails with this text.
    QString m_peerError;
    ircpeers::ChannelPeers m_peers;
};

// A macro and not a function, because QSKIP and QVERIFY2 leave by returning from the function they
// stand in; from a helper, the calling test would run on. The do-while makes it a single statement
// that needs its semicolon.
#define REQUIRE_PEERS()                                                                                                \
    do {                                                                                                               \
        if (!m_peers.weechat && m_peerError.startsWith(QLatin1String("missing")))                                      \
            QSKIP(qPrintable(m_peerError));                                                                            \
        QVERIFY2(peersReady(), qPrintable(m_peerError));                                                               \
    } while (false)

// A failed start is recorded and not asserted, since a failing initTestCase() would keep the whole
// class from running, including the text tests that need no peers.
void TestMircControl::initTestCase()
{
    // The listener joins first, so it sees everything WeeChat posts to the channel.
    m_peers.start(QStringLiteral("leser"), kChannel, kPassword, &m_peerError);
}

bool TestMircControl::peersReady()
{
    // A WeeChat object alone is not enough if the start reported an error as well.
    return m_peers.weechat && m_peerError.isEmpty();
}

// Built through IrcSettings::relaySettings(), the conversion checked in readsSettingsFromIni(), so
// address and server stay at the defaults of IrcSettings.
RelaySettings TestMircControl::relaySettings() const
{
    IrcSettings irc;
    // Port 0 merely avoids a null dereference without WeeChat; the callers run REQUIRE_PEERS()
    // first and do not get that far.
    irc.port = m_peers.weechat ? m_peers.weechat->relayPort() : 0;
    irc.password = kPassword;
    RelaySettings s = irc.relaySettings();
    s.timeoutMs = 5000;
    return s;
}

// ---------------------------------------------------------------------------
// The component's own text rules

void TestMircControl::safeText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("Neue Meldung") << QStringLiteral("Neue Meldung");
    // One control character becomes one blank, so CR LF gives two and the length stays the same.
    // With no line break left, the part after it cannot become a line of its own.
    QTest::newRow("CR LF") << QStringLiteral("eins\r\nQUIT :weg") << QStringLiteral("eins  QUIT :weg");
    QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a b");
    // The QString(...) around the sum keeps the cell a QString even where QStringBuilder gives
    // operator+ another result type; the cell type has to equal the column type.
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("a b");
    QTest::newRow("TAB") << QStringLiteral("a\tb") << QStringLiteral("a b");
    QTest::newRow("0x1F") << QString(QStringLiteral("a") + QChar(0x1F)) << QStringLiteral("a ");
    QTest::newRow("DEL") << QString(QChar(0x7F) + QStringLiteral("x")) << QStringLiteral(" x");
    QTest::newRow("umlauts kept") << QStringLiteral("Grüße aus Köln – Äß") << QStringLiteral("Grüße aus Köln – Äß");
    QTest::newRow("blank and tilde kept") << QStringLiteral(" ~ ") << QStringLiteral(" ~ ");
}

void TestMircControl::safeText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ircSafeText(input), expected);
}

void TestMircControl::messageCommands_data()
{
    QTest::addColumn<bool>("toMe");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("channel") << false << kChannel << QStringLiteral("Börse schließt fester")
                             << QStringLiteral("1|/msg #news Börse schließt fester");
    // The break turns into two blanks, and /quit stays message text within the one recorded
    // command.
    QTest::newRow("channel, line breaks in title")
        << false << kChannel << QStringLiteral("Titel\r\n/quit") << QStringLiteral("1|/msg #news Titel  /quit");
    // The target cell is empty because MsgToMe() takes no target. It asks the client for $me,
    // which the test answers with meinnick.
    QTest::newRow("to me") << true << QString() << QStringLiteral("Hallo") << QStringLiteral("1|/msg meinnick Hallo");
    QTest::newRow("to me, NUL in title") << true << QString()
                                         << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                         << QStringLiteral("1|/msg meinnick a b");
}

void TestMircControl::messageCommands()
{
    QFETCH(bool, toMe);
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    RecordingTransport transport;
    transport.answers.insert(QStringLiteral("$me"), QStringLiteral("meinnick"));
    TmIRCControl control(transport);
    if (toMe)
        control.MsgToMe(text);
    else
        control.MsgTo(target, text);
    QCOMPARE(transport.commands, QStringList{expected});
}

// The limit applies to the command as a whole, so the prefix takes up part of it and leaves 4087
// bytes for the message. A cut that falls inside a character moves back to its start, which is why
// the totals differ by filler.
void TestMircControl::cutsLongTextsAtCharacterBoundary_data()
{
    QTest::addColumn<QString>("filler");
    QTest::addColumn<int>("expectedBytes");

    // "/msg #n " is 8 bytes; the buffer holds 4095 bytes of text.
    QTest::newRow("ascii") << QStringLiteral("x") << 4095;
    // 4087 bytes hold 2043 whole characters, so the command has 8 + 2 * 2043 = 4094 bytes and one
    // stays unused.
    QTest::newRow("two-byte chars, boundary falls inside one") << QStringLiteral("ü") << 4094;
    QTest::newRow("three-byte chars") << QStringLiteral("€") << 4094; // 8 + 3*1362
    // The character is a surrogate pair in UTF-16, so this row would also show a cut between its
    // two halves.
    QTest::newRow("four-byte chars") << QStringLiteral("\U0001F4F0") << 4092; // 8 + 4*1021
}

void TestMircControl::cutsLongTextsAtCharacterBoundary()
{
    QFETCH(QString, filler);
    QFETCH(int, expectedBytes);

    RecordingTransport transport;
    TmIRCControl control(transport);
    // 5000 repeats exceed the limit even with the one-byte filler.
    const QString text = filler.repeated(5000);
    control.MsgTo(QStringLiteral("#n"), text);
    QCOMPARE(transport.commands.size(), 1);
    // Drops the "1|" that the transport puts in front, leaving the command text.
    const QString sent = transport.commands.constFirst().mid(2);
    const QByteArray utf8 = sent.toUtf8();
    QCOMPARE(int(utf8.size()), expectedBytes);
    // These checks cover different things: the prefix and a first whole character are present, the
    // text is an unaltered beginning of the full command, and decoding the bytes again gives the
    // same string, which half a character would not survive.
    QVERIFY(sent.startsWith(QLatin1String("/msg #n ") + filler));
    QVERIFY((QStringLiteral("/msg #n ") + text).startsWith(sent));
    QCOMPARE(QString::fromUtf8(utf8), sent);

    // A short text passes whole, and so does an expression.
    transport.commands.clear();
    control.MsgTo(QStringLiteral("#n"), filler.repeated(10));
    QCOMPARE(transport.commands, QStringList{QStringLiteral("1|/msg #n ") + filler.repeated(10)});

    // Expression and answer are tested apart: $kurz is short but has a long answer, while
    // longExpression is too long itself.
    const QString longExpression = QStringLiteral("$") + filler.repeated(5000);
    transport.answers.insert(QStringLiteral("$kurz"), filler.repeated(5000));
    // Answers are cut the same way: whole characters only.
    const int charBytes = int(filler.toUtf8().size());
    // Integer division rounds down to whole characters: 4095 / 2 * 2 = 4094 and 4095 / 4 * 4 =
    // 4092, while fillers of one and three bytes fill the 4095 exactly.
    QCOMPARE(int(control.Evaluate(QStringLiteral("$kurz")).toUtf8().size()), 4095 / charBytes * charBytes);
    control.Evaluate(longExpression);
    // The leading $ shifts the boundary by one byte, so a window is checked instead of an exact
    // length: fewer than four bytes may be missing. With four-byte characters the result is 1 + 4
    // * 1023 = 4093.
    QVERIFY(transport.asked.constLast().toUtf8().size() <= 4095);
    QVERIFY(transport.asked.constLast().toUtf8().size() > 4095 - 4);
    QVERIFY(longExpression.startsWith(transport.asked.constLast()));
}

// keys and values are parallel lists that the test enters as answers of the transport. A key left
// out makes the transport echo the expression, which the control has to take as a failed read. The
// count is set to 7 before reading, so an expected 7 means untouched.
void TestMircControl::readsChannelLines_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("expectedCount");

    const QStringList twoKeys{QStringLiteral("$chan(0)"),       QStringLiteral("$chan(1)"),
                              QStringLiteral("$chan(1).key"),   QStringLiteral("$chan(1).mode"),
                              QStringLiteral("$chan(1).topic"), QStringLiteral("$chan(2)"),
                              QStringLiteral("$chan(2).key"),   QStringLiteral("$chan(2).mode"),
                              QStringLiteral("$chan(2).topic")};
    const QStringList twoValues{QStringLiteral("2"),
                                QStringLiteral("#news"),
                                QStringLiteral("geheim"),
                                QStringLiteral("+knt"),
                                QStringLiteral("Schlagzeilen des Tages"),
                                QStringLiteral("#c"),
                                QString(QStringLiteral("")),
                                QStringLiteral("+nt"),
                                QString(QStringLiteral(""))};
    // A line is name, key, mode and topic joined by " - ". Empty parts keep their separators, so
    // #c with only a mode becomes "#c -  - +nt - ".
    QTest::newRow("two channels, one with empty key and topic")
        << twoKeys << twoValues
        << QStringList{QStringLiteral("#news - geheim - +knt - Schlagzeilen des Tages"),
                       QStringLiteral("#c -  - +nt - ")}
        << 2;

    // Takes the entry for $chan(2).topic out of both lists, so the second channel breaks off at
    // its last property. Its unfinished line is dropped, yet the count stays at the 2 reported by
    // $chan(0).
    QStringList missingTopic = twoKeys;
    missingTopic.removeLast();
    QStringList missingTopicValues = twoValues;
    missingTopicValues.removeLast();
    QTest::newRow("second channel fails, first line stays")
        << missingTopic << missingTopicValues
        << QStringList{QStringLiteral("#news - geheim - +knt - Schlagzeilen des Tages")} << 2;

    QTest::newRow("count not a number") << QStringList{QStringLiteral("$chan(0)")}
                                        << QStringList{QStringLiteral("zwei")} << QStringList() << 7;
    // The whole answer must be a number: 1x is not read as 1, and the former count stays.
    QTest::newRow("count with trailing text")
        << QStringList{QStringLiteral("$chan(0)")} << QStringList{QStringLiteral("1x")} << QStringList() << 7;
    QTest::newRow("no answer") << QStringList() << QStringList() << QStringList() << 7;
    // Zero is a valid answer, unlike a missing or unreadable one, so it does replace the 7.
    QTest::newRow("zero channels") << QStringList{QStringLiteral("$chan(0)")} << QStringList{QStringLiteral("0")}
                                   << QStringList() << 0;
}

void TestMircControl::readsChannelLines()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    QFETCH(int, expectedCount);

    // The control refers to this object and does not copy its answers, as it sees the ones
    // inserted further down. The transport therefore has to outlive the control, which the order
    // of declaration ensures.
    RecordingTransport transport;
    TmIRCControl control(transport); // nothing to answer yet
    QCOMPARE(control.ChanCount(), 0);
    QVERIFY(control.Channels().isEmpty());
    control.setChanCount(7);
    for (int i = 0; i < keys.size(); ++i)
        transport.answers.insert(keys.at(i), values.at(i));

    // Kept as a reference, so the check after the next call sees the refilled list; a read that
    // appended would show the lines twice.
    const QStringList &channels = control.Channels();
    QCOMPARE(channels, expected);
    QCOMPARE(control.ChanCount(), expectedCount);
    // The same list object, refilled on every read.
    QCOMPARE(&control.Channels(), &channels);
    QCOMPARE(channels, expected);

    // ReadChannels() appends to the caller's list and leaves its contents alone, unlike
    // Channels(), which starts afresh.
    QStringList list{QStringLiteral("vorher")};
    control.ReadChannels(list);
    QCOMPARE(list, QStringList{QStringLiteral("vorher")} + expected);
    QVERIFY(transport.commands.isEmpty());
}

// An unreadable count or nick puts "Window Is PM" into the list, so the caller finds a marker text
// in place of an error. A count of 0 is a valid answer and adds nothing.
void TestMircControl::readsChannelNicks_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two nicks") << QStringList{QStringLiteral("$nick(#news,0)"), QStringLiteral("$nick(#news,1)"),
                                              QStringLiteral("$nick(#news,2)")}
                               << QStringList{QStringLiteral("2"), QStringLiteral("anna"), QStringLiteral("bernd")}
                               << QStringList{QStringLiteral("anna"), QStringLiteral("bernd")};
    QTest::newRow("no count") << QStringList() << QStringList() << QStringList{QStringLiteral("Window Is PM")};
    QTest::newRow("count not a number") << QStringList{QStringLiteral("$nick(#news,0)")}
                                        << QStringList{QStringLiteral("viele")}
                                        << QStringList{QStringLiteral("Window Is PM")};
    // The count says three, but only the first nick is answered. Reading stops at the failure, so
    // one marker is added and not one each for the second and third nick.
    QTest::newRow("second nick fails") << QStringList{QStringLiteral("$nick(#news,0)"),
                                                      QStringLiteral("$nick(#news,1)")}
                                       << QStringList{QStringLiteral("3"), QStringLiteral("anna")}
                                       << QStringList{QStringLiteral("anna"), QStringLiteral("Window Is PM")};
    QTest::newRow("empty channel") << QStringList{QStringLiteral("$nick(#news,0)")} << QStringList{QStringLiteral("0")}
                                   << QStringList();
}

void TestMircControl::readsChannelNicks()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);

    RecordingTransport transport;
    for (int i = 0; i < keys.size(); ++i)
        transport.answers.insert(keys.at(i), values.at(i));
    TmIRCControl control(transport);
    QStringList list{QStringLiteral("alt")};
    control.ReadChanNicks(kChannel, list);
    QCOMPARE(list, QStringList{QStringLiteral("alt")} + expected);

    // The same through the active channel.
    transport.answers.insert(QStringLiteral("$active"), kChannel);
    control.setActive(true);
    // Called twice because the result has to start empty on a new call; otherwise the second one
    // would return the nicks doubled.
    QCOMPARE(control.ActiveChanNicks(), expected);
    QCOMPARE(control.ActiveChanNicks(), expected);
}

// Active starts out false. While it is off, MyNick() and ActiveChan() come back empty although the
// transport has answers for $me and $active, so the empty result shows the gate and not a failed
// query.
void TestMircControl::activeGatesNickAndChannel()
{
    RecordingTransport transport;
    transport.answers.insert(QStringLiteral("$me"), QStringLiteral("kivo"));
    transport.answers.insert(QStringLiteral("$active"), kChannel);
    transport.answers.insert(QStringLiteral("$version"), QStringLiteral("4.0"));
    transport.answers.insert(QStringLiteral("$mircexe"), QStringLiteral("/usr/bin/weechat-headless"));
    transport.answers.insert(QStringLiteral("$server"), QStringLiteral("127.0.0.1"));
    transport.answers.insert(QStringLiteral("$port"), QStringLiteral("6667"));
    transport.answers.insert(QStringLiteral("$nick(#news,0)"), QStringLiteral("1"));
    transport.answers.insert(QStringLiteral("$nick(#news,1)"), QStringLiteral("kivo"));
    TmIRCControl control(transport);

    QVERIFY(!control.Active());
    QCOMPARE(control.MyNick(), QString());
    QCOMPARE(control.ActiveChan(), QString());
    QCOMPARE(control.ActiveChanNicks(), QStringList{QStringLiteral("Window Is PM")});
    // Ignored without a sign while Active is off; the call further down, with Active on, does send
    // a /nick command.
    control.setMyNick(QStringLiteral("anders"));
    QVERIFY(transport.commands.isEmpty());
    // Not gated by Active.
    QCOMPARE(control.mIRCVersion(), QStringLiteral("4.0"));
    QCOMPARE(control.mIRCPath(), QStringLiteral("/usr/bin/weechat-headless"));
    QCOMPARE(control.CurrentServer(), QStringLiteral("127.0.0.1"));
    QCOMPARE(control.CurrentServerPort(), QStringLiteral("6667"));

    control.setActive(true);
    QVERIFY(control.Active());
    QCOMPARE(control.MyNick(), QStringLiteral("kivo"));
    QCOMPARE(control.ActiveChan(), kChannel);
    QCOMPARE(control.ActiveChanNicks(), QStringList{QStringLiteral("kivo")});
    // A nick is cleaned like message text, so the line break ends as two blanks and a single
    // command goes out.
    control.setMyNick(QStringLiteral("neu\r\nQUIT"));
    QCOMPARE(transport.commands, QStringList{QStringLiteral("1|/nick neu  QUIT")});
}

// The keys are written in lower, upper and mixed case, and one has blanks around its equals sign;
// reading has to cope with that. The password keeps its inner blank.
void TestMircControl::readsSettingsFromIni()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kivo.ini"));
    {
        // The inner block closes the file before it is loaded; until then the text could still sit
        // in QFile's buffer.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[irc]\r\naddress = 127.0.0.2\r\nPORT=9444\r\nPassword=Geheim Wort\r\nServer=libera\r\n");
    }
    IniDocument ini;
    QVERIFY(ini.load(path));
    const IrcSettings s = IrcSettings::fromIni(ini);
    QCOMPARE(s.address, QStringLiteral("127.0.0.2"));
    QCOMPARE(s.port, quint16(9444));
    QCOMPARE(s.password, QStringLiteral("Geheim Wort"));
    QCOMPARE(s.server, QStringLiteral("libera"));
    const RelaySettings r = s.relaySettings();
    QCOMPARE(r.address, s.address);
    QCOMPARE(r.port, s.port);
    QCOMPARE(r.password, s.password);
    QCOMPARE(r.server, s.server);

    IniDocument empty;
    const IrcSettings d = IrcSettings::fromIni(empty);
    QCOMPARE(d.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(d.port, quint16(9001));
    QVERIFY(d.password.isEmpty());
    QCOMPARE(d.server, QStringLiteral("test"));
}

// ---------------------------------------------------------------------------
// Against a real WeeChat and IRC server

void TestMircControl::noClientEndsSilently_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::newRow("nothing listening") << false;
    QTest::newRow("wrong relay password") << true;
}

void TestMircControl::noClientEndsSilently()
{
    QFETCH(bool, wrongPassword);
    RelaySettings settings;
    // Only this row needs the peers, so the check sits inside the branch and the other row also
    // runs where WeeChat is missing.
    if (wrongPassword) {
        REQUIRE_PEERS();
        settings = relaySettings();
        settings.password = QStringLiteral("Falsch-geraten-1");
    } else {
        // Here the connection attempt itself fails, while the other branch reaches a relay that
        // turns the login down.
        settings.port = ircpeers::freeLoopbackPort();
        settings.password = kPassword;
    }
    WeeChatRelay relay;
    relay.setSettings(settings);
    WeeChatTransport transport(relay);
    TmIRCControl control(transport);
    QVERIFY(!transport.available());
    QCOMPARE(control.ChanCount(), 0);
    QVERIFY(control.Channels().isEmpty());
    QCOMPARE(control.ChanCount(), 0);
    control.MsgTo(kChannel, QStringLiteral("geht ins Leere"));
    control.MsgToMe(QStringLiteral("auch ins Leere"));
    control.setActive(true);
    // With Active on, MyNick() passes on what the transport gives for $me, and without a client
    // that is the expression itself.
    QCOMPARE(control.MyNick(), QStringLiteral("$me"));
    QCOMPARE(control.mIRCVersion(), QStringLiteral("$version"));
    QCOMPARE(control.ActiveChanNicks(), QStringList{QStringLiteral("Window Is PM")});
    QVERIFY(!relay.isConnected());
    if (wrongPassword && m_peers.listener) {
        // Nothing of it reached the channel.
        const int before = int(m_peers.listener->privmsgs(0, 0).size());
        // Asking for one line more than were there gives a late post half a second to turn up.
        QCOMPARE(m_peers.listener->privmsgs(before + 1, 500).size(), before);
    }
}

void TestMircControl::channelPostArrivesAsOneLine()
{
    REQUIRE_PEERS();
    WeeChatRelay relay;
    relay.setSettings(relaySettings());
    // Waiting for the join keeps the result from depending on how fast WeeChat starts; if it
    // fails, WeeChat's own output goes into the report.
    QVERIFY2(relaytest::waitUntilJoined(relay, kChannel), qPrintable(m_peers.weechat->output()));
    WeeChatTransport transport(relay);
    TmIRCControl control(transport);
    const int before = int(m_peers.listener->privmsgs(0, 0).size());

    control.MsgTo(kChannel, QStringLiteral("Börse: DAX steigt"));
    // Two pairs of control characters: CR LF after Titel, then LF and NUL before Ende. Either pair
    // comes out as two blanks.
    control.MsgTo(kChannel, QString(QStringLiteral("Titel\r\nQUIT :weg\n") + QChar(0) + QStringLiteral("Ende")));
    // Also shows that the message before it did no harm: had QUIT been carried out as a command,
    // this one would not arrive.
    control.MsgTo(kChannel, QStringLiteral("Schluss"));

    // mid(before) cuts off the posts of earlier tests, leaving the three made here.
    const QStringList lines = m_peers.listener->privmsgs(before + 3, 15000).mid(before);
    QCOMPARE(lines.size(), 3);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(QLatin1String(":kivo!")), qPrintable(line));
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(" PRIVMSG #news :Börse: DAX steigt")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QLatin1String(" PRIVMSG #news :Titel  QUIT :weg  Ende")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).endsWith(QLatin1String(" PRIVMSG #news :Schluss")), qPrintable(lines.at(2)));
    QVERIFY(relay.isConnected());
}

void TestMircControl::msgToMeReachesOwnNick()
{
    REQUIRE_PEERS();
    WeeChatRelay relay;
    relay.setSettings(relaySettings());
    QVERIFY2(relaytest::waitUntilJoined(relay, kChannel), qPrintable(m_peers.weechat->output()));
    WeeChatTransport transport(relay);
    TmIRCControl control(transport);

    const QString text = QStringLiteral("Notiz an mich selbst");
    const int before = int(m_peers.listener->privmsgs(0, 0).size());
    control.MsgToMe(text);

    // The server hands the message back to its sender: WeeChat opens a private buffer for
    // its own nick and shows the text there.
    bool seen = false;
    QDeadlineTimer deadline(10000);
    // Polled, as the text has to travel to the server and back before WeeChat can show it. Ten
    // seconds is the limit, with a pause of 100 ms between tries.
    while (!seen && !deadline.hasExpired()) {
        const auto items = relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"), QStringLiteral("test"));
        QVERIFY(items.has_value());
        for (const QVariantMap &item : *items) {
            // Type 1 marks a private buffer and 0 a channel, so this passes over #news and picks
            // the conversation with kivo.
            if (item.value(QStringLiteral("type")).toInt() != 1
                || item.value(QStringLiteral("name")).toString() != QLatin1String("kivo"))
                continue;
            // The pointer read from the entry is passed back to name the buffer whose lines are
            // wanted.
            const auto lines = relay.infolist(QStringLiteral("buffer_lines"),
                                              item.value(QStringLiteral("buffer")).toString(), QString());
            QVERIFY(lines.has_value());
            for (const QVariantMap &line : *lines)
                seen = seen || line.value(QStringLiteral("message")).toString() == text;
        }
        if (!seen)
            QThread::msleep(100);
    }
    QVERIFY2(seen, qPrintable(m_peers.weechat->output()));
    // Not in the channel.
    QCOMPARE(m_peers.listener->privmsgs(before + 1, 500).size(), before);

    // The private buffer is no channel.
    QCOMPARE(control.Channels().size(), 1);
    // The infolist polled above does contain that buffer, so a count of 1 shows that it was
    // filtered out and not merely absent.
    QCOMPARE(control.ChanCount(), 1);
    QVERIFY2(control.Channels().constFirst().startsWith(QLatin1String("#news -  - ")),
             qPrintable(control.Channels().constFirst()));
}

void TestMircControl::answersClientExpressions()
{
    REQUIRE_PEERS();
    WeeChatRelay relay;
    relay.setSettings(relaySettings());
    QVERIFY2(relaytest::waitUntilJoined(relay, kChannel), qPrintable(m_peers.weechat->output()));
    WeeChatTransport transport(relay);
    TmIRCControl control(transport);

    const auto channels = relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"), QStringLiteral("test"));
    QVERIFY(channels.has_value());
    // Taken from WeeChat itself, so the expected line holds whatever modes the server gave the
    // channel.
    QString modes;
    for (const QVariantMap &item : *channels) {
        if (item.value(QStringLiteral("name")).toString() == kChannel)
            modes = item.value(QStringLiteral("modes")).toString();
    }
    // No key, no topic: every separator stays.
    QCOMPARE(control.Channels(), QStringList{QStringLiteral("#news -  - ") + modes + QStringLiteral(" - ")});
    QCOMPARE(control.ChanCount(), 1);

    QStringList nicks;
    control.ReadChanNicks(kChannel, nicks);
    // Sorted so that the test does not depend on the order in which the client lists nicks.
    nicks.sort();
    QCOMPARE(nicks, (QStringList{QStringLiteral("kivo"), QStringLiteral("leser")}));
    QStringList none;
    control.ReadChanNicks(QStringLiteral("#gibtsnicht"), none);
    QCOMPARE(none, QStringList{QStringLiteral("Window Is PM")});

    QCOMPARE(control.MyNick(), QString());
    control.setActive(true);
    QCOMPARE(control.MyNick(), QStringLiteral("kivo"));
    QCOMPARE(control.CurrentServer(), QStringLiteral("127.0.0.1"));
    QCOMPARE(control.CurrentServerPort(), QString::number(m_peers.ircd->port()));
    // Compared with a direct query over the same relay, so no WeeChat version is fixed here. The
    // check after it rules out the echoed expression.
    QCOMPARE(control.mIRCVersion(), relay.info(QStringLiteral("version")).value_or(QString()));
    QVERIFY(control.mIRCVersion() != QLatin1String("$version"));
    QVERIFY2(control.mIRCPath().contains(QLatin1String("weechat")), qPrintable(control.mIRCPath()));
    QCOMPARE(control.Evaluate(QStringLiteral("$chan(0)")), QStringLiteral("1"));
    QCOMPARE(control.Evaluate(QStringLiteral("$chan(1)")), kChannel);
    // WeeChat is in one channel, so index 2 is out of range and the expression comes back
    // unchanged, just like the unknown name that follows.
    QCOMPARE(control.Evaluate(QStringLiteral("$chan(2)")), QStringLiteral("$chan(2)"));
    QCOMPARE(control.Evaluate(QStringLiteral("$unbekannt")), QStringLiteral("$unbekannt"));
    // WeeChat switches to a channel it joins on its own: that is the active window.
    QCOMPARE(control.ActiveChan(), kChannel);
    QStringList activeNicks = control.ActiveChanNicks();
    activeNicks.sort();
    QCOMPARE(activeNicks, (QStringList{QStringLiteral("kivo"), QStringLiteral("leser")}));
}

// Q_OBJECT is used in this .cpp, so the moc include has to follow the class; without it the
// meta-object would be undefined when linking.
QTEST_GUILESS_MAIN(TestMircControl)
#include "tst_mirccontrol.moc"
