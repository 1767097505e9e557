// Every OSC cue leaves once per pass over its tick, as a lighting desk listening on a real UDP
// socket counts them: held back while stopped and sent at the start, through stops, pauses,
// seeks and song changes, through a vamp of three passes and a repeat with cues on their start,
// inside and on their end. The main window, the real engine on a manual clock, the outgoing-OSC
// callback that sends, and OSC commands arriving over loopback, as in a show.

#include "MainWindowFixture.h"
#include "ManualClock.h"
#include "OscUdpClient.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "TestRegistry.h"
#include <QUdpSocket>

#include <map>

namespace {

// The desk: counts the OSC messages it receives, by address.
class Desk : public QObject
{
public:
    Desk()
    {
        socket_.bind(QHostAddress::LocalHost, 0);
        connect(&socket_, &QUdpSocket::readyRead, this, &Desk::Drain);
    }
    // Reads what has arrived; on loopback a datagram is there once its send returned.
    void Drain()
    {
        while (socket_.hasPendingDatagrams()) {
            QByteArray datagram(int(socket_.pendingDatagramSize()), '\0');
            socket_.readDatagram(datagram.data(), datagram.size());
            ++received[QString::fromLatin1(datagram.constData())]; // the address ends at its NUL
        }
    }
    int Port() const { return socket_.localPort(); }
    std::map<QString, int> received;

private:
    QUdpSocket socket_;
};

using Counts = std::map<QString, int>;

// Song 1 of the demo at 120 bpm, 96 from tick 7680, with its own cues: one at the start, a vamp
// of three passes over bars 3-4 with cues on its start, inside and on its end (where the tempo
// changes), a repeat of two passes over bar 6 with a cue inside and one on its end, and a last
// cue that tells the desk the song's cues are all out.
constexpr const char* kSongOne = R"([
  {"code":"S","id":"S1.1","start":0,"end":0,"osc":{"message":"/cue/1/go","networkId":"NETWORK0"}},
  {"code":"@","id":"V3.1","start":3840,"end":7680,"int":3},
  {"code":"S","id":"S3.1","start":3840,"end":0,"osc":{"message":"/cue/vamp-start/go","networkId":"NETWORK0"}},
  {"code":"S","id":"S4.1","start":5760,"end":0,"osc":{"message":"/cue/vamp-inside/go","networkId":"NETWORK0"}},
  {"code":"S","id":"S5.1","start":7680,"end":0,"osc":{"message":"/cue/2/go","networkId":"NETWORK0"}},
  {"code":"A","id":"A6.1","start":9600,"end":11520,"int":2},
  {"code":"S","id":"S6.3","start":10560,"end":0,"osc":{"message":"/cue/repeat-inside/go","networkId":"NETWORK0"}},
  {"code":"S","id":"S7.1","start":11520,"end":0,"osc":{"message":"/cue/repeat-end/go","networkId":"NETWORK0"}},
  {"code":"S","id":"S8.1","start":14400,"end":0,"osc":{"message":"/cue/last/go","networkId":"NETWORK0"}}
])";

// Played through once from the start: the vamp's cues inside it three times, its end once.
Counts PlayedThrough()
{
    return {{"/cue/1/go", 1},          {"/cue/vamp-start/go", 3},   {"/cue/vamp-inside/go", 3}, {"/cue/2/go", 1},
            {"/cue/repeat-inside/go", 2}, {"/cue/repeat-end/go", 1}, {"/cue/last/go", 1}};
}

Counts With(Counts counts, const QString& cue, int more)
{
    counts[cue] += more;
    return counts;
}

QString Describe(const Counts& counts)
{
    QStringList parts;
    for (const auto& [cue, n] : counts)
        parts << QStringLiteral("%1 x%2").arg(cue).arg(n);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestOscCuesOnce : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachCueOncePerPass_data();
    void eachCueOncePerPass();

private:
    void Send(const QString& command);
    void Step(const QString& step);
    Interface& Engine() { return *f->controller->GetEngine(); }

    std::unique_ptr<MainWindowFixture> f;
    std::unique_ptr<Desk> desk;
};

