// The score's pages behind the score view: decoded once however many ask, kept only near the
// pages in view, decoded ahead off the asking thread; and the provider that serves them to
// the view's images by score and page number.
#include "ScoreFixture.h"
#include "ScorePageProbe.h"
#include "ScorePageProvider.h"
#include "ScorePageStore.h"

#include <QQmlEngine>
#include <QtTest>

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

} // namespace

class TestScorePageStore : public QObject
{
    Q_OBJECT

private slots:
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

QTEST_MAIN(TestScorePageStore)
#include "tst_score_page_store.moc"
