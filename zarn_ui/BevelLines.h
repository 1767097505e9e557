#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zarn::qt {

// The four lines of BasicBevel.qml as one item, drawn only on Qt Quick's software renderer
// (no GPU), where every node is walked and every opaque one adds to the region the renderer
// keeps of what covers the nodes behind, in every frame: four line items cost eight nodes and
// four rectangles in that region, this item five nodes and none. It paints exactly what the
// four rectangles painted, in their order (right, left, top, bottom), each on the rectangle
// the renderer would have filled. In a window on another renderer, or in none, it draws nothing and
// `painted` is false: BasicBevel.qml then shows its rectangles.
class BevelLines : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)
    Q_PROPERTY(QColor lightColor MEMBER lightColor_ WRITE setLightColor NOTIFY linesChanged)
    Q_PROPERTY(QColor darkColor MEMBER darkColor_ WRITE setDarkColor NOTIFY linesChanged)
    // The left, top and right lines' width; the bottom line's height, under the item.
    Q_PROPERTY(qreal lineWidth MEMBER lineWidth_ WRITE setLineWidth NOTIFY linesChanged)
    Q_PROPERTY(qreal bottomWidth MEMBER bottomWidth_ WRITE setBottomWidth NOTIFY linesChanged)
    Q_PROPERTY(bool showLeft MEMBER showLeft_ WRITE setShowLeft NOTIFY linesChanged)
    Q_PROPERTY(bool showTop MEMBER showTop_ WRITE setShowTop NOTIFY linesChanged)
    Q_PROPERTY(bool showBottom MEMBER showBottom_ WRITE setShowBottom NOTIFY linesChanged)

public:
    explicit BevelLines(QQuickItem* parent = nullptr);

    bool painted() const { return painted_; }
    void setLightColor(const QColor& color);
    void setDarkColor(const QColor& color);
    void setLineWidth(qreal width);
    void setBottomWidth(qreal width);
    void setShowLeft(bool show);
    void setShowTop(bool show);
    void setShowBottom(bool show);

signals:
    void linesChanged();
    void paintedChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    template <typename T>
    void Change(T& field, const T& value);

    bool painted_ = false;
    QColor lightColor_;
    QColor darkColor_;
    qreal lineWidth_ = 1;
    qreal bottomWidth_ = 1;
    bool showLeft_ = true;
    bool showTop_ = true;
    bool showBottom_ = true;
};

} // namespace zarn::qt
