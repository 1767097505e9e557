#include "TimelineGrid.h"

#include "SoftwareNodePainter.h"

#include <QAbstractAnimation>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTransformNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zarn::qt {

// Drives the fades from the animation clock that drives the window's QML animations.
class TimelineGridFadeClock : public QAbstractAnimation
{
public:
    explicit TimelineGridFadeClock(TimelineGrid& grid) : grid_(grid) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int now) override { grid_.AdvanceFades(now); }

private:
    TimelineGrid& grid_;
};

namespace {

// One line as the software renderer paints it (it draws no custom geometry). Each line in
// view has a node of its own, as each line had an item of its own: the renderer repaints
// what lies under and over a changed node within that node's bounds only, so a fading line
// must not make the whole strip's node dirty (an opaque hairline above it, the playhead,
// would be painted over and not painted again).
class PaintedLineNode : public QSGRenderNode
{
public:
    PaintedLineNode(QQuickWindow* window, int line) : line(line), window_(window) {}

    void render(const RenderState* state) override
    {
        QPainter* painter = SoftwareNodePainter(window_, *this, state);
        if (!painter)
            return;
        painter->fillRect(stroke, color);
        if (!endStroke.isEmpty())
            painter->fillRect(endStroke, color);
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return endStroke.isEmpty() ? stroke : stroke.united(endStroke); }

    // Whether it changed.
    bool Set(const QRectF& newStroke, const QRectF& newEndStroke, const QColor& newColor)
    {
        if (newStroke == stroke && newEndStroke == endStroke && newColor == color)
            return false;
        stroke = newStroke;
        endStroke = newEndStroke;
        color = newColor;
        return true;
    }

    const int line;

private:
    QQuickWindow* window_;
    QRectF stroke;
    QRectF endStroke;
    QColor color;
};

// The strip's dark grey lightened, as TimeBar.qml lightens it for the labels.
QColor Lighter(int percent)
{
    return QColor(0x28, 0x28, 0x28).lighter(percent);
}

int Whole(double pixels)
{
    // As a QML real read as an int: to the nearest.
    return qRound(pixels);
}

} // namespace

TimelineGrid::TimelineGrid(QQuickItem* parent)
    : QQuickItem(parent), clock_(std::make_unique<TimelineGridFadeClock>(*this))
{
    setFlag(ItemHasContents, true);
}

TimelineGrid::~TimelineGrid()
{
    clock_->stop();
}

QColor TimelineGrid::BarColor()
{
    return Lighter(200);
}

QColor TimelineGrid::BeatColor()
{
    return Lighter(130);
}

void TimelineGrid::setLabelDelegate(QQmlComponent* delegate)
{
    if (labelDelegate_ == delegate)
        return;
    labelDelegate_ = delegate;
    for (QQuickItem* item : pool_)
        item->deleteLater();
    pool_.clear();
    poolLine_.clear();
    for (State& state : states_)
        state.slot = -1;
    // Its labels may have another font: measured again.
    metrics_.reset();
    widthCache_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        labelWidths_[i] = LabelWidth(lines_[i].label);
    if (!lines_.empty())
        LayoutLabels(true);
    emit labelDelegateChanged();
    polish();
}

void TimelineGrid::setVisibleX(qreal x)
{
    if (x == visibleX_)
        return;
    visibleX_ = x;
    emit visibleXChanged();
    polish();
    // The software renderer paints the lines in view only.
    update();
}

void TimelineGrid::setVisibleWidth(qreal width)
{
    if (width == visibleWidth_)
        return;
    visibleWidth_ = width;
    emit visibleWidthChanged();
    polish();
    update();
}

void TimelineGrid::SetLines(std::vector<Line> lines, double scale)
{
    for (int slot = 0; slot < static_cast<int>(pool_.size()); ++slot)
        ReleaseSlot(slot);
    if (runningFades_ > 0)
        clock_->stop();
    runningFades_ = 0;
    lines_ = std::move(lines);
    const bool scaleChanged = scale != viewScale_;
    viewScale_ = scale;
    states_.assign(lines_.size(), State{});
    labelWidths_.resize(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        labelWidths_[i] = LabelWidth(lines_[i].label);
        // Beat lines are drawn from scale 1.0 up.
        if (!lines_[i].isBar)
            states_[i].itemVisible = scale >= 1.0;
    }
    LayoutLabels(true);
    if (scaleChanged)
        emit viewScaleChanged();
    emit linesChanged();
    ContentChanged();
}

