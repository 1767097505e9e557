// The mixer's section and track models as the screens write them and as a host fills and
// follows them: which writes are refused, which request each accepted write raises and with
// what, the change notices in their order, the volume's linear gain, and who deletes what.
#include "MixerModels.h"
#include "StringValueListModel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <cmath>
#include <memory>

using zarn::qt::MixerModel;
using zarn::qt::MixerSectionItem;
using zarn::qt::MixerTrackItem;
using zarn::qt::MixerTracksModel;

namespace {

// Every signal of both models, in the order they came, as text.
class Recorder : public QObject
{
public:
    // Hooks every request signal of both models and their dataChanged into one log, so a test can
    // compare the whole order of requests and change notices at once.
    Recorder(MixerModel& sections, MixerTracksModel& tracks)
    {
        connect(&sections, &MixerModel::muteSectionRequested, this,
                [this](int row, bool v) { log << QStringLiteral("muteSection %1 %2").arg(row).arg(v); });
        connect(&sections, &MixerModel::soloSectionRequested, this,
                [this](int row, bool v) { log << QStringLiteral("soloSection %1 %2").arg(row).arg(v); });
        connect(&tracks, &MixerTracksModel::muteTrackRequested, this,
                [this](int id, bool v) { log << QStringLiteral("muteTrack %1 %2").arg(id).arg(v); });
        connect(&tracks, &MixerTracksModel::soloTrackRequested, this,
                [this](int id, bool v) { log << QStringLiteral("soloTrack %1 %2").arg(id).arg(v); });
        connect(&tracks, &MixerTracksModel::panTrackRequested, this,
                [this](int id, double v) { log << QStringLiteral("panTrack %1 %2").arg(id).arg(v); });
        connect(&tracks, &MixerTracksModel::instrumentTrackRequested, this,
                [this](int id, int v) { log << QStringLiteral("instrumentTrack %1 %2").arg(id).arg(v); });
        // The volume entry logs only the id; the gain goes to gains, so a test checks it with a
        // tolerance while the log stays an exact text match.
        connect(&tracks, &MixerTracksModel::volumeTrackRequested, this, [this](int id, double v) {
            log << QStringLiteral("volumeTrack %1").arg(id);
            gains << v;
        });
        // Both models go through the same dataChanged hook; who tags each entry by which model
        // sent it.
        for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&sections), static_cast<QAbstractItemModel*>(&tracks)}) {
            const QString who = model == &sections ? QStringLiteral("sections") : QStringLiteral("tracks");
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this, who](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                        QStringList names;
                        for (int role : roles)
                            names << QString::number(role);
                        // Only the top-left row is logged, and an empty role list prints as "[]",
                        // the form that the track mute row of writes_data expects.
                        log << QStringLiteral("changed %1 %2 [%3]").arg(who).arg(from.row()).arg(names.join(','));
                    });
        }
    }

    // Each entry is text such as "muteTrack 41 1" or "changed tracks 1 [257]", with role numbers
    // written as plain integers.
    QStringList log;
    // Holds the gains in the order the volume requests came.
    QList<double> gains;
};

} // namespace

class TestMixerModels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writes_data();
    void writes();
    void volumeToLinearGain_data();
    void volumeToLinearGain();
    void objectRolesAndAnEmptyModel();
    void hostFillsClearsAndFollowsQuietly();
    void whoDeletesWhat();

private:
    std::unique_ptr<MixerModel> sections_;
    std::unique_ptr<MixerTracksModel> tracks_;
    std::vector<std::unique_ptr<MixerSectionItem>> sectionItems_;
    std::unique_ptr<StringValueListModel> instruments_;
};

// Each test starts from three sections that all share tracks_ as their tracks model, and two
// tracks with ids 40 and 41 at rows 0 and 1, so a write to track row 1 requests with id 41.
void TestMixerModels::init()
{
    sections_ = std::make_unique<MixerModel>();
    tracks_ = std::make_unique<MixerTracksModel>();
    // The instrument list holds one entry; every track points at it, which
    // objectRolesAndAnEmptyModel reads back through the instrument model role.
    instruments_ = std::make_unique<StringValueListModel>();
    instruments_->append({QStringLiteral("Piano"), 3});
    sectionItems_.clear();
    for (const char* name : {"Band", "Strings", "Choir"}) {
        // The test keeps ownership of the section items, since the sections model is handed only
        // raw pointers and leaves them alive, as whoDeletesWhat shows.
        sectionItems_.push_back(std::make_unique<MixerSectionItem>(QString::fromLatin1(name), QString(), tracks_.get()));
        sections_->AppendSection(sectionItems_.back().get());
    }
    for (int id : {40, 41}) {
        auto track = std::make_unique<MixerTrackItem>(QStringLiteral("Track %1").arg(id), id);
        track->instrumentModel = instruments_.get();
        // The track is moved into the tracks model, which deletes it with itself.
        tracks_->AppendTrack(std::move(track));
    }
}

