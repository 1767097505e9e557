/*
 * Opens the performance notice in a dialog on a QML engine and grabs the window as the software
 * renderer drew it. It then scans the notice text's area row by row for long runs of the links'
 * colour. Each run found is checked against the text item's linkAt a few pixels above it.
 */
#include "DialogController.h"
#include "EditionNotices.h"
#include "QmlModuleLoader.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>

// The performance notice's text as the software renderer draws it (the offscreen platform has
// no GL): every underline in the links' colour lies under a link.
class TestEditionNotices : public QObject
{
    Q_OBJECT

private slots:
    void underlinesOnlyUnderLinks()
    {
        QQmlEngine engine;
        zarn::qt::QmlModuleLoader::PrepareEngine(engine);
        zarn::qt::DialogController dialog(zarn::qt::EditionNotices::PerformanceText(), "Welcome",
                                          zarn::qt::DialogController::Information, nullptr, &engine);
        auto* window = qobject_cast<QQuickWindow*>(dialog.GetQmlObject());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The colour limits below are only meaningful for software-rendered pixels, so the test
        // stops here if another backend drew the window.
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        auto* text = window->findChild<QQuickItem*>(QStringLiteral("messageText"));
        QVERIFY(text);
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());

        // A run of 20 pixels or more in the links' light blue, on one row, is an underline.
        const auto isLinkBlue = [](const QColor& c) {
            return c.blue() > 230 && c.green() > 170 && c.green() < 215 && c.red() > 100 && c.red() < 150;
        };
        // The area is clipped to the grabbed image so that pixelColor is never asked for a point
        // outside it.
        const QRect area = text->mapRectToScene(text->boundingRect()).toAlignedRect() & image.rect();
        int underlines = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            int start = -1;
            // The loop runs one column past the right edge, where blue is forced false, so a run
            // that touches the edge is still closed and measured.
            for (int x = area.left(); x <= area.right() + 1; ++x) {
                const bool blue = x <= area.right() && isLinkBlue(image.pixelColor(x, y));
                if (blue && start < 0)
                    start = x;
                if (blue || start < 0)
                    continue;
                // For example, a run from x=10 to x=29 ends at x=30: 30-10=20, so it counts, and
                // its middle column, 20, three rows up, is asked for a link.
                if (x - start >= 20) {
                    ++underlines;
                    const QPointF above = text->mapFromScene(QPointF((start + x) / 2.0, y - 3));
                    QString link;
                    QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, above.x()),
                                              Q_ARG(qreal, above.y()));
                    QVERIFY2(!link.isEmpty(),
                             qPrintable(QStringLiteral("an underline with no link above it at %1..%2, row %3")
                                            .arg(start).arg(x - 1).arg(y)));
                }
                // Runs under 20 pixels are dropped here as well, and the next blue pixel starts a
                // fresh run.
                start = -1;
            }
        }
        // Requiring at least two stops the test from passing when no underline was found at all.
        QVERIFY2(underlines >= 2, "the links' underlines were not found");
    }
};

CORVANE_TEST_CLASS(TestEditionNotices)
#include "tst_edition_notices.moc"
