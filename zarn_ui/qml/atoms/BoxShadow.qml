import QtQuick

// The soft shadow of an opaque box: fill this item with the box (anchors.fill) and it draws the
// box's shadow around it, blurred as a drop shadow of the same radius and samples would be.
// The shadow is a picture made once by the "effects" image provider, so it draws alike on every
// scene graph backend and costs nothing per frame. Long boxes share a small picture: its middle
// row and column, far enough from the edges to be plain shadow, are stretched.
//
// With `knockout` the box's own area is left clear, for a shadow stacked over its box; give
// that box's colour as `boxColor` where its edges are antialiased (rounded corners, a place
// between pixels), and the rim comes out as a drop shadow drawing its source again would.
Item {
    id: root

    property real radius: 8
    property int samples: 17
    property color color: "black"
    property real horizontalOffset: 0
    property real verticalOffset: 0
    property real cornerRadius: 0
    property bool knockout: false
    property color boxColor: "transparent"

    // Past the blur's reach from both edges a row or column of the shadow is the same all along.
    readonly property int _margin: Math.ceil(Math.max(0, root.radius))
    readonly property int _plain: 2 * (root._margin + 2) + 1
    readonly property int _boxWidth: Math.max(1, Math.round(root.width))
    readonly property int _boxHeight: Math.max(1, Math.round(root.height))
    readonly property int _patchWidth: Math.min(root._boxWidth, root._plain)
    readonly property int _patchHeight: Math.min(root._boxHeight, root._plain)
    readonly property int _dx: Math.round(root.horizontalOffset)
    readonly property int _dy: Math.round(root.verticalOffset)

    BorderImage {
        objectName: "shadowPicture"
        x: root._dx - root._margin
        y: root._dy - root._margin
        width: root.width + 2 * root._margin
        height: root.height + 2 * root._margin
        border.left: root._margin + Math.floor(root._patchWidth / 2)
        border.right: root._patchWidth - 1 - Math.floor(root._patchWidth / 2) + root._margin
        border.top: root._margin + Math.floor(root._patchHeight / 2)
        border.bottom: root._patchHeight - 1 - Math.floor(root._patchHeight / 2) + root._margin
        visible: root.width >= 1 && root.height >= 1
        source: !visible ? ""
                : "image://effects/shadow/" + root._patchWidth + "x" + root._patchHeight + "/" + root.radius + "/"
                  + root.samples + "/" + root.color.toString().substring(1) + "/" + root.cornerRadius + "/"
                  + root._dx + "," + root._dy
                  + (!root.knockout ? "" : root.boxColor.a > 0 ? "/knockout/" + root.boxColor.toString().substring(1) : "/knockout")
    }
}
