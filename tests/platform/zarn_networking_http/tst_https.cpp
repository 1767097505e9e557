#include "DownloadPlan.h"
#include "NetworkApiInterface.h"
#include "PerformShowDownload.h"
#include "ReferenceServerProcess.h"
#include "Served.h"
#include "ServerRootFixture.h"
#include "Sha256.h"
#include "TestFiles.h"
#include "UploadChangelog.h"
#include "ZARNDownloader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include "TestRegistry.h"

#include <atomic>

using namespace zarn::networking;
using Api = NetworkApiInterface;

namespace {

QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// Certificates made for this run by the openssl program (EC keys: quick to make). An authority
// the test trusts, and server certificates for 127.0.0.1: issued by it ("good"), issued by it
// but expired ("expired") or for another name ("other-name"), signed by the server itself
// ("self-signed"), or issued by an authority nobody trusts ("stranger").
class TestCertificates {
public:
    bool Make(QString* error)
    {
        openssl_ = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl_.isEmpty()) {
            *error = QStringLiteral("the openssl program is not installed (scripts/setup-deps installs it)");
            return false;
        }
        if (!dir_.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString forUs = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
        return MakeAuthority(QStringLiteral("authority"), error) && MakeAuthority(QStringLiteral("stranger-authority"), error)
            && MakeIssued(QStringLiteral("good"), QStringLiteral("authority"), QStringLiteral("127.0.0.1"), forUs, 2, error)
            && MakeIssued(QStringLiteral("expired"), QStringLiteral("authority"), QStringLiteral("127.0.0.1"), forUs, -1, error)
            && MakeIssued(QStringLiteral("other-name"), QStringLiteral("authority"), QStringLiteral("elsewhere.invalid"),
                          QStringLiteral("subjectAltName=DNS:elsewhere.invalid"), 2, error)
            && MakeIssued(QStringLiteral("stranger"), QStringLiteral("stranger-authority"), QStringLiteral("127.0.0.1"), forUs,
                          2, error)
            && Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), forUs},
                   QStringLiteral("self-signed"), error);
    }

    QString Certificate(const QString& name) const { return dir_.filePath(name + QStringLiteral(".pem")); }
    QString Key(const QString& name) const { return dir_.filePath(name + QStringLiteral(".key")); }
    QStringList ServerArguments(const QString& name) const
    {
        return {QStringLiteral("--tls-cert"), Certificate(name), QStringLiteral("--tls-key"), Key(name)};
    }

private:
    static QStringList NewKey(const QString& keyPath)
    {
        return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath};
    }

    // "openssl req ..." with a new key into <name>.key and the output into <name>.pem.
    bool Run(QStringList arguments, const QString& name, QString* error)
    {
        arguments += NewKey(Key(name));
        arguments += {QStringLiteral("-out"), Certificate(name)};
        return Openssl(arguments, error);
    }

    bool Openssl(const QStringList& arguments, QString* error)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl_, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *error = QStringLiteral("openssl %1 failed: %2").arg(arguments.join(u' '), QString::fromUtf8(process.readAll()));
            return false;
        }
        return true;
    }

    bool MakeAuthority(const QString& name, QString* error)
    {
        return Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=Corvane test ") + name, QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   name, error);
    }

    // A negative number of days makes a certificate that ran out before it was made. Qt takes
    // the subject's common name as one of the names too, so it names the same host.
    bool MakeIssued(const QString& name, const QString& authority, const QString& host, const QString& names, int days,
                    QString* error)
    {
        const QString request = dir_.filePath(name + QStringLiteral(".csr"));
        const QString extensions = dir_.filePath(name + QStringLiteral(".ext"));
        QFile file(extensions);
        if (!file.open(QIODevice::WriteOnly)
            || file.write((names + QStringLiteral("\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")).toUtf8()) < 0) {
            *error = QStringLiteral("cannot write ") + extensions;
            return false;
        }
        file.close();
        QStringList newRequest{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=") + host, QStringLiteral("-out"), request};
        newRequest += NewKey(Key(name));
        return Openssl(newRequest, error)
            && Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                        Certificate(authority), QStringLiteral("-CAkey"), Key(authority), QStringLiteral("-set_serial"),
                        QString::number(++serial_), QStringLiteral("-days"), QString::number(days),
                        QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), Certificate(name)},
                       error);
    }

    QString openssl_;
    QTemporaryDir dir_;
    int serial_ = 1000;
};

