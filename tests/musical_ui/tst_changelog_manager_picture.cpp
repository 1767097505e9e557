// The "Event Log Manager" opened from the main menu's "View Past Logs..." on the demo show, both
// panes filled and a server row chosen with the mouse, rendered with GL on a virtual display and
// saved in the build folder for looking at.
#include "ChangelogListModel.h"
#include "ChangelogManagerController.h"
#include "GalleryShot.h"
#include "MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include "TestRegistry.h"

#include <filesystem>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array rather than an error, so the caller cannot
// tell it apart from an empty file.
QByteArray ReadLog(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns true only when the open succeeds and every byte is written. Truncate makes a rerun
// overwrite a copy left by an earlier run instead of leaving its old tail.
bool WriteLog(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// f_ is built once in initTestCase and dropped in cleanupTestCase, so both tests share one main
// window. The second test reads the manager that the first one opened, which relies on QtTest
// running slots in declaration order.
class TestChangelogManagerPicture : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;
    // This directory holds the copied demo server tree that the show is pointed at. It is removed
    // when the test object is destroyed, after cleanupTestCase has already dropped the window.
    QTemporaryDir serverRoot_;

private slots:
    void initTestCase()
    {
        // Grabbing a GL-rendered window needs a real X display. Under any other platform plugin,
        // the whole class is skipped before the fixture is made.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display with GL: run under xvfb-run");
        f_ = std::make_unique<MainWindowFixture>();
        QVERIFY(serverRoot_.isValid());
        // The demo server tree is copied into the scratch directory, so the show reads and writes
        // a copy rather than the build's own files.
        std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, serverRoot_.path().toStdString(),
                              std::filesystem::copy_options::recursive);
        // Two local saves besides the installed log.
        const QByteArray installed = ReadLog(QDir(f_->showFolder).filePath(QStringLiteral("lanterns-1.0.logdata")));
        // Each pass rewrites the version and modified fields in the installed log's text. For
        // minor 1 the stamp becomes 1765324800 + 5400 = 1765330200, and for minor 2 it becomes
        // 1765335600. The copies are written as lanterns-1.1 and lanterns-1.2 beside lanterns-1.0,
        // which is why the local list later has 3 rows.
        for (int minor : {1, 2}) {
            QByteArray text = installed;
            // The search text must match the installed file byte for byte, spacing included. If it
            // does not, replace changes nothing and both copies keep version 1.0.
            text.replace("\"version\":{\"major\":1,\"minor\":0},\"modified\":1765324800",
                         QStringLiteral("\"version\":{\"major\":1,\"minor\":%1},\"modified\":%2")
                             .arg(minor)
                             .arg(1765324800 + minor * 5400)
                             .toUtf8());
            QVERIFY(WriteLog(QDir(f_->showFolder).filePath(QStringLiteral("lanterns-1.%1.logdata").arg(minor)), text));
        }
        // Both settings are made before Create, so the window made there sees the copied server
        // tree and the fake engine.
        f_->PointShowAt(QUrl::fromLocalFile(serverRoot_.path()).toString());
        f_->UseFakeEngine();
        f_->Create();
    }

    void cleanupTestCase() { f_.reset(); }

    void bothPanesWithAServerRowChosen()
    {
        QObject* menu = f_->WindowProperty("menu").value<QObject*>();
        QObject* action = menu->findChild<QObject*>(QStringLiteral("viewPastLogsAction"));
        // The action is fired through the meta-object instead of opening the menu with the mouse.
        // invokeMethod returns false when there is no invokable trigger, and the check then fails.
        QVERIFY(action && QMetaObject::invokeMethod(action, "trigger"));
        zarn::qt::ChangelogManagerController* manager = f_->controller->GetChangelogManager();
        QVERIFY(manager);
        auto* window = qobject_cast<QQuickWindow*>(manager->GetQmlObject());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The three local rows are the installed 1.0 log plus the two copies written in
        // initTestCase; the two server rows come from the copied demo tree.
        QCOMPARE(manager->GetLocalList()->rowCount(), 3);
        QCOMPARE(manager->GetServerList()->rowCount(), 2);

        auto* serverPane = window->findChild<QQuickItem*>(QStringLiteral("serverPane"));
        auto* list = serverPane->property("listView").value<QQuickItem*>();
        QQuickItem* row = nullptr;
        // The delegate for row 1 may not exist yet, and itemAtIndex returns null until it does.
        // The comma operator drops invokeMethod's result and tests row, so QTRY_VERIFY keeps
        // asking until the view has made the delegate or the timeout passes.
        QTRY_VERIFY((QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 1)),
                     row));
        // QTest::mouseClick takes window coordinates, so the row's own centre is first mapped into
        // the scene.
        const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QCOMPARE(serverPane->property("index").toInt(), 1);
        auto* highlight = list->findChild<QQuickItem*>(QStringLiteral("rowHighlight"));
        QVERIFY(highlight);
        // The highlight has glided onto the row.
        QTRY_COMPARE(highlight->y(), row->y());

        QImage image;
        // Grab both saves the file and fills image. If it recorded a failure or left the image
        // null, the pixel checks below are skipped instead of reading an empty image.
        GalleryShot::Grab(window, QStringLiteral(CORVANE_PICTURES_DIR "/changelog_manager.png"), image);
        if (QTest::currentTestFailed() || image.isNull())
            return;
        // The chosen row in the selection colour, the other server row on the list's background.
        const QPoint chosen = row->mapToScene(QPointF(3, 3)).toPoint();
        QCOMPARE(image.pixelColor(chosen).name(), QStringLiteral("#363636"));
        QQuickItem* other = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, other), Q_ARG(int, 0));
        QVERIFY(other);
        // The other row must not carry the same colour, which shows that the selection colour
        // marks only the clicked row.
        QVERIFY(image.pixelColor(other->mapToScene(QPointF(3, 3)).toPoint()).name() != QStringLiteral("#363636"));
        auto* button = window->findChild<QQuickItem*>(QStringLiteral("loadSelectedButton"));
        QVERIFY(button && button->property("enabled").toBool());
        const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        // The button's scene rectangle must lie wholly inside the window, so the button is not cut
        // off at the window's edge.
        QVERIFY(QRectF(0, 0, window->width(), window->height()).contains(buttonRect));
    }

    // A long local list: its scroll bar beside the rows.
    void longListWithItsScrollBar()
    {
        zarn::qt::ChangelogManagerController* manager = f_->controller->GetChangelogManager();
        QVERIFY(manager);
        auto* window = qobject_cast<QQuickWindow*>(manager->GetQmlObject());
        // Minors 10 to 34 append 25 logs, and each stamp adds 3600 per minor; minor 10, for
        // example, gives 1765324800 + 36000 = 1765360800. Together with the 3 rows already
        // present, the local list then holds 28 rows.
        for (std::uint16_t minor = 10; minor < 35; ++minor) {
            CL::ChangeLog log;
            log.version = cmn::ZARNVersion(1, minor);
            log.modified = 1765324800u + minor * 3600u;
            manager->GetLocalList()->Append(log);
        }
        auto* localPane = window->findChild<QQuickItem*>(QStringLiteral("localPane"));
        auto* scrollBar = localPane->property("scrollBar").value<QQuickItem*>();
        // The bar appears only once the rows overflow the pane, which may take a layout pass, so
        // visibility is polled.
        QTRY_VERIFY(scrollBar->isVisible());

        QImage image;
        GalleryShot::Grab(window, QStringLiteral(CORVANE_PICTURES_DIR "/changelog_manager_long.png"), image);
        if (QTest::currentTestFailed() || image.isNull())
            return;
        auto* handle = scrollBar->findChild<QQuickItem*>(QStringLiteral("logScrollHandle"));
        QVERIFY(handle);
        // The handle's width must be exactly 6.0 in the grabbed state.
        QCOMPARE(handle->width(), 6.0);
    }
};

CORVANE_TEST_CLASS(TestChangelogManagerPicture)
#include "tst_changelog_manager_picture.moc"
