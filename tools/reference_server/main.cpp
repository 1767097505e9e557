// reference_server --root DIR [--auth HEX] [--port N] [--base-path /api/v1] [--tls-cert PEM --tls-key PEM]
// Serves a show server root on 127.0.0.1 and prints "LISTENING <port>" once it accepts.
#include "ReferenceServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Turns the command line into server options, warms the handler, listens, prints "LISTENING
// <port>" for a watching process, then runs the event loop. Usage errors exit with 2, a failure to
// listen with 1.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a show server root over HTTP or HTTPS on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Server root folder."), QStringLiteral("DIR"));
    const QCommandLineOption auth(QStringLiteral("auth"), QStringLiteral("Accepted credential (default: server.json's)."),
                                  QStringLiteral("HEX"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port, 0 for any free one."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption failPath(QStringLiteral("fail-path"), QStringLiteral("Answer 500 for this path."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption slowPath(QStringLiteral("slow-path"),
                                      QStringLiteral("Delay the answer for this path; \"DELAYING <method> <path>\" "
                                                     "on standard output once its request is in."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption slowMs(QStringLiteral("slow-ms"), QStringLiteral("Delay in milliseconds."),
                                    QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption cutPath(QStringLiteral("cut-path"),
                                     QStringLiteral("Drop the connection halfway through this path's body."),
                                     QStringLiteral("PATH"));
    const QCommandLineOption canned(QStringLiteral("canned"),
                                    QStringLiteral("Answer PATH with the bytes of FILE (repeatable)."),
                                    QStringLiteral("PATH=FILE"));
    const QCommandLineOption basePath(QStringLiteral("base-path"),
                                      QStringLiteral("Serve the routes under this path, e.g. /api/v1."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve HTTPS with this PEM certificate (then its chain)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("The PEM private key of --tls-cert."),
                                    QStringLiteral("FILE"));
    parser.addOptions({root, auth, port, basePath, failPath, slowPath, slowMs, cutPath, canned, tlsCert, tlsKey});
    // Handles --help and rejects unknown options itself, exiting the process.
    parser.process(app);

    if (!parser.isSet(root)) {
        std::fprintf(stderr, "reference_server: --root DIR is required\n");
        return 2;
    }
    bool portOk = false;
    // toUInt fails on non-numbers and negatives; 70000 still fits a uint, so the range is checked
    // by hand before the narrowing cast below.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        std::fprintf(stderr, "reference_server: --port must be 0 to 65535\n");
        return 2;
    }
    zarn::tools::ReferenceServerOptions options;
    options.root = parser.value(root);
    // Without --auth the optional stays empty and the handler picks the credential, by the help
    // text server.json's.
    if (parser.isSet(auth)) {
        options.auth = parser.value(auth).toUtf8();
    }
    options.port = static_cast<quint16>(portNumber);
    options.basePath = parser.value(basePath);
    // "api/v1/" becomes "/api/v1", and "/" becomes empty, serving the routes at the top.
    while (options.basePath.endsWith(QLatin1Char('/'))) {
        options.basePath.chop(1);
    }
    if (!options.basePath.isEmpty() && !options.basePath.startsWith(QLatin1Char('/'))) {
        options.basePath.prepend(QLatin1Char('/'));
    }
    // Both or neither: one without the other is a usage error.
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey)) {
        std::fprintf(stderr, "reference_server: --tls-cert and --tls-key go together\n");
        return 2;
    }
    options.tlsCertificate = parser.value(tlsCert);
    options.tlsKey = parser.value(tlsKey);
    options.failPath = parser.value(failPath);
    options.slowPath = parser.value(slowPath);
    // Invalid text gives 0, which turns the delay off, since Answer needs slowMs above 0.
    options.slowMs = parser.value(slowMs).toInt();
    options.cutPath = parser.value(cutPath);
    for (const QString& item : parser.values(canned)) {
        // Split at the first '=': "/x=a=b" maps "/x" to "a=b"; no '=' or a leading one is refused.
        const qsizetype split = item.indexOf(QLatin1Char('='));
        if (split <= 0) {
            std::fprintf(stderr, "reference_server: --canned takes PATH=FILE\n");
            return 2;
        }
        // A repeated PATH replaces the earlier file, as QHash::insert does.
        options.canned.insert(item.left(split), item.mid(split + 1));
    }

    zarn::tools::ReferenceServer server(options);
    // Called before Listen, so it is done before LISTENING is printed.
    server.Handler().Warm();
    QString error;
    if (!server.Listen(&error)) {
        std::fprintf(stderr, "reference_server: cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("LISTENING %u\n", static_cast<unsigned>(server.Port()));
    // stdout to a pipe is block-buffered; without the flush a watching process would not see the
    // line.
    std::fflush(stdout);
    return app.exec();
}
