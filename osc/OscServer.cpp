/*
 * Binds a UDP socket at construction and hands each datagram's parsed message to the dispatcher,
 * which owns the handler. Parse failures are written through the handler's ErrorLines. After every
 * datagram, and whenever the single-shot timer fires, the server asks ErrorLines whether left-out
 * lines wait, and re-arms the timer for the rest of their second.
 */
#include "OscServer.h"

#include <QDebug>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>

namespace zarn::osc {

OscServer::OscServer(int port, std::unique_ptr<OscProcInterface> handler, const QHostAddress& address,
                     QObject* parent)
    : QObject(parent),
      dispatcher_(std::make_unique<OscCommandDispatcher>(std::move(handler))),
      socket_(std::make_unique<QUdpSocketWrapper>())
{
    connect(socket_.get(), &QUdpSocketWrapper::datagramReceived, this, &OscServer::onDatagramReceived);
    suppressedReport_.setSingleShot(true);
    connect(&suppressedReport_, &QTimer::timeout, this, &OscServer::ScheduleSuppressedReport);

    // A port outside the 16-bit range would otherwise be truncated to some other port.
    if (port < 1 || port > 65535) {
        const std::string text = "Unable to bind to OSC server port " + std::to_string(port)
                                 + ": the port must be between 1 and 65535";
        qDebug().noquote() << QString::fromStdString(text);
        throw std::runtime_error(text);
    }
    if (!socket_->bind(address, static_cast<quint16>(port))) {
        const std::string text = "Unable to bind to OSC server port " + std::to_string(port) + ": "
                                 + socket_->errorString().toStdString();
        qDebug().noquote() << QString::fromStdString(text);
        throw std::runtime_error(text);
    }
    port_ = static_cast<quint16>(port);
    std::cout << "****Opening port " << port_ << std::endl;
}

OscServer::~OscServer()
{
    socket_->close();
    std::cout << "****Closing port " << port_ << std::endl;
    dispatcher_.reset();
    socket_.reset();
}

void OscServer::onDatagramReceived(QByteArray datagram)
{
    try {
        std::size_t used = 0;
        const OscMessage message = ParseOscMessage(datagram.constData(),
                                                   static_cast<std::size_t>(datagram.size()), used);
        dispatcher_->Dispatch(message);
    } catch (const std::exception& e) {
        // A message that cannot be parsed is written without a context prefix; failures while
        // running it are reported inside Dispatch.
        if (OscProcInterface* handler = dispatcher_->handler())
            handler->ErrorLines().Write(e.what());
    }
    ScheduleSuppressedReport();
}

void OscServer::ScheduleSuppressedReport()
{
    OscProcInterface* handler = dispatcher_ ? dispatcher_->handler() : nullptr;
    // A pending timer is left running rather than restarted; its timeout calls back here.
    if (!handler || suppressedReport_.isActive())
        return;
    const auto wait = handler->ErrorLines().ReportSuppressed();
    if (wait > OscErrorLines::Clock::duration::zero())
        suppressedReport_.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

} // namespace zarn::osc