void TestMixerModels::cleanup()
{
    // The sections model goes before the section items it points at, and the tracks (deleted with
    // tracks_) go before the instrument list they point at.
    tracks_.reset();
    sections_.reset();
    sectionItems_.clear();
    instruments_.reset();
}

void TestMixerModels::writes_data()
{
    QTest::addColumn<bool>("onSections");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("log");

    // Refused rows expect no request and no notice: roles that hold an object or a fixed text, and
    // rows outside the model.
    QTest::newRow("section tracksModel refused") << true << 0 << "tracksModel" << QVariant(1) << false << QStringList{};
    QTest::newRow("section tooltip refused") << true << 0 << "tooltip" << QVariant("tip") << false << QStringList{};
    QTest::newRow("track instrumentModel refused") << false << 0 << "instrumentModel" << QVariant() << false << QStringList{};
    // Row 3 is past the three sections (rows 0 to 2), and writes turns it into an invalid index.
    QTest::newRow("section row 3 refused") << true << 3 << "isSolo" << QVariant(true) << false << QStringList{};
    QTest::newRow("track row -1 refused") << false << -1 << "isMuted" << QVariant(true) << false << QStringList{};
    QTest::newRow("section solo on row 2")
        << true << 2 << "isSolo" << QVariant(true) << true << QStringList{"soloSection 2 1", "changed sections 2 [259]"};
    QTest::newRow("section mute")
        << true << 1 << "isMuted" << QVariant(false) << true << QStringList{"muteSection 1 0", "changed sections 1 [258]"};
    // A name write raises only a change notice and no request.
    QTest::newRow("section name without request") << true << 0 << "name" << QVariant("Horns") << true
                                                  << QStringList{"changed sections 0 [257]"};
    // A track mute gives two notices after its request: one with no roles and one with the role.
    QTest::newRow("track mute: request, row, role")
        << false << 1 << "isMuted" << QVariant(true) << true
        << QStringList{"muteTrack 41 1", "changed tracks 1 []", "changed tracks 1 [257]"};
    QTest::newRow("track solo by trackId") << false << 1 << "isSolo" << QVariant(true) << true
                                           << QStringList{"soloTrack 41 1", "changed tracks 1 [258]"};
    QTest::newRow("track pan") << false << 0 << "pan" << QVariant(-0.5) << true
                               << QStringList{"panTrack 40 -0.5", "changed tracks 0 [260]"};
    QTest::newRow("track instrument") << false << 0 << "instrument" << QVariant(7) << true
                                      << QStringList{"instrumentTrack 40 7", "changed tracks 0 [263]"};
    QTest::newRow("track volume") << false << 0 << "volumeScaledDb" << QVariant(0.5) << true
                                  << QStringList{"volumeTrack 40", "changed tracks 0 [259]"};
    QTest::newRow("track name without request") << false << 0 << "name" << QVariant("Bass") << true
                                                << QStringList{"changed tracks 0 [264]"};
    QTest::newRow("track enableSolo without request") << false << 0 << "enableSolo" << QVariant(false) << true
                                                      << QStringList{"changed tracks 0 [262]"};
    // An empty role name stands for a role the models do not list; writes maps it to Qt::UserRole
    // + 40.
    QTest::newRow("unlisted role") << false << 0 << "" << QVariant(1) << false << QStringList{};
}

