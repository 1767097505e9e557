// A request on the GUI thread of a program with windows belongs inside a ServerWait: which
// requests would run without one, and what a debug build prints for them. Under a
// QGuiApplication (the GUI-less programs are tst_networkapi's).

#include "ApiTransport.h"
#include "NetworkApiInterface.h"
#include "ServerRootFixture.h"
#include "ServerWait.h"

#include <QUrl>
#include <QtTest>
#include "TestRegistry.h"

#include <thread>

using zarn::networking::ServerWait;

namespace {

QStringList unboundedRequestLines;
QtMessageHandler handlerBeforeCapture = nullptr;

void CaptureCriticalLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg)
        unboundedRequestLines << message;
    else if (handlerBeforeCapture)
        handlerBeforeCapture(type, context, message);
}

// The critical lines printed while it lives, kept from the test's log.
class CriticalLines
{
public:
    CriticalLines()
    {
        unboundedRequestLines.clear();
        handlerBeforeCapture = qInstallMessageHandler(&CaptureCriticalLine);
    }
    ~CriticalLines() { qInstallMessageHandler(handlerBeforeCapture); }
    QStringList Lines() const { return unboundedRequestLines; }
};

} // namespace

class TestServerWait : public QObject
{
    Q_OBJECT

private slots:
    void unboundedOnlyOnTheGuiThreadOutsideAWait()
    {
        QVERIFY(ServerWait::RequestWouldRunUnbounded());
        {
            ServerWait outer(std::chrono::seconds(60));
            QVERIFY(!ServerWait::RequestWouldRunUnbounded());
            {
                ServerWait inner(std::chrono::seconds(1));
                QVERIFY(!ServerWait::RequestWouldRunUnbounded());
            }
            QVERIFY(!ServerWait::RequestWouldRunUnbounded());
            // Cancelled, it still refuses every request.
            outer.Cancel();
            QVERIFY(!ServerWait::RequestWouldRunUnbounded());
        }
        QVERIFY(ServerWait::RequestWouldRunUnbounded());

        // A worker's requests take no window's input, and a wait open here does not reach them.
        bool onWorker = true;
        std::thread([&onWorker] { onWorker = ServerWait::RequestWouldRunUnbounded(); }).join();
        QVERIFY(!onWorker);
        ServerWait here(std::chrono::seconds(60));
        bool workerWithoutWait = false;
        std::thread([&workerWithoutWait] { workerWithoutWait = ServerWait::Current() == nullptr; }).join();
        QVERIFY(workerWithoutWait);
    }

    // One line per request outside a wait, in a debug build only, naming the request without
    // the password of the address or the token of a link; none inside a wait.
    void debugBuildsNameEachUnboundedRequest()
    {
        ServerRootFixture root;
        QVERIFY(root.IsValid());
        zarn::networking::NetworkApiInterface api(QUrl::fromLocalFile(root.Root()).toString().toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        zarn::networking::ApiTransport closed(QStringLiteral("http://operator:s3cret@127.0.0.1:1"));
        closed.SetTimeoutMs(5000);
        QStringList lines;
        {
            const CriticalLines printed;
            QCOMPARE(api.GetAllShowFiles().status, zarn::networking::NetworkApiInterface::API_SUCCESS);
            QCOMPARE(closed.Send("GET", QStringLiteral("/changelogs/2.0/file?token=abc123"), {}).httpStatus, 0);
            {
                ServerWait wait(std::chrono::seconds(60));
                QCOMPARE(api.GetAllShowFiles().status, zarn::networking::NetworkApiInterface::API_SUCCESS);
            }
            lines = printed.Lines();
        }
        const QString why = QStringLiteral(" runs on the GUI thread outside a ServerWait: it has no overall time limit "
                                           "and cannot be cancelled while the windows take input");
#ifdef NDEBUG
        QCOMPARE(lines, QStringList());
#else
        QCOMPARE(lines, (QStringList{QStringLiteral("GET ") + QUrl::fromLocalFile(root.Root()).toString() + "/show/files" + why,
                                     QStringLiteral("GET http://127.0.0.1:1/changelogs/2.0/file") + why}));
#endif
    }
};

CORVANE_TEST_CLASS(TestServerWait)
#include "tst_server_wait.moc"
