/*
 * Runs the reference server as a child process. Start launches it with root, port and any extra
 * arguments, blocks on its output until the line "LISTENING <port>" arrives, and records that
 * port. Later lines reach the handler set with OnLine through the readyRead connection. port_
 * stays 0 until Start succeeds, which stops that connection from taking the startup line.
 */
#include "ReferenceServerProcess.h"

#include <QElapsedTimer>

ReferenceServerProcess::ReferenceServerProcess(QString root, QStringList extraArguments, quint16 port)
    : root_(std::move(root))
    , extra_(std::move(extraArguments))
    , requestedPort_(port)
{
    // The connection's context is process_, so the connection ends when process_ is destroyed.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        // Start reads its own line synchronously; what comes after is the handler's.
        if (port_ == 0)
            return;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (onLine_)
                onLine_(line);
        }
    });
}

ReferenceServerProcess::~ReferenceServerProcess()
{
    Kill();
}

QString ReferenceServerProcess::ProgramPath()
{
#ifdef REFERENCE_SERVER_PATH
    return QStringLiteral(REFERENCE_SERVER_PATH);
#else
    return QString();
#endif
}

bool ReferenceServerProcess::Start(QString* error)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(ProgramPath(), QStringList{QStringLiteral("--root"), root_, QStringLiteral("--port"),
                                              QString::number(requestedPort_)}
                                      + extra_);
    if (!process_.waitForStarted(10000)) {
        if (error) *error = QStringLiteral("reference_server did not start: ") + process_.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    // Waits in 200 ms steps for at most 10 s in all, and stops early if the process is no longer
    // running.
    while (timer.elapsed() < 10000) {
        if (!process_.canReadLine() && !process_.waitForReadyRead(200)) {
            if (process_.state() != QProcess::Running) {
                break;
            }
            continue;
        }
        output += process_.readLine();
        // Bytes collect until a full line arrives; mid(10) skips "LISTENING ", so "LISTENING
        // 40123\n" gives port 40123.
        if (output.startsWith("LISTENING ") && output.endsWith('\n')) {
            port_ = static_cast<quint16>(output.mid(10).trimmed().toUInt());
            // Text that is not a number converts to 0, and Start then returns false.
            return port_ != 0;
        }
    }
    if (error) *error = QStringLiteral("reference_server printed no port: ") + QString::fromUtf8(output);
    return false;
}

void ReferenceServerProcess::OnLine(std::function<void(const QByteArray&)> handler)
{
    onLine_ = std::move(handler);
}

void ReferenceServerProcess::Kill()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ReferenceServerProcess::BaseUrl() const
{
    // The scheme follows from whether --tls-cert was among the extra arguments.
    const bool tls = extra_.contains(QStringLiteral("--tls-cert"));
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}
