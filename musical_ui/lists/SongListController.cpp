/*
 * Connects the song list view to the player engine. The constructor copies the engine's song
 * numbers, names and attacca states into an owned model and hands it to the view. Row clicks load
 * songs through the engine, and state-icon clicks cycle the model's state and re-emit it with the
 * new value as AttaccaStateChanged. SelectSong and UpdateAttaccaStates carry the engine's changes
 * back to the view.
 */
#include "SongListController.h"

#include "SongListModel.h"
#include "TimelineMetaTypes.h"
#include "zarn_player_core/Interface.h"

#include <QVariant>

#include <iostream>
#include <vector>

namespace zarn::qt {

SongListController::SongListController(QObject* view, Interface* engine)
    : QmlController(view, nullptr), player_(engine), view_(view)
{
    // Runs before the view receives the model pointer and before any signal carrying std::string
    // or UInt8 goes out.
    RegisterTimelineMetaTypes();
    std::vector<SongListRow> rows;
    if (player_) {
        // Rows follow the iteration order of the engine's names-by-number container;
        // UpdateAttaccaStates walks the same container again so that state i belongs to row i.
        for (const auto& [number, name] : player_->GetSongNamesBySongNumber())
            rows.push_back(SongListRow{number, name, player_->GetAttacca(number)});
    }
    model_ = std::make_unique<SongListModel>(std::move(rows));

    // Without a view the model is still built, so GetModel and the state updates keep working.
    if (!qmlObject_)
        return;
    qmlObject_->setProperty("model", QVariant::fromValue(model_.get()));
    connect(qmlObject_, SIGNAL(itemClicked(int)), this, SLOT(ItemClicked_(int)));
    connect(qmlObject_, SIGNAL(attaccaStateChanged(QString)), this, SLOT(AttaccaStateChanged_(QString)));
}

SongListController::~SongListController()
{
    if (view_)
        view_->setProperty("model", QVariant());
}

void SongListController::ItemClicked_(int index)
{
    std::cout << "Index Changed: " << index << std::endl;
    // A negative index such as -1, an index past the list, or any click while there is no engine,
    // is ignored.
    if (index < 0 || index >= model_->rowCount() || !player_)
        return;
    const std::string songNumber = model_->GetSongNumber(index);
    // Clicking the song that is already loaded does not reload it.
    if (songNumber != player_->GetCurrentSongNumber())
        player_->LoadSong(songNumber);
}

void SongListController::AttaccaStateChanged_(QString songNumber)
{
    const std::string number = songNumber.toStdString();
    // Not a change at all: the relay would otherwise tell the engine to make the song "plays".
    if (model_->FindSongRow(number) == model_->rowCount()) {
        std::cerr << "Invalid index for attacca state change.";
        return;
    }
    const UInt8 state = model_->CycleAttaccaState(number);
    std::cout << "New state = " << SongListModel::StatusText(state).toStdString() << std::endl;
    // The emitted state is the model's new one; CycleAttaccaState has already redrawn the row.
    emit AttaccaStateChanged(number, state);
}

void SongListController::SelectSong(const std::string& songNumber)
{
    int row = model_->FindSongRow(songNumber);
    // A result of rowCount() means the song is not listed; -1 makes the view show no current row.
    if (row == model_->rowCount())
        row = -1;
    if (!qmlObject_)
        return;
    // Writing the same index again is skipped, so nothing changes in the view when the loaded song
    // is already current.
    if (qmlObject_->property("currentIndex").toInt() == row) {
        std::cout << "Already at loaded song index" << std::endl;
        return;
    }
    // Only this controller's signals are held back during the write; the view's own signals still
    // go out.
    blockSignals(true);
    qmlObject_->setProperty("currentIndex", row);
    blockSignals(false);
    std::cout << "Setting to New Index!" << std::endl;
}

void SongListController::UpdateAttaccaStates()
{
    if (!player_)
        return;
    std::vector<UInt8> states;
    // States are gathered in the engine's song order, matching the rows the constructor built;
    // SetAttaccaStates uses no more of them than there are rows.
    for (const auto& entry : player_->GetSongNamesBySongNumber())
        states.push_back(player_->GetAttacca(entry.first));
    model_->SetAttaccaStates(states);
}

} // namespace zarn::qt
