/*
 * Tests the UDP OSC server and the OSC client in a process without a GUI. Most server tests take a
 * free loopback port and build an OscServer around a RecordingHandler that writes into a fixture's
 * list. They send datagrams with QUdpSocket or with the external oscsend and oscdump tools, then
 * wait with the QTRY macros for the recorded lines or for captured standard error text. The
 * handler is expected to record a message line followed by a command line for each datagram. Other
 * tests check that held or out-of-range ports throw and still destroy the handler, that
 * destruction prints and frees the port, and what the client sends or refuses.
 */
#include "MalformedDatagrams.h"
#include "OscServer.h"
#include "OscUdpClient.h"
#include "RecordingHandler.h"
#include "StreamCapture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>

using namespace zarn::osc;

namespace {

// Binding port 0 makes the system pick an unused port, whose number is read back. The probe closes
// on return, so the port is free but not reserved for the caller. The result is 0 when the bind
// fails.
quint16 freeLoopbackPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0))
        return 0;
    return probe.localPort();
}

// True while some other socket holds the port on the loopback address.
bool portIsHeld(quint16 port)
{
    QUdpSocket probe;
    // DontShareAddress makes the bind fail whenever any socket already has the port, so a failed
    // bind means the port is held.
    return !probe.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress);
}

// The handler writes into calls and sets handlerDestroyed from its destruction callback, so the
// fixture must outlive every server it starts.
struct ServerFixture
{
    QStringList calls;
    bool handlerDestroyed = false;

    std::unique_ptr<OscServer> start(int port, const QHostAddress& address = QHostAddress::LocalHost)
    {
        // The server takes ownership of the handler, so handlerDestroyed shows whether the server
        // released it, including when its constructor throws.
        return std::make_unique<OscServer>(
            port, std::make_unique<RecordingHandler>(&calls, [this] { handlerDestroyed = true; }), address);
    }
};

} // namespace

class TestOscServer : public QObject
{
    Q_OBJECT
private slots:
    void survivesMalformedDatagramsThenObeysOscsend();
    void hostileBytesAreEscapedAndFloodsCounted();
    void datagramsArrivingTogetherAreHandledInOrder();
    void burstsLongerThanABatchLeaveTheServerListening();
    void slowCommandsLeaveTheEventLoopItsTurns();
    void heldPortThrowsAndDestroysHandler();
    void portOutOfRangeIsRefused_data();
    void portOutOfRangeIsRefused();
    void destructionPrintsAndFreesPort();
    void clientSend_data();
    void clientSend();
    void clientRefusesBadDestinations_data();
    void clientRefusesBadDestinations();
    void oscdumpReadsWhatWeSend();
};

void TestOscServer::survivesMalformedDatagramsThenObeysOscsend()
{
    const quint16 port = freeLoopbackPort();
    QVERIFY(port != 0);
    ServerFixture fixture;
    auto server = fixture.start(port);

    const std::vector<MalformedDatagram> table = malformedDatagrams();
    // The table must be longer than the per-second allowance so that both the rate limit and its
    // summary line are reached.
    QVERIFY(table.size() > std::size_t(OscErrorLines::kLinesPerSecond));
    QString expectedErrors;
    {
        StreamCapture errors(stderr);
        QUdpSocket sender;
        for (const MalformedDatagram& d : table) {
            QCOMPARE(sender.writeDatagram(d.bytes, QHostAddress::LocalHost, port), qint64(d.bytes.size()));
            // A burst is written up to the second's allowance, the rest only counted.
            if (expectedErrors.count('\n') < OscErrorLines::kLinesPerSecond)
                expectedErrors += d.error + "\n";
        }
        // With N datagrams and an allowance of L, the expected text is L error lines followed by
        // one line counting the N - L left out.
        expectedErrors += QStringLiteral("%1 more OSC errors were not written (at most %2 a second).\n")
                              .arg(table.size() - OscErrorLines::kLinesPerSecond)
                              .arg(OscErrorLines::kLinesPerSecond);
        // The capture's scope ends once the text matches, so the oscsend run below writes nothing
        // into it.
        QTRY_COMPARE_WITH_TIMEOUT(errors.text(), expectedErrors, 10000);
    }
    // No malformed datagram may reach the handler.
    QCOMPARE(fixture.calls, QStringList());

    QProcess oscsend;
    // A message from an independent encoder proves the server still listens after the flood and
    // reads standard OSC. This needs oscsend on the PATH.
    oscsend.start("oscsend", {"127.0.0.1", QString::number(port), "/zarn/play"});
    QVERIFY2(oscsend.waitForFinished(10000), "oscsend did not finish");
    QCOMPARE(oscsend.exitCode(), 0);
    QTRY_COMPARE(fixture.calls, (QStringList{"message /zarn/play", "play [] []"}));
}

