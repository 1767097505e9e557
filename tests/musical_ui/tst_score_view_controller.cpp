// The score view's controller over score files in a temporary show folder: which entries are
// pages and in what order, what a damaged or hostile file gives, and page requests against an
// engine that records them.
#include "ScoreFakeEngine.h"
#include "ScoreFixture.h"
#include "ScorePageProbe.h"

#include "QmlModuleLoader.h"
#include "ScorePageStore.h"
#include "ScoreViewController.h"
#include "TwoFishCipher.h"
#include "zarn_core/ShowStore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using zarn::qt::ScoreViewController;
using Entry = ScoreShowFolder::Entry;
// Lets an archive entry travel inside a QVariant, which the data-driven tests below need in order
// to carry lists of entries as test columns.
Q_DECLARE_METATYPE(ScoreShowFolder::Entry)

namespace {

// The members the controller uses, and a count of the updates it asked for.
const char kProbeItem[] = R"(
import QtQuick
Item {
    property var imageListModel: null
    property int currentIndex: 0
    property bool twoUpMode: false
    property int updates: 0
    signal pageChanged(int value)
    function updateImages() { updates += 1 }
}
)";

// A plain file entry whose bytes are a small PNG in the given shade; each page gets its own shade,
// so comparing decoded images tells which page was shown and in what order.
Entry Page(const std::string& name, int shade)
{
    return Entry{name, TinyPng(shade)};
}

// The reference the served pages are compared with: the same bytes decoded as PNG, a null image if
// they are not one.
QImage PngImage(const std::vector<std::uint8_t>& bytes)
{
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
}

// Expected images in the order the entries are given, for tests where that order is already page
// order.
QList<QImage> ImagesOf(const std::vector<Entry>& entries)
{
    QList<QImage> images;
    for (const auto& e : entries)
        images << PngImage(e.bytes);
    return images;
}

} // namespace

// Each test starts from a fresh show folder, probe item and fake engine made in init; the
// controller is built only when a test calls MakeController or Load, so the files and the fake's
// state can be set up first.
class TestScoreViewController : public QObject
{
    Q_OBJECT

    QQmlEngine engine_;
    // The temporary show folder: score files are written into it, and its store is handed to the
    // controller.
    std::unique_ptr<ScoreShowFolder> show_;
    // The object the controller drives as its view, read back through its properties.
    std::unique_ptr<QObject> item_;
    // Shared with the controller; it records each call made on it as text and fails those named in
    // its failing set.
    std::shared_ptr<ScoreFakeEngine> fake_;
    std::unique_ptr<ScoreViewController> controller_;
    // Spies on the controller's error signal; each emission carries the message first and a title
    // second, both as std::string.
    std::unique_ptr<QSignalSpy> errors_;

    // The spy is rebuilt with each controller, so its count covers only errors of the controller
    // under test.
    void MakeController()
    {
        // The QML engine passed here is the one ServedPages later asks for page images, so the
        // served pages come from this controller.
        controller_ = std::make_unique<ScoreViewController>(item_.get(), fake_, show_->Store(), &engine_);
        errors_ = std::make_unique<QSignalSpy>(controller_.get(), &zarn::qt::QmlController::error);
    }

    // The page URLs the controller set on the view; Shown turns them into images through the
    // engine's provider.
    QStringList Urls() const { return item_->property("imageListModel").toStringList(); }
    // The pages handed to the view, as the score provider serves them.
    QList<QImage> Shown() { return ServedPages(engine_, Urls()); }

