#include "EffectImageProvider.h"
#include "EffectImages.h"

#include <QImage>
#include <QtTest>
#include "TestRegistry.h"

using zarn::qt::EffectImageProvider;
using zarn::qt::EffectImages;

namespace {

int Alpha(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

// The pictures behind the tints and shadows, and the image provider that serves them.
class TestEffectImages : public QObject
{
    Q_OBJECT

private slots:
    void tintTakesTheColourAndKeepsTheShape_data()
    {
        QTest::addColumn<QColor>("pixel");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("opaque tint") << QColor(10, 200, 30, 255) << QColor("#00aeef") << QColor(0x00, 0xae, 0xef, 255);
        QTest::newRow("edge pixel") << QColor(255, 255, 255, 100) << QColor("#ff5757") << QColor(0xff, 0x57, 0x57, 100);
        QTest::newRow("clear pixel") << QColor(0, 0, 0, 0) << QColor("white") << QColor(255, 255, 255, 0);
        // A tint with alpha mixes: half way from the pixel's colour to the tint's.
        QTest::newRow("half tint") << QColor(0, 0, 0, 255) << QColor(200, 100, 50, 128)
                                   << QColor(100, 50, 25, 255);
    }
    void tintTakesTheColourAndKeepsTheShape()
    {
        QFETCH(QColor, pixel);
        QFETCH(QColor, tint);
        QFETCH(QColor, expected);
        QImage source(2, 1, QImage::Format_ARGB32);
        source.fill(pixel);
        const QImage tinted = EffectImages::Tint(source, tint).convertToFormat(QImage::Format_ARGB32);
        const QColor got = tinted.pixelColor(1, 0);
        QCOMPARE(got.alpha(), expected.alpha());
        if (expected.alpha() == 0)
            return;
        // Premultiplied on the way: a step of rounding either way.
        QVERIFY2(std::abs(got.red() - expected.red()) <= 1 && std::abs(got.green() - expected.green()) <= 1
                     && std::abs(got.blue() - expected.blue()) <= 1,
                 qPrintable(got.name(QColor::HexArgb)));
    }

    void colorizeKeepsLightnessAndSetsHue()
    {
        // The play icon's grey coloured through for a toggled button: lightness 0.91 taken a
        // third of the way to black, at hue 0.547 and saturation 0.82.
        const QColor blue = EffectImages::Colorize(QColor("#e8e8e8"), 0.547, 0.82, -0.3);
        QCOMPARE(blue.name(), QColor::fromHslF(0.547f, 0.82f, float(0.9098 * 0.7)).name());
        // A grey stays a grey without saturation; a lightness of +1 makes white.
        QCOMPARE(EffectImages::Colorize(QColor("#336699"), 0.3, 0.0, 0.0).name(), QColor("#666666").name());
        QCOMPARE(EffectImages::Colorize(QColor("#336699"), 0.3, 0.5, 1.0).name(), QColor("#ffffff").name());
    }

    void shadowSurroundsItsBoxAndFadesOut()
    {
        EffectImages::Shadow shadow;
        shadow.box = QSize(30, 20);
        shadow.radius = 8;
        shadow.samples = 16;
        const QImage image = EffectImages::DropShadow(shadow);
        const int m = EffectImages::Margin(shadow.radius);
        QCOMPARE(image.size(), QSize(30 + 2 * m, 20 + 2 * m));
        // Solid inside, half way at the edges, nothing at the picture's border, same all round.
        QCOMPARE(Alpha(image, m + 15, m + 10), 255);
        QVERIFY(Alpha(image, m - 1, m + 10) > 80 && Alpha(image, m - 1, m + 10) < 200);
        QCOMPARE(Alpha(image, 0, m + 10), 0);
        QCOMPARE(Alpha(image, m - 3, m + 10), Alpha(image, m + 30 + 2, m + 10));
        QCOMPARE(Alpha(image, m + 15, m - 3), Alpha(image, m + 15, m + 20 + 2));
    }

    void knockoutClearsTheBoxOnly()
    {
        EffectImages::Shadow shadow;
        shadow.box = QSize(20, 20);
        shadow.radius = 8;
        shadow.samples = 16;
        shadow.offset = QPoint(4, 0);
        shadow.knockout = true;
        const QImage image = EffectImages::DropShadow(shadow);
        const int m = EffectImages::Margin(shadow.radius);
        // The box sits 4 pixels left of the shadow it casts.
        for (int x = m - 4; x < m - 4 + 20; ++x)
            QCOMPARE(Alpha(image, x, m + 10), 0);
        QVERIFY(Alpha(image, m - 4 + 20, m + 10) > 100);
    }

    // The glow and the shadows' rims depend on how much of a rounded box's corner pixels the
    // box covers: as much as Qt Quick's Rectangle covers (read from its OpenGL renderer for a
    // radius of 4, and of 1 as the meter's segments have it).
    void roundedCornersCoveredAsQtQuickDrawsThem_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("cover");
        QTest::newRow("r4 corner") << 4.0 << QPoint(0, 0) << 0x00;
        QTest::newRow("r4 1,0") << 4.0 << QPoint(1, 0) << 0x3b;
        QTest::newRow("r4 2,0") << 4.0 << QPoint(2, 0) << 0x93;
        QTest::newRow("r4 3,0") << 4.0 << QPoint(3, 0) << 0xc9;
        QTest::newRow("r4 1,1") << 4.0 << QPoint(1, 1) << 0xbb;
        QTest::newRow("r4 0,2 (mirrored)") << 4.0 << QPoint(0, 2) << 0x93;
        QTest::newRow("r1 corner") << 1.0 << QPoint(0, 0) << 0xae;
        QTest::newRow("r1 beside") << 1.0 << QPoint(1, 0) << 0xff;
    }
    void roundedCornersCoveredAsQtQuickDrawsThem()
    {
        QFETCH(qreal, radius);
        QFETCH(QPoint, pixel);
        QFETCH(int, cover);
        // A shadow of no colour over its box, the box's rim in white: the rim's alpha is the
        // cover (a whole pixel beside a partly covered one is on the rim too).
        EffectImages::Shadow shadow;
        shadow.box = QSize(18, 12);
        shadow.cornerRadius = radius;
        shadow.radius = 2;
        shadow.samples = 4;
        shadow.color = Qt::transparent;
        shadow.knockout = true;
        shadow.boxColor = Qt::white;
        const QImage image = EffectImages::DropShadow(shadow);
        const int m = EffectImages::Margin(shadow.radius);
        const int got = Alpha(image, m + pixel.x(), m + pixel.y());
        QVERIFY2(std::abs(got - cover) <= 2, qPrintable(QString::number(got, 16)));
    }

    // BoxShadow draws a long box's shadow from a short one's, its middle row and column
    // stretched: that is only right if they are the same all along a long box.
    void longShadowIsTheShortOneStretched()
    {
        EffectImages::Shadow shadow;
        shadow.radius = 18;
        shadow.samples = 34;
        shadow.color = QColor("#a0000000");
        shadow.offset = QPoint(4, 0);
        shadow.knockout = true;
        const int m = EffectImages::Margin(shadow.radius);
        const int plain = 2 * (m + 2) + 1;
        shadow.box = QSize(plain, plain);
        const QImage patch = EffectImages::DropShadow(shadow);
        shadow.box = QSize(90, 300);
        const QImage whole = EffectImages::DropShadow(shadow);
        const int half = plain / 2;
        for (int y = 0; y < whole.height(); ++y) {
            // The patch's rows: its first ones, its middle one for the whole middle, its last ones.
            const int py = y < m + half ? y : y >= whole.height() - (plain - half - 1 + m) ? y - (whole.height() - patch.height()) : m + half;
            for (int x = 0; x < whole.width(); ++x) {
                const int px = x < m + half ? x : x >= whole.width() - (plain - half - 1 + m) ? x - (whole.width() - patch.width()) : m + half;
                QVERIFY2(std::abs(Alpha(whole, x, y) - Alpha(patch, px, py)) <= 1,
                         qPrintable(QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(Alpha(whole, x, y)).arg(Alpha(patch, px, py))));
            }
        }
    }

    void innerShadowOnlyWhereTheCornersLetTheOutsideIn()
    {
        EffectImages::Glow glow;
        glow.box = QSizeF(17.25, 8);
        glow.radius = 22;
        glow.samples = 32;
        glow.color = Qt::yellow;
        glow.fill = QColor("#008000");
        QImage square = EffectImages::InnerShadow(glow);
        QCOMPARE(square.size(), QSize(18, 8));
        // Square corners: the box is its own colour all over.
        square = square.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(square.pixelColor(9, 4).name(), QStringLiteral("#008000"));
        glow.cornerRadius = 1;
        const QImage rounded = EffectImages::InnerShadow(glow).convertToFormat(QImage::Format_ARGB32);
        const QColor middle = rounded.pixelColor(9, 4);
        QVERIFY2(middle.red() > 0 && middle.green() > 0x80, qPrintable(middle.name()));
        QVERIFY(rounded.pixelColor(0, 0).alpha() < 255);
    }

    void readSizeKeepsTheAspect_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<bool>("scalable");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("nothing asked") << QSize(24, 24) << QSize(-1, -1) << true << QSize();
        QTest::newRow("square up") << QSize(24, 24) << QSize(72, 72) << true << QSize(72, 72);
        QTest::newRow("height only") << QSize(24, 24) << QSize(0, 14) << true << QSize(14, 14);
        QTest::newRow("fits the box") << QSize(40, 20) << QSize(20, 20) << true << QSize(20, 10);
        QTest::newRow("raster not enlarged") << QSize(10, 10) << QSize(40, 40) << false << QSize();
        QTest::newRow("raster made smaller") << QSize(40, 40) << QSize(20, 20) << false << QSize(20, 20);
    }
    void readSizeKeepsTheAspect()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, requested);
        QFETCH(bool, scalable);
        QFETCH(QSize, expected);
        QCOMPARE(EffectImageProvider::ReadSize(natural, requested, scalable), expected);
    }

    void providerServesEachKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::newRow("tint") << "tint/00aeef/qrc:/images/info_icon.svg" << QSize(72, 72) << QSize(72, 72);
        QTest::newRow("tint, colour with alpha") << "tint/8000aeef/:/images/keep.svg" << QSize(20, 20) << QSize(20, 20);
        QTest::newRow("colorize") << "colorize/0.547,0.82,-0.3/qrc:/images/play.svg" << QSize(-1, -1) << QSize(24, 24);
        QTest::newRow("shadow") << "shadow/21x21/8/16/66000000/0/2,2" << QSize(-1, -1) << QSize(37, 37);
        QTest::newRow("shadow, knockout") << "shadow/16x12/8/20/aa000000/2/0,0/knockout" << QSize(-1, -1) << QSize(32, 28);
        QTest::newRow("inner shadow") << "innershadow/5.25x8/22/32/ffff00/1/008000" << QSize(-1, -1) << QSize(6, 8);
    }
    void providerServesEachKind()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        EffectImageProvider provider;
        QSize reported;
        const QImage image = provider.requestImage(id, &reported, requested);
        QCOMPARE(image.size(), size);
    }

    // What reaches the provider is a url a screen built: a mistake there must give an empty
    // picture and a warning, never a crash or a picture of any size.
    void providerRefusesWhatDoesNotParse_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown kind") << "glow/00ff00/qrc:/images/keep.svg";
        QTest::newRow("colour with #") << "tint/#00ff00/qrc:/images/keep.svg";
        QTest::newRow("colour not hex") << "tint/zzzzzz/qrc:/images/keep.svg";
        QTest::newRow("no picture") << "tint/00ff00/qrc:/images/no-such.svg";
        QTest::newRow("colorize, two numbers") << "colorize/0.5,0.5/qrc:/images/play.svg";
        QTest::newRow("shadow, parts missing") << "shadow/21x21/8/16";
        QTest::newRow("shadow, no size") << "shadow/x/8/16/66000000/0/2,2";
        QTest::newRow("shadow, empty box") << "shadow/0x10/8/16/66000000/0/2,2";
        QTest::newRow("shadow, huge box") << "shadow/100000x10/8/16/66000000/0/2,2";
        QTest::newRow("shadow, huge radius") << "shadow/10x10/100000/16/66000000/0/2,2";
        QTest::newRow("shadow, not a number") << "shadow/10x10/nan/16/66000000/0/2,2";
        QTest::newRow("shadow, bad last part") << "shadow/10x10/8/16/66000000/0/2,2/cutout";
        QTest::newRow("inner shadow, negative") << "innershadow/-5x8/22/32/ffff00/1/008000";
    }
    void providerRefusesWhatDoesNotParse()
    {
        QFETCH(QString, id);
        EffectImageProvider provider;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        QSize reported;
        QVERIFY(provider.requestImage(id, &reported, QSize()).isNull());
    }
};

CORVANE_TEST_CLASS(TestEffectImages)
#include "tst_effect_images.moc"
