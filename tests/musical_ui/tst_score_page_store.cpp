// The score's pages behind the score view: decoded once however many ask, kept only near the
// pages in view, decoded ahead off the asking thread; and the provider that serves them to
// the view's images by score and page number.
#include "ScoreFixture.h"
#include "ScorePageProbe.h"
#include "ScorePageProvider.h"
#include "ScorePageStore.h"

#include <QQmlEngine>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <thread>
#include <vector>

using zarn::qt::ScorePageProvider;
using zarn::qt::ScorePageStore;

namespace {

std::vector<QByteArray> Pages(int count)
{
    std::vector<QByteArray> pages;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> png = TinyPng(10 + 20 * i, 300, 400);
        pages.emplace_back(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    }
    return pages;
}

QImage Png(const QByteArray& bytes)
{
    return QImage::fromData(bytes, "PNG");
}

QByteArray PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 300 x 400, columns one pixel wide, black and white in turn: scaled by averaging, grey.
QImage Stripes(QImage::Format format)
{
    QImage image(300, 400, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    return image;
}

} // namespace

class TestScorePageStore : public QObject
{
    Q_OBJECT

private slots:
    // A page is decoded to fit the box it is shown in, keeping its aspect and never beyond its
    // own size; scaled down, every source pixel counts (thin lines are not dropped), and a grey
    // page stays one byte a pixel.
    void decodedForTheBox_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("decodedFormat");
        const int grey = QImage::Format_Grayscale8;
        const int grey16 = QImage::Format_Grayscale16;
        const int rgb = QImage::Format_RGB32;
        QTest::newRow("no box: its own size") << grey << QSize() << QSize(300, 400) << grey;
        QTest::newRow("narrow box") << grey << QSize(150, 400) << QSize(150, 200) << grey;
        QTest::newRow("low box") << grey << QSize(600, 100) << QSize(75, 100) << grey;
        QTest::newRow("box larger than the page") << grey << QSize(1000, 1000) << QSize(300, 400) << grey;
        QTest::newRow("16-bit grey") << grey16 << QSize(150, 1000) << QSize(150, 200) << grey;
        QTest::newRow("colour") << rgb << QSize(150, 1000) << QSize(150, 200) << rgb;
    }

