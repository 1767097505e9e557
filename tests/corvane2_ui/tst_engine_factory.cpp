/*
 * Checks that the player factory builds an engine on a copy of the demo show, and that a failed
 * start throws and leaves no engine thread running. initTestCase copies the demo show once into a
 * temporary folder that every test reuses. Each test makes its own IsolatedDataHome, so the
 * engine's data folder is always fresh.
 */
#include "AudioInterface.h"
#include "CorvanePlayerFactory.h"
#include "IsolatedDataHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <filesystem>

class TestEngineFactory : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString show_;

private slots:
    void initTestCase()
    {
        show_ = dir_.filePath("show");
        // A failed copy throws std::filesystem::filesystem_error, which ends the whole case.
        std::filesystem::copy(CORVANE_DEMO_SHOW, show_.toStdString(), std::filesystem::copy_options::recursive);
    }

    void buildsTheEngineOnTheDemoShow()
    {
        IsolatedDataHome home;
        zarn::qt::CorvanePlayerFactory profile;
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<Interface> engine = profile.CreateAudioInterface(show_, nullptr);
        qInfo("engine built in %lld ms", static_cast<long long>(timer.elapsed()));
        QVERIFY(engine);
        QCOMPARE(engine->GetCurrentSongNumber(), std::string("1"));
        QCOMPARE(engine->GetLogVersion(), std::string("1.0"));
        QVERIFY(engine->GetChangeLogEditor());
        QVERIFY(engine->IsStopped());
        // The engine is shut down explicitly before the unique_ptr releases it.
        engine->Shutdown();
    }

    void startupFailureThrowsAndLeavesNothingBehind()
    {
        IsolatedDataHome home;
        // A plain file where the data folder should be: the engine's threads cannot keep
        // their settings and report it from ThrowIfThreadExceptions.
        QFile blocker(QDir(home.path()).filePath("corvane"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        zarn::qt::CorvanePlayerFactory profile;
        QVERIFY_THROWS_EXCEPTION(std::exception, profile.CreateAudioInterface(show_, nullptr));
        // Zero means every thread the partial start made has ended by the time the exception
        // reaches the caller.
        QCOMPARE(AudioInterface::LiveEngineThreads(), 0);
    }

    void missingShowIsAClearError()
    {
        IsolatedDataHome home;
        zarn::qt::CorvanePlayerFactory profile;
        try {
            profile.CreateAudioInterface(dir_.filePath("nowhere"), nullptr);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            // The message has to name show.json, the file a show folder is expected to hold; when
            // it does not, the message itself is printed.
            QVERIFY2(QString(e.what()).contains("show.json"), e.what());
        }
        QCOMPARE(AudioInterface::LiveEngineThreads(), 0);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestEngineFactory)
#include "tst_engine_factory.moc"
