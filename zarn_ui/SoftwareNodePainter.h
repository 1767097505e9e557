#pragma once

#include <QSGRenderNode>

class QPainter;
class QQuickWindow;

namespace zarn::qt {

// The software renderer's painter, made ready for a render node that fills plain rectangles
// as the renderer fills a rectangle node: clipped to what this frame repaints, in the node's
// place and opacity, hairlines on whole pixels. Null when the frame repaints nothing here or
// the window is not on the software renderer.
QPainter* SoftwareNodePainter(QQuickWindow* window, const QSGRenderNode& node,
                              const QSGRenderNode::RenderState* state);

} // namespace zarn::qt
