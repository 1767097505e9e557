import QtQuick
import com.lanternhillstudios.zarn_ui
import QtQuick.Controls

// The sunk one-line text field of the application, with Copy, Cut and Paste on the right
// mouse button. It clips, so of its recessed bevel only the dark top line shows.
Rectangle {
    id: root

    property alias text: field.text
    property color textColor: editable ? theme.default_text_color : Qt.lighter(theme.default_text_color, 0.8)
    property bool editable: true
    property alias horizontalAlignment: field.horizontalAlignment
    property real textIndent: 5
    property font font: theme.default_font
    readonly property alias field: field
    property color backgroundColor: editable ? Qt.lighter(theme.default_bg_color, 1.25)
                                             : Qt.lighter(Qt.lighter(theme.default_bg_color, 1.25), 0.8)
    property real rectHeight: implicitHeight
    readonly property alias contextMenu: contextMenu

    signal editingFinished()
    signal textEdited()

    function forceActiveFocus() {
        field.forceActiveFocus();
    }

    implicitHeight: field.implicitHeight + 6
    implicitWidth: field.implicitWidth
    color: backgroundColor
    clip: true

    // Focus given to the control belongs to the field.
    onActiveFocusChanged: {
        if (activeFocus)
            field.forceActiveFocus();
    }

    ZarnTheme {
        id: theme
    }

    RecessedBevel {
    }

    Rectangle {
        objectName: "focusFrame"
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        border.color: theme.default_selected_color_intense
        opacity: 0.7
        visible: field.activeFocus
    }

    TextInput {
        id: field
        anchors.fill: parent
        anchors.leftMargin: root.textIndent
        verticalAlignment: TextInput.AlignVCenter
        font: root.font
        color: root.textColor
        selectByMouse: true
        selectionColor: theme.default_selected_color_intense
        activeFocusOnTab: true
        readOnly: !root.editable
        enabled: root.editable

        // Coming into the field (Tab, a click, its window or popup opened or shown again)
        // selects its text, so what is typed replaces it; only the keys coming back while it
        // showed all along (its window back from another program or from a window closed over
        // it, its own context menu closed) leave text, caret and selection as the operator left
        // them. A popup or a window that closes keeps the field's focus within it, so its
        // closing ends the keys' being away: the next opening is a coming in.
        property bool keysAway: false
        function stillShowing() {
            const window = field.Window.window;
            return field.visible && window !== null && window.visible;
        }
        onActiveFocusChanged: {
            if (activeFocus) {
                if (!keysAway)
                    selectAll();
                keysAway = false;
            } else {
                keysAway = focus && stillShowing();
            }
        }
        onFocusChanged: {
            if (!focus)
                keysAway = false;
        }
        // A popup closed or opened again, a window hidden or shown again: the next keys in
        // are a coming in. Shown with the keys still in the field (a kept window the window
        // system never took them from), it is one already.
        function openedAgain(shown) {
            keysAway = false;
            if (shown && activeFocus)
                selectAll();
        }
        onVisibleChanged: openedAgain(visible)
        // Keys given back (by the popup they went to, its closing handled by KeysBack) are
        // keys coming back: caret and selection stay as the menu's entry or Escape left them,
        // and typing goes on in the text.
        function keysComingBack() {
            keysAway = true;
            forceActiveFocus(Qt.PopupFocusReason);
        }
        // The edit goes on while the field's own menu is up: Qt ends it when the menu takes the
        // keys, and a holder's check on its end (a range's floor for "8" of "84", "\u221E" for
        // an empty count) would rewrite what is being typed. The end held back is the edit's
        // only if the keys do not come back to the field when the menu closes (a click on
        // another item took them, or the window went).
        property bool endHeld: false
        function finish() {
            if (contextMenu.visible) {
                endHeld = true;
                return;
            }
            root.editingFinished();
        }
        function menuSettled() {
            const held = endHeld;
            endHeld = false;
            if (held && !activeFocus)
                root.editingFinished();
        }
        Connections {
            target: field.Window.window
            function onVisibleChanged() {
                field.openedAgain(field.Window.window.visible);
            }
        }
        onEditingFinished: finish()
        onTextEdited: root.textEdited()
    }

    Connections {
        target: contextMenu.keysBack
        function onSettled() {
            field.menuSettled();
        }
    }

    MouseArea {
        anchors.fill: field
        acceptedButtons: Qt.RightButton
        enabled: root.editable
        onClicked: contextMenu.popup(field, 0, 0)
    }

    ZarnCustomMenu {
        id: contextMenu
        keysBack.returnTo: field

        Action {
            text: qsTr("Copy")
            enabled: field.selectedText !== ""
            onTriggered: field.copy()
        }
        Action {
            text: qsTr("Cut")
            enabled: field.selectedText !== ""
            onTriggered: field.cut()
        }
        Action {
            text: qsTr("Paste")
            onTriggered: field.paste()
        }
    }
}
