/*
 * Drives MidiCommandCenter through a fake input backend that the center owns, while the test keeps
 * a raw pointer to it for pushing messages and checking which source was opened. Log records what
 * the four handlers report: any input, a learned id with its packed message, canceled learn ids
 * and triggered commands. Each center stores its assignments in a JSON file in a temporary folder,
 * and init removes that file before every slot so that no slot reads another's storage. The last
 * slot uses the real backend and runs only on machines without a sequencer.
 */
#include "FakeMidiInputBackend.h"
#include "MidiCommandCenter.h"
#include "RtMidiInputBackend.h"

#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <fstream>

using namespace zarn::midi;

namespace {

struct Log
{
    int anyInput = 0;
    std::vector<std::pair<int, int>> learned;
    std::vector<int> canceled;
    std::vector<int> commands;

    // The lambdas capture this, so the Log must outlive any center given these handlers; their
    // order must match the member order of MidiCommandCenter::Handlers.
    MidiCommandCenter::Handlers Handlers()
    {
        return {[this] { ++anyInput; }, [this](uint8_t id, int packed) { learned.emplace_back(id, packed); },
                [this](uint8_t id) { canceled.push_back(id); }, [this](uint8_t id) { commands.push_back(id); }};
    }
};

} // namespace

class TestMidiCommandCenter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::string File() const { return (dir_.path() + "/midi_commands.json").toStdString(); }

