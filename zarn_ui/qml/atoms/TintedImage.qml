import QtQuick

// A picture drawn in one colour: its shape filled with `color` (mixed with the picture's own
// colours by `color`'s alpha). The tinted picture is made once, when it is first shown, by the
// "effects" image provider, so it draws alike on every scene graph backend and costs nothing
// per frame. Takes the picture's url as an Image's source, and the Image's sizing properties.
Item {
    id: root

    property url source
    property color color: "white"
    property alias sourceSize: picture.sourceSize
    property alias fillMode: picture.fillMode
    property alias mipmap: picture.mipmap
    property alias horizontalAlignment: picture.horizontalAlignment
    property alias verticalAlignment: picture.verticalAlignment
    readonly property alias status: picture.status
    readonly property alias paintedWidth: picture.paintedWidth
    readonly property alias paintedHeight: picture.paintedHeight

    implicitWidth: picture.implicitWidth
    implicitHeight: picture.implicitHeight

    Image {
        id: picture
        anchors.fill: parent
        smooth: root.smooth
        // The colour as its hex digits: "#" would start the url's fragment.
        source: root.source.toString() === "" ? ""
                : "image://effects/tint/" + root.color.toString().substring(1) + "/" + root.source
    }
}