// A sender that floods the port with commands whose names carry terminal controls: the
// console gets escaped lines, a few a second, then the count of those left out.
void TestOscServer::hostileBytesAreEscapedAndFloodsCounted()
{
    const quint16 port = freeLoopbackPort();
    QVERIFY(port != 0);
    // The default handler: its errors go to standard error like the program's.
    auto server = std::make_unique<OscServer>(port, std::make_unique<OscProcInterface>(), QHostAddress::LocalHost);
    // OSC strings end with a NUL and are padded to a multiple of 4 bytes. One NUL is always
    // appended, so 5 bytes become 8 and 4 bytes also become 8.
    const auto padded = [](QByteArray bytes) {
        bytes.append('\0');
        while (bytes.size() % 4 != 0)
            bytes.append('\0');
        return bytes;
    };
    // "\x1b]0;" sets the window title, "\x1b[2J" clears the screen, \x9b is the C1 CSI, \xff no UTF-8.
    const QByteArray hostile("\x1b]0;owned\x07\x1b[2J\x9b" "31m\xff\\x41 caf\xc3\xa9");
    // A well-formed message with an empty type tag string. Its address carries the hostile bytes
    // as a path part, which the handler reports as an unknown command part.
    const QByteArray command = padded("/zarn/" + hostile + "/x/play") + padded(",");
    // The byte after the string's terminating NUL is 'X' rather than padding, so decoding fails
    // with the padding error.
    const QByteArray badPadding = QByteArray("/", 1) + hostile + QByteArray("\0X", 2);
    // The count line expects sent - kLinesPerSecond datagrams left out, so sent must be above the
    // allowance.
    const int sent = 12;

    StreamCapture errors(stderr);
    QUdpSocket sender;
    for (int i = 0; i < sent; ++i) {
        const QByteArray& bytes = i % 2 == 0 ? command : badPadding;
        QCOMPARE(sender.writeDatagram(bytes, QHostAddress::LocalHost, port), qint64(bytes.size()));
    }
    const QString countLine = QStringLiteral("%1 more OSC errors were not written (at most %2 a second).\n")
                                  .arg(sent - OscErrorLines::kLinesPerSecond)
                                  .arg(OscErrorLines::kLinesPerSecond);
    // The count line is written last, so waiting for it means all output is in before the whole
    // text is compared.
    QTRY_VERIFY_WITH_TIMEOUT(errors.text().endsWith(countLine), 10000);

    // Control bytes and the invalid byte appear as \xNN, a literal backslash is doubled so it
    // cannot pass for an escape, and valid UTF-8 stays as it is.
    const QString escaped = QStringLiteral("\\x1b]0;owned\\x07\\x1b[2J\\x9b31m\\xff\\\\x41 caf\u00e9");
    // Command errors end with a blank line, padding errors with a single newline.
    const QString commandLine = "Unable to process OSC command: Unknown OSC command part: " + escaped + "\n\n";
    const QString paddingLine = "The OSC string /" + escaped
                                + " does not contain proper pad to extend the string to a multiple of 4.\n";
    QString expected;
    // The written lines alternate in send order, so the first L errors are the ones written and
    // the later ones are only counted.
    for (int i = 0; i < OscErrorLines::kLinesPerSecond; ++i)
        expected += i % 2 == 0 ? commandLine : paddingLine;
    QCOMPARE(errors.text(), expected + countLine);
    // Nothing a terminal would act on is left: no control byte but the line ends.
    for (const QChar c : errors.text())
        QVERIFY2(c == '\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7f && (c.unicode() < 0x80 || c.unicode() > 0x9f)),
                 qPrintable(QString::number(c.unicode(), 16)));
}

