/*
 * Owns the listening socket and the request handler of the reference server. The constructor
 * builds the handler from the root and optional credential; Listen picks a plain or TLS server and
 * binds the loopback address; each accepted socket goes to a new HttpConnection that runs one
 * exchange. PublicBase rebuilds the address clients use from the scheme, the bound port and the
 * base path.
 */
#include "ReferenceServer.h"

#include "HttpConnection.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace zarn::tools {

// handler_ reads options_ after the move, which works because options_ is declared before handler_
// and so is filled first.
ReferenceServer::ReferenceServer(ReferenceServerOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , handler_(options_.root, options_.auth)
{
}

namespace {

// The certificate with its chain and the key, or false with a reason.
bool LoadTls(const QString& certificatePath, const QString& keyPath, QSslConfiguration& configuration, QString* error)
{
    // The reason is stored only when the caller passed somewhere to put it.
    const auto failed = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    if (!QSslSocket::supportsSsl()) {
        return failed(QStringLiteral("this Qt has no TLS backend"));
    }
    // Reads every PEM certificate in the file in order, so the leaf comes first and its chain
    // follows.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    if (chain.isEmpty()) {
        return failed(QStringLiteral("no PEM certificate in %1").arg(certificatePath));
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        return failed(QStringLiteral("cannot read %1: %2").arg(keyPath, keyFile.errorString()));
    }
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key;
    // EC is tried before RSA; the first algorithm that parses the key wins.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        key = QSslKey(keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            break;
        }
    }
    if (key.isNull()) {
        return failed(QStringLiteral("no PEM private key (EC or RSA) in %1").arg(keyPath));
    }
    configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}

} // namespace

bool ReferenceServer::Listen(QString* error)
{
    if (IsTls()) {
        QSslConfiguration configuration;
        if (!LoadTls(options_.tlsCertificate, options_.tlsKey, configuration, error)) {
            return false;
        }
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(configuration);
        server_ = std::move(server);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    // A TLS connection becomes pending only once its handshake is done; one that fails it
    // never reaches the handler.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &ReferenceServer::AcceptConnections);
    if (!server_->listen(QHostAddress::LocalHost, options_.port)) {
        if (error) {
            *error = server_->errorString();
        }
        return false;
    }
    return true;
}

quint16 ReferenceServer::Port() const
{
    // 0 until Listen has made a server.
    return server_ ? server_->serverPort() : 0;
}

QString ReferenceServer::PublicBase() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(IsTls() ? QStringLiteral("https") : QStringLiteral("http")).arg(Port())
        + options_.basePath;
}

void ReferenceServer::AcceptConnections()
{
    // Takes every pending socket each time the signal fires, so none waits for a later signal.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // The connection owns the socket and deletes itself when the exchange is over.
        new HttpConnection(socket, *this);
    }
}

} // namespace zarn::tools
