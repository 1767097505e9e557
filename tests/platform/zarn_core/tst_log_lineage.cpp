// What each change-log file of a show folder descends from on the server: recorded, read back,
// and what a file without a record, a damaged record and a vanished file come to.

#include "zarn_core/BrokenFile.h"
#include "zarn_core/LogLineage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include "TestFiles.h"
#include "TestRegistry.h"

#include <filesystem>

using cmn::LogLineage;
using cmn::ZARNVersion;

class TestLogLineage : public QObject
{
    Q_OBJECT

private slots:
    void recordedAndReadBack();
    void withoutRecord_data();
    void withoutRecord();
    void damagedRecordIsSetAside();
};

namespace {

QString Text(const std::optional<ZARNVersion>& version)
{
    return version ? QString::fromStdString(version->GetAsString()) : QStringLiteral("none");
}

} // namespace

// A failed share's 3.0 and the save after it descend from 2.0, not from their own numbers; a
// path reads as its name; a file gone since is dropped at the next write, and the record
// outlives the object that wrote it.
void TestLogLineage::recordedAndReadBack()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::filesystem::path show = folder.path().toStdString();
    for (const char* name : {"lanterns-3.0.logdata", "lanterns-3.1.logdata", "lanterns~2-3.0.logdata"})
        Write(QDir(folder.path()).filePath(QLatin1String(name)), "{}");
    LogLineage lineage(show);
    lineage.Record("lanterns-3.0.logdata", {2, 0});
    lineage.Record((show / "lanterns-3.1.logdata").string(), {2, 0});
    lineage.Record("lanterns~2-3.0.logdata", {3, 0});
    QCOMPARE(Text(LogLineage(show).BaseOf("lanterns-3.0.logdata")), QStringLiteral("2.0"));
    QCOMPARE(Text(LogLineage(show).BaseOf((show / "lanterns-3.1.logdata").string())), QStringLiteral("2.0"));
    QCOMPARE(Text(LogLineage(show).BaseOf("lanterns~2-3.0.logdata")), QStringLiteral("3.0"));

    // Re-recorded: the newer word holds.
    lineage.Record("lanterns-3.0.logdata", {3, 0});
    QCOMPARE(Text(lineage.BaseOf("lanterns-3.0.logdata")), QStringLiteral("3.0"));

    QVERIFY(QFile::remove(QDir(folder.path()).filePath(QStringLiteral("lanterns-3.1.logdata"))));
    lineage.Record("lanterns-3.0.logdata", {3, 0});
    const QByteArray written = ReadAll(QDir(folder.path()).filePath(QLatin1String(LogLineage::kFileName)));
    QVERIFY2(!written.contains("lanterns-3.1"), written.constData());
    QVERIFY(written.contains("lanterns~2-3.0"));
}

void TestLogLineage::withoutRecord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("othersRecorded");
    for (const bool others : {false, true}) {
        const char* where = others ? ", others recorded" : ", no record file";
        QTest::addRow("a major%s", where) << "lanterns-5.0.logdata" << others;
        QTest::addRow("a minor%s", where) << "lanterns-5.3.logdata" << others;
        QTest::addRow("a kept copy%s", where) << "lanterns~2-4.0.logdata" << others;
        QTest::addRow("no version in the name%s", where) << "lanterns.logdata" << others;
        QTest::addRow("no name%s", where) << "" << others;
    }
}

// Logs from before the record, installed with the show, or whose record could not be written:
// what they descend from is unknown, whatever their names say.
void TestLogLineage::withoutRecord()
{
    QFETCH(QString, name);
    QFETCH(bool, othersRecorded);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::filesystem::path show = folder.path().toStdString();
    if (!name.isEmpty())
        Write(QDir(folder.path()).filePath(name), "{}");
    if (othersRecorded) {
        Write(QDir(folder.path()).filePath(QStringLiteral("lanterns-5.1.logdata")), "{}");
        LogLineage(show).Record("lanterns-5.1.logdata", {5, 0});
    }
    QCOMPARE(Text(LogLineage(show).BaseOf(name.toStdString())), QStringLiteral("none"));
    if (othersRecorded)
        QCOMPARE(Text(LogLineage(show).BaseOf("lanterns-5.1.logdata")), QStringLiteral("5.0"));
}

// A record that cannot be read leaves every descent unknown, and is set aside, not written over, when the
// next record is written.
void TestLogLineage::damagedRecordIsSetAside()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = QDir(folder.path()).filePath(QLatin1String(LogLineage::kFileName));
    Write(QDir(folder.path()).filePath(QStringLiteral("lanterns-3.1.logdata")), "{}");
    for (const QByteArray& damage : {QByteArray("{\"logs\":{\"lanterns-3.1.logdata\":\"2.x\"}}"),
                                     QByteArray("not json"), QByteArray("{\"logs\":[]}")}) {
        Write(file, damage);
        LogLineage lineage(folder.path().toStdString());
        QCOMPARE(Text(lineage.BaseOf("lanterns-3.1.logdata")), QStringLiteral("none"));
        lineage.Record("lanterns-3.1.logdata", {2, 0});
        QCOMPARE(Text(lineage.BaseOf("lanterns-3.1.logdata")), QStringLiteral("2.0"));
        const QStringList aside =
            QDir(folder.path()).entryList({QLatin1String(LogLineage::kFileName) + QLatin1String(zarn::BrokenFile::kSuffix) + "*"},
                                          QDir::Files | QDir::Hidden);
        QVERIFY2(!aside.isEmpty(), damage.constData());
        QCOMPARE(ReadAll(QDir(folder.path()).filePath(aside.last())), damage);
        for (const QString& name : aside)
            QFile::remove(QDir(folder.path()).filePath(name));
    }
}

CORVANE_TEST_CLASS(TestLogLineage)
#include "tst_log_lineage.moc"
