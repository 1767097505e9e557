#include "BevelLines.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <array>

namespace zarn::qt {

namespace {

struct BevelLine
{
    QRectF rect;
    QColor color;
};

// The lines as the software renderer paints them; it draws no custom geometry.
class BevelLinesNode : public QSGRenderNode
{
public:
    explicit BevelLinesNode(QQuickWindow* window) : window_(window) {}

    void render(const RenderState* state) override
    {
        auto* painter = static_cast<QPainter*>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (!painter)
            return;
        // The region handed over is what this frame repaints here: nothing when it is empty.
        if (const QRegion* clip = state->clipRegion()) {
            if (clip->isEmpty())
                return;
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        }
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < count_; ++i)
            painter->fillRect(lines_[std::size_t(i)].rect, lines_[std::size_t(i)].color);
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds_; }

    void Set(const std::array<BevelLine, 4>& lines, int count)
    {
        lines_ = lines;
        count_ = count;
        bounds_ = {};
        for (int i = 0; i < count; ++i)
            bounds_ = bounds_.united(lines[std::size_t(i)].rect);
    }

private:
    QQuickWindow* window_;
    std::array<BevelLine, 4> lines_{};
    int count_ = 0;
    QRectF bounds_;
};

// A line where a Rectangle item of that size at that place would fill: the renderer fills the
// rectangle's own size made whole outwards, at the item's (possibly fractional) position.
QRectF LineRect(qreal x, qreal y, qreal width, qreal height)
{
    const QRect whole = QRectF(0, 0, width, height).toAlignedRect();
    return QRectF(whole).translated(x, y);
}

} // namespace

BevelLines::BevelLines(QQuickItem* parent)
    : QQuickItem(parent)
{
}

void BevelLines::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // The window's own renderer: known from its making, before its scene graph starts.
    const bool painted = value.window && value.window->rendererInterface()
                         && value.window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (painted == painted_)
        return;
    painted_ = painted;
    setFlag(ItemHasContents, painted_);
    update();
    emit paintedChanged();
}

template <typename T>
void BevelLines::Change(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit linesChanged();
    update();
}

void BevelLines::setLightColor(const QColor& color) { Change(lightColor_, color); }
void BevelLines::setDarkColor(const QColor& color) { Change(darkColor_, color); }
void BevelLines::setLineWidth(qreal width) { Change(lineWidth_, width); }
void BevelLines::setBottomWidth(qreal width) { Change(bottomWidth_, width); }
void BevelLines::setShowLeft(bool show) { Change(showLeft_, show); }
void BevelLines::setShowTop(bool show) { Change(showTop_, show); }
void BevelLines::setShowBottom(bool show) { Change(showBottom_, show); }

void BevelLines::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* BevelLines::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (!painted_) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<BevelLinesNode*>(old);
    if (!node)
        node = new BevelLinesNode(window());
    // A Rectangle of no width or height draws nothing.
    std::array<BevelLine, 4> lines{};
    int count = 0;
    const auto add = [&](qreal x, qreal y, qreal w, qreal h, const QColor& color) {
        if (w > 0 && h > 0 && color.alpha() > 0)
            lines[std::size_t(count++)] = {LineRect(x, y, w, h), color};
    };
    const qreal w = width();
    const qreal h = height();
    add(w - lineWidth_, 0, lineWidth_, h, darkColor_);
    if (showLeft_)
        add(0, 0, lineWidth_, h, lightColor_);
    if (showTop_)
        add(0, 0, w, lineWidth_, lightColor_);
    if (showBottom_)
        add(0, h, w, bottomWidth_, darkColor_);
    node->Set(lines, count);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

} // namespace zarn::qt
