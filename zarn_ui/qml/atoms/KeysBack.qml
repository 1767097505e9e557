import QtQuick

// Gives the keys back, when a popup closes, to the item that held them when it opened: every
// popup of the library that takes the keys (the field's menu, the value popups, the menus and
// the message popups) closes through one. Qt Quick hands them to the next open popup or to
// the window's content item instead, where none of a window's own handlers sits: a tool's
// Return and Escape, held by its form, would go nowhere once its value popup closed.
//
// They come back only from where Qt left them (nowhere, or an item holding the holder, such
// as the content item or the popup it sits in), so an item that took them meanwhile (a field
// clicked while a menu was up, a window or popup opened by a menu's entry) keeps them; and
// only to a holder that still shows and takes input. A holder with a keysComingBack()
// function takes them by it, so that it can tell keys coming back from keys coming in.
QtObject {
    id: keys

    // The Popup or Menu whose opening and closing this follows.
    property var popup: null
    // Where the keys go in place of their holder at the opening: a field's own menu gives them
    // to its field, which a right click does not make their holder.
    property Item returnTo: null
    // Who held the keys while the popup is open; null when it is closed.
    property Item holder: null

    // The popup's closing has been handled: the keys are back, or stay where they went.
    signal settled()

    function windowOf(item) {
        return item ? item.Window.window : null;
    }

    function opening() {
        if (keys.returnTo !== null) {
            keys.holder = keys.returnTo;
            return;
        }
        const window = keys.windowOf(keys.popup ? keys.popup.parent : null);
        keys.holder = window ? window.activeFocusItem : null;
    }

    // True where the keys are now as Qt left them for `item`: nowhere, with it, or with an
    // item that holds it.
    function leftFor(item, now) {
        for (let up = item; now !== null && up !== now; up = up.parent) {
            if (up === null)
                return false;
        }
        return true;
    }

    function giveBack() {
        const item = keys.holder;
        keys.holder = null;
        const window = keys.windowOf(item);
        if (item === null || !item.visible || !item.enabled || window === null || !window.visible)
            return;
        const now = window.activeFocusItem;
        if (now === item || !keys.leftFor(item, now))
            return;
        if (typeof item.keysComingBack === "function")
            item.keysComingBack();
        else
            item.forceActiveFocus(Qt.PopupFocusReason);
    }

    readonly property Connections watch: Connections {
        target: keys.popup
        function onAboutToShow() {
            keys.opening();
        }
        function onClosed() {
            keys.giveBack();
            keys.settled();
        }
    }
}
