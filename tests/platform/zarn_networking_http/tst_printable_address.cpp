// The form in which addresses reach the console and the error log: the server and the file,
// without the query, fragment or user part that may carry a token or a password.
#include "PrintableAddress.h"

#include <QtTest>
#include "TestRegistry.h"

using namespace zarn::networking;

class PrintableAddressTest : public QObject {
    Q_OBJECT

private slots:
    void address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("printable");
        QTest::newRow("plain") << "http://127.0.0.1:8080/api/v1" << "http://127.0.0.1:8080/api/v1";
        QTest::newRow("link token") << "https://shows.example/changelogs/2.0/file?token=abc123"
                                    << "https://shows.example/changelogs/2.0/file";
        QTest::newRow("several parameters") << "https://h/f?a=1&password=pw&sig=s#frag" << "https://h/f";
        QTest::newRow("user and password") << "https://op:pw@h:8443/x" << "https://h:8443/x";
        QTest::newRow("'@' in the password") << "https://op:p@ss@h/x" << "https://h/x";
        QTest::newRow("'@' in the path") << "https://h/a@b/c" << "https://h/a@b/c";
        QTest::newRow("query without a path") << "http://op:pw@h?token=t" << "http://h";
        QTest::newRow("fragment only") << "http://h/x#token=t" << "http://h/x";
        QTest::newRow("server only") << "http://h" << "http://h";
        QTest::newRow("local file") << "file:///srv/root/changelogs/1.0/file?token=t"
                                    << "file:///srv/root/changelogs/1.0/file";
        QTest::newRow("target without a scheme") << "/changelogs/2.0/file?token=t" << "/changelogs/2.0/file";
        QTest::newRow("empty") << "" << "";
    }
    void address()
    {
        QFETCH(QString, address);
        QFETCH(QString, printable);
        QCOMPARE(QString::fromStdString(PrintableAddress(address.toStdString())), printable);
    }

    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printable");
        QTest::newRow("Qt's transfer error")
            << "Error transferring https://op:pw@h/changelogs/2.0/file?token=abc - server replied: Not Found"
            << "Error transferring https://h/changelogs/2.0/file - server replied: Not Found";
        QTest::newRow("quoted") << "Cannot fetch \"http://h/f?key=k\"." << "Cannot fetch \"http://h/f\".";
        QTest::newRow("in brackets") << "failed (http://h/f?signature=s)" << "failed (http://h/f)";
        QTest::newRow("word before the scheme") << "at:http://u:p@h/f?t=1 now" << "at:http://h/f now";
        QTest::newRow("two addresses") << "http://h/a?t=1 then http://h/b?t=2" << "http://h/a then http://h/b";
        QTest::newRow("a target") << "Malformed answer to /changelogs/1.0/link?token=t: x"
                                  << "Malformed answer to /changelogs/1.0/link x";
        QTest::newRow("a question keeps its mark") << "Is the server up? Try again." << "Is the server up? Try again.";
        QTest::newRow("lines kept") << "one\nhttp://h/f?t=1\ntwo" << "one\nhttp://h/f\ntwo";
        QTest::newRow("nothing to take out") << "Connection refused" << "Connection refused";
    }
    void text()
    {
        QFETCH(QString, text);
        QFETCH(QString, printable);
        QCOMPARE(QString::fromStdString(WithoutCredentials(text.toStdString())), printable);
    }
};

CORVANE_GUILESS_TEST_CLASS(PrintableAddressTest)
#include "tst_printable_address.moc"