// Two datagrams sent back to back may be read in one turn; their recorded lines must keep the send
// order.
void TestOscServer::datagramsArrivingTogetherAreHandledInOrder()
{
    const quint16 port = freeLoopbackPort();
    ServerFixture fixture;
    auto server = fixture.start(port);
    QUdpSocket sender;
    sender.writeDatagram(EncodeOscMessage("/zarn/song/1/play"), QHostAddress::LocalHost, port);
    sender.writeDatagram(EncodeOscMessage("/zarn/pause"), QHostAddress::LocalHost, port);
    // Four lines means a message line and a command line for each datagram. The brackets hold the
    // show and the song taken from the address, and are empty when the address has none.
    QTRY_COMPARE(fixture.calls.size(), 4);
    QCOMPARE(fixture.calls,
             (QStringList{"message /zarn/song/1/play", "play [] [1]", "message /zarn/pause", "pause [] []"}));
}

// The socket is read a batch a turn; bursts of every length around the batch, each taken in
// whole, and after each a lone command that must still be heard.
void TestOscServer::burstsLongerThanABatchLeaveTheServerListening()
{
    const quint16 port = freeLoopbackPort();
    ServerFixture fixture;
    auto server = fixture.start(port);
    QUdpSocket sender;
    const QByteArray volume = EncodeOscMessage("/zarn/volume -6");
    const QByteArray play = EncodeOscMessage("/zarn/play");
    // Bursts run 1, 14, 27 and so on up to 391, thirty-one sizes in all, which straddle the batch
    // size.
    for (int burst = 1; burst <= 400; burst += 13) {
        // Cleared so the counts below cover only this burst.
        fixture.calls.clear();
        for (int i = 0; i < burst; ++i)
            QCOMPARE(sender.writeDatagram(volume, QHostAddress::LocalHost, port), qint64(volume.size()));
        // Every volume message of the burst must be recorded before the lone play is sent.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.calls.count(QStringLiteral("message /zarn/volume")), burst, 5000);
        // If reading stopped after a full batch without draining the socket, this play would never
        // be heard.
        QCOMPARE(sender.writeDatagram(play, QHostAddress::LocalHost, port), qint64(play.size()));
        QTRY_VERIFY2_WITH_TIMEOUT(fixture.calls.contains(QStringLiteral("play [] []")),
                                  qPrintable(QStringLiteral("deaf after a burst of %1").arg(burst)), 5000);
    }
}