    // Loads and checks what every load does: a list handed over (never left null), the view's
    // update queued behind it, nothing of the file kept beyond the pages.
    void Load()
    {
        // A new controller per load, so a test that loads once sees none of an earlier
        // controller's state.
        MakeController();
        controller_->LoadScorePages();
        // Even with no pages the view gets a list, not null: the empty-score tests below rely on
        // an empty list.
        QVERIFY(item_->property("imageListModel").isValid());
        QVERIFY(!item_->property("imageListModel").isNull());
        // The view's update is queued, not called during the load: zero right after it, then
        // exactly one once events run.
        QCOMPARE(item_->property("updates").toInt(), 0);
        QTRY_COMPARE(item_->property("updates").toInt(), 1);
        // The archive bytes are dropped once the pages are taken out of them.
        QVERIFY(!controller_->HoldsArchiveData());
    }

private slots:
    // Prepared once for all tests, so the real ScoreView component can be loaded from its module
    // later.
    void initTestCase()
    {
        zarn::qt::QmlModuleLoader::PrepareEngine(engine_);
    }

    // A fresh folder, probe item and fake engine per test, so recorded calls and files never carry
    // over.
    void init()
    {
        show_ = std::make_unique<ScoreShowFolder>();
        QQmlComponent component(&engine_);
        // The probe has no file of its own, hence the empty URL.
        component.setData(kProbeItem, QUrl());
        item_.reset(component.create());
        // A probe that fails to build stops the test with the QML errors as its message.
        QVERIFY2(item_, qPrintable(component.errorString()));
        fake_ = std::make_shared<ScoreFakeEngine>();
    }

    // Torn down in dependency order: the spy before the controller it watches, the controller
    // before the item it drives, the folder last.
    void cleanup()
    {
        errors_.reset();
        controller_.reset();
        item_.reset();
        show_.reset();
    }

    void pagesAndTheirOrder_data()
    {
        QTest::addColumn<std::vector<Entry>>("entries");
        QTest::addColumn<bool>("gzip");
        // Each number indexes the entries column; the list gives the expected pages in display
        // order.
        QTest::addColumn<std::vector<int>>("pages"); // indexes into entries, in page order

        // Only page1.png and page2.png count as pages here: the text file, the hidden name and the
        // name starting with "./" are all left out.
        const std::vector<Entry> mixed{Page("page2.png", 20), Page("page1.png", 40), Page("notes.txt", 60),
                                       Page(".hidden.png", 80), Page("./page3.png", 100)};
        // The same entries as a gzip and as a plain tar give the same pages, so compression has no
        // part in choosing them.
        QTest::newRow("pages among other entries, gzip") << mixed << true << std::vector<int>{1, 0};
        QTest::newRow("pages among other entries, plain tar") << mixed << false << std::vector<int>{1, 0};
        // A name without a number gets 0 (see pageNumberFromName), so cover.png comes before
        // page1.png.
        QTest::newRow("a name without number first")
            << std::vector<Entry>{Page("page1.png", 10), Page("cover.png", 30)} << true << std::vector<int>{1, 0};
        // The page extension is matched case-sensitively, unlike the score file's own extension in
        // firstScoreFileByName.
        QTest::newRow("upper-case extension is no page")
            << std::vector<Entry>{Page("page1.PNG", 10), Page("page2.png", 30)} << true << std::vector<int>{1};
        // Numbers come from the file name under a folder: 002, 003, 010 give the order 1, 2, 0.
        QTest::newRow("numbered inside folders")
            << std::vector<Entry>{Page("score/p_010.png", 10), Page("score/p_002.png", 30), Page("score/p_003.png", 50)}
            << false << std::vector<int>{1, 2, 0};
        // Entries named like pages but of directory or link type are skipped, leaving page1 then
        // page2.
        QTest::newRow("directories and links are no pages")
            << std::vector<Entry>{Entry{"folder.png", {}, Entry::Directory}, Page("page2.png", 10),
                                  Entry{"link.png", {}, Entry::Link}, Page("page1.png", 30)}
            << false << std::vector<int>{3, 1};
        // No page at all is an empty list with no error, not a failed load.
        QTest::newRow("no page at all") << std::vector<Entry>{Page("notes.txt", 10)} << true << std::vector<int>{};
    }

