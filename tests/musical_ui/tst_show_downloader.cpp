// The show download's controller and its window: the report throttle on a clock the test
// turns, the window's status, bar and size label, and real downloads from the reference
// server (a slow file to cancel or delete under, failing ones for the failure it reports).
#include "NetworkApiInterface.h"
#include "QmlModuleLoader.h"
#include "ReferenceServerProcess.h"
#include "ServerRootFixture.h"
#include "ShowDownloaderController.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <chrono>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using zarn::qt::ShowDownloaderController;
using namespace std::chrono_literals;

namespace {

// Server path of the file the reference server is told to slow, fail or cut; the same file appears
// as audio/song 1.wav in the controller's status and under the target's show folder.
constexpr const char* kSlowFile = "/files/audio/song 1.wav";

// A report script: "E<bytes>" sets the expected total; "+<ms> <file> <received>/<total>"
// turns the clock on, then reports. Steps are separated by ";".
std::vector<std::string> RunScript(ShowDownloaderController& controller, std::chrono::steady_clock::time_point& now,
                                   const std::string& script)
{
    // Each emission is recorded as "p<received>/<total>" for the file's progress or
    // "t<received>/<total>" for the running total, in emission order, so a row's expected list
    // reads like the signal trace; for example "E2000; +150 A 100/1000" calls
    // SetExpectedTotal(2000), moves the clock 150 ms and reports file A at 100 of 1000.
    std::vector<std::string> events;
    const auto progress = QObject::connect(&controller, &ShowDownloaderController::progressChanged, [&](int received, int total) {
        events.push_back("p" + std::to_string(received) + "/" + std::to_string(total));
    });
    const auto totals = QObject::connect(&controller, &ShowDownloaderController::totalProgressChanged, [&](int received, int total) {
        events.push_back("t" + std::to_string(received) + "/" + std::to_string(total));
    });
    std::istringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream in(step);
        std::string head;
        in >> head;
        // A trailing ";" or a blank step yields no head and is skipped.
        if (head.empty())
            continue;
        if (head[0] == 'E') {
            controller.SetExpectedTotal(std::stoll(head.substr(1)));
            continue;
        }
        // The first character is skipped, so "+150" advances by 150 ms; the clock moves before the
        // report so the controller's clock function already sees the new time.
        now += std::chrono::milliseconds(std::stoll(head.substr(1)));
        std::string file;
        std::string counts;
        in >> file >> counts;
        const auto slash = counts.find('/');
        // Counts are parsed as 64-bit values so rows can report files above 2 GiB; each report
        // step must hold received/total.
        controller.ReportProgress(file, std::stoull(counts.substr(0, slash)), std::stoull(counts.substr(slash + 1)));
    }
    // Both lambdas capture the local events by reference, so the connections are dropped before it
    // goes out of scope.
    QObject::disconnect(progress);
    QObject::disconnect(totals);
    return events;
}

QQuickWindow* WindowOf(const ShowDownloaderController& controller)
{
    // Null when the controller's root object is not a QQuickWindow.
    return qobject_cast<QQuickWindow*>(controller.GetQmlObject());
}

QObject* Child(const ShowDownloaderController& controller, const char* alias)
{
    // Reads a QObject-valued property of the window's root, through which its QML exposes named
    // items such as statusText, progressBar, sizeLabel and cancelButton; an unknown name gives a
    // null pointer.
    return controller.GetQmlObject()->property(alias).value<QObject*>();
}