// A transport command waits for the render to take it: a burst of them is read a few
// milliseconds a turn, whatever the batch's count, with the event loop's own work between
// the turns; and the server still hears a lone command after it.
void TestOscServer::slowCommandsLeaveTheEventLoopItsTurns()
{
    // Each play holds the thread longer than a turn's budget, as one waiting for a block does.
    class SlowPlay : public RecordingHandler
    {
    public:
        using RecordingHandler::RecordingHandler;
        // Records the play, then busy-waits 6 ms, blocking the thread as a play waiting for the
        // render does.
        void OnPlay(const std::string& show, const std::string& song) override
        {
            RecordingHandler::OnPlay(show, song);
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 6) {
            }
        }
    };
    const quint16 port = freeLoopbackPort();
    QStringList calls;
    OscServer server(port, std::make_unique<SlowPlay>(&calls), QHostAddress::LocalHost);
    // A turn of the event loop writes a tick.
    QTimer turns;
    // A zero-interval timer fires on each pass of the event loop, so each tick marks one turn.
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&calls] {
        // Consecutive ticks collapse into one, so the list shows only whether the loop turned
        // between plays.
        if (calls.isEmpty() || calls.last() != QLatin1String("tick"))
            calls << QStringLiteral("tick");
    });

    // Fewer than a batch by count, all waiting before the loop reads any.
    const int burst = 30;
    const QByteArray play = EncodeOscMessage("/zarn/song/2/play");
    QUdpSocket sender;
    for (int i = 0; i < burst; ++i)
        QCOMPARE(sender.writeDatagram(play, QHostAddress::LocalHost, port), qint64(play.size()));
    turns.start();
    const QString played = QStringLiteral("play [] [2]");
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(played), burst, 10000);
    // The most plays taken in one turn: a budget's worth (one, each being longer than it).
    int run = 0, longestRun = 0;
    // Counts consecutive plays between ticks. For example, play, play, tick, play gives a longest
    // run of 2.
    for (const QString& call : calls) {
        if (call == played)
            longestRun = std::max(longestRun, ++run);
        else if (call == QLatin1String("tick"))
            run = 0;
    }
    QVERIFY2(longestRun <= 2, qPrintable(QStringLiteral("%1 plays in one turn").arg(longestRun)));

    // The lone pause after the burst must still be heard with the timer stopped.
    turns.stop();
    const QByteArray pause = EncodeOscMessage("/zarn/pause");
    QCOMPARE(sender.writeDatagram(pause, QHostAddress::LocalHost, port), qint64(pause.size()));
    QTRY_VERIFY_WITH_TIMEOUT(calls.contains(QStringLiteral("pause [] []")), 5000);
}

void TestOscServer::heldPortThrowsAndDestroysHandler()
{
    // The holder keeps the port exclusively for the whole test.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = holder.localPort();

    // What Qt says about the port in use, for comparison with the server's message.
    QUdpSocket second;
    // A second bind with the platform's default mode must fail, and its error text is what the
    // server's exception is expected to embed.
    QVERIFY(!second.bind(QHostAddress::LocalHost, port, QAbstractSocket::DefaultForPlatform));
    const QString qtText = second.errorString();

    ServerFixture fixture;
    try {
        // The returned server is discarded; only the throw matters here.
        fixture.start(port);
        QFAIL("binding a held port did not throw");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromStdString(e.what()),
                 QString("Unable to bind to OSC server port %1: %2").arg(port).arg(qtText));
    }
    // The server disposes of the handler it was given even when its constructor throws.
    QVERIFY(fixture.handlerDestroyed);
}

void TestOscServer::portOutOfRangeIsRefused_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("above 16 bits") << 65536 + 55037; // would truncate to 55037
}

// Each row must throw with the range message rather than bind any port.
void TestOscServer::portOutOfRangeIsRefused()
{
    QFETCH(int, port);
    ServerFixture fixture;
    try {
        fixture.start(port);
        QFAIL("an out-of-range port was accepted");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromStdString(e.what()),
                 QString("Unable to bind to OSC server port %1: the port must be between 1 and 65535").arg(port));
    }
    QVERIFY(fixture.handlerDestroyed);
}

void TestOscServer::destructionPrintsAndFreesPort()
{
    const quint16 port = freeLoopbackPort();
    // Capture starts before the server exists, so the opening line is caught.
    StreamCapture out(stdout);
    ServerFixture fixture;
    auto server = fixture.start(port);
    QCOMPARE(server->port(), port);
    QVERIFY(portIsHeld(port));
    // Destroying the server must destroy the handler, release the port and print the closing line.
    server.reset();
    QVERIFY(fixture.handlerDestroyed);
    QVERIFY(!portIsHeld(port));
    QCOMPARE(out.text(), QString("****Opening port %1\n****Closing port %1\n").arg(port));
}

void TestOscServer::clientSend_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("datagram");
    // Empty or blank commands are not sent, and send returns false.
    QTest::newRow("empty") << QString() << false << QByteArray();
    QTest::newRow("only spaces") << "    " << false << QByteArray();
    // Trailing spaces must not turn into an empty argument.
    QTest::newRow("trailing spaces add no argument") << "/zarn/play   " << true << EncodeOscMessage("/zarn/play");
    // The expected bytes come from EncodeOscMessage, so the client must encode text exactly as
    // that function does.
    QTest::newRow("arguments") << "/zarn/fadeto -6 2.5" << true << EncodeOscMessage("/zarn/fadeto -6 2.5");
}

