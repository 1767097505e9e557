// The main window with its menu open on the Player commands, rendered on a virtual display
// (with GL, or with the software renderer when the run asks for it) and saved in the build
// folder for looking at; the menu icon's tint must show on both.
#include "GalleryShot.h"
#include "MainWindowFixture.h"
#include "MenuEntry.h"
#include "SettledClick.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <optional>

class TestMainMenuPicture : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display: run under xvfb-run");
        f_ = std::make_unique<MainWindowFixture>();
        f_->UseFakeEngine();
        f_->Create();
    }

    void cleanupTestCase()
    {
        f_.reset();
    }

    void menuOpenOnThePlayerCommands()
    {
        auto* window = qobject_cast<QQuickWindow*>(f_->Window());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject* menuItem = f_->WindowProperty("menu").value<QObject*>();
        auto* icon = menuItem->findChild<QQuickItem*>(QStringLiteral("menuIcon"));
        QObject* menu = menuItem->property("popupMenu").value<QObject*>();
        QTest::mouseClick(window, Qt::LeftButton, {}, icon->mapToScene(QPointF(10, 10)).toPoint());

        QQuickItem* player = MenuEntry(menu, QStringLiteral("Player"));
        QVERIFY(player);
        const std::optional<QPointF> middle = SettledCentre(player, menu);
        QVERIFY2(middle, "the menu's Player entry never settled in its place");
        const QPoint entry(qRound(player->mapToScene(QPointF(30, 0)).x()), qRound(middle->y()));
        QTest::mouseMove(window, entry);
        QTest::mouseClick(window, Qt::LeftButton, {}, entry);
        QObject* sub = player->property("subMenu").value<QObject*>();
        QTRY_VERIFY(sub->property("opened").toBool());

        QImage image;
        GalleryShot::Grab(window, QStringLiteral(CORVANE_PICTURES_DIR "/main_menu_open.png"), image);
        if (QTest::currentTestFailed() || image.isNull())
            return;
        // The icon's bars in the menu's grey, the open sub-menu's entry highlighted, and the
        // Player commands' background below it.
        const QPoint bar = icon->mapToScene(QPointF(10, 10)).toPoint();
        QCOMPARE(image.pixelColor(bar).name(), QStringLiteral("#d3d3d3"));
        QCOMPARE(image.pixelColor(player->mapToScene(QPointF(5, 5)).toPoint()).name(), QStringLiteral("#363636"));
        QQuickItem* stop = nullptr;
        QMetaObject::invokeMethod(sub, "itemAt", Q_RETURN_ARG(QQuickItem*, stop), Q_ARG(int, 1));
        QVERIFY(stop);
        QCOMPARE(stop->property("text").toString(), QStringLiteral("Stop"));
        QCOMPARE(image.pixelColor(stop->mapToScene(QPointF(stop->width() - 3, 3)).toPoint()).name(),
                 QStringLiteral("#2e2e2e"));
    }
};

CORVANE_TEST_CLASS(TestMainMenuPicture)
#include "tst_main_menu_picture.moc"
