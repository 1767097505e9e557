/*
 * Finds the show's score file, deciphers it in memory, opens it with libarchive and collects its
 * PNG entries within size limits. The pages are then sorted by the number in their names and moved
 * into a ScorePageStore, after which every archive resource is freed. The store is served through
 * the QML engine's ScorePageProvider under a fresh score number, and the view gets one URL per
 * page. Changes to the view's current index, page mode or visibility tell the store which pages to
 * keep decoded. Page requests from the view become engine seeks or song loads.
 */
#include "ScoreViewController.h"

#include "ScorePageProvider.h"
#include "ScorePageStore.h"
#include "TwoFishCipherStream.h"
#include "zarn_core/ShowStore.h"
#include "zarn_player_core/Interface.h"

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QDebug>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zarn::qt {

namespace {

// The leading bytes of the deciphered file that are skipped before the tar data begins.
constexpr std::size_t kPrefixBytes = 16;

bool IsPageName(const QString& path)
{
    // The ".png" check is case-sensitive, so "P1.PNG" is not a page.
    return !path.isEmpty() && path.endsWith(QStringLiteral(".png")) && !path.startsWith(QLatin1Char('.'));
}

QString EntryPath(archive_entry* entry)
{
    // The locale-encoded name is tried first; the UTF-8 one only when libarchive cannot give that.
    if (const char* path = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(path);
    if (const char* path = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(path);
    return {};
}

QString ArchiveText(struct archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("no reason given");
}

} // namespace

ScoreViewController::ScoreViewController(QObject* scoreItem, std::shared_ptr<Interface> engine,
                                         std::shared_ptr<cmn::ShowStore> keySource, QQmlEngine* qmlEngine)
    : QmlController(scoreItem, qmlEngine)
    , engine(std::move(engine))
    , keySource(std::move(keySource))
{
    // Without an item nothing is connected, and LoadScorePages only fills the image list.
    if (qmlObject_) {
        connect(qmlObject_, SIGNAL(pageChanged(int)), this, SLOT(currentPageChanged_(int)));
        ConnectViewProperty("currentIndex");
        ConnectViewProperty("twoUpMode");
        ConnectViewProperty("visible");
    }
}

ScoreViewController::~ScoreViewController()
{
    ReleaseArchive();
    // Stop clears the provider only if no later score has been served since, so another
    // controller's score is left alone.
    if (engine_ && servedScore)
        ScorePageProvider::Of(*engine_).Stop(servedScore);
}

void ScoreViewController::ConnectViewProperty(const char* name)
{
    const QMetaObject* meta = qmlObject_->metaObject();
    const int index = meta->indexOfProperty(name);
    // A missing property, or one without a notify signal, is skipped silently; the store then only
    // hears of that change through the other properties.
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return;
    const int slot = metaObject()->indexOfSlot("viewPagesChanged_()");
    connect(qmlObject_, meta->property(index).notifySignal(), this, metaObject()->method(slot));
}

void ScoreViewController::LoadScorePages()
{
    // Starts from nothing, so a failure below never leaves pages of an earlier read behind.
    pages.clear();
    imageList.clear();
    store.reset();
    std::filesystem::path scoreFile;
    try {
        if (!OpenScoreFile(scoreFile)) {
            qDebug() << "No .score file found.";
        } else {
            if (OpenScoreArchive())
                ReadPages();
            // Runs even when the archive did not open, so the view then gets a store with no pages
            // rather than none.
            SortPages();
        }
    } catch (const std::exception& e) {
        pages.clear();
        imageList.clear();
        emit error("The score " + scoreFile.string() + " cannot be shown: " + e.what()
                       + "\n\nThe show plays without its score.",
                   kErrorTitle);
    }
    // Nothing reads the file again: only the pages' bytes stay, in the store.
    ReleaseArchive();
    // Runs on every path, including after an error, so the provider always gets a new score number
    // and the view an up-to-date list.
    HandPagesToView();
}

void ScoreViewController::SetCurrentPage(int pageNumber)
{
    if (qmlObject_)
        qmlObject_->setProperty("currentIndex", pageNumber - 1);
}

void ScoreViewController::currentPageChanged_(int newIndex)
{
    if (!engine)
        return;
    try {
        // Looked up first: a page the engine does not know must not leave the music paused.
        const auto [song, tick] = engine->LookupPage(static_cast<unsigned>(newIndex));
        // The engine is paused around the move and played again afterwards, including when Seek or
        // LoadSongAtTime throws.
        const bool wasPlaying = engine->GetIsPlaying();
        if (wasPlaying)
            engine->Pause(false);
        try {
            if (engine->GetCurrentSongNumber() == song)
                engine->Seek(tick);
            else
                engine->LoadSongAtTime(song, tick);
        } catch (const std::exception&) {
            if (wasPlaying)
                engine->Play();
            return;
        }
        if (wasPlaying)
            engine->Play();
    } catch (const std::exception&) {
        // A page the engine cannot serve changes nothing; the view stays where it is.
    }
}

int ScoreViewController::PageNumberFromName(const QString& name)
{
    // Finds the digits directly before the final extension: "page12.png" gives 12, "s3_v2.png"
    // gives 2 and "cover.png" gives 0. Digits too many for an int also give 0.
    static const QRegularExpression digitsBeforeExtension(QStringLiteral("(\\d+)(?=\\.\\w+$)"));
    const QRegularExpressionMatch match = digitsBeforeExtension.match(name);
    if (!match.hasMatch())
        return 0;
    bool fits = false;
    const int number = match.captured(1).toInt(&fits, 10);
    return fits ? number : 0;
}

std::filesystem::path ScoreViewController::FindScoreFile(const std::filesystem::path& showFolder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(showFolder, ec);
    std::vector<std::filesystem::path> found;
    // An error on any entry, including its file-type check below, which shares ec, ends the scan
    // with what was found so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Six characters or fewer cannot hold a name before ".score", so a file named just
        // ".score" is left out.
        if (name.empty() || name.front() == '.' || name.size() <= 6)
            continue;
        if (QString::fromStdString(name).endsWith(QStringLiteral(".score"), Qt::CaseInsensitive)
            && it->is_regular_file(ec))
            found.push_back(it->path());
    }
    if (found.empty())
        return {};
    // Paths compare without case folding, so "B.score" comes before "a.score".
    return *std::min_element(found.begin(), found.end(),
                             [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
}

bool ScoreViewController::OpenScoreFile(std::filesystem::path& scoreFile)
{
    if (!keySource)
        return false;
    scoreFile = FindScoreFile(keySource->CurrentShowFolder());
    if (scoreFile.empty())
        return false;
    // The whole file is read and deciphered in memory: refuse one that could exhaust it.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(scoreFile, ec);
    // An unreadable size skips this check and leaves the decision to the cipher stream. The limit
    // is 1073741824 bytes.
    if (!ec && size > kMaxScoreFileBytes)
        throw std::runtime_error("the file is larger than 1 GiB (" + std::to_string(size) + " bytes)");
    const std::vector<std::uint8_t> key = keySource->GetScoreKey();
    const std::vector<std::uint8_t> iv = keySource->GetScoreIv();
    cipherStream = std::make_unique<zarn_sec::TwoFishCipherStream>(scoreFile.string(), key, iv);
    return true;
}

bool ScoreViewController::OpenScoreArchive()
{
    // The deciphered bytes are the archive's buffer, past the 16 bytes nobody reads: no copy.
    archiveBytes = cipherStream->TakeBytes();
    cipherStream.reset();
    // A file shorter than 16 bytes yields an empty buffer rather than a read past its end.
    const std::size_t skip = std::min(archiveBytes.size(), kPrefixBytes);

    archive = archive_read_new();
    if (archive_read_support_format_tar(archive) != ARCHIVE_OK)
        qWarning() << "Failed to add TAR Support.";
    else if (archive_read_support_filter_all(archive) != ARCHIVE_OK)
        qWarning() << "Failed to add ALL Support.";
    else if (archive_read_open_memory(archive, archiveBytes.data() + skip, archiveBytes.size() - skip) != ARCHIVE_OK)
        qWarning().noquote() << "Failed to open in-memory archive:" << ArchiveText(archive);
    else
        return true;
    ReleaseArchive();
    return false;
}

void ScoreViewController::ReadPages()
{
    std::int64_t allPages = 0;
    archive_entry* entry = nullptr;
    // Anything other than ARCHIVE_OK, warnings included, ends the scan, and the pages read so far
    // are kept.
    while (archive_read_next_header(archive, &entry) == ARCHIVE_OK) {
        const QString path = EntryPath(entry);
        if (!IsPageName(path) || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // An unset size counts as 0 here and is checked as the data arrives instead.
        const std::int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (declared > kMaxPageBytes || allPages + declared > kMaxAllPagesBytes) {
            qWarning().noquote() << "Score page" << path << "is left out: it is too large (" << declared
                                 << "bytes).";
            continue;
        }
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(declared));
        bool readFailed = false;
        bool tooLarge = false;
        for (;;) {
            const void* block = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int result = archive_read_data_block(archive, &block, &length, &offset);
            if (result == ARCHIVE_EOF)
                break;
            if (result != ARCHIVE_OK) {
                readFailed = true;
                break;
            }
            // A size the header does not declare is checked as the data comes.
            const std::int64_t grown = bytes.size() + static_cast<std::int64_t>(length);
            if (grown > kMaxPageBytes || allPages + grown > kMaxAllPagesBytes) {
                tooLarge = true;
                break;
            }
            bytes.append(static_cast<const char*>(block), static_cast<qsizetype>(length));
        }
        // A page cut short is left out whole; the next header call skips whatever of it remains
        // unread.
        if (readFailed) {
            qWarning().noquote() << "Score page" << path << "is left out: it cannot be read:" << ArchiveText(archive);
            continue;
        }
        if (tooLarge) {
            qWarning().noquote() << "Score page" << path << "is left out: it is too large.";
            continue;
        }
        // Only the bytes of kept pages count towards the 1 GiB total.
        allPages += bytes.size();
        pages.push_back(Page{PageNumberFromName(path), std::move(bytes)});
    }
}

void ScoreViewController::SortPages()
{
    // Pages with equal numbers, including all the unnumbered ones at 0, keep their archive order:
    // "b1.png", "a1.png", "x.png" become x, b1, a1.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const Page& a, const Page& b) { return a.pageNumber < b.pageNumber; });
    std::vector<QByteArray> png;
    png.reserve(pages.size());
    for (Page& page : pages)
        png.push_back(std::move(page.png));
    pages.clear();
    store = std::make_shared<ScorePageStore>(std::move(png));
}

void ScoreViewController::ReleaseArchive()
{
    if (archive) {
        archive_read_free(archive);
        archive = nullptr;
    }
    // Swapping with an empty vector frees the buffer's capacity, which clear would keep;
    // HoldsArchiveData relies on the buffer being empty.
    std::vector<std::uint8_t>().swap(archiveBytes);
    cipherStream.reset();
}

void ScoreViewController::HandPagesToView()
{
    if (engine_) {
        ScorePageProvider& provider = ScorePageProvider::Of(*engine_);
        servedScore = provider.Serve(store);
        const int count = store ? store->PageCount() : 0;
        imageList.reserve(count);
        for (int page = 1; page <= count; ++page)
            imageList.append(ScorePageProvider::PageUrl(servedScore, page));
    }
    if (!qmlObject_)
        return;
    // The store starts decoding the current page before the view asks for any image. updateImages
    // is queued, so it runs after this call returns, once the model is set.
    viewPagesChanged_();
    qmlObject_->setProperty("imageListModel", QVariant::fromValue(imageList));
    QMetaObject::invokeMethod(qmlObject_, "updateImages", Qt::QueuedConnection);
}

void ScoreViewController::viewPagesChanged_()
{
    if (!store || !qmlObject_)
        return;
    // As the view lays them out: a spread starts on an even page, page 1 stands alone.
    const int current = qmlObject_->property("currentIndex").toInt();
    // While the page is not on screen (the timeline shows), only the page it would show is
    // kept decoded, so that the tab opens on it at once; nothing is decoded ahead.
    if (!qmlObject_->property("visible").toBool()) {
        store->ShowPages(current, current, 0);
        return;
    }
    if (qmlObject_->property("twoUpMode").toBool()) {
        // currentIndex is 0-based. Index 4 gives left 3, so pages 3..4 show, 2..6 are kept and
        // 3..6 are started. Index 0 gives left -1, so only 0..2 are started.
        const int left = current % 2 == 0 ? current - 1 : current;
        store->ShowPages(left, left + 1, 2);
    } else {
        // One page shows: the page before and the one after stay kept, and the next page is
        // decoded ahead.
        store->ShowPages(current, current, 1);
    }
}

} // namespace zarn::qt