void TestOscServer::clientSend()
{
    QFETCH(QString, command);
    QFETCH(bool, sent);
    QFETCH(QByteArray, datagram);

    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    OscUdpClient client;
    QCOMPARE(client.send(command, QHostAddress::LocalHost, receiver.localPort()), sent);
    if (sent) {
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        // The buffer is sized from the pending datagram and left uninitialised, because
        // readDatagram fills it.
        QByteArray received(receiver.pendingDatagramSize(), Qt::Uninitialized);
        receiver.readDatagram(received.data(), received.size());
        // Comparing hex makes a failure show the differing bytes.
        QCOMPARE(received.toHex(' '), datagram.toHex(' '));
    } else {
        // Gives a stray datagram 20 ms to arrive before checking that none came.
        QTest::qWait(20);
        QVERIFY(!receiver.hasPendingDatagrams());
    }
}

void TestOscServer::clientRefusesBadDestinations_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("errorLine");
    QTest::newRow("not an ip address") << "console.local" << 53000
                                        << "OSC send refused: the destination is not an IP address";
    QTest::newRow("port zero") << "127.0.0.1" << 0 << "OSC send refused: port 0 is not between 1 and 65535";
    QTest::newRow("port above 16 bits") << "127.0.0.1" << 70000
                                        << "OSC send refused: port 70000 is not between 1 and 65535";
}

void TestOscServer::clientRefusesBadDestinations()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, errorLine);
    StreamCapture errors(stderr);
    OscUdpClient client;
    // A host name is not a numeric address, so this QHostAddress is null and the send must be
    // refused.
    QVERIFY(!client.send("/zarn/play", QHostAddress(address), port));
    const QString text = errors.text();
    // Each refusal writes exactly one line to standard error.
    QVERIFY2(text.startsWith(errorLine) && text.count('\n') == 1, qPrintable(text));
}

void TestOscServer::oscdumpReadsWhatWeSend()
{
    const quint16 port = freeLoopbackPort();
    QProcess oscdump;
    oscdump.start("oscdump", {"-L", QString::number(port)});
    QVERIFY2(oscdump.waitForStarted(5000), "oscdump did not start");
    // Waits until oscdump has bound the port, otherwise the datagrams could arrive before it
    // listens.
    QTRY_VERIFY_WITH_TIMEOUT(portIsHeld(port), 10000);

    OscUdpClient client;
    QVERIFY(client.send("/zarn/fadeto -6 2.5", QHostAddress::LocalHost, port));
    QVERIFY(client.send("/zarn/play", QHostAddress::LocalHost, port));

    QByteArray output;
    // readAllStandardOutput consumes what it returns, so output accumulates across polls until two
    // lines are in.
    QTRY_VERIFY_WITH_TIMEOUT((output += oscdump.readAllStandardOutput()).count('\n') >= 2, 10000);
    const QByteArray errors = oscdump.readAllStandardError();
    oscdump.kill();
    oscdump.waitForFinished(5000);

    const QList<QByteArray> lines = output.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // oscdump starts each line with the message's time tag.
    const QRegularExpression timeTag("^[0-9a-f]+\\.[0-9a-f]+ ");
    // The "if" type tags show that the client encoded -6 as an integer and 2.5 as a float.
    QCOMPARE(QString::fromUtf8(lines[0]).remove(timeTag).trimmed(), QString("/zarn/fadeto if -6 2.500000"));
    QCOMPARE(QString::fromUtf8(lines[1]).remove(timeTag).trimmed(), QString("/zarn/play"));
    QVERIFY2(errors.isEmpty(), errors.constData());
}

CORVANE_GUILESS_TEST_CLASS(TestOscServer)
#include "tst_osc_server.moc"
