/*
 * Runs the MIDI Manager window. The constructor loads the window, checks the settings, builds one
 * row controller per command the engine names (seeded with its learned assignment and learning
 * state) under the window's command column, connects the source picker and fills the source list.
 * The engine's learned and cancelled reports arrive through MidiLearned and MidiUnlearned, which
 * find the row by command id and rewrite it. A source pick goes to the engine, and its name goes
 * to the general settings. Every row's `error` is forwarded through this controller's own `error`.
 */
#include "MidiManagerController.h"

#include "AppSettings.h"
#include "Interface.h"
#include "ShowManager.h"

#include <QJSValue>
#include <QQmlProperty>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <stdexcept>
#include <utility>

namespace zarn::qt {

namespace {

const QUrl kWindowUrl(QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/MidiManager.qml"));

// The row's pickers are written with `initializing` on; it goes off again even when a write
// fails half way, so the row does not stay deaf to the operator.
class Initializing
{
public:
    // The guard switches `initializing` on when it is made and off in its destructor, so leaving
    // by an exception still frees the row.
    explicit Initializing(MidiManagerCommandController& row) : row_(row) { row_.SetInitializing(true); }
    ~Initializing() { row_.SetInitializing(false); }
    Initializing(const Initializing&) = delete;
    Initializing& operator=(const Initializing&) = delete;

private:
    MidiManagerCommandController& row_;
};

} // namespace

MidiManagerController::MidiManagerController(QQmlEngine* engine, std::shared_ptr<zarn::ShowManager> showManager,
                                             std::shared_ptr<zarn::AppSettings> settings, QObject* parent)
    : QmlController(engine, kWindowUrl, parent, true, {})
    , showManager_(std::move(showManager))
    , settings_(std::move(settings))
{
    QObject* window = qmlObject_;
    if (!window)
        throw std::runtime_error("The MIDI Manager window could not be loaded from "
                                 + kWindowUrl.toString().toStdString() + ".");
    if (!settings_)
        throw std::runtime_error("The general settings are not available.");
    const std::shared_ptr<Interface> player = Engine();
    BuildRows(*player);
    connect(window, SIGNAL(sourceSelected(int)), this, SLOT(onSourceSelected_(int)), Qt::UniqueConnection);
    ShowSources(*player);
}

MidiManagerController::~MidiManagerController()
{
    // The rows' items hang in this window's column: they go first.
    commandRows_.clear();
}

std::shared_ptr<Interface> MidiManagerController::Engine() const
{
    std::shared_ptr<Interface> engine = showManager_ ? showManager_->GetPlayer() : nullptr;
    if (!engine)
        throw std::runtime_error(MidiManagerCommandController::kNoShow);
    return engine;
}

template <class Work>
void MidiManagerController::Reporting(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        emit error(e.what(), MidiManagerCommandController::kErrorTitle);
    } catch (...) {
        emit error("An unknown error occurred.", MidiManagerCommandController::kErrorTitle);
    }
}

void MidiManagerController::BuildRows(Interface& engine)
{
    // Each id in `names` gets a row; an id missing from `learned` starts not learned, with status,
    // channel and note all -1.
    const auto names = engine.GetCommandNames();
    const auto learned = engine.GetLearnedCommands();
    auto* column = qmlObject_->property("commandColumnObject").value<QObject*>();
    // The old rows are destroyed first, so a rebuild never holds two rows for one id.
    commandRows_.clear();
    for (const auto& [id, name] : names) {
        bool isLearned = false;
        int status = -1, channel = -1, note = -1;
        if (const auto found = learned.find(id); found != learned.end()) {
            isLearned = true;
            status = found->second.status;
            channel = found->second.channel;
            note = found->second.note;
        }
        const bool learning = engine.IsMidiCommandLearning(id);
        // Example: command 3 learned as status 144, channel 0, note 60 gets a row showing those
        // values, marked learned. A row constructor that throws leaves this constructor by the
        // same exception.
        auto row = std::make_unique<MidiManagerCommandController>(engine_, showManager_, int(id),
                                                                  QString::fromStdString(name), isLearned, learning,
                                                                  status, channel, note, column);
        // Signal-to-signal: a row's failure reaches whoever listens to the window's `error`.
        connect(row.get(), &QmlController::error, this, &QmlController::error);
        commandRows_.push_back(std::move(row));
    }
}

void MidiManagerController::ShowSources(Interface& engine)
{
    QObject* window = qmlObject_;
    QStringList names;
    for (const MidiEndPoint& source : engine.GetMidiSources())
        names.append(QString::fromStdString(source.GetSourceName()));
    window->setProperty("sourceModel", names);
    if (names.isEmpty()) {
        // Nothing to choose: the box says why, and the engine is not told anything.
        const std::string problem = engine.GetMidiProblem();
        window->setProperty("noSourceText", problem.empty() ? QString::fromLatin1(kNoMidiInput)
                                                            : QString::fromStdString(problem));
    } else {
        // Example: with the saved name second in ["Port A", "Port B"] the index is 1; a saved
        // source that is no longer listed falls back to 0, the first one.
        const qsizetype saved = names.indexOf(settings_->currentMidiSourceName);
        const int index = saved >= 0 ? static_cast<int>(saved) : 0;
        window->setProperty("sourceIndex", index);
        // The settings are not rewritten here, only when the operator picks a source in
        // onSourceSelected_.
        engine.SetMidiSource(index);
    }
    // The engine's own connected index then replaces the picked one. `sourceStatus` is only ever
    // set true, never false.
    if (engine.HasMidiSource()) {
        window->setProperty("sourceIndex", int(engine.GetConnectedSourceIndex()));
        window->setProperty("sourceStatus", true);
    }
}

MidiManagerCommandController* MidiManagerController::FindRow(int commandId) const
{
    // Linear search; the first row with the id wins.
    for (const auto& row : commandRows_) {
        if (row->GetCommandId() == commandId)
            return row.get();
    }
    return nullptr;
}

void MidiManagerController::MidiLearned(int commandId, int midiStatus, int channel, int note)
{
    Reporting([&] {
        // A report for a command without a row (the engine knows more commands than it did
        // when the window was made) has nothing to show.
        MidiManagerCommandController* row = FindRow(commandId);
        if (!row)
            return;
        // The guard lives until the lambda returns, so `initializing` goes off even when
        // SetCommandValues throws while asking the engine for the status index.
        Initializing quiet(*row);
        row->SetCommandValues(midiStatus, channel, note, true, false, true);
    });
}

void MidiManagerController::MidiUnlearned(int commandId)
{
    Reporting([&] {
        // ClearCommand switches `initializing` on and off itself.
        if (MidiManagerCommandController* row = FindRow(commandId))
            row->ClearCommand();
    });
}

void MidiManagerController::onSourceSelected_(int index)
{
    Reporting([&] {
        // The engine is told first, so if it throws, no name is saved.
        Engine()->SetMidiSource(index);
        // The list is read back from the item, and a JS array is converted through QJSValue, so
        // toStringList works whether it holds a QStringList or a JS array.
        QVariant model = QQmlProperty::read(qmlObject_, QStringLiteral("sourceModel"));
        if (model.metaType() == QMetaType::fromType<QJSValue>())
            model = model.value<QJSValue>().toVariant();
        const QStringList names = model.toStringList();
        // An out-of-range index, e.g. -1 with nothing chosen, has still been sent to the engine,
        // but no name is stored.
        if (index < 0 || index >= names.size())
            return;
        settings_->currentMidiSourceName = names.at(index);
        // When Save fails, the in-memory name stays changed, and Reporting turns the throw into an
        // `error` signal.
        if (!settings_->Save())
            throw std::runtime_error("The chosen MIDI source could not be saved in the general settings.");
    });
}

} // namespace zarn::qt
