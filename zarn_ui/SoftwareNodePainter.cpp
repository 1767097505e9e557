#include "SoftwareNodePainter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace zarn::qt {

QPainter* SoftwareNodePainter(QQuickWindow* window, const QSGRenderNode& node,
                              const QSGRenderNode::RenderState* state)
{
    auto* painter = static_cast<QPainter*>(
        window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
    if (!painter)
        return nullptr;
    // The region handed over is what this frame repaints here: nothing when it is empty.
    if (const QRegion* clip = state->clipRegion()) {
        if (clip->isEmpty())
            return nullptr;
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    }
    painter->setTransform(node.matrix()->toTransform());
    painter->setOpacity(node.inheritedOpacity());
    painter->setRenderHint(QPainter::Antialiasing, false);
    return painter;
}

} // namespace zarn::qt
