#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QUdpSocket;

namespace zarn::osc {

// The listening socket: every pending datagram becomes one datagramReceived, a batch at a
// time (a count, and a few milliseconds) so that a flood leaves the event loop its turns.
class QUdpSocketWrapper : public QObject
{
    Q_OBJECT
public:
    explicit QUdpSocketWrapper(QObject* parent = nullptr);
    ~QUdpSocketWrapper() override;

    bool bind(const QHostAddress& address, quint16 port);
    void close();
    QString errorString() const;

signals:
    void datagramReceived(QByteArray datagram);

public slots:
    void onReadyRead();

private:
    // Datagrams handled in one turn of the event loop before the rest wait for the next.
    static constexpr int kBatch = 64;
    // Time after which a turn takes no further datagram (the one under way is finished): a
    // quarter of a 60 Hz frame.
    static constexpr qint64 kBatchBudgetNs = 4'000'000;
    std::unique_ptr<QUdpSocket> socket_;
};

} // namespace zarn::osc