    void pagesAndTheirOrder()
    {
        QFETCH(std::vector<Entry>, entries);
        QFETCH(bool, gzip);
        QFETCH(std::vector<int>, pages);
        // Written under the name the other tests use, as the show's only score file.
        show_->WriteScore("lanterns.score", ScoreShowFolder::Archive(entries, gzip));
        Load();
        QList<QImage> expected;
        for (int i : pages)
            expected << PngImage(entries[static_cast<std::size_t>(i)].bytes);
        QCOMPARE(Shown(), expected);
        // The controller's own list matches the one it handed the view.
        QCOMPARE(controller_->GetImageList(), Urls());
        // One URL per page, by page number.
        for (int n = 1; n <= Urls().size(); ++n)
            QVERIFY2(Urls()[n - 1].endsWith(QStringLiteral("/%1").arg(n)), qPrintable(Urls()[n - 1]));
        // Entries that are not pages are skipped without raising an error.
        QCOMPARE(errors_->count(), 0);
    }

    void pageNumberFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("page12.png") << "page12.png" << 12;
        // Leading zeros are read as part of the number: 003 is page 3.
        QTest::newRow("score/p_003.png") << "score/p_003.png" << 3;
        // With more than one run of digits, the one just before the extension counts.
        QTest::newRow("1.2.png") << "1.2.png" << 2;
        // Digits in a folder name do not count, only those in the file's own name.
        QTest::newRow("12/cover.png") << "12/cover.png" << 0;
        QTest::newRow("cover.png") << "cover.png" << 0;
        // A number too large for an int gives 0 instead of wrapping; the next row is the largest
        // that still fits.
        QTest::newRow("too many digits") << "page99999999999.png" << 0;
        QTest::newRow("largest that fits") << "page2147483647.png" << 2147483647;
        // Without an extension the name gives 0 even though it ends in digits.
        QTest::newRow("no extension") << "page7" << 0;
    }

    void pageNumberFromName()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(ScoreViewController::PageNumberFromName(name), number);
    }

    // Files that are not score files are passed over, and finding none is logged at debug level,
    // not raised as an error.
    void noScoreFileIsSilent()
    {
        // What is not a score file: another extension, a hidden file, a folder.
        std::ofstream(show_->Folder() / "lanterns.scores") << "x";
        // A hidden file is skipped even though it holds a valid archive with a page.
        show_->WriteScore(".hidden.score", ScoreShowFolder::Archive({Page("page1.png", 1)}, true));
        std::filesystem::create_directory(show_->Folder() / "folder.score");
        // The load is expected to log exactly this debug line.
        QTest::ignoreMessage(QtDebugMsg, "No .score file found.");
        Load();
        QCOMPARE(Urls(), QStringList());
        QCOMPARE(errors_->count(), 0);
    }

    // Alpha.Score is taken over beta.SCORE and gamma.score: it sorts first, and its mixed-case
    // extension still marks it as a score file.
    void firstScoreFileByName()
    {
        const std::vector<Entry> first{Page("page1.png", 11)};
        const std::vector<Entry> second{Page("page1.png", 99)};
        show_->WriteScore("beta.SCORE", ScoreShowFolder::Archive(second, true));
        show_->WriteScore("Alpha.Score", ScoreShowFolder::Archive(first, true));
        show_->WriteScore("gamma.score", ScoreShowFolder::Archive(second, true));
        Load();
        QCOMPARE(Shown(), ImagesOf(first));
    }

    // A score that cannot be read: one error naming the file, an empty list, and the load goes on.
    void unreadableScore_data()
    {
        // Names the damage done to the file before loading.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        // The reason text that the single error message must contain.
        QTest::newRow("wrong key") << "wrong key" << "wrong key or damaged file";
        // An empty key is refused by the cipher before any deciphering, with its length in the
        // message.
        QTest::newRow("no key material") << "no key" << "Cipher key must be 16, 24 or 32 bytes, got 0";
        // Five bytes short, the file is no longer a whole number of 16-byte cipher blocks.
        QTest::newRow("truncated file") << "truncated" << "not a multiple of 16";
        // A whole block short, the length is valid but deciphering fails, reported like a wrong
        // key.
        QTest::newRow("file cut at a block") << "cut at block" << "wrong key or damaged file";
        // The size is checked before reading, against kMaxScoreFileBytes.
        QTest::newRow("oversized file") << "oversized" << "larger than 1 GiB";
    }

    void unreadableScore()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        const auto archive = ScoreShowFolder::Archive({Page("page1.png", 1), Page("page2.png", 2)}, true);
        // The path is kept so the error message can be checked for it.
        std::filesystem::path file = show_->WriteScore("lanterns.score", archive);
        if (damage == "wrong key") {
            // The same archive written again under a different 32-byte key.
            show_->WriteScoreWithKey("lanterns.score", archive, std::vector<std::uint8_t>(32, 7));
        } else if (damage == "no key") {
            // The store is left without key material, so the key the cipher gets has 0 bytes.
            show_->ForgetScoreKey();
        } else if (damage == "truncated") {
            std::filesystem::resize_file(file, std::filesystem::file_size(file) - 5);
        } else if (damage == "cut at block") {
            std::filesystem::resize_file(file, std::filesystem::file_size(file) - 16);
        } else if (damage == "oversized") {
            // Sparse: nothing of it is read.
            std::filesystem::resize_file(file, ScoreViewController::kMaxScoreFileBytes + 16);
        }
        Load();
        QCOMPARE(Urls(), QStringList());
        // Exactly one error per failed load, whatever the damage.
        QCOMPARE(errors_->count(), 1);
        const auto message = QString::fromStdString(errors_->at(0).at(0).value<std::string>());
        QVERIFY2(message.contains(QString::fromStdString(file.string())), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The second argument is the title of the error.
        QCOMPARE(errors_->at(0).at(1).value<std::string>(), std::string("Score Not Available"));
    }

    // What deciphers but is no archive only warns, as an empty score.
    void notAnArchive_data()
    {
        // Length in bytes of the random content that is enciphered.
        QTest::addColumn<int>("size");
        QTest::newRow("16 bytes") << 16;
        QTest::newRow("5 bytes") << 5;
        QTest::newRow("no bytes") << 0;
        QTest::newRow("noise after the 16") << 16 + 3000;
    }

    void notAnArchive()
    {
        QFETCH(int, size);
        // The bytes decipher correctly but are random, so only opening them as an archive fails.
        show_->WriteEnciphered("lanterns.score", zarn_sec::RandomBytes(static_cast<std::size_t>(size)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to open in-memory archive: .+")));
        Load();
        QCOMPARE(Urls(), QStringList());
        // This is only a warning: unlike an unreadable file, no error is raised.
        QCOMPARE(errors_->count(), 0);
    }

    void oversizedEntryIsSkipped()
    {
        // Zeros compress to almost nothing: a small file that would need 65 MiB to show.
        const std::vector<Entry> entries{Page("page1.png", 1),
                                         Entry{"page2.png", std::vector<std::uint8_t>((65 << 20), 0), Entry::File},
                                         Page("page3.png", 3)};
        // Compressed, the archive stays small, so the size limit applies to the entry's unpacked
        // size, not to the file's.
        show_->WriteScore("lanterns.score", ScoreShowFolder::Archive(entries, true));
        // The warning names the skipped entry, and the pages around it still load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("page2.png.*too large")));
        Load();
        QCOMPARE(Shown(), ImagesOf({entries[0], entries[2]}));
    }

    void truncatedEntryIsDropped()
    {
        // page2's data is random, so its first 64 bytes are found only at its own data in the
        // archive.
        const std::vector<Entry> entries{Page("page1.png", 1), Entry{"page2.png", zarn_sec::RandomBytes(5000), Entry::File},
                                         Page("page3.png", 3)};
        // A plain tar keeps each entry's bytes as written, so an offset into them can be found and
        // cut at.
        auto archive = ScoreShowFolder::Archive(entries, false);
        // A plain tar: page1's header and data, page2's header, then 1000 of its 5000 bytes.
        const std::size_t page1Blocks = (entries[0].bytes.size() + 511) / 512;
        std::size_t cut = 0;
        // Past pax extended headers the packer may write, find page2's data by its bytes.
        const auto& second = entries[1].bytes;
        // The start of page2's data, located by its first 64 bytes.
        const auto at = std::search(archive.begin(), archive.end(), second.begin(), second.begin() + 64);
        QVERIFY(at != archive.end());
        // The cut leaves 1000 of page2's 5000 bytes.
        cut = static_cast<std::size_t>(at - archive.begin()) + 1000;
        // The cut must fall after page1's data, so page1 stays whole.
        QVERIFY(cut > page1Blocks * 512);
        archive.resize(cut);
        show_->WriteScore("lanterns.score", archive);
        // The cut entry is dropped with a warning naming it; the pages before it are kept and no
        // error is raised.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("page2.png.*cannot be read")));
        Load();
        QCOMPARE(Shown(), ImagesOf({entries[0]}));
        QCOMPARE(errors_->count(), 0);
    }

    void engineReportsTurnThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("index");
        QTest::newRow("page 1") << 1 << 0;
        // The index is the page number less one with no clamping: page 0 gives -1, and page 40
        // gives 39 when nothing has been loaded.
        QTest::newRow("page 0") << 0 << -1;
        QTest::newRow("past the pages") << 40 << 39;
    }

    void engineReportsTurnThePage()
    {
        QFETCH(int, page);
        QFETCH(int, index);
        // No score is loaded, so there are no pages to clamp against.
        MakeController();
        // Starts away from every expected index, so the change can be seen.
        item_->setProperty("currentIndex", 5);
        controller_->SetCurrentPage(page);
        QCOMPARE(item_->property("currentIndex").toInt(), index);
    }

    // A page asked for in the view moves playback there, and never leaves it stopped.
    void pageRequests_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("playsAfter");

        // Page 2 lies in the current song, so it is a seek within it; stopped, nothing is paused
        // or played.
        QTest::newRow("stopped, same song")
            << false << 2 << QString()
            << QStringList{"LookupPage(2)", "GetIsPlaying()", "GetCurrentSongNumber()", "Seek(7680)"} << false;
        // Playing, a pause comes before the move and Play after it.
        QTest::newRow("playing, same song")
            << true << 2 << QString()
            << QStringList{"LookupPage(2)", "GetIsPlaying()", "Pause(false)", "GetCurrentSongNumber()", "Seek(7680)",
                           "Play()"}
            << true;
        // Page 4 lies in another song, which is loaded at the page's time instead of seeking.
        QTest::newRow("stopped, another song")
            << false << 4 << QString()
            << QStringList{"LookupPage(4)", "GetIsPlaying()", "GetCurrentSongNumber()", "LoadSongAtTime(3, 480)"}
            << false;
        QTest::newRow("playing, another song")
            << true << 3 << QString()
            << QStringList{"LookupPage(3)", "GetIsPlaying()", "Pause(false)", "GetCurrentSongNumber()",
                           "LoadSongAtTime(2, 0)", "Play()"}
            << true;
        // When the look-up finds no page, nothing follows it: no pause, and playback goes on.
        QTest::newRow("unknown page while playing: no pause")
            << true << 9 << QString() << QStringList{"LookupPage(9)"} << true;
        QTest::newRow("page 0 from an empty score") << true << 0 << QString() << QStringList{"LookupPage(0)"} << true;
        // A failing look-up stops there, with no error signal.
        QTest::newRow("failing look-up") << true << 2 << "LookupPage" << QStringList{"LookupPage(2)"} << true;
        // A call that fails after the pause is still followed by Play, so playback is not left
        // paused.
        QTest::newRow("failing seek after the pause: played again")
            << true << 2 << "Seek"
            << QStringList{"LookupPage(2)", "GetIsPlaying()", "Pause(false)", "GetCurrentSongNumber()", "Seek(7680)",
                           "Play()"}
            << true;
        QTest::newRow("failing song load after the pause: played again")
            << true << 3 << "LoadSongAtTime"
            << QStringList{"LookupPage(3)", "GetIsPlaying()", "Pause(false)", "GetCurrentSongNumber()",
                           "LoadSongAtTime(2, 0)", "Play()"}
            << true;
        // When the song number cannot be read, no move is made, but Play still follows.
        QTest::newRow("failing song number after the pause: played again")
            << true << 3 << "GetCurrentSongNumber"
            << QStringList{"LookupPage(3)", "GetIsPlaying()", "Pause(false)", "GetCurrentSongNumber()", "Play()"}
            << true;
        // Stopped before, a failing seek is followed by no Play.
        QTest::newRow("failing seek while stopped")
            << false << 2 << "Seek"
            << QStringList{"LookupPage(2)", "GetIsPlaying()", "GetCurrentSongNumber()", "Seek(7680)"} << false;
    }

    void pageRequests()
    {
        QFETCH(bool, playing);
        QFETCH(int, page);
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        QFETCH(bool, playsAfter);
        // The fake's state is set before the controller is built.
        fake_->playing = playing;
        if (!failing.isEmpty())
            fake_->failing.insert(failing.toStdString());
        MakeController();
        item_->setProperty("currentIndex", 0);
        // As the view asks: through its signal.
        QVERIFY(QMetaObject::invokeMethod(item_.get(), "pageChanged", Q_ARG(int, page)));
        QStringList made;
        for (const auto& call : fake_->calls)
            made << QString::fromStdString(call);
        // The exact calls, in order.
        QCOMPARE(made, calls);
        QCOMPARE(fake_->playing, playsAfter);
        // The view waits for the engine's report.
        QCOMPARE(item_->property("currentIndex").toInt(), 0);
        // Failing engine calls raise no error signal.
        QCOMPARE(errors_->count(), 0);
    }

    // The store keeps decoded what the view shows and the pages around it, single and
    // two-up, and the provider serves none of its pages once its controller is gone.
    void storeFollowsTheView()
    {
        std::vector<Entry> entries;
        for (int n = 1; n <= 8; ++n)
            entries.push_back(Page("page" + std::to_string(n) + ".png", 20 * n));
        show_->WriteScore("lanterns.score", ScoreShowFolder::Archive(entries, true));
        Load();
        // The controller's page store, which stays alive as long as the controller does.
        zarn::qt::ScorePageStore& store = *controller_->GetPages();
        // After the load, page 1 and the page after it are kept.
        QCOMPARE(store.KeptPages(), (std::vector<int>{0, 1}));

        controller_->SetCurrentPage(4); // index 3, and the page after it
        QCOMPARE(store.KeptPages(), (std::vector<int>{3, 4}));
        item_->setProperty("twoUpMode", true); // the spread of pages 4 and 5, then 6 and 7
        // Two-up, the spread in view and the next spread are kept.
        QCOMPARE(store.KeptPages(), (std::vector<int>{3, 4, 5, 6}));
        controller_->SetCurrentPage(8); // page 8 alone on the left
        // Page 8 is the last, so only it and the page before it are kept.
        QCOMPARE(store.KeptPages(), (std::vector<int>{6, 7}));
        // Seven pages were kept at some point: indexes 0, 1, 3, 4, 5, 6 and 7; index 2 never was,
        // so it was never decoded.
        QTRY_COMPARE(store.DecodeCount(), 7);
        QCOMPARE(store.Decoded(7), PngImage(entries[7].bytes));
        // Page 8 was decoded ahead, so asking for it now decodes nothing more.
        QCOMPARE(store.DecodeCount(), 7);

        const QString url = controller_->GetImageList().at(7);
        QCOMPARE(ServedPage(engine_, url), PngImage(entries[7].bytes));
        // Once the controller is gone, its pages are served as a blank 1 x 1 image.
        controller_.reset();
        QCOMPARE(ServedPage(engine_, url).size(), QSize(1, 1));
    }

    // Turning through the real view, every page is decoded once: ahead by the store or on
    // the view's request, never both.
    void eachPageDecodedOnce()
    {
        QQmlComponent component(&engine_);
        zarn::qt::QmlModuleLoader::LoadFromModule(component, zarn::qt::QmlModuleLoader::kMusicalUiModule,
                                                  QStringLiteral("ScoreView"));
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        std::vector<Entry> entries;
        for (int n = 1; n <= 8; ++n)
            entries.push_back(Page("page" + std::to_string(n) + ".png", 20 * n));
        show_->WriteScore("lanterns.score", ScoreShowFolder::Archive(entries, true));
        // A controller on the stack, driving the real view instead of the probe.
        ScoreViewController controller(view.get(), fake_, show_->Store(), &engine_);
        controller.LoadScorePages();
        QObject* left = view->property("leftImage").value<QObject*>();
        QObject* preload = view->property("leftPreload").value<QObject*>();
        for (int page = 1; page <= 8; ++page) {
            controller.SetCurrentPage(page);
            const QString url = controller.GetImageList().at(page - 1);
            // Waits until the left image shows this page, loaded (status 1 is Ready), with its
            // preload hidden.
            QTRY_VERIFY(left->property("source").toString() == url && left->property("status").toInt() == 1
                        && !preload->property("visible").toBool());
        }
        // Eight pages, eight decodes: none was decoded twice.
        QCOMPARE(controller.GetPages()->DecodeCount(), 8);
    }

    // The real view, created as the main window creates it (any warning fails), shows what
    // the controller hands it.
    void realViewShowsTheFirstPage()
    {
        // Any warning at all fails this test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QQmlComponent component(&engine_);
        zarn::qt::QmlModuleLoader::LoadFromModule(component, zarn::qt::QmlModuleLoader::kMusicalUiModule,
                                                  QStringLiteral("ScoreView"));
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        // The archive holds page2 before page1, so the view must show them in number order.
        const std::vector<Entry> entries{Page("page2.png", 50), Page("page1.png", 150)};
        show_->WriteScore("lanterns.score", ScoreShowFolder::Archive(entries, true));
        ScoreViewController controller(view.get(), fake_, show_->Store(), &engine_);
        controller.LoadScorePages();
        // The counter is set during the load itself, without waiting.
        QCOMPARE(view->property("counterText").toString(), QStringLiteral("Page 1 of 2"));
        const QStringList urls = controller.GetImageList();
        QTRY_COMPARE(view->property("currentImage1").toString(), urls[0]);
        QTRY_COMPARE(view->property("leftImage").value<QObject*>()->property("status").toInt(), 1);
        // Page 1 is the second entry in the archive.
        QCOMPARE(ServedPage(engine_, urls[0]), PngImage(entries[1].bytes));
        controller.SetCurrentPage(2);
        QTRY_COMPARE(view->property("currentImage1").toString(), urls[1]);
        QCOMPARE(ServedPage(engine_, urls[1]), PngImage(entries[0].bytes));
        // The counter follows the page turn.
        QCOMPARE(view->property("counterText").toString(), QStringLiteral("Page 2 of 2"));
    }
};

CORVANE_TEST_CLASS(TestScoreViewController)
#include "tst_score_view_controller.moc"
