#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;

namespace zarn::qt {

class TimelineGridFadeClock;

// The bar and beat lines of the timeline's bars area, as one item: every line of the song is
// in one scene-graph node's geometry, rebuilt when the lines, the scale, the height or a
// line's opacity change. The software renderer draws no custom geometry: there the lines in
// view are painted, a small node each (see UpdatePaintedLines).
// Labels are items made from `labelDelegate` (TimeBar.qml) only for the lines in view
// (`visibleX` and `visibleWidth`, in the grid's coordinates); they are kept in a pool and
// handed to other lines as the view scrolls, so what the grid holds beyond its geometry does
// not grow with the song.
//
// Which labels show is decided over all lines on every scale change: a bar's label needs 20
// pixels after the previous label shown, a beat's 4; a bar whose label does not fit is hidden
// with its line; a beat whose label does not fit keeps its line (above scale 1.0) and the other
// beats of its bar lose their labels with it. Beat lines fade out below scale 1.0 and back in
// above it. Changes of a scale step fade over half a second; a new set of lines is shown at
// once. Positions are units; a line stands at basePos * viewScale pixels.
class TimelineGrid : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent* labelDelegate READ labelDelegate WRITE setLabelDelegate NOTIFY labelDelegateChanged)
    Q_PROPERTY(qreal visibleX READ visibleX WRITE setVisibleX NOTIFY visibleXChanged)
    Q_PROPERTY(qreal visibleWidth READ visibleWidth WRITE setVisibleWidth NOTIFY visibleWidthChanged)
    Q_PROPERTY(double viewScale READ viewScale NOTIFY viewScaleChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)

public:
    struct Line
    {
        int basePos = 0;
        bool isBar = true;
        bool isEndBar = false;
        QString label;
    };

    static constexpr int kFadeMilliseconds = 500;
    static constexpr int kLabelSpacing = 20;

    explicit TimelineGrid(QQuickItem* parent = nullptr);
    ~TimelineGrid() override;

    QQmlComponent* labelDelegate() const { return labelDelegate_; }
    void setLabelDelegate(QQmlComponent* delegate);
    qreal visibleX() const { return visibleX_; }
    void setVisibleX(qreal x);
    qreal visibleWidth() const { return visibleWidth_; }
    void setVisibleWidth(qreal width);
    double viewScale() const { return viewScale_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }

    // A new set of lines, shown at once as they stand at `scale`, labels laid out.
    void SetLines(std::vector<Line> lines, double scale);
    // Does nothing when the scale is the one shown. Otherwise beat lines fade (or, when
    // immediate, switch) at 1.0 and the labels are laid out again.
    void SetViewScale(double scale, bool immediate);
    void LayoutLabels(bool immediate);

    // What one line shows, for the tests and the benchmarks.
    const Line& LineAt(std::size_t i) const { return lines_.at(i); }
    // The share of its colour the line is drawn with now: 0 when it is not drawn.
    double Opacity(std::size_t i) const;
    bool IsDrawn(std::size_t i) const { return Opacity(i) > 0; }
    bool IsFading(std::size_t i) const { return states_.at(i).fading; }
    bool ShowsLabel(std::size_t i) const { return states_.at(i).showLabel; }
    // Where the line stands and where its label (with its margins) ends, in whole pixels.
    int X(std::size_t i) const;
    int RightEdge(std::size_t i) const;
    // The label item a line has now; null when its label is not in view or not shown.
    QQuickItem* LabelItem(std::size_t i) const;
    // Every label item made, shown or kept for later.
    const std::vector<QQuickItem*>& LabelPool() const { return pool_; }
    // The rectangles of the geometry, one per line drawn and one more for the end bar's
    // second stroke.
    std::size_t DrawnRectCount() const;

    static QColor BarColor();
    static QColor BeatColor();

signals:
    void labelDelegateChanged();
    void visibleXChanged();
    void visibleWidthChanged();
    void viewScaleChanged();
    void linesChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    friend class TimelineGridFadeClock;

    // The line and its label as TimeBar.qml showed them: the item's visibility, the line's
    // own visibility (off once a fade-out ends) and its animated opacity.
    struct State
    {
        bool itemVisible = true;
        bool lineVisible = true;
        bool showLabel = true;
        bool fading = false;
        bool fadingOut = false;
        double opacity = 1.0;
        double fadeFrom = 1.0;
        double fadeTo = 1.0;
        int fadeStart = 0;
        int slot = -1; // index into pool_ of its label item
    };

    bool PlaceLabel(int& lastShown, int i, bool isLast, bool immediate);
    void SetVisible(int i, bool visible);
    void FadeIn(int i);
    void FadeOut(int i);
    void StartFade(int i, double to, bool out);
    void AdvanceFades(int now);
    double LabelWidth(const QString& label);
    void ContentChanged();
    void LabelsChanged();
    QQuickItem* MakeLabel();
    QColor DrawnColor(std::size_t i) const;
    QSGNode* UpdatePaintedLines(QSGNode* old);
    void ReleaseSlot(int slot);

    std::vector<Line> lines_;
    std::vector<State> states_;
    std::vector<double> labelWidths_;
    double viewScale_ = 1.0;
    qreal visibleX_ = 0;
    qreal visibleWidth_ = 0;
    QPointer<QQmlComponent> labelDelegate_;
    std::vector<QQuickItem*> pool_;
    std::vector<int> poolLine_; // the line each pooled label shows, -1 when free
    std::optional<QFontMetricsF> metrics_;
    QHash<QString, double> widthCache_;
    std::unique_ptr<TimelineGridFadeClock> clock_;
    int runningFades_ = 0;
    bool geometryDirty_ = true;
};

} // namespace zarn::qt