bool Click(QQuickWindow* window, QQuickItem* item)
{
    // Refusing a missing, hidden or disabled item makes the caller's QVERIFY fail instead of
    // clicking empty space.
    if (!window || !item || !item->isVisible() || !item->isEnabled())
        return false;
    // mouseClick on a window takes window coordinates, so the item's centre is mapped to the scene
    // first.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// A fixture's show served by the reference server and a plan to fetch it into a fresh folder.
struct ServedShow {
    // Declared before server, so it is destroyed after the server that serves its root.
    ServerRootFixture root;
    std::unique_ptr<ReferenceServerProcess> server;
    QTemporaryDir target;
    std::unique_ptr<zarn::networking::DownloadPlan> plan;
    cmn::ShowRecord record;

    // Starts the server with the extra command-line flags, lists the show's files through the API
    // and turns them into a plan aimed at target/show. A false return carries the server's start
    // error or the API's message in problem, or leaves problem untouched when the plan came out
    // empty.
    bool Start(const QStringList& extra, QString* problem)
    {
        server = std::make_unique<ReferenceServerProcess>(root.Root(), extra);
        if (!server->Start(problem))
            return false;
        zarn::networking::NetworkApiInterface api(server->BaseUrl().toStdString());
        api.SetCredential(ServerRootFixture::kAuth, 1);
        auto files = api.GetAllShowFiles();
        if (!files.data) {
            *problem = QString::fromStdString(files.message);
            return false;
        }
        plan = zarn::networking::ValidateDownloadPlan(zarn::networking::GetDownloadPlan(*files.data),
                                                      target.filePath(QStringLiteral("show")).toStdString());
        // The completion hands this record back, which completeDownload checks through authHash.
        record.authHash = ServerRootFixture::kAuth;
        // An empty plan counts as failure, so no test can pass with nothing to fetch.
        return !plan->empty();
    }
};

// Counts completions as the launcher receives them: queued, on the GUI thread.
class CompletionCounter : public QObject
{
public:
    // With queued delivery count only changes when the test's event loop runs, as inside QTRY_*
    // waits or sendPostedEvents; the counter as context object disconnects when it is destroyed.
    explicit CompletionCounter(ShowDownloaderController& controller)
    {
        connect(&controller, &ShowDownloaderController::DownloadCompleteSignal, this,
                [this](const cmn::ShowRecord& record) {
                    ++count;
                    last = record;
                },
                Qt::QueuedConnection);
    }
    int count = 0;
    cmn::ShowRecord last;
};

} // namespace