    void decodedForTheBox()
    {
        QFETCH(int, format);
        QFETCH(QSize, box);
        QFETCH(QSize, size);
        QFETCH(int, decodedFormat);
        const QImage page = Stripes(QImage::Format(format));
        ScorePageStore store({PngOf(page)});
        const QImage decoded = store.Decoded(0, box);
        QCOMPARE(decoded.size(), size);
        if (size == page.size())
            return;
        QCOMPARE(int(decoded.format()), decodedFormat);
        for (const QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(size.width() / 2, size.height() / 2),
                                QPoint(size.width() - 1, size.height() - 1)}) {
            const int lightness = decoded.pixelColor(at).lightness();
            QVERIFY2(qAbs(lightness - 128) <= 2, qPrintable(QStringLiteral("%1 at %2,%3").arg(lightness).arg(at.x()).arg(at.y())));
        }
    }

    // The view's box changes (a zoom): the pages are decoded again at the new size, and those
    // of the old size are let go.
    void pagesKeptAtOneSize()
    {
        ScorePageStore store(Pages(4));
        store.ShowPages(0, 0, 1, QSize(150, 200));
        QTRY_COMPARE(store.DecodeCount(), 2);
        QCOMPARE(store.Decoded(0, QSize(150, 200)).size(), QSize(150, 200));
        QCOMPARE(store.DecodeCount(), 2);
        store.ShowPages(0, 0, 1, QSize(225, 300));
        QCOMPARE(store.KeptPages(), (std::vector<int>{0, 1}));
        QTRY_COMPARE(store.DecodeCount(), 4);
        QCOMPARE(store.Decoded(1, QSize(225, 300)).size(), QSize(225, 300));
        QCOMPARE(store.DecodeCount(), 4);
    }

    void decodedOnceAndKeptNearTheView()
    {
        ScorePageStore store(Pages(8));
        QCOMPARE(store.PageCount(), 8);
        // Page 3 in view: it and page 4 are decoded ahead, on the store's threads.
        store.ShowPages(2, 2, 1);
        QCOMPARE(store.KeptPages(), (std::vector<int>{2, 3}));
        QTRY_COMPARE(store.DecodeCount(), 2);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(store.Decoded(2), Png(store.PngBytes(2)));
        QCOMPARE(store.Decoded(3), Png(store.PngBytes(3)));
        QCOMPARE(store.DecodeCount(), 2);

        // A page asked for outside the view is decoded where it is asked, and kept.
        QCOMPARE(store.Decoded(6), Png(store.PngBytes(6)));
        QCOMPARE(store.DecodeCount(), 3);
        QCOMPARE(store.KeptPages(), (std::vector<int>{2, 3, 6}));

        // The view moves to a spread of pages 6 and 7: the page before it stays if it is
        // there, the ones far from it go.
        store.ShowPages(5, 6, 2);
        QCOMPARE(store.KeptPages(), (std::vector<int>{5, 6, 7}));
        QTRY_COMPARE(store.DecodeCount(), 5);
        QCOMPARE(store.Decoded(6), Png(store.PngBytes(6)));
        QCOMPARE(store.DecodeCount(), 5);

        // Outside the score: nothing, and nothing decoded.
        QVERIFY(store.Decoded(-1).isNull());
        QVERIFY(store.Decoded(8).isNull());
        store.ShowPages(-1, 0, 2); // two-up on page 1: a blank, page 1, then pages 2 and 3
        QCOMPARE(store.KeptPages(), (std::vector<int>{0, 1, 2}));
        store.ShowPages(20, 21, 2);
        QCOMPARE(store.KeptPages(), std::vector<int>{});
    }

    void manyAskingDecodeOnce()
    {
        ScorePageStore store(Pages(2));
        std::vector<QImage> got(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&store, &got, i] { got[i] = store.Decoded(1); });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(store.DecodeCount(), 1);
        for (const QImage& image : got)
            QCOMPARE(image, Png(store.PngBytes(1)));
    }

    void aPageThatDoesNotDecode()
    {
        std::vector<QByteArray> pages = Pages(2);
        pages[1] = QByteArray("not a png");
        ScorePageStore store(std::move(pages));
        QVERIFY(store.Decoded(1).isNull());
        QVERIFY(!store.Decoded(0).isNull());
    }

    // The provider serves the score it was given, by page number; pages of an earlier score or
    // of a score no longer open are blank, ids that are not its own serve nothing.
    void providerServesTheOpenScore()
    {
        QQmlEngine engine;
        ScorePageProvider& provider = ScorePageProvider::Of(engine);
        QCOMPARE(&ScorePageProvider::Of(engine), &provider);
        auto first = std::make_shared<ScorePageStore>(Pages(3));
        const int one = provider.Serve(first);
        QCOMPARE(ServedPage(engine, ScorePageProvider::PageUrl(one, 1)), Png(first->PngBytes(0)));
        QCOMPARE(ServedPage(engine, ScorePageProvider::PageUrl(one, 3)), Png(first->PngBytes(2)));
        QVERIFY(ServedPage(engine, ScorePageProvider::PageUrl(one, 4)).isNull());
        QVERIFY(ServedPage(engine, ScorePageProvider::PageUrl(one, 0)).isNull());

        auto second = std::make_shared<ScorePageStore>(Pages(2));
        const int two = provider.Serve(second);
        QVERIFY(two != one);
        // The earlier score's pages: blank, for the images still showing it.
        const QImage gone = ServedPage(engine, ScorePageProvider::PageUrl(one, 1));
        QCOMPARE(gone.size(), QSize(1, 1));
        QCOMPARE(gone.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(ServedPage(engine, ScorePageProvider::PageUrl(two, 2)), Png(second->PngBytes(1)));
        provider.Stop(one); // not the one served: changes nothing
        QVERIFY(!ServedPage(engine, ScorePageProvider::PageUrl(two, 2)).isNull());

        for (const char* id : {"image://score/", "image://score/x/1", "image://score/2", "image://score/2/y",
                               "image://score/99/1", "image://score/0/1"})
            QVERIFY2(ServedPage(engine, QString::fromLatin1(id)).isNull(), id);

        provider.Stop(two);
        QCOMPARE(ServedPage(engine, ScorePageProvider::PageUrl(two, 2)).size(), QSize(1, 1));
        // What the provider let go is the store's last holder here.
        QCOMPARE(second.use_count(), 1L);
    }
};

CORVANE_TEST_CLASS(TestScorePageStore)
#include "tst_score_page_store.moc"
