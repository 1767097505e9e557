/*
 * Runs the reference server as a separate process over a fresh fixture root and talks to it in raw
 * HTTP text over TCP, so requests reach it exactly as written, malformed ones included. Each test
 * builds its own root and server, so no state carries from one data row to the next. The checks
 * cover the status line and error body each kind of bad request gets, whether a link out of the
 * show folder can be served or listed, and how the command line demands a root and can override
 * the credential.
 */
#include "ReferenceServerProcess.h"
#include "ServerRootFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>
#include "TestRegistry.h"

namespace {

// One raw exchange, as a client that does not follow the rules would send it.
QByteArray Exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // An empty answer on a failed connect makes the caller's startsWith check fail instead of the
    // test hanging.
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    // Reads until the server closes or stays silent for 5 s; the readAll after the loop collects
    // bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

} // namespace

class ReferenceServerTest : public QObject {
    Q_OBJECT

private slots:
    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // Both headers together make a request acceptable: the "no product" row keeps the
        // credential and still gets 400, while "no credential" lacks both and gets 401.
        const QByteArray auth = QByteArray("Authorization: Bearer ") + ServerRootFixture::kAuth + "\r\nX-Zarn-Product: 1\r\n";
        QTest::newRow("good") << QByteArray("GET /changelogs HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n") << QByteArray("200");
        QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
        QTest::newRow("no product") << QByteArray("GET /changelogs HTTP/1.1\r\nAuthorization: Bearer ")
                                           + ServerRootFixture::kAuth + "\r\n\r\n"
                                    << QByteArray("400");
        QTest::newRow("no credential") << QByteArray("GET /changelogs HTTP/1.1\r\n\r\n") << QByteArray("401");
        QTest::newRow("unknown route") << QByteArray("GET /admin HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("404");
        // %2e%2e is a percent-encoded "..", which once decoded would climb out of the served
        // folder, so it must be refused as malformed rather than looked up.
        QTest::newRow("escaping file") << QByteArray("GET /files/%2e%2e/server.json HTTP/1.1\r\n" + auth + "\r\n")
                                       << QByteArray("400");
        QTest::newRow("wrong method") << QByteArray("DELETE /changelogs HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("405");
        // Only the declared length is sent, never a body, so the 413 has to come from the header
        // alone.
        QTest::newRow("huge upload") << QByteArray("POST /changelogs/9.0 HTTP/1.1\r\nContent-Length: 999999999\r\n" + auth
                                                   + "\r\n")
                                     << QByteArray("413");
        QTest::newRow("bad length") << QByteArray("POST /changelogs/9.0 HTTP/1.1\r\nContent-Length: -5\r\n" + auth + "\r\n")
                                    << QByteArray("400");
        // 70000 header bytes with no closing blank line: the server must refuse by size instead of
        // waiting for the end of the headers.
        QTest::newRow("header too large") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a')) << QByteArray("431");
    }
    void badRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        ServerRootFixture root;
        ReferenceServerProcess server(root.Root());
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        const QByteArray answer = Exchange(server.Port(), request);
        // The failure message shows at most the first 200 bytes of the answer.
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(200).constData());
        QVERIFY(answer.contains("Content-Length: "));
        if (status != "200") {
            QVERIFY2(answer.contains("{\"error\":"), answer.constData()); // every refusal says why
        }
        // The server stays up for the next client.
        QVERIFY(Exchange(server.Port(), "GET /changelogs HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401"));
    }

    // A link inside show/ that points out of it is neither listed nor served.
    void symlinkOutOfTheShow()
    {
        ServerRootFixture root;
        // Makes show/escape.json a link to the root's server.json, a file outside show/.
        QVERIFY(QFile::link(QDir(root.Root()).filePath("server.json"), root.ShowFile("escape.json")));
        ReferenceServerProcess server(root.Root());
        QVERIFY(server.Start());
        const QByteArray auth = QByteArray("Authorization: Bearer ") + ServerRootFixture::kAuth + "\r\nX-Zarn-Product: 1\r\n";
        // The escaping link is answered as if it did not exist.
        QVERIFY(Exchange(server.Port(), "GET /files/escape.json HTTP/1.1\r\n" + auth + "\r\n").startsWith("HTTP/1.1 404"));
        const QByteArray list = Exchange(server.Port(), "GET /show/files HTTP/1.1\r\n" + auth + "\r\n");
        QVERIFY(list.startsWith("HTTP/1.1 200"));
        QVERIFY(!list.contains("escape.json"));
    }

    void commandLine()
    {
        QProcess missingRoot;
        // With no arguments at all, the program must exit with code 2 and name --root on standard
        // error.
        missingRoot.start(ReferenceServerProcess::ProgramPath(), {});
        QVERIFY(missingRoot.waitForFinished(10000));
        QCOMPARE(missingRoot.exitCode(), 2);
        QVERIFY(missingRoot.readAllStandardError().contains("--root"));

        // A credential given on the command line replaces server.json's.
        ServerRootFixture root;
        // "other" replaces the fixture's credential, so the fixture's own bearer value must then
        // be refused.
        ReferenceServerProcess server(root.Root(), {"--auth", "other"});
        QVERIFY(server.Start());
        QVERIFY(Exchange(server.Port(), QByteArray("GET /changelogs HTTP/1.1\r\nAuthorization: Bearer ")
                                            + ServerRootFixture::kAuth + "\r\nX-Zarn-Product: 1\r\n\r\n")
                    .startsWith("HTTP/1.1 401"));
        QVERIFY(Exchange(server.Port(), "GET /changelogs HTTP/1.1\r\nAuthorization: Bearer other\r\nX-Zarn-Product: 1\r\n\r\n")
                    .startsWith("HTTP/1.1 200"));
    }
};

CORVANE_GUILESS_TEST_CLASS(ReferenceServerTest)
#include "tst_referenceserver.moc"
