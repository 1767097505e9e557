import QtQuick

// The playback position on the timeline. Its scale is set by the controller with the
// position, not bound to the timeline's, so both change in one step.
//
// Its x is the exact position, which the window's arithmetic reads (the tools' ticks); the
// line is drawn by `line` on the whole pixel of that position, in the item the timeline names
// as `lineParent`. The item itself stays out of the scene: any move of an item in a window
// costs a frame, and zoomed out most of the engine's position notices move the playhead by
// less than a pixel.
Item {
    id: control

    property int basePos: 0
    property double viewScale: 1.0
    property Item lineParent: null
    // Rows at the top of lineParent where the line is never seen (a frame's edge drawn over
    // it): left out, a move of the line leaves that edge alone, which the software renderer
    // would otherwise repaint and send to the screen whole in every frame.
    property int lineTop: 0
    readonly property alias line: line

    height: lineParent ? lineParent.height : 0
    x: basePos * viewScale

    // After the document holding it has made it its child.
    Component.onCompleted: parent = null

    Rectangle {
        id: line
        objectName: "playheadLine"
        parent: control.lineParent
        x: Math.round(control.x)
        y: control.lineTop
        width: 1
        height: control.height - control.lineTop
        color: "#26A5DE"
    }
}