void TestMixerModels::writes()
{
    QFETCH(bool, onSections);
    QFETCH(int, row);
    QFETCH(QString, role);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QStringList, log);
    // A fresh recorder per row, so the log holds only what this one write raised.
    Recorder recorder(*sections_, *tracks_);
    QAbstractItemModel* model = onSections ? static_cast<QAbstractItemModel*>(sections_.get())
                                           : static_cast<QAbstractItemModel*>(tracks_.get());
    // key() falls back to -1 for a role name the model does not list, which fails the row at once
    // rather than writing some other role.
    const int roleNumber = role.isEmpty() ? Qt::UserRole + 40 : model->roleNames().key(role.toUtf8(), -1);
    QVERIFY(roleNumber != -1);
    // Rows out of range, such as 3 or -1, become an invalid QModelIndex, so the refusal tested is
    // the model's check of the index.
    const QModelIndex index = row >= 0 && row < model->rowCount() ? model->index(row, 0) : QModelIndex();
    QCOMPARE(model->setData(index, value, roleNumber), accepted);
    QCOMPARE(recorder.log, log);
    // Only the track mute is written twice, to show that an equal value is neither dropped nor
    // reported with fewer notices.
    if (accepted && roleNumber == MixerTracksModel::IsMutedRole && !onSections) {
        // The same value again is stored and requested again, with both notices.
        recorder.log.clear();
        QVERIFY(model->setData(index, value, roleNumber));
        QCOMPARE(recorder.log, log);
    }
    // Comparing as text lets bool, int, double and string values be checked alike, e.g. true
    // against "true"; the volume role is left to volumeToLinearGain, which reads it back as float.
    if (accepted && roleNumber != MixerTracksModel::VolumeScaledDbRole)
        QCOMPARE(model->data(index, roleNumber).toString(), value.toString());
}

void TestMixerModels::volumeToLinearGain_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("gain");
    QTest::newRow("0 dB") << 1.0 << 1.0;
    QTest::newRow("0") << 0.0 << 0.0;
    // Between the ends the gain is checked within a relative 1e-4: for 0.136008 that allows about
    // 1.4e-5 either way.
    QTest::newRow("0.5") << 0.5 << 0.136008;
    QTest::newRow("-6 dB") << 0.7866278611 << 0.501187;
    QTest::newRow("-80 dB") << 0.04076220398 << 0.0001;
}

void TestMixerModels::volumeToLinearGain()
{
    QFETCH(double, position);
    QFETCH(double, gain);
    // Every row writes the volume of track row 0, id 40.
    Recorder recorder(*sections_, *tracks_);
    const QModelIndex row = tracks_->index(0);
    // A repeated write is stored and requested again.
    QVERIFY(tracks_->setData(row, position, MixerTracksModel::VolumeScaledDbRole));
    QVERIFY(tracks_->setData(row, position, MixerTracksModel::VolumeScaledDbRole));
    // Both writes raised a request, so a repeated position is not swallowed; only the first gain
    // is compared.
    QCOMPARE(recorder.gains.size(), 2);
    // 0 and 1 are compared exactly, since the relative bound would be zero at a gain of 0.
    if (gain == 0.0 || gain == 1.0)
        QCOMPARE(recorder.gains[0], gain);
    else
        QVERIFY2(std::abs(recorder.gains[0] - gain) < gain * 1e-4, qPrintable(QString::number(recorder.gains[0], 'g', 10)));
    // The role keeps the position, not the gain.
    QCOMPARE(tracks_->data(row, MixerTracksModel::VolumeScaledDbRole).toFloat(), static_cast<float>(position));
}

void TestMixerModels::objectRolesAndAnEmptyModel()
{
    // The object roles hand out the models themselves as QObject pointers.
    QCOMPARE(sections_->data(sections_->index(0), MixerModel::TracksModelRole).value<QObject*>(), tracks_.get());
    QCOMPARE(tracks_->data(tracks_->index(0), MixerTracksModel::InstrumentModelRole).value<QObject*>(),
             instruments_.get());
    MixerModel empty;
    MixerTracksModel emptyTracks;
    QCOMPARE(empty.rowCount(), 0);
    // A valid parent index (from another model here) has no rows under it.
    QCOMPARE(empty.rowCount(sections_->index(0)), 0);
    // index(0) of an empty model is invalid, so data gives an invalid QVariant rather than
    // failing.
    QVERIFY(!empty.data(empty.index(0), MixerModel::NameRole).isValid());
    QVERIFY(!emptyTracks.data(emptyTracks.index(0), MixerTracksModel::NameRole).isValid());
    // A role outside the track roles reads as an invalid QVariant.
    QVERIFY(!tracks_->data(tracks_->index(0), Qt::UserRole + 10).isValid());
    // An index of another model is not a row of this one.
    QVERIFY(!tracks_->setData(sections_->index(0), true, MixerTracksModel::IsMutedRole));
}

