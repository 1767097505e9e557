// The Qt Quick tests' counterpart of SettledClick.h: waits until an item of a popup (a combo
// box's row, a menu's entry, a prompt's button) can take the mouse where it is drawn, before
// a test clicks it or moves the mouse onto it.
//
// A popup that opens may run an enter transition, is placed in its window's next layout pass
// (and again by what its onOpened defers), and a list lays out its rows in that pass: a click
// before lands where a row is not yet, or not any more. So: the popup opened, nothing the item
// hangs in waits for a layout pass, the item visible with a size, and at the same place in
// the window on two looks with the event loop run between them.
.pragma library

function layoutPending(testCase, item) {
    for (let part = item; part; part = part.parent) {
        if (testCase.isPolishScheduled(part))
            return true;
    }
    return false;
}

// `testCase` is the calling TestCase, whose waits and checks these are.
function waitUntilSettled(testCase, popup, item, timeout) {
    const limit = timeout ?? 5000;
    testCase.tryVerify(() => popup.opened, limit, "the popup opened");
    let last = "";
    testCase.tryVerify(() => {
        if (!item || !item.visible || item.width <= 0 || item.height <= 0 || layoutPending(testCase, item)) {
            last = "";
            return false;
        }
        const corner = item.mapToItem(null, 0, 0);
        const place = [corner.x, corner.y, item.width, item.height].join(",");
        const still = place === last;
        last = place;
        return still;
    }, limit, "the popup's item stands still in its place");
}

// A left click in the middle of `item` once it has settled.
function click(testCase, popup, item) {
    waitUntilSettled(testCase, popup, item);
    testCase.mouseClick(item);
}