void TimelineGrid::SetViewScale(double scale, bool immediate)
{
    if (scale == viewScale_)
        return;
    viewScale_ = scale;
    const bool beatsShown = scale >= 1.0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].isBar)
            continue;
        if (immediate)
            SetVisible(static_cast<int>(i), beatsShown);
        else if (beatsShown)
            FadeIn(static_cast<int>(i));
        else
            FadeOut(static_cast<int>(i));
    }
    LayoutLabels(immediate);
    emit viewScaleChanged();
    ContentChanged();
}

void TimelineGrid::LayoutLabels(bool immediate)
{
    int lastShown = -1;
    bool groupHidden = false;
    std::vector<int> pendingBeats;
    const int count = static_cast<int>(lines_.size());
    for (int i = 0; i < count; ++i) {
        if (lines_[i].isBar) {
            // The beats of one bar show their labels all or none.
            for (int beat : pendingBeats)
                states_[beat].showLabel = !groupHidden;
            pendingBeats.clear();
            groupHidden = false;
        } else {
            pendingBeats.push_back(i);
        }
        if (PlaceLabel(lastShown, i, i + 1 == count, immediate))
            groupHidden = true;
    }
    ContentChanged();
}

// Decides whether line i's label fits after lastShown's and applies the decision; true when
// it hid a beat's label.
bool TimelineGrid::PlaceLabel(int& lastShown, int i, bool isLast, bool immediate)
{
    std::pair<int, bool> decisions[2];
    int decided = 0;
    if (lastShown < 0) {
        decisions[decided++] = {i, true};
        lastShown = i;
    } else {
        const bool bothBars = lines_[lastShown].isBar && lines_[i].isBar;
        const double gap = bothBars ? kLabelSpacing / 1.0 : kLabelSpacing / 5.0;
        const bool tooClose = static_cast<double>(RightEdge(lastShown)) + gap >= static_cast<double>(X(i));
        if (!tooClose) {
            decisions[decided++] = {i, true};
            lastShown = i;
        } else if (isLast || (lines_[i].isBar && !lines_[lastShown].isBar)) {
            decisions[decided++] = {i, true};
            decisions[decided++] = {lastShown, false};
            lastShown = i;
        } else {
            decisions[decided++] = {i, false};
        }
    }

    bool hidBeat = false;
    for (int d = 0; d < decided; ++d) {
        const auto [line, show] = decisions[d];
        bool visible = true;
        if (show) {
            states_[line].showLabel = true;
        } else if (lines_[line].isBar) {
            visible = false;
        } else {
            states_[line].showLabel = false;
            hidBeat = true;
            visible = viewScale_ >= 1.0;
        }
        if (immediate)
            SetVisible(line, visible);
        else if (visible)
            FadeIn(line);
        else
            FadeOut(line);
    }
    return hidBeat;
}

void TimelineGrid::SetVisible(int i, bool visible)
{
    states_[i].itemVisible = visible;
}

void TimelineGrid::FadeIn(int i)
{
    // Beat lines come back only from scale 1.0 up.
    if (!lines_[i].isBar && viewScale_ < 1.0)
        return;
    State& s = states_[i];
    // Every zoom step fades in every shown line: one already fully shown has nothing to do.
    if (!s.fading && s.itemVisible && s.lineVisible && s.opacity == 1.0)
        return;
    s.itemVisible = true;
    s.lineVisible = true;
    StartFade(i, 1.0, false);
}

void TimelineGrid::FadeOut(int i)
{
    if (states_[i].opacity == 0.0)
        return;
    StartFade(i, 0.0, true);
}

// A fade runs from the opacity the line has now, whatever the distance, for the whole time.
void TimelineGrid::StartFade(int i, double to, bool out)
{
    State& s = states_[i];
    if (!s.fading)
        ++runningFades_;
    // Counted first: starting the clock ticks it at once.
    if (clock_->state() != QAbstractAnimation::Running)
        clock_->start();
    s.fading = true;
    s.fadingOut = out;
    s.fadeFrom = s.opacity;
    s.fadeTo = to;
    s.fadeStart = clock_->currentTime();
}

void TimelineGrid::AdvanceFades(int now)
{
    if (runningFades_ == 0) {
        clock_->stop();
        return;
    }
    for (State& s : states_) {
        if (!s.fading)
            continue;
        const double t = std::clamp(double(now - s.fadeStart) / kFadeMilliseconds, 0.0, 1.0);
        s.opacity = s.fadeFrom + (s.fadeTo - s.fadeFrom) * t;
        if (t >= 1.0) {
            s.opacity = s.fadeTo;
            s.fading = false;
            --runningFades_;
            if (s.fadingOut) {
                s.lineVisible = false;
                s.itemVisible = false;
            }
        }
    }
    ContentChanged();
    if (runningFades_ == 0)
        clock_->stop();
}