void TestMixerModels::hostFillsClearsAndFollowsQuietly()
{
    MixerModel sections;
    MixerTracksModel tracks;
    // The testers check each model's signals and counts on every change and fail the test through
    // QtTest.
    QAbstractItemModelTester sectionTester(&sections, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester trackTester(&tracks, QAbstractItemModelTester::FailureReportingMode::QtTest);
    MixerSectionItem band(QStringLiteral("Band"), QStringLiteral("The rhythm section"), &tracks);
    // The spy is on the tracks model only, so it counts the two AppendTrack calls and not
    // AppendSection.
    QSignalSpy inserted(&tracks, &QAbstractItemModel::rowsInserted);
    sections.AppendSection(&band);
    tracks.AppendTrack(std::make_unique<MixerTrackItem>(QStringLiteral("Bass"), 7));
    tracks.AppendTrack(std::make_unique<MixerTrackItem>(QStringLiteral("Keys"), 9));
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(tracks.RowOfTrack(9), 1);
    // RowOfTrack maps a track id to its row, and gives -1 for an id no track has.
    QCOMPARE(tracks.RowOfTrack(10), -1);

    // The recorder is made after filling, so appends stay out of the log, and what follows shows
    // that UpdateShown raises notices but no requests.
    Recorder recorder(sections, tracks);
    QVERIFY(tracks.UpdateShown(1, MixerTracksModel::VolumeScaledDbRole, 0.25));
    QVERIFY(tracks.UpdateShown(1, MixerTracksModel::IsMutedRole, true));
    QVERIFY(sections.UpdateShown(0, MixerModel::IsSoloRole, true));
    // Row 2 is past the two tracks.
    QVERIFY(!tracks.UpdateShown(2, MixerTracksModel::PanRole, 0.5));
    QVERIFY(!sections.UpdateShown(0, MixerModel::TracksModelRole, 0));
    // Several roles of a track in one notice; one role that cannot be written refuses them all.
    QVERIFY(tracks.UpdateShown(0, {{MixerTracksModel::VolumeScaledDbRole, 0.5}, {MixerTracksModel::PanRole, -1.0}}));
    // The refused pair includes a pan of 1.0, yet pan stays -1.0 from the accepted pair: nothing
    // of a refused update is stored.
    QVERIFY(!tracks.UpdateShown(0, {{MixerTracksModel::PanRole, 1.0}, {MixerTracksModel::InstrumentModelRole, 0}}));
    QCOMPARE(tracks.Track(0)->pan, -1.0f);
    QCOMPARE(recorder.log, (QStringList{"changed tracks 1 [259]", "changed tracks 1 [257]", "changed sections 0 [259]",
                                        "changed tracks 0 [259,260]"}));
    QCOMPARE(tracks.Track(1)->volumeScaledDb, 0.25f);
    QVERIFY(band.isSolo());

    QSignalSpy reset(&tracks, &QAbstractItemModel::modelReset);
    // Only the tracks model is spied on, so one reset counts its Clear alone.
    tracks.Clear();
    sections.Clear();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(tracks.rowCount(), 0);
    QCOMPARE(sections.rowCount(), 0);
}

void TestMixerModels::whoDeletesWhat()
{
    auto tracks = std::make_unique<MixerTracksModel>();
    auto owned = std::make_unique<MixerTrackItem>(QStringLiteral("Bass"), 1);
    // QPointer turns null once the track is deleted, which is how the last check sees the tracks
    // model delete it.
    QPointer<MixerTrackItem> track = owned.get();
    tracks->AppendTrack(std::move(owned));
    auto section = std::make_unique<MixerSectionItem>(QStringLiteral("Band"), QString(), tracks.get());
    {
        MixerModel sections;
        sections.AppendSection(section.get());
    }
    QVERIFY2(section->name() == QStringLiteral("Band"), "the sections model leaves its sections alive");
    tracks.reset();
    QVERIFY2(track.isNull(), "the tracks model deletes its tracks");
}

CORVANE_TEST_CLASS(TestMixerModels)
#include "tst_mixer_models.moc"
