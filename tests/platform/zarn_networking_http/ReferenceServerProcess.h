#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The reference server as a child process on 127.0.0.1, started and stopped by the test;
// over HTTPS when the extra arguments give it --tls-cert and --tls-key.
class ReferenceServerProcess {
public:
    // `port` 0: any free one.
    ReferenceServerProcess(QString root, QStringList extraArguments = {}, quint16 port = 0);
    ~ReferenceServerProcess();

    // Starts the program and waits (at most 10 s) for "LISTENING <port>".
    bool Start(QString* error = nullptr);
    void Kill();
    // Each line the server prints after "LISTENING", trimmed, as the event loop reads it
    // (also the local loop a client's request waits in).
    void OnLine(std::function<void(const QByteArray&)> handler);

    quint16 Port() const { return port_; }
    QString BaseUrl() const;

    static QString ProgramPath();

private:
    QString root_;
    QStringList extra_;
    QProcess process_;
    quint16 requestedPort_ = 0;
    quint16 port_ = 0;
    std::function<void(const QByteArray&)> onLine_;
};