private slots:
    // init runs before each slot, so every center starts with no stored file.
    void init() { QFile::remove(QString::fromStdString(File())); }

    void sourcesAndSelection()
    {
        auto fake = std::make_unique<FakeMidiInputBackend>(std::vector<std::string>{"first", "second"});
        // The pointer is taken before the move hands ownership to the center; it is valid only
        // while the center lives.
        auto* backend = fake.get();
        Log log;
        MidiCommandCenter center(std::move(fake), File(), log.Handlers());
        const auto sources = center.GetSources();
        QCOMPARE(sources.size(), size_t(2));
        QCOMPARE(sources[1].GetSourceName(), std::string("second"));
        QVERIFY(!center.HasSource());
        // Indexes 5 and -1 are both outside the two sources and are ignored, so HasSource stays
        // false.
        center.SetSource(5);
        center.SetSource(-1);
        QVERIFY(!center.HasSource());
        center.SetSource(1);
        QVERIFY(center.HasSource());
        QCOMPARE(int(center.ConnectedIndex()), 1);
        QCOMPARE(backend->OpenIndex(), 1);
    }

    void learnMatchAndCancel()
    {
        auto fake = std::make_unique<FakeMidiInputBackend>(std::vector<std::string>{"pad"});
        auto* backend = fake.get();
        Log log;
        MidiCommandCenter center(std::move(fake), File(), log.Handlers());
        center.SetSource(0);

        center.Learn(5, 0.0);
        QVERIFY(center.IsLearning(5));
        QVERIFY(backend->Send({0x91, 60, 100})); // note-on, channel 2, middle C
        QCOMPARE(log.anyInput, 1);
        QCOMPARE(log.learned.size(), size_t(1));
        QCOMPARE(log.learned[0].first, 5);
        // Packed as id, status and note, one byte each: 5, 0x91 and 60 (0x3C) give 0x05913C.
        QCOMPARE(log.learned[0].second, 0x05913C);
        QVERIFY(!center.IsLearning(5));
        // The channel is split from the status: 0x91 is stored as status 0x90 with channel 1.
        QCOMPARE(center.Learned().at(5), (MidiCommandRecord{0x90, 1, 60}));

        // The same message now triggers the command; its release and other channels do not.
        backend->Send({0x91, 60, 100});
        // A note-on with velocity 0 is a release and triggers nothing; every message still counts
        // as input, so the learn message and these four make 5.
        backend->Send({0x91, 60, 0});
        backend->Send({0x92, 60, 100});
        backend->Send({0xE0, 0, 64}); // pitch bend: not a command status
        QCOMPARE(log.commands, (std::vector<int>{5}));
        QCOMPARE(log.anyInput, 5);

        // A second learn request cancels the first; so does the timeout.
        center.Learn(1, 10.0);
        center.Learn(2, 11.0);
        QCOMPARE(log.canceled, (std::vector<int>{1}));
        center.ExpireLearning(40.0);
        QVERIFY(center.IsLearning(2));
        center.ExpireLearning(41.0);
        QCOMPARE(log.canceled, (std::vector<int>{1, 2}));
        QVERIFY(!center.IsLearning(2));

        // Learning a message another command had takes it over and reports the loss.
        center.Learn(3, 50.0);
        backend->Send({0x91, 60, 90});
        // Command 5 loses its message to command 3, and the loss arrives through the cancel
        // handler.
        QCOMPARE(log.canceled, (std::vector<int>{1, 2, 5}));
        QCOMPARE(center.Learned().count(5), size_t(0));
        QCOMPARE(center.Learned().at(3).note, uint8_t(60));
    }

    void manualAssignmentIsCheckedAndStored()
    {
        Log log;
        {
            // The inner scope ends the first center before the second one reads the same file.
            MidiCommandCenter center(std::make_unique<FakeMidiInputBackend>(std::vector<std::string>{}), File(),
                                     log.Handlers());
            center.SetCommand(1, 0xB0, 15, 64);
            center.SetCommand(9, 0xC0, 0, 3);
            // Ids up to 200, status 0x80, channel 16 and note 128 are each refused with an
            // exception; the two valid assignments made before stay stored.
            QVERIFY_EXCEPTION_THROWN(center.SetCommand(200, 0x90, 0, 1), std::invalid_argument);
            QVERIFY_EXCEPTION_THROWN(center.SetCommand(1, 0x80, 0, 1), std::invalid_argument);
            QVERIFY_EXCEPTION_THROWN(center.SetCommand(1, 0x90, 16, 1), std::invalid_argument);
            QVERIFY_EXCEPTION_THROWN(center.SetCommand(1, 0x90, 0, 128), std::invalid_argument);
            QVERIFY(center.LastStorageProblem().empty());
        }
        MidiCommandCenter reread(std::make_unique<FakeMidiInputBackend>(std::vector<std::string>{}), File(),
                                 log.Handlers());
        const auto learned = reread.Learned();
        QCOMPARE(learned.size(), size_t(2));
        QCOMPARE(learned.at(1), (MidiCommandRecord{0xB0, 15, 64}));
        QCOMPARE(learned.at(9), (MidiCommandRecord{0xC0, 0, 3}));
    }

    void unreadableStorageStartsEmpty()
    {
        // Malformed JSON leaves the center empty and reports a storage problem instead of
        // throwing.
        std::ofstream(File()) << "{ not json";
        Log log;
        MidiCommandCenter center(std::make_unique<FakeMidiInputBackend>(std::vector<std::string>{}), File(),
                                 log.Handlers());
        QVERIFY(center.Learned().empty());
        QVERIFY(!center.LastStorageProblem().empty());
    }

    void shutdownEndsHandlers()
    {
        auto fake = std::make_unique<FakeMidiInputBackend>(std::vector<std::string>{"pad"});
        auto* backend = fake.get();
        Log log;
        MidiCommandCenter center(std::move(fake), File(), log.Handlers());
        center.SetSource(0);
        // After Shutdown the backend refuses messages, and even a direct HandleMessage call
        // reaches no handler.
        center.Shutdown();
        QVERIFY(!backend->Send({0x90, 1, 1}));
        center.HandleMessage({0x90, 1, 1});
        QCOMPARE(log.anyInput, 0);
    }

    void systemInputWithoutSequencerIsEmptyAndQuiet()
    {
        RtMidiInputBackend backend;
        // Only the case without a sequencer is checked, so the slot skips when one exists.
        if (backend.Available())
            QSKIP("This machine has an ALSA sequencer.");
        QVERIFY(backend.SourceNames().empty());
        QVERIFY(!backend.Open(0, {}));
        backend.Close();
    }
};

CORVANE_GUILESS_TEST_CLASS(TestMidiCommandCenter)
#include "tst_midi_command_center.moc"