double TimelineGrid::Opacity(std::size_t i) const
{
    const State& s = states_.at(i);
    return s.itemVisible && s.lineVisible ? s.opacity : 0.0;
}

int TimelineGrid::X(std::size_t i) const
{
    return Whole(lines_[i].basePos * viewScale_);
}

int TimelineGrid::RightEdge(std::size_t i) const
{
    // The label sits 3 pixels after its line and keeps one more free.
    return X(i) + Whole(labelWidths_[i] + 3 + 1);
}

QQuickItem* TimelineGrid::LabelItem(std::size_t i) const
{
    const int slot = states_.at(i).slot;
    return slot >= 0 ? pool_[static_cast<std::size_t>(slot)] : nullptr;
}

double TimelineGrid::LabelWidth(const QString& label)
{
    if (label.isEmpty())
        return 0;
    if (const auto known = widthCache_.constFind(label); known != widthCache_.constEnd())
        return *known;
    if (!metrics_) {
        // The labels' own font: the delegate's text decides, as it draws them.
        QFont font;
        if (QQuickItem* probe = labelDelegate_ ? MakeLabel() : nullptr) {
            font = probe->property("labelFont").value<QFont>();
        } else {
            font = QGuiApplication::font();
            font.setPixelSize(10);
        }
        metrics_.emplace(font);
    }
    const double width = metrics_->horizontalAdvance(label);
    widthCache_.insert(label, width);
    return width;
}

std::size_t TimelineGrid::DrawnRectCount() const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (IsDrawn(i))
            n += lines_[i].isEndBar ? 2 : 1;
    }
    return n;
}

void TimelineGrid::ContentChanged()
{
    geometryDirty_ = true;
    update();
    polish();
}

void TimelineGrid::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        geometryDirty_ = true;
        update();
    }
}

QQuickItem* TimelineGrid::MakeLabel()
{
    QQmlContext* context = labelDelegate_->creationContext();
    if (!context)
        context = qmlContext(this);
    QObject* object = labelDelegate_->beginCreate(context);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        labelDelegate_->completeCreate();
        return nullptr;
    }
    item->setParent(this);
    item->setParentItem(this);
    item->setVisible(false);
    labelDelegate_->completeCreate();
    pool_.push_back(item);
    poolLine_.push_back(-1);
    return item;
}

void TimelineGrid::ReleaseSlot(int slot)
{
    const int line = poolLine_[static_cast<std::size_t>(slot)];
    if (line >= 0 && static_cast<std::size_t>(line) < states_.size())
        states_[static_cast<std::size_t>(line)].slot = -1;
    poolLine_[static_cast<std::size_t>(slot)] = -1;
    pool_[static_cast<std::size_t>(slot)]->setVisible(false);
}

// Hands the pooled labels to the lines whose labels are in view: a line that stays in view
// keeps its label item, so a scroll step only moves the few labels at the edges.
void TimelineGrid::updatePolish()
{
    const double left = visibleX_;
    const double right = visibleX_ + visibleWidth_;
    const bool anyInView = labelDelegate_ && visibleWidth_ > 0;
    auto wanted = [&](std::size_t i) {
        const State& s = states_[i];
        if (!anyInView || !s.showLabel || !s.itemVisible || !s.lineVisible || lines_[i].label.isEmpty())
            return false;
        // The label's box: its line, 3 pixels, the text and one pixel more.
        const double x = lines_[i].basePos * viewScale_;
        return x <= right && x + Whole(labelWidths_[i] + 3 + 1) >= left;
    };

    for (int slot = 0; slot < static_cast<int>(pool_.size()); ++slot) {
        const int line = poolLine_[static_cast<std::size_t>(slot)];
        if (line >= 0 && !wanted(static_cast<std::size_t>(line)))
            ReleaseSlot(slot);
    }
    if (!anyInView)
        return;

    std::size_t nextFree = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!wanted(i))
            continue;
        State& s = states_[i];
        QQuickItem* item = nullptr;
        if (s.slot < 0) {
            while (nextFree < poolLine_.size() && poolLine_[nextFree] >= 0)
                ++nextFree;
            if (nextFree == pool_.size() && !MakeLabel())
                return;
            s.slot = static_cast<int>(nextFree);
            poolLine_[nextFree] = static_cast<int>(i);
            item = pool_[nextFree];
            if (item->property("barLabel").toString() != lines_[i].label)
                item->setProperty("barLabel", lines_[i].label);
            if (item->property("isBar").toBool() != lines_[i].isBar)
                item->setProperty("isBar", lines_[i].isBar);
            item->setVisible(true);
        } else {
            item = pool_[static_cast<std::size_t>(s.slot)];
        }
        item->setX(lines_[i].basePos * viewScale_);
        item->setOpacity(s.opacity);
    }
}

