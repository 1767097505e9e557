#pragma once

#include "TimelineGrid.h"

#include <QObject>
#include <QPointer>

class QQmlEngine;

namespace zarn::qt {

class EditModel;

// Builds the bar and beat lines and the audio regions of the timeline's bars area from the
// edit model's bars-and-beats index and hands the lines to the area's grid (TimelineGrid),
// which draws them, thins their labels out and follows the view scale.
class BarsBeatsViewController : public QObject
{
    Q_OBJECT

public:
    BarsBeatsViewController(QObject* barsItem, double ticksPerUnit, QQmlEngine* engine,
                            EditModel* editModel, bool audioTailAsFade);
    ~BarsBeatsViewController() override;

    void Rebuild();
    void SetViewScale(double scale, bool immediate);

    // Null when the bars area has no grid.
    TimelineGrid* GetGrid() const { return grid_; }
    double GetViewScale() const { return viewScale_; }

private:
    double viewScale_ = 1.0;
    QQmlEngine* engine_ = nullptr;
    QObject* barsItem_ = nullptr;
    QObject* fadeBox_ = nullptr;
    QPointer<TimelineGrid> grid_;
    EditModel* editModel_ = nullptr;
    double ticksPerUnit_ = 25.0;
    bool audioTailAsFade_ = true;
};

} // namespace zarn::qt
