/*
 * QtTest cases driving NetworkApiInterface, ZARNDownloader and the change-log uploads against the
 * reference server, once per transport row where the test takes AddTransports. Each case builds
 * its own ServerRootFixture and Served, so no state crosses cases. Some cases replace the
 * reference server with a bare QTcpServer: TricklingServer feeds bytes too slowly ever to finish,
 * and cutUploadArrivesOnce aborts an upload on purpose, to check timeouts, waits, cancellation and
 * one-time delivery. Others start the reference server with options that inject slowness,
 * failures, canned answers or a base path, and check the status and message the client reports.
 */
#include "NetworkApiInterface.h"
#include "ReferenceServerProcess.h"
#include "Served.h"
#include "ServerRootFixture.h"
#include "ServerWait.h"
#include "UploadChangelog.h"
#include "ZARNDownloader.h"

#include "zarn_core/ShowCredential.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>

using zarn::networking::NetworkApiInterface;
using Api = NetworkApiInterface;

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // Returns an empty array for an unreadable file, so a comparison against expected content
    // fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A server that answers every request with a long body, one byte every 100 ms: it never trips
// a wait for progress.
struct TricklingServer : QTcpServer
{
    TricklingServer()
    {
        // The listen result is not checked here; each test checks isListening before using the
        // port.
        listen(QHostAddress::LocalHost, 0);
        drip.setInterval(100);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = nextPendingConnection()) {
                // Announces 100000 bytes. At one byte per 100 ms the body would take 10000 s, so
                // no answer ever completes within a test.
                client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
                clients << client;
            }
            // Restarts the drip on each new batch of connections; every client in the list gets a
            // space on each tick.
            drip.start();
        });
        connect(&drip, &QTimer::timeout, this, [this] {
            for (QTcpSocket* client : clients)
                client->write(" ");
        });
    }
    QTimer drip;
    QList<QTcpSocket*> clients;
};

} // namespace

class NetworkApiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Serve starts this program as a child process, so without it every case would fail for an
        // unrelated reason.
        QVERIFY2(QFileInfo::exists(ReferenceServerProcess::ProgramPath()), "reference_server was not built");
    }

    // Each case with this data function runs once per transport that Serve knows.
    void fileList_data() { AddTransports(); }
    void fileList()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        QVERIFY(!served.base.isEmpty());
        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        const auto result = api.GetAllShowFiles();
        QCOMPARE(result.status, Api::API_SUCCESS);
        QVERIFY(result.data.has_value());
        QCOMPARE(result.data->record.id, std::string("demo"));
        QCOMPARE(result.data->record.showName, std::string("Lanterns"));
        QCOMPARE(result.data->record.authHash, std::string(ServerRootFixture::kAuth));

        QStringList seen;
        for (const auto& file : result.data->files) {
            // Kind and path together, sorted below, give one comparison that does not depend on
            // the order the server lists files.
            seen << QString::fromStdString(file.kind + " " + file.path);
            if (file.kind == "LOG") {
                // The newest plain log: 2.0 is stored enciphered and is fetched by link only.
                QCOMPARE(file.major, 1);
                QCOMPARE(file.minor, 0);
            }
            if (file.path == "audio/song 1.wav") {
                QCOMPARE(file.size, uint64_t(ServerRootFixture::kAudioBytes));
            }
        }
        seen.sort();
        // Exactly five entries: one each of ART, AUDIO and LOG, and two SHOW.
        QCOMPARE(seen, (QStringList{"ART AlbumArtwork.jpg", "AUDIO audio/song 1.wav", "LOG demo-1.0.logdata",
                                    "SHOW credential.json", "SHOW show.json"}));

        // Product 0 (the share and the change-log manager) is accepted as well.
        api.SetCredential(ServerRootFixture::kAuth, 0);
        QCOMPARE(api.GetAllShowFiles().status, Api::API_SUCCESS);
    }

    void refusedCredential_data() { AddTransports(); }
    void refusedCredential()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        Api api(served.base.toStdString());
        // With no credential set, the call fails as API_NO_CREDENTIAL rather than as a refusal
        // from the server.
        QCOMPARE(api.GetAllShowFiles().status, Api::API_NO_CREDENTIAL);
        api.SetCredential("not-the-credential", 1);
        const auto files = api.GetAllShowFiles();
        QCOMPARE(files.status, Api::API_UNAUTHORIZED);
        QVERIFY(!files.data.has_value());
        // The message is the refusal text followed by the HTTP status.
        QCOMPARE(QString::fromStdString(files.message), QStringLiteral("Credential refused (HTTP 401)"));
        QCOMPARE(api.GetAvailableLogs().status, Api::API_UNAUTHORIZED);
        QCOMPARE(api.GetLatestLog().status, Api::API_UNAUTHORIZED);
        // Every route, not only the file list, refuses a wrong credential.
        QCOMPARE(api.GetChangelogLinkByVersion(1, 0).status, Api::API_UNAUTHORIZED);
    }

    void changelogFlows_data() { AddTransports(); }
    void changelogFlows()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 0);

        const auto logs = api.GetAvailableLogs();
        QCOMPARE(logs.status, Api::API_SUCCESS);
        QCOMPARE(logs.data->size(), std::size_t(2));
        QCOMPARE(int(logs.data->at(0).major), 1);
        // Dates are the same base plus 1000 times the major version: 1.0 gives +1000 and 2.0 gives
        // +2000, and the upload case expects +3000 for 3.0.
        QCOMPARE(logs.data->at(0).date, 1666893600 + 1000);
        QCOMPARE(int(logs.data->at(1).major), 2);
        QCOMPARE(logs.data->at(1).date, 1666893600 + 2000); // read from the enciphered file's content

        const auto latest = api.GetLatestLog();
        QCOMPARE(latest.status, Api::API_SUCCESS);
        // Latest is 2.0, the enciphered one, although the file list offers only 1.0.
        QCOMPARE(int(latest.data->major), 2);
        QCOMPARE(int(latest.data->minor), 0);

        QTemporaryDir showFolder;
        // DownloadForShow is given a show folder, so the fixture's credential is copied into a
        // fresh one first.
        cmn::ShowCredential::ReadFromFolder(root.ShowFile(QString()).toStdString())
            .WriteToFolder(showFolder.path().toStdString());
        zarn::networking::ZARNDownloader downloader;

        // Plain log: no key; extra is the file's hash.
        const auto plain = api.GetChangelogLinkByVersion(1, 0);
        QCOMPARE(plain.status, Api::API_SUCCESS);
        QVERIFY(plain.data->keyHex.empty());
        QCOMPARE(plain.data->fileName, std::string("demo-1.0.logdata"));
        const QString plainTarget = QDir(showFolder.path()).filePath(QString::fromStdString(plain.data->fileName));
        downloader.DownloadForShow(plain.data->link, plainTarget.toStdString(), plain.data->extra, plain.data->keyHex,
                                   showFolder.path().toStdString());
        QCOMPARE(ReadFile(plainTarget), root.PlainLog(1, 0));

        // Enciphered log: the link carries the key, the show's credential the IV.
        const auto secret = api.GetChangelogLinkByVersion(2, 0);
        QCOMPARE(secret.status, Api::API_SUCCESS);
        // 64 hex characters are a 32-byte key.
        QCOMPARE(secret.data->keyHex.size(), std::size_t(64));
        QCOMPARE(secret.data->fileName, std::string("demo-2.0.logdata"));
        const QString secretTarget = QDir(showFolder.path()).filePath(QString::fromStdString(secret.data->fileName));
        downloader.DownloadForShow(secret.data->link, secretTarget.toStdString(), secret.data->extra,
                                   secret.data->keyHex, showFolder.path().toStdString());
        QCOMPARE(ReadFile(secretTarget), root.PlainLog(2, 0));

        // A version the server lacks is an ordinary failure with a message.
        const auto missing = api.GetChangelogLinkByVersion(9, 9);
        QCOMPARE(missing.status, Api::API_NOT_FOUND);
        QVERIFY(!missing.data.has_value());
        QVERIFY(QString::fromStdString(missing.message).contains(QStringLiteral("9.9")));

        // A link whose token is forged is refused and the destination stays untouched.
        std::string forged = plain.data->link;
        // The last four characters lie inside the link's query token, so the server's check must
        // fail.
        forged.replace(forged.size() - 4, 4, "0000");
        const QString forgedTarget = QDir(showFolder.path()).filePath(QStringLiteral("forged-1.0.logdata"));
        try {
            downloader.Download(forged, forgedTarget.toStdString(), "", {}, {});
            QFAIL("a forged link was accepted");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("Download link refused")), error.what());
        }
        QVERIFY(!QFileInfo::exists(forgedTarget));

        // A wrong key (or a damaged file) is a clear error and writes nothing.
        std::string wrongKey = secret.data->keyHex;
        // Changing the first hex digit always gives a different key, even when it already was '0'.
        wrongKey[0] = wrongKey[0] == '0' ? '1' : '0';
        const QString wrongTarget = QDir(showFolder.path()).filePath(QStringLiteral("wrong-2.0.logdata"));
        // A QFAIL inside the lambda only leaves the lambda, hence the currentTestFailed check
        // after the first use.
        const auto expectRefused = [&](const std::string& link, const std::string& extra, const std::string& keyHex) {
            try {
                downloader.DownloadForShow(link, wrongTarget.toStdString(), extra, keyHex, showFolder.path().toStdString());
                QFAIL("an enciphered log was accepted with a wrong key or damaged");
            } catch (const std::runtime_error& error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("wrong key or damaged file")), error.what());
            }
            QVERIFY(!QFileInfo::exists(wrongTarget));
        };
        expectRefused(secret.data->link, "", wrongKey);
        if (QTest::currentTestFailed()) {
            return;
        }

        // Damaged where it is stored: the hash the server hands out matches the damaged file,
        // so only the tag can tell. One byte in the first block garbles only the content, which
        // the padding alone never noticed.
        QFile stored(QDir(root.LogFolder()).filePath(QStringLiteral("demo-2.0.logdata.enc")));
        QVERIFY(stored.open(QIODevice::ReadWrite));
        QByteArray bytes = stored.readAll();
        // XOR with 0x20 flips one bit of byte 3 and keeps the file's length.
        bytes[3] = static_cast<char>(bytes[3] ^ 0x20);
        QVERIFY(stored.seek(0) && stored.write(bytes) == bytes.size());
        stored.close();
        // A link asked for after the damage, so its extra matches the damaged bytes and only the
        // decryption check can refuse it.
        const auto damaged = api.GetChangelogLinkByVersion(2, 0);
        QCOMPARE(damaged.status, Api::API_SUCCESS);
        expectRefused(damaged.data->link, damaged.data->extra, damaged.data->keyHex);
    }

    void upload_data() { AddTransports(); }
    void upload()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 0);

        QTemporaryDir showFolder;
        const QByteArray log = root.PlainLog(3, 0);
        ServerRootFixture::WriteFile(QDir(showFolder.path()).filePath(QStringLiteral("demo-3.0.logdata")), log);
        const std::string folder = showFolder.path().toStdString();

        // The address comes from the client that last set this credential.
        QVERIFY(zarn::networking::UploadChangelog(ServerRootFixture::kAccount, "demo-3.0.logdata", 3, 0,
                                                  ServerRootFixture::kAuth, folder, 1));
        // The server keeps the uploaded bytes unchanged, and the new log becomes the latest with
        // its date.
        QCOMPARE(ReadFile(QDir(root.LogFolder()).filePath(QStringLiteral("demo-3.0.logdata"))), log);
        const auto latest = api.GetLatestLog();
        QCOMPARE(int(latest.data->major), 3);
        QCOMPARE(latest.data->date, 1666893600 + 3000);

        const std::string base = served.base.toStdString();
        std::string error;
        // Each row changes one thing from the successful upload: a version already stored, another
        // account, a wrong credential, a major (6) that disagrees with the file name's 4.0,
        // content that is not JSON, and a file that does not exist.
        struct Refusal {
            const char* account;
            const char* file;
            int major;
            const char* credential;
            const char* expected;
        };
        ServerRootFixture::WriteFile(QDir(showFolder.path()).filePath(QStringLiteral("demo-4.0.logdata")), log);
        ServerRootFixture::WriteFile(QDir(showFolder.path()).filePath(QStringLiteral("broken-5.0.logdata")), "{oops");
        const Refusal refusals[] = {
            {ServerRootFixture::kAccount, "demo-3.0.logdata", 3, ServerRootFixture::kAuth, "already exists"},
            {"someone-else", "demo-4.0.logdata", 4, ServerRootFixture::kAuth, "Account data refused"},
            {ServerRootFixture::kAccount, "demo-4.0.logdata", 4, "wrong", "Credential refused"},
            {ServerRootFixture::kAccount, "demo-4.0.logdata", 6, ServerRootFixture::kAuth, "Refused change-log file name"},
            {ServerRootFixture::kAccount, "broken-5.0.logdata", 5, ServerRootFixture::kAuth, "not a JSON object"},
            {ServerRootFixture::kAccount, "absent-7.0.logdata", 7, ServerRootFixture::kAuth, "cannot read"},
        };
        for (const Refusal& refusal : refusals) {
            QVERIFY2(!zarn::networking::UploadChangelogTo(base, refusal.account, refusal.file, refusal.major, 0,
                                                          refusal.credential, folder, 1, &error),
                     refusal.expected);
            // The reason must appear in the error text, not only in the false result.
            QVERIFY2(QString::fromStdString(error).contains(QLatin1String(refusal.expected)), error.c_str());
        }
        // Still three logs (1.0, 2.0 and 3.0): none of the refused uploads was stored.
        QCOMPARE(api.GetAvailableLogs().data->size(), std::size_t(3));
        QVERIFY(!QFileInfo::exists(QDir(root.LogFolder()).filePath(QStringLiteral("demo-4.0.logdata"))));

        // A copy kept beside a local file of its version goes by the show's own name there.
        ServerRootFixture::WriteFile(QDir(showFolder.path()).filePath(QStringLiteral("demo~2-8.0.logdata")),
                                     root.PlainLog(8, 0));
        // The local name carries "~2"; the server stores it under the show's name,
        // "demo-8.0.logdata".
        QVERIFY2(zarn::networking::UploadChangelogTo(base, ServerRootFixture::kAccount, "demo~2-8.0.logdata", 8, 0,
                                                     ServerRootFixture::kAuth, folder, 1, &error),
                 error.c_str());
        QCOMPARE(QString::fromStdString(api.GetChangelogLinkByVersion(8, 0).data->fileName),
                 QStringLiteral("demo-8.0.logdata"));
        // No name with '~' reaches the server's log folder.
        QCOMPARE(QDir(root.LogFolder()).entryList({QStringLiteral("*~*")}, QDir::Files), QStringList());
    }

    void cutUploadArrivesOnce_data()
    {
        // true aborts once the whole body is in, false once half of it is.
        QTest::addColumn<bool>("whole"); // the server cuts once the upload is in, or halfway
        QTest::newRow("after the upload") << true;
        QTest::newRow("halfway") << false;
    }

    // A server that drops the connection without an answer may have stored what it took:
    // the upload fails rather than arriving again. Later requests would be answered.
    void cutUploadArrivesOnce()
    {
        QFETCH(bool, whole);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        int arrivals = 0;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                // One buffer per connection, shared by that connection's readyRead lambda.
                auto received = std::make_shared<QByteArray>();
                connect(client, &QTcpSocket::readyRead, client, [&, client, received] {
                    // Read before the new bytes are appended: it tells whether this connection's
                    // head was already counted, so a request spread over several reads counts
                    // once.
                    const bool counted = received->contains("\r\n\r\n");
                    *received += client->readAll();
                    const qsizetype headEnd = received->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QByteArray head = received->left(headEnd).toLower();
                    if (!counted)
                        ++arrivals;
                    const qsizetype at = head.indexOf("content-length:");
                    // The head was lowercased; 15 is the length of "content-length:", and the
                    // value runs to the next '\r'.
                    const qint64 length = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
                    const qint64 body = received->size() - headEnd - 4;
                    // The first request is aborted with no answer: with a length of 1000, at 1000
                    // body bytes for whole or at 500 for halfway.
                    if (arrivals == 1 && (whole ? body >= length : body >= length / 2)) {
                        client->abort();
                        return;
                    }
                    // Any later request gets a 200 once its body is in, so a resend would succeed
                    // and show up as a second arrival.
                    if (arrivals > 1 && body >= length)
                        client->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                });
            }
        });

        QTemporaryDir showFolder;
        // 4 << 20 is 4 MiB, big enough that the body arrives over many reads and the halfway cut
        // lands mid-upload.
        ServerRootFixture::WriteFile(QDir(showFolder.path()).filePath(QStringLiteral("demo-3.0.logdata")),
                                     QByteArray(4 << 20, 'x'));
        std::string error;
        const bool stored = zarn::networking::UploadChangelogTo(
            QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toStdString(), ServerRootFixture::kAccount,
            "demo-3.0.logdata", 3, 0, ServerRootFixture::kAuth, showFolder.path().toStdString(), 1, &error,
            std::chrono::milliseconds(5000));
        QVERIFY(!stored);
        QVERIFY(!error.empty());
        // Said as it happened, not in Qt's words for its refused resend ("Unknown error").
        if (whole)
            QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("may have stored it")), error.c_str());
        // A resend would come at once; the failure is reported after Qt gave up on it.
        QCOMPARE(arrivals, 1);
    }

    // A wait bounds the requests made inside it as a whole, ends the one that runs when it is
    // cancelled, and refuses those that come after, over HTTP and file:// alike.
    void serverWaitBoundsAndCancels()
    {
        // Without windows nothing takes input while a request waits: none runs unbounded here.
        QVERIFY(!zarn::networking::ServerWait::RequestWouldRunUnbounded());
        // Its trickle keeps the client's inactivity timeout from firing, so only the wait can end
        // the call.
        TricklingServer server;
        QVERIFY(server.isListening());
        // A reference to the server's list, which grows as connections arrive, so the cancel timer
        // can see the request reach the server.
        const QList<QTcpSocket*>& clients = server.clients;
        Api trickle(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toStdString());
        trickle.SetCredential(ServerRootFixture::kAuth, 1);
        trickle.SetTimeout(std::chrono::milliseconds(1000));
        ServerRootFixture root;
        Api local(QUrl::fromLocalFile(root.Root()).toString().toStdString());
        local.SetCredential(ServerRootFixture::kAuth, 1);
        QElapsedTimer timer;
        {
            zarn::networking::ServerWait wait(std::chrono::milliseconds(1500));
            timer.start();
            const auto first = trickle.GetAllShowFiles();
            QCOMPARE(first.status, Api::API_TIMEOUT);
            // The window around 1500 ms shows the wait, not the 1000 ms timeout, ended the call;
            // the upper bound leaves room for slow machines.
            QVERIFY2(timer.elapsed() >= 1400 && timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
            // The message states the wait's bound, 1.5 s.
            QVERIFY2(QString::fromStdString(first.message).contains(QStringLiteral("within 1.5 s")), first.message.c_str());
            // Nothing is left of the wait for a second request, however quick its server.
            QCOMPARE(local.GetAllShowFiles().status, Api::API_TIMEOUT);
        }
        {
            zarn::networking::ServerWait wait(std::chrono::seconds(60));
            // Cancelled as a click's slot does, from inside the request's loop.
            const qsizetype before = clients.size();
            QTimer cancel;
            // Cancels only once the trickle server has accepted a new connection, so the request
            // is in flight when cancelled.
            connect(&cancel, &QTimer::timeout, &server, [&] {
                if (clients.size() > before)
                    wait.Cancel();
            });
            cancel.start(10);
            timer.start();
            const auto cancelled = trickle.GetAllShowFiles();
            QCOMPARE(cancelled.status, Api::API_CANCELLED);
            // Well under the 60 s bound, so the cancel, not the bound, ended the call.
            QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(local.GetAllShowFiles().status, Api::API_CANCELLED);
        }
        // Closed, it bounds nothing more.
        QCOMPARE(local.GetAllShowFiles().status, Api::API_SUCCESS);
    }

    // Failures of the transport are ordinary results with a message, and come back in time.
    void unreachableAndSlow()
    {
        ServerRootFixture root;
        quint16 closedPort = 0;
        {
            // The port is taken from a listener that closes at the end of this block, so
            // connecting to it is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        Api gone(QStringLiteral("http://127.0.0.1:%1").arg(closedPort).toStdString());
        gone.SetCredential(ServerRootFixture::kAuth, 1);
        const auto refused = gone.GetAllShowFiles();
        QCOMPARE(refused.status, Api::API_NETWORK_ERROR);
        QVERIFY(!refused.message.empty());

        Api noRoot(QUrl::fromLocalFile(root.Root() + QStringLiteral("/nowhere")).toString().toStdString());
        noRoot.SetCredential(ServerRootFixture::kAuth, 1);
        QCOMPARE(noRoot.GetAllShowFiles().status, Api::API_SERVER_ERROR);

        // The reference server delays /changelogs by 3000 ms, ten times the client's 300 ms
        // timeout.
        const Served slow = Serve(root, QStringLiteral("http"),
                                  {QStringLiteral("--slow-path"), QStringLiteral("/changelogs"),
                                   QStringLiteral("--slow-ms"), QStringLiteral("3000")});
        Api api(slow.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        api.SetTimeout(std::chrono::milliseconds(300));
        QElapsedTimer timer;
        timer.start();
        const auto late = api.GetAvailableLogs();
        QCOMPARE(late.status, Api::API_TIMEOUT);
        // Under 2500 ms shows the timeout, not the server's delay, ended the call.
        QVERIFY(timer.elapsed() < 2500);
        QVERIFY(QString::fromStdString(late.message).contains(QStringLiteral("did not answer")));
        // /changelogs/latest is not delayed, so this shows the earlier timeout left no state
        // behind.
        QCOMPARE(api.GetLatestLog().status, Api::API_SUCCESS); // the next call is not affected
    }

    // A server that keeps the connection busy with a byte now and then never trips the
    // timeout on inactivity; the limit on the whole call still ends it on time.
    void tricklingAnswerEndsAtTheTimeLimit()
    {
        TricklingServer server;
        QVERIFY(server.isListening());
        const QList<QTcpSocket*>& clients = server.clients;

        Api api(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        api.SetTimeout(std::chrono::milliseconds(1000));
        // SetTimeout is the 1000 ms inactivity timeout that the 100 ms drip keeps resetting;
        // SetTimeLimit is the 1500 ms bound on the whole call.
        api.SetTimeLimit(std::chrono::milliseconds(1500));
        QElapsedTimer timer;
        timer.start();
        const auto late = api.GetAllShowFiles();
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(late.status, Api::API_TIMEOUT);
        QVERIFY2(elapsed >= 1400 && elapsed < 4000, qPrintable(QString::number(elapsed)));
        QVERIFY2(QString::fromStdString(late.message).contains(QStringLiteral("did not answer within 1.5 s")),
                 late.message.c_str());
        // The call reached the server, so the timeout was not a failure to connect.
        QVERIFY(!clients.isEmpty());
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // A well-formed hash, so each row is wrong only in the field it names.
        const QByteArray sha(64, 'a');
        QTest::newRow("not JSON") << "/show/files" << QByteArray("<html>") << "not a JSON object";
        QTest::newRow("parent folder") << "/show/files"
                                       << QByteArray("{\"files\":[{\"kind\":\"SHOW\",\"path\":\"../evil\",\"size\":1,\"sha256\":\""
                                                     + sha + "\"}]}")
                                       << "refused file name \"../evil\"";
        QTest::newRow("absolute path") << "/show/files"
                                       << QByteArray("{\"files\":[{\"kind\":\"SHOW\",\"path\":\"/etc/x\",\"size\":1,\"sha256\":\""
                                                     + sha + "\"}]}")
                                       << "refused file name";
        QTest::newRow("log in a sub-folder") << "/show/files"
                                             << QByteArray("{\"files\":[{\"kind\":\"LOG\",\"path\":\"a/b-1.0.logdata\",\"size\":1,\"major\":1,\"minor\":0,\"sha256\":\""
                                                           + sha + "\"}]}")
                                             << "refused change-log name";
        QTest::newRow("negative size") << "/show/files"
                                       << QByteArray("{\"files\":[{\"kind\":\"SHOW\",\"path\":\"x\",\"size\":-1,\"sha256\":\"" + sha
                                                     + "\"}]}")
                                       << "\"size\"";
        // 256 is refused in "major", which suggests the client holds majors in 0..255.
        QTest::newRow("major out of range") << "/changelogs" << QByteArray("{\"logs\":[{\"major\":256,\"minor\":0,\"date\":0}]}")
                                            << "\"major\"";
        QTest::newRow("link file name with a separator")
            << "/changelogs/1.0/link"
            << QByteArray("{\"major\":1,\"minor\":0,\"date\":0,\"link\":\"http://x\",\"key\":\"\",\"extra\":\"\",\"fileName\":\"../../x.logdata\"}")
            << "refused change-log file name";
        // The answer is for 2.0 while the client asked for 1.0.
        QTest::newRow("link for another version")
            << "/changelogs/1.0/link"
            << QByteArray("{\"major\":2,\"minor\":0,\"date\":0,\"link\":\"http://x\",\"key\":\"\",\"extra\":\"\",\"fileName\":\"x-2.0.logdata\"}")
            << "another version";
    }
    void malformedAnswers()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        ServerRootFixture root;
        const QString canned = QDir(root.Root()).filePath(QStringLiteral("canned.json"));
        ServerRootFixture::WriteFile(canned, answer);
        // The reference server answers `route` with the file's bytes instead of its own answer.
        const Served served = Serve(root, QStringLiteral("http"), {QStringLiteral("--canned"), route + "=" + canned});
        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        // Values no branch leaves as they are, so a route no branch handles fails the checks
        // below.
        int status = -1;
        std::string message;
        bool hasData = true;
        // Each route picks the call that requests it; the last branch asks for 1.0 to match
        // "/changelogs/1.0/link".
        if (route == QLatin1String("/show/files")) {
            const auto result = api.GetAllShowFiles();
            status = result.status;
            message = result.message;
            hasData = result.data.has_value();
        } else if (route == QLatin1String("/changelogs")) {
            const auto result = api.GetAvailableLogs();
            status = result.status;
            message = result.message;
            hasData = result.data.has_value();
        } else {
            const auto result = api.GetChangelogLinkByVersion(1, 0);
            status = result.status;
            message = result.message;
            hasData = result.data.has_value();
        }
        QCOMPARE(status, Api::API_MALFORMED_RESPONSE);
        QVERIFY(!hasData);
        QVERIFY2(QString::fromStdString(message).contains(expected), message.c_str());
    }

    // A base address with a path ("http://host:port/api/v1"), links included.
    void basePath()
    {
        ServerRootFixture root;
        const Served served = Serve(root, QStringLiteral("http"), {QStringLiteral("--base-path"), QStringLiteral("/api/v1")});
        Api bare(served.base.toStdString());
        bare.SetCredential(ServerRootFixture::kAuth, 1);
        // Without the path the routes are not found, so the client does not guess the prefix.
        QCOMPARE(bare.GetAllShowFiles().status, Api::API_NOT_FOUND);

        // The trailing slash is kept; links from this client carry the prefix as well.
        Api api((served.base + QStringLiteral("/api/v1/")).toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        QCOMPARE(api.GetAllShowFiles().status, Api::API_SUCCESS);
        const auto link = api.GetChangelogLinkByVersion(1, 0);
        QVERIFY(QString::fromStdString(link.data->link).startsWith(served.base + QStringLiteral("/api/v1/changelogs/1.0/file?token=")));
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("x-1.0.logdata"));
        zarn::networking::ZARNDownloader().Download(link.data->link, target.toStdString(), link.data->extra, {}, {});
        QCOMPARE(ReadFile(target), root.PlainLog(1, 0));
    }

    void serverErrorsCarryTheirMessage()
    {
        ServerRootFixture root;
        // The reference server answers /changelogs with an HTTP 500.
        const Served served = Serve(root, QStringLiteral("http"), {QStringLiteral("--fail-path"), QStringLiteral("/changelogs")});
        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        const auto result = api.GetAvailableLogs();
        QCOMPARE(result.status, Api::API_SERVER_ERROR);
        // The message is the server's error text followed by the HTTP status.
        QCOMPARE(QString::fromStdString(result.message), QStringLiteral("Injected failure (HTTP 500)"));
    }
};

CORVANE_GUILESS_TEST_CLASS(NetworkApiTest)
#include "tst_networkapi.moc"
