#include "BevelLines.h"

#include "SoftwareNodePainter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGTransformNode>
#include <QSGRendererInterface>

#include <array>

namespace zarn::qt {

namespace {

// One line as the software renderer paints it (it draws no custom geometry). A node a line:
// when anything under a render node's bounds is repainted, the renderer repaints the node
// and sends its whole bounds to the X server, so one node over a bevel's whole rectangle
// would make the playhead's two columns the whole timeline's area.
class BevelLineNode : public QSGRenderNode
{
public:
    explicit BevelLineNode(QQuickWindow* window) : window_(window) {}

    void render(const RenderState* state) override
    {
        if (QPainter* painter = SoftwareNodePainter(window_, *this, state))
            painter->fillRect(rect_, color_);
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return rect_; }

    void Set(const QRectF& rect, const QColor& color)
    {
        if (rect == rect_ && color == color_)
            return;
        rect_ = rect;
        color_ = color;
        markDirty(QSGNode::DirtyMaterial);
    }

private:
    QQuickWindow* window_;
    QRectF rect_;
    QColor color_;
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
    struct Line
    {
        QRectF rect;
        QColor color;
    };
    // A Rectangle of no width or height, or of a transparent colour, draws nothing.
    std::array<Line, 4> lines{};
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

    // A transform node (the identity) holds them: the renderer gives a node added later the
    // transform it knows for its parent, and it knows none for a plain node.
    QSGNode* root = old ? old : new QSGTransformNode;
    while (root->childCount() > count) {
        QSGNode* last = root->lastChild();
        root->removeChildNode(last);
        delete last;
    }
    while (root->childCount() < count)
        root->appendChildNode(new BevelLineNode(window()));
    QSGNode* node = root->firstChild();
    for (int i = 0; i < count; ++i, node = node->nextSibling())
        static_cast<BevelLineNode*>(node)->Set(lines[std::size_t(i)].rect, lines[std::size_t(i)].color);
    return root;
}

} // namespace zarn::qt
