/*
 * Tests AppSettings over an INI-format QSettings file in a temporary directory, which each test
 * removes first. Load reads four general keys and falls back to defaults for any that are missing
 * or do not convert. Save writes all four keys back. Per-dialog show flags live under a [Dialogs]
 * group and are read with a fixed set of values that count as false.
 */
#include "AppSettings.h"

#include <QtTest>
#include "TestRegistry.h"

namespace {

std::unique_ptr<zarn::AppSettings> OpenSettings(const QString& path)
{
    // AppSettings takes ownership of the QSettings. The file is read as INI whatever its
    // extension.
    return std::make_unique<zarn::AppSettings>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncates, so a shorter write leaves none of an earlier test's bytes behind.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("general_settings.zarn"));
        // dir_ lives as long as the test object, so the file is deleted here to keep each test
        // independent of the ones before it.
        QFile::remove(path_);
    }

    void missingFileGivesDefaults()
    {
        auto settings = OpenSettings(path_);
        // Loading a missing file still succeeds, and (checked below) it does not create the file.
        QVERIFY(settings->Load());
        QCOMPARE(settings->GetDefaultVolume(), 1.0);
        QCOMPARE(settings->clickVolumeLinear, 1.0);
        QCOMPARE(settings->GetDefaultOutputDeviceString(), QString());
        QCOMPARE(settings->currentMidiSourceName, QString());
        QVERIFY(!QFile::exists(path_));
    }

    void partialFileFillsTheRestWithDefaults()
    {
        // Only defaultVolume is present; the other three keys must take their defaults.
        WriteFile(path_, "[General]\ndefaultVolume=0.5\n");
        auto settings = OpenSettings(path_);
        settings->Load();
        QCOMPARE(settings->GetDefaultVolume(), 0.5);
        QCOMPARE(settings->clickVolumeLinear, 1.0);
        QCOMPARE(settings->GetDefaultOutputDeviceString(), QString());
        QCOMPARE(settings->currentMidiSourceName, QString());
    }

    void unconvertibleNumberReadsAsZero()
    {
        WriteFile(path_, "[General]\ndefaultVolume=loud\n");
        auto settings = OpenSettings(path_);
        settings->Load();
        // A value that does not parse as a number reads as 0.0, not as the default of 1.0.
        QCOMPARE(settings->GetDefaultVolume(), 0.0);
    }

    void saveWritesAllFourKeysAndRoundTrips()
    {
        {
            // clickVolumeLinear is set only in the file, so the raw check below shows that Save
            // writes back values it loaded and never changed.
            WriteFile(path_, "[General]\nclickVolumeLinear=0.25\n");
            auto settings = OpenSettings(path_);
            settings->Load();
            settings->SetDefaultVolume(0.75);
            settings->SetDefaultOutputDeviceString(QStringLiteral("alsa_output.usb-Focus 2i2"));
            settings->currentMidiSourceName = QStringLiteral("Keyboard Port 1");
            QVERIFY(settings->Save());
        }
        QSettings raw(path_, QSettings::IniFormat);
        // Keys in an INI [General] section are top-level keys in QSettings, so exactly the four
        // setting keys must be there.
        QCOMPARE(raw.childKeys().size(), 4);
        QCOMPARE(raw.value("clickVolumeLinear").toDouble(), 0.25);

        auto settings = OpenSettings(path_);
        settings->Load();
        QCOMPARE(settings->GetDefaultVolume(), 0.75);
        QCOMPARE(settings->clickVolumeLinear, 0.25);
        QCOMPARE(settings->GetDefaultOutputDeviceString(), QStringLiteral("alsa_output.usb-Focus 2i2"));
        QCOMPARE(settings->currentMidiSourceName, QStringLiteral("Keyboard Port 1"));
    }

    void showDialogFlagsRoundTrip()
    {
        {
            auto settings = OpenSettings(path_);
            // A key with no entry defaults to shown.
            QVERIFY(settings->GetShowDialog(QStringLiteral("ShowRehearsalNotice")));
            settings->SetShowDialog(QStringLiteral("ShowRehearsalNotice"), false);
            QVERIFY(!settings->GetShowDialog(QStringLiteral("ShowRehearsalNotice")));
            settings->SetShowDialog(QStringLiteral("ClickToolNotification"), false);
            // The last write wins, so the file must hold true for this key.
            settings->SetShowDialog(QStringLiteral("ClickToolNotification"), true);
            QVERIFY(settings->GetShowDialog(QStringLiteral("ClickToolNotification")));
        }
        // Read after the settings object is destroyed and without any Save call; the flags must
        // have reached the file by then.
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("[Dialogs]"), text.constData());
        QVERIFY2(text.contains("ShowRehearsalNotice=false"), text.constData());
        QVERIFY2(text.contains("ClickToolNotification=true"), text.constData());
        QVERIFY(!OpenSettings(path_)->GetShowDialog(QStringLiteral("ShowRehearsalNotice")));
    }

    // Hand-edited values that count as hidden: 0, false in any letter case, and empty whether
    // quoted or bare. Anything else, such as yes, counts as shown.
    void handEditedDialogValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("shown");
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("FaLsE") << QByteArray("FaLsE") << false;
        QTest::newRow("quoted empty") << QByteArray("\"\"") << false;
        QTest::newRow("bare empty") << QByteArray("") << false;
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("true") << QByteArray("true") << true;
    }
    void handEditedDialogValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, shown);
        // Writes the raw bytes, so the INI parser sees exactly what a person would have typed.
        WriteFile(path_, "[Dialogs]\nShowRehearsalNotice=" + value + "\n");
        QCOMPARE(OpenSettings(path_)->GetShowDialog(QStringLiteral("ShowRehearsalNotice")), shown);
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

CORVANE_GUILESS_TEST_CLASS(TestAppSettings)
#include "tst_app_settings.moc"