// The address of one route on another server: a link handed out by the file:// server
// (its token is valid for the same root) moved onto the server under test.
std::string Moved(const std::string& link, const QString& base)
{
    const QUrl url(QString::fromStdString(link));
    const QString path = url.path();
    return (base + path.mid(path.indexOf(QStringLiteral("/changelogs/"))) + QStringLiteral("?") + url.query(QUrl::FullyEncoded))
        .toStdString();
}

} // namespace

class HttpsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(ReferenceServerProcess::ProgramPath()), "reference_server was not built");
        QVERIFY2(QSslSocket::supportsSsl(), "Qt Network has no TLS backend");
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
        // The client trusts what Qt's default configuration trusts; in this process that is
        // the test's authority alone, not the system's list.
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(certificates_.Certificate(QStringLiteral("authority")));
        QCOMPARE(authority.size(), 1);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(authority);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    // Everything the program does with its server works over https with a certificate it trusts:
    // the file list, a show download, change-log links (which stay on https) and an upload.
    void trustedServer()
    {
        ServerRootFixture root;
        const Served served = Serve(root, QStringLiteral("https"), certificates_.ServerArguments(QStringLiteral("good")));
        QVERIFY(served.base.startsWith(QLatin1String("https://127.0.0.1:")));

        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        const auto files = api.GetAllShowFiles();
        QVERIFY2(files.status == Api::API_SUCCESS, files.message.c_str());
        QCOMPARE(files.data->record.showName, std::string("Lanterns"));

        QTemporaryDir data;
        const QString show = QDir(data.path()).filePath(QStringLiteral("demo"));
        auto plan = ValidateDownloadPlan(GetDownloadPlan(*files.data), show.toStdString());
        QCOMPARE(plan->size(), std::size_t(5));
        std::atomic<bool> cancel{false};
        const auto record = zarn_download::PerformShowDownload(ServerRootFixture::kAuth, nullptr, &cancel, "", 1, plan.get());
        QCOMPARE(record.apiBaseUrl, served.base.toStdString());
        for (const auto& entry : *plan) {
            QCOMPARE(Sha256::OfFile(QString::fromStdString(entry.destination)).toStdString(), entry.sha256);
        }
        QCOMPARE(ReadAll(QDir(show).filePath(QStringLiteral("audio/song 1.wav"))),
                 ReadAll(root.ShowFile(QStringLiteral("audio/song 1.wav"))));

        api.SetCredential(ServerRootFixture::kAuth, 0);
        const auto logs = api.GetAvailableLogs();
        QVERIFY2(logs.status == Api::API_SUCCESS, logs.message.c_str());
        QCOMPARE(logs.data->size(), std::size_t(2));
        const auto secret = api.GetChangelogLinkByVersion(2, 0);
        QVERIFY2(secret.status == Api::API_SUCCESS, secret.message.c_str());
        QVERIFY(QString::fromStdString(secret.data->link).startsWith(served.base + QStringLiteral("/changelogs/2.0/file?")));
        const QString target = QDir(show).filePath(QString::fromStdString(secret.data->fileName));
        ZARNDownloader().DownloadForShow(secret.data->link, target.toStdString(), secret.data->extra, secret.data->keyHex,
                                         show.toStdString());
        QCOMPARE(ReadAll(target), root.PlainLog(2, 0));

        ServerRootFixture::WriteFile(QDir(show).filePath(QStringLiteral("demo-3.0.logdata")), root.PlainLog(3, 0));
        std::string error;
        QVERIFY2(UploadChangelogTo(served.base.toStdString(), ServerRootFixture::kAccount, "demo-3.0.logdata", 3, 0,
                                   ServerRootFixture::kAuth, show.toStdString(), 0, &error),
                 error.c_str());
        QCOMPARE(ReadAll(QDir(root.LogFolder()).filePath(QStringLiteral("demo-3.0.logdata"))), root.PlainLog(3, 0));
    }

    // A certificate the client cannot trust ends every exchange before a byte of it is sent
    // or taken: the file list, a show download, a change-log link and an upload each fail with
    // a message that names the server and says why, and leave every folder as it was.
    void refusedServer_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QStringList>("expected");
        const QString untrusted = QStringLiteral("its certificate is not trusted");
        QTest::newRow("signed by the server itself")
            << "self-signed" << QStringList{untrusted, QStringLiteral("not issued by an authority this computer trusts")};
        QTest::newRow("issued by an unknown authority")
            << "stranger" << QStringList{untrusted, QStringLiteral("not issued by an authority this computer trusts")};
        QTest::newRow("expired") << "expired" << QStringList{untrusted, QStringLiteral("expired on")};
        QTest::newRow("made out for another name")
            << "other-name" << QStringList{untrusted, QStringLiteral("made out for elsewhere.invalid, not 127.0.0.1")};
        QTest::newRow("a plain HTTP server") << "" << QStringList{QStringLiteral("No secure connection could be made")};
    }
    void refusedServer()
    {
        QFETCH(QString, certificate);
        QFETCH(QStringList, expected);
        ServerRootFixture root;
        Served served;
        // Answers whatever it is sent with a plain HTTP error, and leaves the closing to the
        // client, whose handshake then fails on those bytes rather than on a closed connection.
        QTcpServer plain;
        if (certificate.isEmpty()) {
            QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
            connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
                while (QTcpSocket* socket = plain.nextPendingConnection()) {
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                }
            });
            served.base = QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort());
        } else {
            served = Serve(root, QStringLiteral("https"), certificates_.ServerArguments(certificate));
        }
        QVERIFY(served.base.startsWith(QLatin1String("https://127.0.0.1:")));
        const QString server = QUrl(served.base).authority();
        const auto check = [&](const std::string& message) {
            const QString text = QString::fromStdString(message);
            QVERIFY2(text.contains(QStringLiteral("server ") + server), qPrintable(text));
            for (const QString& phrase : expected) {
                QVERIFY2(text.contains(phrase), qPrintable(text));
            }
        };
        const QStringList rootBefore = FilesUnder(root.Root());

        // The file list, asked twice: a refusal is not remembered as an exception.
        Api api(served.base.toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto files = api.GetAllShowFiles();
            QCOMPARE(files.status, Api::API_NETWORK_ERROR);
            QVERIFY(!files.data.has_value());
            check(files.message);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(api.GetAvailableLogs().status, Api::API_NETWORK_ERROR);

        // A show download planned from a listing that came by another way.
        QTemporaryDir data;
        const QString show = QDir(data.path()).filePath(QStringLiteral("demo"));
        Api local(root.FileBase().toStdString());
        local.SetCredential(ServerRootFixture::kAuth, 0);
        auto plan = ValidateDownloadPlan(GetDownloadPlan(*local.GetAllShowFiles().data), show.toStdString());
        QVERIFY(!plan->empty());
        plan->baseUrl = served.base.toStdString();
        std::atomic<bool> cancel{false};
        try {
            zarn_download::PerformShowDownload(ServerRootFixture::kAuth, nullptr, &cancel, "", 1, plan.get());
            QFAIL("the show was downloaded from a server that is not trusted");
        } catch (const zarn_download::DownloadException& error) {
            check(error.what());
        }
        QCOMPARE(FilesUnder(show), QStringList());

        // A change log by its link, with a token the server would accept.
        const auto link = local.GetChangelogLinkByVersion(1, 0);
        QVERIFY(link.data.has_value());
        const QString logTarget = QDir(data.path()).filePath(QStringLiteral("demo-1.0.logdata"));
        try {
            ZARNDownloader().Download(Moved(link.data->link, served.base), logTarget.toStdString(), link.data->extra, {}, {});
            QFAIL("a change log was downloaded from a server that is not trusted");
        } catch (const std::runtime_error& error) {
            check(error.what());
        }
        QVERIFY(!QFileInfo::exists(logTarget));

        // An upload: the log never reaches the server.
        ServerRootFixture::WriteFile(QDir(data.path()).filePath(QStringLiteral("demo-3.0.logdata")), root.PlainLog(3, 0));
        std::string error;
        QVERIFY(!UploadChangelogTo(served.base.toStdString(), ServerRootFixture::kAccount, "demo-3.0.logdata", 3, 0,
                                   ServerRootFixture::kAuth, data.path().toStdString(), 0, &error));
        check(error);
        QCOMPARE(FilesUnder(root.Root()), rootBefore);
    }

private:
    TestCertificates certificates_;
};

CORVANE_GUILESS_TEST_CLASS(HttpsTest)
#include "tst_https.moc"
