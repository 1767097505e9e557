#include "QUdpSocketWrapper.h"

#include <QElapsedTimer>
#include <QUdpSocket>
#include <QVariant>

namespace zarn::osc {

QUdpSocketWrapper::QUdpSocketWrapper(QObject* parent)
    : QObject(parent), socket_(std::make_unique<QUdpSocket>())
{
    connect(socket_.get(), &QUdpSocket::readyRead, this, &QUdpSocketWrapper::onReadyRead);
}

QUdpSocketWrapper::~QUdpSocketWrapper() = default;

bool QUdpSocketWrapper::bind(const QHostAddress& address, quint16 port)
{
    if (!socket_->bind(address, port, QAbstractSocket::DefaultForPlatform))
        return false;
    // Datagrams are read on the GUI thread, which a show load or a slow frame can hold
    // for a while; a larger receive queue keeps a console's burst from being dropped
    // meanwhile (the system caps the size at its own limit).
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 * 1024 * 1024));
    return true;
}

void QUdpSocketWrapper::close()
{
    socket_->close();
}

QString QUdpSocketWrapper::errorString() const
{
    return socket_->errorString();
}

void QUdpSocketWrapper::onReadyRead()
{
    // The socket is read on the GUI thread: a desk looping OSC back, or a flood, must not
    // keep it from the window. At most a batch each turn of the event loop, and no more than
    // the time budget: a transport command waits for the render to take it (a block), so a
    // batch of them alone would hold the window a third of a second. The last read re-armed
    // the socket's notifier, which fires again on the next turn while datagrams wait, after
    // what else waits there (painting, input, timers). Only the notifier may call this:
    // QUdpSocket counts each readyRead as owing a read, and one that reads nothing (its
    // datagrams taken by another caller) leaves the notifier off for good.
    QElapsedTimer spent;
    spent.start();
    for (int taken = 0; taken < kBatch && socket_->hasPendingDatagrams(); ++taken) {
        if (taken > 0 && spent.nsecsElapsed() >= kBatchBudgetNs)
            break;
        const qint64 size = socket_->pendingDatagramSize();
        QByteArray datagram(size > 0 ? size : 0, Qt::Uninitialized);
        const qint64 read = socket_->readDatagram(datagram.data(), datagram.size());
        if (read < 0)
            break; // nothing could be taken off the socket; the next readyRead retries
        datagram.truncate(read);
        emit datagramReceived(datagram);
    }
}

} // namespace zarn::osc
