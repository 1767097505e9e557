// The first start of a fresh installation: the show store points at the bundled demo server
// root (file://), the start-up check finds every file missing, and the download fetches the
// show through the same calls the program makes.
#include "ShowInstaller.h"
#include "ScorePacker.h"

#include "DownloadPlan.h"
#include "NetworkApiInterface.h"
#include "PerformShowDownload.h"
#include "ZARNDownloader.h"

#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/ShowStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

using zarn::networking::NetworkApiInterface;

class DemoRootTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartFetchesTheDemoShow()
    {
        // The demo root's path is fixed at build time. A build that has not packed it skips the
        // test rather than failing it.
        const QString demoRoot = QStringLiteral(CORVANE_DEMO_ROOT);
        if (!QFileInfo::exists(QDir(demoRoot).filePath("server.json"))) {
            QSKIP("the demo server root has not been packed yet");
        }
        QTemporaryDir data;
        // Installs into an empty data folder. A second install into the same folder must throw, so
        // an existing installation is never overwritten.
        zarn::tools::ShowInstaller::Install(demoRoot.toStdString(), data.path().toStdString());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 zarn::tools::ShowInstaller::Install(demoRoot.toStdString(), data.path().toStdString()));
        const cmn::ShowStore store(data.path().toStdString());
        const cmn::ShowRecord& record = store.CurrentShowRecord();
        QVERIFY(QString::fromStdString(store.ApiBaseUrl()).startsWith("file://"));

        // Start-up check, as the launcher makes it.
        NetworkApiInterface api(store.ApiBaseUrl());
        api.SetCredential(record.AuthenticationHash(), 1);
        // Uses the same credential and arguments as the download call below, so both see the same
        // file list.
        auto files = api.GetAllShowFiles();
        QCOMPARE(files.status, NetworkApiInterface::API_SUCCESS);
        // Validation keeps only the entries missing from the show folder. On a fresh install
        // nothing is there yet, so the plan must be as long as the server's list.
        auto plan = zarn::networking::ValidateDownloadPlan(zarn::networking::GetDownloadPlan(*files.data),
                                                           store.CurrentShowFolder().string());
        QCOMPARE(plan->size(), files.data->files.size());
        QStringList kinds;
        for (const auto& entry : *plan) kinds << QString::fromStdString(entry.kind);
        // Each of the five kinds must appear at least once, so the demo root covers every kind the
        // download handles.
        for (const char* kind : {"SHOW", "AUDIO", "SCORE", "ART", "LOG"}) {
            QVERIFY2(kinds.contains(kind), kind);
        }

        // The download window's worker.
        std::atomic<bool> cancel{false};
        // The cancel flag is never set, so the download runs the whole plan. The record it returns
        // must be the installed show.
        const auto fetched = zarn_download::PerformShowDownload(record.AuthenticationHash(),
                                                                std::make_shared<zarn::networking::DownloadCallbacks>(),
                                                                &cancel, "", 1, plan.get());
        QCOMPARE(fetched.id, record.id);
        const QDir show(QString::fromStdString(store.CurrentShowFolder().string()));
        QVERIFY(show.exists("show.json"));
        QVERIFY(show.exists("AlbumArtwork.jpg"));

        // The score opens with the key material the show store reads from the fetched credential.
        const QStringList scores = show.entryList({"*.score"}, QDir::Files);
        QCOMPARE(scores.size(), 1);
        // A second store is opened after the download, so the key and IV come from the credential
        // the download just wrote rather than from the store read before it.
        const cmn::ShowStore loaded(data.path().toStdString());
        const auto pages = zarn::tools::ScorePacker::Unpack(show.filePath(scores[0]).toStdString(), loaded.GetScoreKey(),
                                                            loaded.GetScoreIv());
        QCOMPARE(pages.size(), std::size_t(6)); // one per page of show.json

        // Nothing is missing at the next start.
        NetworkApiInterface again(store.ApiBaseUrl());
        again.SetCredential(record.AuthenticationHash(), 1);
        // Built again after the download, the plan must be empty: every listed file is now present
        // and passes validation.
        QVERIFY(zarn::networking::ValidateDownloadPlan(zarn::networking::GetDownloadPlan(*again.GetAllShowFiles().data),
                                                       store.CurrentShowFolder().string())
                    ->empty());

        // "Get latest log": 2.0, shared enciphered; the key comes with the link, the IV from the show.
        const auto latest = api.GetLatestLog();
        QCOMPARE(latest.status, NetworkApiInterface::API_SUCCESS);
        QCOMPARE(int(latest.data->major), 2);
        const auto link = api.GetChangelogLinkByVersion(latest.data->major, latest.data->minor);
        QCOMPARE(link.status, NetworkApiInterface::API_SUCCESS);
        // The change log lands in the show folder under the link's file name. Loading it as
        // version 2 shows that the key sent with the link deciphered it.
        const std::string destination = (store.CurrentShowFolder() / link.data->fileName).string();
        zarn::networking::ZARNDownloader().DownloadForShow(link.data->link, destination, link.data->extra,
                                                           link.data->keyHex, store.CurrentShowFolder());
        const auto loaded2 = CL::ChangeLogFile::Load(destination);
        QCOMPARE(int(loaded2.data.version.major), 2);
        // The server must list exactly two logs.
        QCOMPARE(api.GetAvailableLogs().data->size(), std::size_t(2));
    }

    // The root is packed from demo/show: when the demo show changes, tools/packers/pack_demo.sh
    // must run again, and this says so.
    void rootMatchesTheDemoShow()
    {
        const QString source = QStringLiteral(CORVANE_DEMO_SHOW);
        const QString served = QDir(QStringLiteral(CORVANE_DEMO_ROOT)).filePath("show");
        if (!QFileInfo::exists(QDir(source).filePath("show.json")) || !QFileInfo::exists(served)) {
            QSKIP("no demo show or no demo server root");
        }
        // Walks every file under the demo show, subfolders included. Each must exist in the packed
        // root with the same bytes.
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        int compared = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(source).relativeFilePath(path);
            QFile mine(path);
            // A ".logdata" file is looked up under the root's changelogs folder, keeping its
            // relative path, and any other file under the root's show folder. For example,
            // "lanterns-1.0.logdata" maps to ROOT/changelogs/lanterns-1.0.logdata and
            // "audio/a.ogg" to ROOT/show/audio/a.ogg.
            QFile packed(relative.endsWith(".logdata") ? QDir(QStringLiteral(CORVANE_DEMO_ROOT)).filePath("changelogs/" + relative)
                                                       : QDir(served).filePath(relative));
            // A file that cannot be opened on either side fails with the hint to pack the root
            // again.
            QVERIFY2(mine.open(QIODevice::ReadOnly) && packed.open(QIODevice::ReadOnly),
                     qPrintable(relative + " is missing from the demo root: run tools/packers/pack_demo.sh"));
            QVERIFY2(mine.readAll() == packed.readAll(),
                     qPrintable(relative + " changed since the demo root was packed: run tools/packers/pack_demo.sh"));
            ++compared;
        }
        // At least one file must have been compared, so an empty source folder cannot pass without
        // checking anything.
        QVERIFY(compared > 0);
    }
};

CORVANE_GUILESS_TEST_CLASS(DemoRootTest)
#include "tst_demoroot.moc"
