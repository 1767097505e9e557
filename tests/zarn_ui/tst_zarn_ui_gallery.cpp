#include "GalleryShot.h"

#include <QQuickItem>
#include <QtTest>
#include "TestRegistry.h"

// Renders the control gallery (with OpenGL, or with the software renderer when the run asks for
// it), saves the picture for looking at, and checks the bevels' pixels and that the tints,
// shadows and glows are drawn: each is a picture made on the CPU and must show on both.
class TestZarnUiGallery : public QObject
{
    Q_OBJECT

private:
    GalleryShot gallery_;

    QPoint sceneOrigin(const char* objectName)
    {
        auto* item = gallery_.Root()->findChild<QQuickItem*>(QString::fromLatin1(objectName));
        if (!item)
            return QPoint(-1000, -1000);
        return item->mapToScene(QPointF(0, 0)).toPoint();
    }

    QString pixel(QPoint origin, int x, int y) const
    {
        return gallery_.Image().pixelColor(origin + QPoint(x, y)).name();
    }

    QColor colourIn(QQuickItem* item, qreal x, qreal y) const
    {
        return gallery_.Image().pixelColor(item->mapToScene(QPointF(x, y)).toPoint());
    }

    // The pixels of the picture under the item, for a predicate to look for one.
    template <typename Test>
    bool anyPixelIn(QQuickItem* item, Test test) const
    {
        const QRect area = item->mapRectToScene(item->boundingRect()).toAlignedRect() & gallery_.Image().rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (test(gallery_.Image().pixelColor(x, y)))
                    return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        gallery_.Render(QStringLiteral(CORVANE_GALLERY_QML_DIR "/ControlGallery.qml"),
                       QStringLiteral(CORVANE_PICTURES_DIR "/zarn_ui_gallery.png"));
    }

    void basicBevelIn100x30()
    {
        const QPoint o = sceneOrigin("bevel100x30");
        QCOMPARE(pixel(o, 0, 15), QStringLiteral("#2a2a2a"));  // left
        QCOMPARE(pixel(o, 50, 0), QStringLiteral("#2a2a2a"));  // top
        QCOMPARE(pixel(o, 99, 15), QStringLiteral("#1d1d1d")); // right, inside
        QCOMPARE(pixel(o, 50, 30), QStringLiteral("#1d1d1d")); // one pixel below
        QCOMPARE(pixel(o, 50, 15), QStringLiteral("#202020"));
        QCOMPARE(pixel(o, 50, 29), QStringLiteral("#202020"));
    }

    // Past the box a shadow darkens the page (a few steps: the page is dark); past its reach
    // the page shows as it is.
    void shadowsFallBesideTheirBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QPointF>("inShadow");
        QTest::addColumn<QPointF>("pastShadow");
        // Offset by 2 to the lower right, blurred over 8 pixels.
        QTest::newRow("graphic button") << "graphicMarker" << QPointF(1, 1) << QPointF(-10, -10);
        QTest::newRow("bubble bar") << "bubbleBar" << QPointF(1, 1) << QPointF(-10, -10);
    }
    void shadowsFallBesideTheirBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QPointF, inShadow);
        QFETCH(QPointF, pastShadow);
        QQuickItem* item = gallery_.FindItem(box);
        QVERIFY(item);
        // Just below its bottom right corner, and as far out above its top left corner.
        const QColor shaded = colourIn(item, item->width() + inShadow.x(), item->height() + inShadow.y());
        const QColor page = colourIn(item, pastShadow.x(), pastShadow.y());
        QVERIFY2(shaded.lightness() + 3 <= page.lightness(),
                 qPrintable(shaded.name() + QStringLiteral(" in the shadow, page ") + page.name()));
    }

    void tintsColourTheirIcons()
    {
        // The current tab's icon in white.
        QQuickItem* tab = gallery_.FindItem(QStringLiteral("tabPlaylist"));
        QVERIFY(tab);
        QQuickItem* tabIcon = tab->findChild<QQuickItem*>(QStringLiteral("icon"));
        QVERIFY(tabIcon);
        QVERIFY2(anyPixelIn(tabIcon, [](const QColor& c) { return c.red() > 0xf0 && c.green() > 0xf0 && c.blue() > 0xf0; }),
                 "the tab's icon is not drawn in white");
        // The toggled play button's icon coloured through in blue.
        QQuickItem* toggled = gallery_.FindItem(QStringLiteral("bubbleToggled"));
        QVERIFY(toggled);
        QQuickItem* iconBox = toggled->findChild<QQuickItem*>(QStringLiteral("iconBox"));
        QVERIFY(iconBox);
        QVERIFY2(anyPixelIn(iconBox, [](const QColor& c) { return c.blue() > c.red() + 60; }),
                 "the toggled button's icon is not tinted");
        // The radiant button's face in blue, not in grey.
        QQuickItem* radiant = gallery_.FindItem(QStringLiteral("bubbleRadiant"));
        QVERIFY(radiant);
        const QColor face = colourIn(radiant, 3, radiant->height() - 3);
        QVERIFY2(face.blue() > face.red() + 20, qPrintable(face.name()));
    }

    void recessedBevelIn50x20()
    {
        const QPoint o = sceneOrigin("bevel50x20");
        QCOMPARE(pixel(o, -1, 10), QStringLiteral("#1d1d1d")); // dark vertical at x -1
        QCOMPARE(pixel(o, 50, 10), QStringLiteral("#2a2a2a")); // light vertical at x 50
        QCOMPARE(pixel(o, 25, 20), QStringLiteral("#2a2a2a")); // light horizontal at y 20
        QCOMPARE(pixel(o, 25, 0), QStringLiteral("#1d1d1d"));  // dark horizontal at y 0
        QCOMPARE(pixel(o, 0, 10), QStringLiteral("#202020"));
        QCOMPARE(pixel(o, 49, 10), QStringLiteral("#202020"));
    }
};

CORVANE_TEST_CLASS(TestZarnUiGallery)
#include "tst_zarn_ui_gallery.moc"