QColor TimelineGrid::DrawnColor(std::size_t i) const
{
    QColor color = lines_[i].isBar ? BarColor() : BeatColor();
    color.setAlphaF(static_cast<float>(Opacity(i)));
    return color;
}

QSGNode* TimelineGrid::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return UpdatePaintedLines(old);
    if (old && !geometryDirty_)
        return old;
    geometryDirty_ = false;

    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(static_cast<int>(DrawnRectCount() * 6));
    QSGGeometry::ColoredPoint2D* v = geometry->vertexDataAsColoredPoint2D();
    const float y0 = 0;
    const auto y1 = static_cast<float>(height());
    auto rect = [&](double left, double width, const QColor& color) {
        // Premultiplied, as the material takes it.
        const float a = color.alphaF();
        const auto premultiplied = [a](int channel) { return static_cast<uchar>(std::lround(channel * a)); };
        const uchar red = premultiplied(color.red());
        const uchar green = premultiplied(color.green());
        const uchar blue = premultiplied(color.blue());
        const auto alpha = static_cast<uchar>(std::lround(255 * a));
        const auto x0 = static_cast<float>(left);
        const auto x1 = static_cast<float>(left + width);
        v[0].set(x0, y0, red, green, blue, alpha);
        v[1].set(x1, y0, red, green, blue, alpha);
        v[2].set(x0, y1, red, green, blue, alpha);
        v[3].set(x1, y0, red, green, blue, alpha);
        v[4].set(x1, y1, red, green, blue, alpha);
        v[5].set(x0, y1, red, green, blue, alpha);
        v += 6;
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!IsDrawn(i))
            continue;
        const QColor color = DrawnColor(i);
        const double x = lines_[i].basePos * viewScale_;
        rect(x, 1, color);
        // The end bar's second, wider stroke.
        if (lines_[i].isEndBar)
            rect(x + 3, 3, color);
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

// The lines in view (and a few pixels either side), a node each; nodes whose line is unchanged
// are left alone, so the renderer repaints only what changed.
QSGNode* TimelineGrid::UpdatePaintedLines(QSGNode* old)
{
    // A transform node (the identity) holds them: the renderer gives a node added later the
    // transform it knows for its parent, and it knows none for a plain node.
    QSGNode* root = old ? old : new QSGTransformNode;
    geometryDirty_ = false;
    constexpr double margin = 8;
    const bool all = visibleWidth_ <= 0;
    const double left = visibleX_ - margin;
    const double right = visibleX_ + visibleWidth_ + margin;
    auto wanted = [&](std::size_t i) {
        if (!IsDrawn(i))
            return false;
        const double x = lines_[i].basePos * viewScale_;
        return all || (x + 6 >= left && x <= right);
    };

    std::vector<PaintedLineNode*> byLine(lines_.size(), nullptr);
    for (QSGNode* child = root->firstChild(); child;) {
        QSGNode* next = child->nextSibling();
        auto* node = static_cast<PaintedLineNode*>(child);
        if (node->line < static_cast<int>(lines_.size()) && wanted(std::size_t(node->line))
            && !byLine[std::size_t(node->line)]) {
            byLine[std::size_t(node->line)] = node;
        } else {
            root->removeChildNode(node);
            delete node;
        }
        child = next;
    }
    const double h = height();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!wanted(i))
            continue;
        PaintedLineNode* node = byLine[i];
        if (!node) {
            node = new PaintedLineNode(window(), static_cast<int>(i));
            root->appendChildNode(node);
        }
        const double x = lines_[i].basePos * viewScale_;
        if (node->Set(QRectF(x, 0, 1, h), lines_[i].isEndBar ? QRectF(x + 3, 0, 3, h) : QRectF(), DrawnColor(i)))
            node->markDirty(QSGNode::DirtyMaterial);
    }
    return root;
}

} // namespace zarn::qt