class TestShowDownloader : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh engine per test, prepared by the module loader before any controller loads its
        // window.
        qml_ = std::make_unique<QQmlApplicationEngine>();
        zarn::qt::QmlModuleLoader::PrepareEngine(*qml_);
    }

    void cleanup()
    {
        // Objects queued for deleteLater are deleted while the engine still exists, before it is
        // released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qml_.reset();
    }

    void reportsPassTheThrottle_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("events");
        // The 0/0 report at 200 ms emits nothing and does not restart the interval: the report 1
        // ms later passes, its total line counting only A's 10.
        QTest::newRow("a total of 0 changes nothing") << "E2000; +200 A 0/0; +1 A 10/100"
                                                      << QStringList{"p10/100", "t10/2000"};
        // A report 99 ms after the start is still inside the first interval, so nothing is
        // emitted.
        QTest::newRow("the first 100 ms pass nothing") << "E2000; +99 A 10/100" << QStringList{};
        // At 150 ms the report passes; at 200 ms it is 50 ms after the last emission and neither
        // line appears; at 250 ms, 100 ms after it, A's 300 passes and the dropped 200 is never
        // shown.
        QTest::newRow("a report 50 ms after the last is dropped whole")
            << "E2000; +150 A 100/1000; +50 A 200/1000; +50 A 300/1000"
            << QStringList{"p100/1000", "t100/2000", "p300/1000", "t300/2000"};
        // The total sums the latest count of each file, not every report: 600 for A, then 600 +
        // 400 = 1000 with B, then A's 900 replaces its 600 for 900 + 400 = 1300.
        QTest::newRow("the running total sums each file's last count")
            << "E2000; +150 A 600/1000; +150 B 400/400; +150 A 900/1000"
            << QStringList{"p600/1000", "t600/2000", "p400/400", "t1000/2000", "p900/1000", "t1300/2000"};
        // With no E step there is no total line and every report passes, even 1 ms apart.
        QTest::newRow("without an expected total only the file's progress, unthrottled")
            << "+150 A 10/100; +1 A 20/100; +1 B 5/50"
            << QStringList{"p10/100", "p20/100", "p5/50"};
        // A's 500/500 at 160 ms and B's 50/1500 at 170 ms are held; at 270 ms, 120 ms after the
        // last emission, A's held report is emitted first, then B's 60 replaces its held 50 and
        // the total is 500 + 60 = 560.
        QTest::newRow("a file's last report is kept inside the interval")
            << "E2000; +150 A 100/500; +10 A 500/500; +10 B 50/1500; +100 B 60/1500"
            << QStringList{"p100/500", "t100/2000", "p500/500", "t500/2000", "p60/1500", "t560/2000"};
        // 2147483647 is the int maximum: B's 3000000000 total shows as 2147483647 in its own line,
        // and the sums 1500000000 + 1500000000 and 1500000000 + 3000000000 exceed 32 bits, so both
        // later total lines show the cap.
        QTest::newRow("counts over 2 GiB are capped for the window, summed in 64 bits")
            << "E2147483647; +150 A 1500000000/1500000000; +150 B 1500000000/3000000000; +150 B 3000000000/3000000000"
            << QStringList{"p1500000000/1500000000", "t1500000000/2147483647", "p1500000000/2147483647",
                           "t2147483647/2147483647", "p2147483647/2147483647", "t2147483647/2147483647"};
    }

    void reportsPassTheThrottle()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, events);
        // The controller is given a clock lambda that captures now by reference, so RunScript's
        // advances are the time its throttle sees.
        auto now = std::chrono::steady_clock::time_point(1h);
        ShowDownloaderController controller(qml_.get(), nullptr, 1, [&now] { return now; });
        QStringList seen;
        for (const std::string& event : RunScript(controller, now, script.toStdString()))
            seen << QString::fromStdString(event);
        QCOMPARE(seen, events);
    }

    void windowShowsSizeAndBar_data()
    {
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("bar");
        const int mib = 1024 * 1024;
        // Bytes divide by 1024 with the fraction dropped: 512 received reads 0 and 2048 reads 2,
        // while the bar is the plain ratio 512/2048 = 0.25.
        QTest::newRow("kB") << 512 << 2048 << "0/2 kB" << 0.25;
        QTest::newRow("MB") << 3 * mib << 10 * mib << "3/10 MB" << 0.3;
        // 1048576 bytes is 1024 kB; MB is used only above 1 MiB.
        QTest::newRow("exactly 1 MiB is still kB") << 0 << mib << "0/1024 kB" << 0.0;
        // 1048577 bytes reads 1 MB, so the fraction is dropped rather than rounded up.
        QTest::newRow("1 MiB and a byte is MB") << 0 << mib + 1 << "0/1 MB" << 0.0;
        // 500 bytes would read 0 kB by division, yet the total is shown as 1; the received 100
        // reads 0 and the bar is 100/500 = 0.2.
        QTest::newRow("below 1 kB the total reads 1") << 100 << 500 << "0/1 kB" << 0.2;
        // 2147483647 / 1048576 is just under 2048, so both sides read 2047 MB.
        QTest::newRow("the largest int") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
                                         << "2047/2047 MB" << 1.0;
    }

    void windowShowsSizeAndBar()
    {
        QFETCH(int, received);
        QFETCH(int, total);
        QFETCH(QString, label);
        QFETCH(double, bar);
        ShowDownloaderController controller(qml_.get(), nullptr, 1);
        QVERIFY(controller.GetQmlObject());
        // The label stays empty until the first total is signalled.
        QCOMPARE(Child(controller, "sizeLabel")->property("text").toString(), QString());
        // Emitting the controller's own signal drives the window as a report would, without any
        // download.
        emit controller.totalProgressChanged(received, total);
        QCOMPARE(Child(controller, "sizeLabel")->property("text").toString(), label);
        QCOMPARE(Child(controller, "progressBar")->property("value").toDouble(), bar);
    }

    void windowShowsStatusWithinItsWidth()
    {
        ShowDownloaderController controller(qml_.get(), nullptr, 1);
        QQuickWindow* window = WindowOf(controller);
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Downloading Show"));
        // The window is exposed first so the status text has been laid out at the window's real
        // width before truncated is read.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject* status = Child(controller, "statusText");
        QCOMPARE(status->property("text").toString(), QStringLiteral("Starting up..."));

        controller.SetStatus("Downloading audio/1.wav (2 of 7)");
        QCOMPARE(status->property("text").toString(), QStringLiteral("Downloading audio/1.wav (2 of 7)"));
        QCOMPARE(controller.GetStatus(), std::string("Downloading audio/1.wav (2 of 7)"));
        QVERIFY(!status->property("truncated").toBool());

        // 300 more characters cannot fit, so the text is truncated while the window keeps its
        // width of 480 rather than growing.
        controller.SetStatus("Downloading " + std::string(300, 'x'));
        QVERIFY(status->property("truncated").toBool());
        QCOMPARE(window->width(), 480);
    }

    // The end of a whole download: every file in place, the bar full, the last file's report
    // and the library's closing status shown.
    void completeDownload()
    {
        ServedShow show;
        QString problem;
        QVERIFY2(show.Start({}, &problem), qPrintable(problem));
        ShowDownloaderController controller(qml_.get(), nullptr, 1);
        CompletionCounter completions(controller);
        // From here the completion counter and the window's items are what the test observes.
        controller.Download(show.record, std::move(show.plan));
        // The completion is queued, so the wait must spin the event loop; 20 s allows for the
        // whole fetch.
        QTRY_COMPARE_WITH_TIMEOUT(completions.count, 1, 20000);
        QVERIFY(controller.FetchedEveryFile());
        QVERIFY(!controller.Failure());
        QCOMPARE(completions.last.authHash, std::string(ServerRootFixture::kAuth));
        QVERIFY(QFile::exists(show.target.filePath(QStringLiteral("show/audio/song 1.wav"))));
        // The closing status can land after the completion, hence the retrying check.
        QTRY_VERIFY(Child(controller, "statusText")->property("text").toString().startsWith("Downloaded "));
        QCOMPARE(Child(controller, "progressBar")->property("value").toDouble(), 1.0);
        // The label reads received over total, both 3 MB after the full fetch of the fixture's
        // show.
        QCOMPARE(Child(controller, "sizeLabel")->property("text").toString(), QStringLiteral("3/3 MB"));
    }

    // Cancel by the window's button: the window hides, Cancelled once, and exactly one
    // completion when the library has returned.
    void cancelGivesOneCompletion()
    {
        ServedShow show;
        QString problem;
        // The slow file takes a minute, so the cancel lands while it is still in flight.
        QVERIFY2(show.Start({"--slow-path", kSlowFile, "--slow-ms", "60000"}, &problem), qPrintable(problem));
        auto controller = std::make_unique<ShowDownloaderController>(qml_.get(), nullptr, 1);
        CompletionCounter completions(*controller);
        QSignalSpy cancelled(controller.get(), &ShowDownloaderController::Cancelled);
        controller->Download(show.record, std::move(show.plan));
        QQuickWindow* window = WindowOf(*controller);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // rfind at position 0 is a starts-with test; this waits until the worker has begun the
        // slow file.
        QTRY_VERIFY_WITH_TIMEOUT(controller->GetStatus().rfind("Downloading audio/song 1.wav", 0) == 0, 10000);

        // Click fails if the button is hidden or disabled.
        QVERIFY(Click(window, qobject_cast<QQuickItem*>(Child(*controller, "cancelButton"))));
        // Cancelled is emitted by the click itself, before any event loop runs.
        QCOMPARE(cancelled.count(), 1);
        QTRY_VERIFY(!window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(completions.count, 1, 5000);
        QVERIFY(!controller->FetchedEveryFile());
        QVERIFY(controller->Failure());
        QCOMPARE(controller->Failure()->reason, zarn::qt::ShowDownloadFailure::Reason::Cancelled);

        // Destroying the controller and delivering whatever it posted must add neither a second
        // completion nor a second Cancelled.
        controller.reset();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(completions.count, 1);
        QCOMPARE(cancelled.count(), 1);
    }

    // The library's error: the window hides and the end comes once, with the failure's
    // reason and the library's sentence for the launcher to show.
    void failureEndsTheDownloadOnce_data()
    {
        using Reason = zarn::qt::ShowDownloadFailure::Reason;
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("detail");
        // An injected HTTP 500 is Reason::Other, and the detail carries the server's message and
        // status.
        QTest::newRow("server error") << QStringList{"--fail-path", kSlowFile} << int(Reason::Other)
                                      << "Download of audio/song 1.wav failed: Injected failure (HTTP 500)";
        // A cut connection is Reason::Unreachable; only the text up to the colon is matched,
        // leaving the transport's wording free.
        QTest::newRow("connection cut") << QStringList{"--cut-path", kSlowFile} << int(Reason::Unreachable)
                                        << "Download of audio/song 1.wav failed: ";
    }

    void failureEndsTheDownloadOnce()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, reason);
        QFETCH(QString, detail);
        ServedShow show;
        QString problem;
        QVERIFY2(show.Start(extra, &problem), qPrintable(problem));
        ShowDownloaderController controller(qml_.get(), nullptr, 1);
        CompletionCounter completions(controller);
        controller.Download(show.record, std::move(show.plan));
        // The window opens before the failure closes it.
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(controller)));

        QTRY_COMPARE_WITH_TIMEOUT(completions.count, 1, 10000);
        QTRY_VERIFY(!WindowOf(controller)->isVisible());
        QVERIFY(!controller.FetchedEveryFile());
        const auto failure = controller.Failure();
        QVERIFY(failure);
        // The reason is compared as int, the way the data column stores it.
        QCOMPARE(int(failure->reason), reason);
        QVERIFY2(QString::fromStdString(failure->detail).startsWith(detail), failure->detail.c_str());
        // Any completion still queued is delivered now, so the count shows none came twice.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(completions.count, 1);
    }

    // The destructor cancels and joins: a worker waiting for a slow answer, or one that has
    // reported an error, never holds the GUI thread for long.
    void deletingReturnsPromptly_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("worker waiting for a slow file") << false;
        QTest::newRow("after a failure") << true;
    }

    void deletingReturnsPromptly()
    {
        QFETCH(bool, failing);
        ServedShow show;
        QString problem;
        // The worker is either mid-way through a minute-long file or has already failed.
        const QStringList extra = failing ? QStringList{"--fail-path", kSlowFile}
                                          : QStringList{"--slow-path", kSlowFile, "--slow-ms", "60000"};
        QVERIFY2(show.Start(extra, &problem), qPrintable(problem));
        auto controller = std::make_unique<ShowDownloaderController>(qml_.get(), nullptr, 1);
        controller->Download(show.record, std::move(show.plan));
        // Waiting for the chosen state makes the reset below hit a running or a failed worker.
        if (failing)
            QTRY_VERIFY_WITH_TIMEOUT(controller->Failure(), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(controller->GetStatus().rfind("Downloading audio/song 1.wav", 0) == 0, 10000);

        // Without waiting for the minute the slow file would take.
        QElapsedTimer clock;
        clock.start();
        // The destructor must cancel and join the worker in under 2 s.
        controller.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Whatever the destroyed controller posted is handled now, before cleanup releases the
        // engine.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    // Created in init and released in cleanup; each test's controllers are locals and are gone
    // before cleanup runs.
    std::unique_ptr<QQmlApplicationEngine> qml_;
};

CORVANE_TEST_CLASS(TestShowDownloader)
#include "tst_show_downloader.moc"
