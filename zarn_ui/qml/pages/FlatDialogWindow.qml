import QtQuick
import com.lanternhillstudios.zarn_ui
import QtQuick.Controls
import QtQuick.Window

// The message dialog: an icon coloured by the kind of message, a bold title, the message,
// up to two check boxes and OK. Its controller fills and shows it; screens may also declare
// one, set title, type and text, make it visible and react to `accepted`.
// The window never grows past the screen it opens on, whatever the message names (a path or
// a name from a file may run to thousands of characters): a longer message scrolls, a title
// of more than three lines is cut, and OK stays in reach.
Window {
    id: root

    // Heading under the icon; the window itself carries no title.
    property alias title: titleText.text
    property alias text: messageText.text
    property string type: "INFO"
    property bool showCheckbox: false
    property bool makeNeverShowSecret: false
    property bool toggleNeverShowHeld: false
    property bool acknowledgeCheckbox: false
    property string okCheckboxString: "Acknowledge"
    property bool largerWindow: false

    readonly property string iconSource: {
        switch (type.toUpperCase()) {
        case "ERROR": return "qrc:/images/error_icon.svg";
        case "WARNING": return "qrc:/images/warning_icon.svg";
        case "INFO": return "qrc:/images/info_icon.svg";
        default: return "";
        }
    }
    readonly property color iconColor: {
        switch (type.toUpperCase()) {
        case "ERROR": return "#FF5757";
        case "WARNING": return "#FFC400";
        case "INFO": return "#00AEEF";
        default: return "Silver";
        }
    }
    // What the screen leaves for the window, its frame and the desktop's panels allowed for;
    // unbounded while no screen is known.
    readonly property int screenRoomWidth: Screen.desktopAvailableWidth > 0
                                           ? Math.min(Screen.width, Screen.desktopAvailableWidth) - 16 : 100000
    readonly property int screenRoomHeight: Screen.desktopAvailableHeight > 0
                                            ? Math.min(Screen.height, Screen.desktopAvailableHeight) - 48 : 100000
    readonly property int dialogWidth: Math.min(largerWindow ? 500 : 325, screenRoomWidth)
    readonly property int dialogHeight: column.height + 32
    // The message's share of the height: what the rest of the column leaves, at least a few
    // lines. Summed from the other items, not taken from the column, which holds the message.
    readonly property int messageRoom: Math.max(60, screenRoomHeight - 32 - iconItem.height - titleText.height
                                                 - (acknowledgeBox.visible ? acknowledgeBox.height + column.spacing : 0)
                                                 - (neverShowBox.visible ? neverShowBox.height + column.spacing : 0)
                                                 - okButton.height - 3 * column.spacing)
    readonly property bool okEnabled: okButton.enabled
    // A message takes no typing, only its answer: a window that comes over it may take the keys.
    readonly property bool takesNoTyping: true

    // The reveal key shows a secret "Do not show again" box while it is held.
    readonly property bool revealIsAlt: Qt.platform.os === "osx" || Qt.platform.os === "macos"
    readonly property int revealKey: revealIsAlt ? Qt.Key_Alt : Qt.Key_Control
    readonly property int revealModifier: revealIsAlt ? Qt.AltModifier : Qt.ControlModifier

    signal accepted()
    signal checkboxConfirmed()

    function acceptDialog() {
        root.close();
        root.accepted();
        if (neverShowBox.checked)
            root.checkboxConfirmed();
    }

    visible: false
    width: dialogWidth
    height: dialogHeight
    minimumWidth: dialogWidth
    maximumWidth: dialogWidth
    minimumHeight: dialogHeight
    maximumHeight: dialogHeight
    color: theme.default_bg_color_popup
    flags: Qt.CustomizeWindowHint | Qt.WindowCloseButtonHint | Qt.Dialog
    modality: Qt.ApplicationModal

    onVisibleChanged: {
        if (visible)
            content.forceActiveFocus();
    }

    ZarnTheme {
        id: theme
    }

    Item {
        id: content
        objectName: "content"
        // Sized from the fixed width, not from the window, so the height is right before
        // the window has been shown (and resized) for the first time.
        x: 16
        y: 16
        width: root.dialogWidth - 32
        height: root.dialogHeight - 32
        focus: true

        Keys.onPressed: (event) => {
            event.accepted = false;
            if (event.key === root.revealKey || (event.modifiers & root.revealModifier))
                root.toggleNeverShowHeld = true;
            if (event.isAutoRepeat)
                return;
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (okButton.enabled)
                    root.acceptDialog();
            }
        }
        Keys.onReleased: (event) => {
            event.accepted = false;
            if (event.isAutoRepeat)
                return;
            // The release of the reveal key may still carry its own modifier bit.
            root.toggleNeverShowHeld = event.key !== root.revealKey && (event.modifiers & root.revealModifier) !== 0;
        }

        Column {
            id: column
            width: parent.width
            spacing: 16

            Item {
                id: iconItem
                objectName: "iconItem"
                width: 72
                height: 72
                anchors.horizontalCenter: parent.horizontalCenter

                TintedImage {
                    id: icon
                    objectName: "icon"
                    anchors.fill: parent
                    source: root.iconSource
                    color: root.iconColor
                    sourceSize.width: 72
                    sourceSize.height: 72
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
            }

            Text {
                id: titleText
                objectName: "titleText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: theme.light_text_color
                font.bold: true
                font.pixelSize: theme.default_font.pixelSize + 1
            }

            Item {
                id: messageArea
                objectName: "messageArea"
                width: parent.width
                height: Math.min(messageText.implicitHeight, root.messageRoom)

                Flickable {
                    id: messageFlick
                    objectName: "messageFlick"
                    anchors.fill: parent
                    clip: true
                    contentWidth: width
                    contentHeight: messageText.implicitHeight
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds

                    // In the window's right margin, so the text keeps its width.
                    ScrollBar.vertical: CustomScrollBar {
                        objectName: "messageScrollBar"
                        parent: messageArea
                        x: messageArea.width + 2
                        width: 12
                        height: messageArea.height
                        policy: ScrollBar.AsNeeded
                    }

                    Text {
                        id: messageText
                        objectName: "messageText"
                        width: messageFlick.width
                        horizontalAlignment: Text.AlignLeft
                        // Between words, and inside a word longer than a line (a path, a
                        // checksum), so no part of a message is cut off: past the screen's
                        // height it scrolls.
                        wrapMode: Text.Wrap
                        textFormat: Text.AutoText
                        font: theme.default_font
                        color: theme.default_text_color
                        onLinkActivated: (link) => Qt.openUrlExternally(link)

                        HoverHandler {
                            enabled: messageText.hoveredLink !== ""
                            cursorShape: Qt.PointingHandCursor
                        }
                    }
                }
            }

            CustomCheckbox {
                id: acknowledgeBox
                objectName: "acknowledgeBox"
                anchors.horizontalCenter: parent.horizontalCenter
                checkboxTextStr: root.okCheckboxString
                visible: root.acknowledgeCheckbox
            }

            CustomCheckbox {
                id: neverShowBox
                objectName: "neverShowBox"
                anchors.horizontalCenter: parent.horizontalCenter
                checkboxTextStr: "Do not show again"
                visible: root.showCheckbox || (root.makeNeverShowSecret && root.toggleNeverShowHeld)
            }

            FlatButton {
                id: okButton
                objectName: "okButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "OK"
                isDefault: true
                enabled: !root.acknowledgeCheckbox || acknowledgeBox.checked
                onClicked: root.acceptDialog()
            }
        }
    }
}
