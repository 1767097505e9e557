/*
 * Tests reading and writing the OSC settings file: the default record, the exact JSON bytes
 * written, round trips, how each field and each malformed file is read, and writes into missing or
 * unwritable folders. Each test works in its own QTemporaryDir.
 */
#include "OscSettings.h"

#include <QtTest>
#include "TestRegistry.h"

using namespace zarn::osc;

namespace {

// The exact bytes expected for OscSettings(): four-space indent, keys in this order and a trailing
// newline.
const QByteArray kDefaultFile = "{\n    \"oscEnabled\": true,\n    \"oscListenPort\": 55037,\n    \"version\": \"1.0\"\n}\n";

// QVERIFY in a void helper returns only from the helper on failure, and the failure is still
// recorded for the test.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readRaw(const QString& path)
{
    QFile file(path);
    // The marker makes a missing file fail the comparison rather than compare equal to an empty
    // file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestOscSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void writesExactBytes();
    void roundTrip();
    void read_data();
    void read();
    void unreadableFileWarnsAndKeepsValues();
    void createsMissingFolder();
    void failedWriteKeepsOldFileAndIsReported();
};

void TestOscSettings::defaults()
{
    // The default is enabled on port 55037.
    QCOMPARE(OscSettings(), OscSettings(true, 55037));
    QVERIFY(QMetaType::fromType<OscSettings>().isValid());
}

void TestOscSettings::writesExactBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("osc_settings.zarn");
    QVERIFY(WriteOscSettings(OscSettings(), path.toStdString()));
    QCOMPARE(readRaw(path), kDefaultFile);

    QVERIFY(WriteOscSettings(OscSettings(false, 9000), path.toStdString()));
    QCOMPARE(readRaw(path),
             QByteArray("{\n    \"oscEnabled\": false,\n    \"oscListenPort\": 9000,\n    \"version\": \"1.0\"\n}\n"));
}

void TestOscSettings::roundTrip()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("osc_settings.zarn").toStdString();
    // The 70000 case round-trips, so neither writing nor reading limits the port to 16 bits.
    for (const OscSettings& written : {OscSettings(), OscSettings(false, 1), OscSettings(true, 70000)}) {
        QVERIFY(WriteOscSettings(written, path));
        // Starts from a different record, so a read that changed nothing would fail the
        // comparison.
        OscSettings read(false, 12);
        ReadOscSettings(read, path);
        QCOMPARE(read, written);
    }
}

void TestOscSettings::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");

    // The record starts as (false, 4242): an ignored file leaves it so.
    QTest::newRow("defaults file") << kDefaultFile << true << 55037;
    // With a matching version, missing fields become false and 0 rather than keeping the old
    // values.
    QTest::newRow("version only") << QByteArray(R"({"version": "1.0"})") << false << 0;
    // A wrong, missing or numeric version leaves the whole record unchanged.
    QTest::newRow("other version") << QByteArray(R"({"version": "2.0", "oscEnabled": true, "oscListenPort": 1})")
                                   << false << 4242;
    QTest::newRow("no version") << QByteArray(R"({"oscEnabled": true, "oscListenPort": 1})") << false << 4242;
    QTest::newRow("numeric version") << QByteArray(R"({"version": 1.0, "oscEnabled": true})") << false << 4242;
    // A fractional, beyond-int32 or textual port reads as 0, while enabled is still taken from the
    // file.
    QTest::newRow("fractional port") << QByteArray(R"({"version": "1.0", "oscEnabled": true, "oscListenPort": 55037.5})")
                                     << true << 0;
    QTest::newRow("port beyond int32")
        << QByteArray(R"({"version": "1.0", "oscEnabled": true, "oscListenPort": 3000000000})") << true << 0;
    QTest::newRow("port as text") << QByteArray(R"({"version": "1.0", "oscEnabled": true, "oscListenPort": "9000"})")
                                  << true << 0;
    // Enabled given as text reads as false, while the port is still taken from the file.
    QTest::newRow("enabled as text") << QByteArray(R"({"version": "1.0", "oscEnabled": "true", "oscListenPort": 9000})")
                                     << false << 9000;
    // Broken JSON, a top-level array and an empty file all leave the record as it was.
    QTest::newRow("broken json") << QByteArray(R"({"version": "1.0", )") << false << 4242;
    QTest::newRow("array") << QByteArray(R"([{"version": "1.0"}])") << false << 4242;
    QTest::newRow("empty file") << QByteArray() << false << 4242;
}

void TestOscSettings::read()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QTemporaryDir dir;
    const QString path = dir.filePath("osc_settings.zarn");
    writeRaw(path, content);
    OscSettings settings(false, 4242);
    ReadOscSettings(settings, path.toStdString());
    QCOMPARE(settings, OscSettings(enabled, port));
}

void TestOscSettings::unreadableFileWarnsAndKeepsValues()
{
    QTemporaryDir dir;
    OscSettings settings(false, 4242);
    // ignoreMessage also fails the test if this warning is not emitted.
    QTest::ignoreMessage(QtWarningMsg, "Failed to open osc settings file.");
    ReadOscSettings(settings, dir.filePath("missing.zarn").toStdString());
    QCOMPARE(settings, OscSettings(false, 4242));
}

void TestOscSettings::createsMissingFolder()
{
    QTemporaryDir dir;
    // Two levels of folder are missing, and both must be created.
    const QString path = dir.filePath("a/b/osc_settings.zarn");
    QVERIFY(WriteOscSettings(OscSettings(), path.toStdString()));
    QCOMPARE(readRaw(path), kDefaultFile);
}

void TestOscSettings::failedWriteKeepsOldFileAndIsReported()
{
    QTemporaryDir dir;
    // The target is a folder: nothing can replace it.
    const QString target = dir.filePath("osc_settings.zarn");
    QVERIFY(QDir().mkpath(target));
    std::string error;
    // The error out-parameter receives the path followed by a reason.
    QVERIFY(!WriteOscSettings(OscSettings(false, 1), target.toStdString(), &error));
    QVERIFY2(QString::fromStdString(error).startsWith("Cannot write the OSC settings file " + target + ": "),
             error.c_str());
    QVERIFY(QFileInfo(target).isDir());

    // A folder that refuses new files: the old file stays as it was.
    if (::geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    const QString sub = dir.filePath("locked");
    QVERIFY(QDir().mkpath(sub));
    const QString path = sub + "/osc_settings.zarn";
    QVERIFY(WriteOscSettings(OscSettings(), path.toStdString()));
    // Owner read and execute only: no new file can be created in the folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    // The write must fail here even though the existing file itself stays writable.
    QVERIFY(!WriteOscSettings(OscSettings(false, 1), path.toStdString(), &error));
    // Write permission is restored before the comparison, because a failing QCOMPARE returns early
    // and QTemporaryDir must still be able to remove the folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readRaw(path), kDefaultFile);
}

CORVANE_GUILESS_TEST_CLASS(TestOscSettings)
#include "tst_osc_settings.moc"