void TestOscCuesOnce::init()
{
    desk = std::make_unique<Desk>();
    QVERIFY(desk->Port() > 0);
    f = std::make_unique<MainWindowFixture>();
    QFile log(QDir(f->showFolder).filePath(QStringLiteral("lanterns-1.0.logdata")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(log.readAll()).object();
    log.close();
    QJsonArray networks = root[QStringLiteral("networks")].toArray();
    QJsonObject desktop = networks[0].toObject();
    desktop[QStringLiteral("port")] = desk->Port();
    networks[0] = desktop;
    root[QStringLiteral("networks")] = networks;
    QJsonObject songs = root[QStringLiteral("songs")].toObject();
    QJsonObject one = songs[QStringLiteral("1")].toObject();
    one[QStringLiteral("events")] = QJsonDocument::fromJson(kSongOne).array();
    songs[QStringLiteral("1")] = one;
    root[QStringLiteral("songs")] = songs;
    QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    log.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    log.close();
    f->Create();
    // The song-1 start cue is handed over when the show loads and waits for the start.
    QTRY_COMPARE(f->controller->GetOscCueQueue().Size(), std::size_t(1));
}

void TestOscCuesOnce::cleanup()
{
    f.reset();
    desk.reset();
}

void TestOscCuesOnce::Send(const QString& command)
{
    zarn::osc::OscUdpClient client;
    QVERIFY(client.send(command, QHostAddress::LocalHost, f->oscPort));
}

// One step of a row: "osc:<address>" sent to the program (each followed by a state the next
// step can wait for: the last of a run of commands tells), "play", "stop", "pause" (the
// transport buttons), "next", "prev" (song), "seek:<tick>", "advance:<ms>" (the manual clock),
// "sent:<address>=<count>" (the desk has that many), "wait:playing", "wait:stopped", "wait:paused".
void TestOscCuesOnce::Step(const QString& step)
{
    const QString what = step.section(QLatin1Char(':'), 0, 0);
    const QString arg = step.section(QLatin1Char(':'), 1);
    if (what == QLatin1String("osc")) {
        Send(arg);
    } else if (what == QLatin1String("play")) {
        f->controller->Play_();
    } else if (what == QLatin1String("stop")) {
        f->controller->Stop_();
    } else if (what == QLatin1String("pause")) {
        f->controller->PauseToggle_();
    } else if (what == QLatin1String("next")) {
        f->controller->NextSong_();
    } else if (what == QLatin1String("prev")) {
        f->controller->PrevSong_();
    } else if (what == QLatin1String("seek")) {
        Engine().Seek(arg.toUInt());
    } else if (what == QLatin1String("advance")) {
        f->profile.clock->AdvanceMs(arg.toDouble());
    } else if (what == QLatin1String("sent")) {
        // The manual clock renders seconds of music in moments, ahead of the cue thread:
        // before a command that cancels what is not yet sent, what was due must have gone.
        const QString cue = arg.section(QLatin1Char('='), 0, 0);
        QTRY_COMPARE(desk->received[cue], arg.section(QLatin1Char('='), 1).toInt());
    } else if (step == QLatin1String("wait:playing")) {
        QTRY_VERIFY(Engine().GetIsPlaying());
    } else if (step == QLatin1String("wait:stopped")) {
        QTRY_VERIFY(Engine().IsStopped());
    } else if (step == QLatin1String("wait:paused")) {
        QTRY_VERIFY(Engine().GetIsPaused());
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void TestOscCuesOnce::eachCueOncePerPass_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Counts>("expected");
    // Every row ends by playing on to past the last cue (27.25 s into the song from its start).
    const Counts through = PlayedThrough();
    QTest::newRow("OSC play from stopped") << QStringList{"osc:/zarn/play", "wait:playing"} << through;
    QTest::newRow("the play button from stopped") << QStringList{"play", "wait:playing"} << through;
    QTest::newRow("OSC stop three times, then play")
        << QStringList{"osc:/zarn/stop", "osc:/zarn/stop", "osc:/zarn/stop", "osc:/zarn/play", "wait:playing"} << through;
    QTest::newRow("stop button three times, then play") << QStringList{"stop", "stop", "stop", "play", "wait:playing"} << through;
    QTest::newRow("OSC play while playing starts the song again")
        << QStringList{"osc:/zarn/play", "wait:playing", "advance:1000", "sent:/cue/1/go=1", "osc:/zarn/play", "wait:playing"}
        << With(through, "/cue/1/go", 1);
    QTest::newRow("stopped mid-song, then OSC play")
        << QStringList{"play", "advance:2000", "sent:/cue/1/go=1", "osc:/zarn/stop", "wait:stopped", "osc:/zarn/play",
                       "wait:playing"}
        << With(through, "/cue/1/go", 1);
    QTest::newRow("paused and resumed in the vamp")
        << QStringList{"play", "advance:5000", "sent:/cue/vamp-start/go=1", "osc:/zarn/pause", "wait:paused", "osc:/zarn/pause",
                       "wait:playing"}
        << through;
    QTest::newRow("paused and resumed by the buttons")
        << QStringList{"play", "advance:12500", "sent:/cue/vamp-inside/go=2", "pause", "pause", "wait:playing"} << through;
    // Back before the vamp from its first pass: the vamp plays its three passes afresh.
    QTest::newRow("seek back over the vamp's start while playing")
        << QStringList{"play", "advance:5000", "sent:/cue/vamp-start/go=1", "seek:3000", "wait:playing"}
        << With(through, "/cue/vamp-start/go", 1);
    QTest::newRow("seek back onto the start cue while playing")
        << QStringList{"play", "advance:2000", "sent:/cue/1/go=1", "seek:0", "wait:playing"} << With(through, "/cue/1/go", 1);
    QTest::newRow("seek away and back to the start while stopped, then play")
        << QStringList{"seek:2000", "seek:0", "play", "wait:playing"} << through;
    QTest::newRow("another song and back, then play") << QStringList{"next", "prev", "play", "wait:playing"} << through;
}

void TestOscCuesOnce::eachCueOncePerPass()
{
    QFETCH(QStringList, steps);
    QFETCH(Counts, expected);
    for (const QString& step : steps) {
        Step(step);
        if (QTest::currentTestFailed())
            return;
    }
    // On past the last cue, in steps the engine renders one after another.
    for (int i = 0; i < 28; ++i)
        f->profile.clock->AdvanceMs(1000);
    // Every cue handed out is sent by then, or on its way on the callback's threads (each
    // after its delay, so not always in order): when those are idle, the desk has them all.
    QVERIFY(Engine().WaitForHandOvers(std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    const auto& sender = *f->controller->GetOscCallback();
    QTRY_VERIFY(sender.pendingSends() == 0 && sender.activeSendThreads() == 0);
    desk->Drain();
    QVERIFY2(desk->received == expected,
             qPrintable(QStringLiteral("received %1\nexpected %2").arg(Describe(desk->received), Describe(expected))));
}



CORVANE_TEST_CLASS(TestOscCuesOnce)
#include "tst_osc_cues_once.moc"
