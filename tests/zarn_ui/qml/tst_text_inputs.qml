import QtQuick
import QtQuick.Controls
import QtTest
import com.lanternhillstudios.zarn_ui
import "../../common/qml/SettledClick.js" as SettledClick

Item {
    id: stage
    width: 600
    height: 400

    FlatButton {
        id: before
        x: 300
        y: 10
        text: "Before"
    }

    RecessedTextInput {
        id: field
        x: 10
        y: 10
        width: 200
        text: "Act One"
    }

    RecessedTextInput {
        id: readOnlyField
        x: 10
        y: 60
        width: 200
        text: "fixed"
        editable: false
    }

    CustomCheckbox {
        id: check
        x: 10
        y: 120
        checkboxTextStr: "Do not show again"
    }

    // A value popup as the sliders open one: the field takes the keys when it has opened, and
    // Return on its content takes the text and closes it.
    Popup {
        id: valuePopup
        x: 300
        y: 200
        width: 200
        height: 50
        property string accepted: ""
        onOpened: popupField.forceActiveFocus()

        contentItem: Item {
            Keys.onReturnPressed: {
                valuePopup.accepted = popupField.text;
                valuePopup.close();
            }

            RecessedTextInput {
                id: popupField
                width: 120
            }
        }
    }

    // A window kept and shown again, as the managers' sub-windows are: the opener sets the
    // text and shows it, and the window gives its field the keys. Return on its form takes the
    // text and closes it, as the tool windows do. Tall enough for the field's menu.
    Window {
        id: keptWindow
        width: 300
        height: 200
        visible: false
        property string accepted: ""
        onVisibleChanged: {
            if (visible)
                keptField.forceActiveFocus();
        }

        Item {
            anchors.fill: parent
            Keys.onReturnPressed: {
                keptWindow.accepted = keptField.text;
                keptWindow.hide();
            }

            RecessedTextInput {
                id: keptField
                x: 10
                y: 10
                width: 250
            }
            Item {
                id: keptOther
                width: 10
                height: 10
            }
        }
    }

    // A range tool's window: a count whose check on the end of its edit clamps what was typed
    // into its range (as Scale Tempo's percent does), and Return on the form that takes it.
    Window {
        id: toolWindow
        width: 300
        height: 200
        visible: false
        property string accepted: ""
        property int checks: 0
        onVisibleChanged: {
            if (visible)
                percent.input.forceActiveFocus();
        }

        Item {
            anchors.fill: parent
            Keys.onReturnPressed: {
                toolWindow.accepted = percent.value;
                toolWindow.hide();
            }

            RecessedSpinBox {
                id: percent
                x: 10
                y: 10
                width: 120
                from: 50
                to: 200
                defaultValue: 100
                onEditingFinished: {
                    ++toolWindow.checks;
                    const typed = Number(value);
                    value = String(isNaN(typed) ? intValue : Math.min(Math.max(typed, from), to));
                }
            }
            // Takes the keys from the count, as a click on another control of the tool would.
            Item {
                id: toolOther
                width: 10
                height: 10
            }
        }
    }

    // Another program's window, or a message over this one: it takes the window's activation.
    Window {
        id: otherWindow
        width: 100
        height: 40
        visible: false
    }

    SignalSpy {
        id: finishedSpy
        target: field
        signalName: "editingFinished"
    }

    SignalSpy {
        id: editedSpy
        target: field
        signalName: "textEdited"
    }

    TestCase {
        id: testCase
        name: "TextInputsAndCheckBox"
        when: windowShown

        function hex(c) {
            return Qt.color(c).toString();
        }

        function menuEntry(menu, text) {
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i);
                if (item && item.text === text)
                    return item;
            }
            return null;
        }

        function init() {
            field.text = "Act One";
            for (const menuOf of [field, popupField, keptField, percent.input])
                menuOf.contextMenu.close();
            valuePopup.accepted = "";
            keptWindow.accepted = "";
            toolWindow.accepted = "";
            toolWindow.checks = 0;
            percent.value = "100";
            check.checked = false;
            check.checkboxTextColor = "#a4a4a4";
            finishedSpy.clear();
            editedSpy.clear();
            valuePopup.close();
            keptWindow.hide();
            toolWindow.hide();
            otherWindow.hide();
            stageHasTheKeys();
        }

        // The test's own window the focus window again, its keys in the stage. (A window's
        // `active` says nothing here: it is true of a window and its transient children alike.)
        function stageHasTheKeys() {
            stage.Window.window.requestActivate();
            tryVerify(() => {
                stage.forceActiveFocus();
                return stage.activeFocus;
            }, 5000, "the stage's window did not get the keys back");
        }

        function test_colours() {
            compare(hex(field.color), "#282828");
            compare(hex(field.field.color), "#a4a4a4");
            compare(hex(field.field.selectionColor), "#0f4259");
            compare(hex(readOnlyField.color), "#202020");
            compare(hex(readOnlyField.field.color), "#838383");
            compare(field.field.font.pixelSize, 14);
            compare(field.field.x, 5, "text indent");
            compare(field.height, field.field.implicitHeight + 6);
            verify(field.clip);
        }

        function test_only_the_top_bevel_line_shows() {
            const img = grabImage(field);
            compare(hex(img.pixel(100, 0)), "#242424", "dark line along the top");
            compare(hex(img.pixel(0, 15)), "#282828", "no left line inside");
            compare(hex(img.pixel(199, 15)), "#282828", "no right line inside");
        }

        function test_tab_selects_all_and_shows_the_frame() {
            const frame = findChild(field, "focusFrame");
            verify(!frame.visible);
            before.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(field.field.activeFocus);
            compare(field.field.selectedText, "Act One");
            verify(frame.visible);
            compare(frame.border.width, 2);
            compare(hex(frame.border.color), "#0f4259");
            compare(frame.opacity, 0.7);
        }

        // The window losing the keys (to another program, to a window over it) and getting
        // them back, as the window itself does it: its content's focus goes and comes. Text
        // and caret stay as they were; coming in by Tab afterwards selects all. (A selection
        // is kept too when the window system takes the keys; that is seen end to end.)
        function test_keys_back_keep_text_caret_and_selection() {
            const content = field.Window.window.contentItem;
            before.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            compare(field.field.selectedText, "Act One");
            const cases = [
                { name: "caret in the text", select: [4, 4] },
                { name: "caret at the end", select: [7, 7] },
            ];
            for (const c of cases) {
                field.field.select(c.select[0], c.select[1]);
                const caret = field.field.cursorPosition;
                const selected = field.field.selectedText;
                content.focus = false;
                verify(!field.field.activeFocus, c.name);
                content.focus = true;
                verify(field.field.activeFocus, c.name);
                compare(field.field.cursorPosition, caret, c.name);
                compare(field.field.selectedText, selected, c.name);
                compare(field.text, "Act One", c.name);
            }
            keyClick(Qt.Key_Period);
            compare(field.text, "Act One.");

            keyClick(Qt.Key_Backtab);
            verify(!field.field.activeFocus);
            keyClick(Qt.Key_Tab);
            verify(field.field.activeFocus);
            compare(field.field.selectedText, "Act One.");
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        // Every way the keys come into a field, each tried three times over, with what it must
        // select: an opening selects the whole text, so what is typed replaces it; the window
        // getting the keys back leaves the caret where it was.
        function test_what_the_keys_coming_in_select_data() {
            return [
                { tag: "the value popup, opened three times", way: "popup" },
                { tag: "a kept window, shown three times", way: "kept" },
                { tag: "Tab in, three times", way: "tab" },
                { tag: "a click in, three times", way: "click" },
                { tag: "the window deactivated and back, three times", way: "away" },
                { tag: "a window shown and closed over it, three times", way: "over" },
            ];
        }

        function test_what_the_keys_coming_in_select(data) {
            const shown = ["0.000", "10.000", "20.000"];
            for (let round = 0; round < 3; ++round) {
                const what = data.tag + ", round " + (round + 1);
                if (data.way === "popup") {
                    popupField.text = shown[round];
                    valuePopup.open();
                    tryVerify(() => valuePopup.opened && popupField.field.activeFocus, 5000, what);
                    compare(popupField.field.selectedText, shown[round], what);
                    typeText(String(round + 5));
                    compare(popupField.text, String(round + 5), what);
                    keyClick(Qt.Key_Escape);
                    tryVerify(() => !valuePopup.visible, 5000, what);
                } else if (data.way === "kept") {
                    keptField.text = "New Network Destination";
                    keptWindow.show();
                    // The window's showing is handled as it is exposed.
                    tryVerify(() => keptField.field.activeFocus, 5000, what);
                    tryCompare(keptField.field, "selectedText", "New Network Destination", 5000, what);
                    typeText("Bravo");
                    compare(keptField.text, "Bravo", what);
                    keptWindow.hide();
                    stageHasTheKeys();
                } else if (data.way === "tab" || data.way === "click") {
                    before.forceActiveFocus();
                    if (data.way === "tab")
                        keyClick(Qt.Key_Tab);
                    else
                        mouseClick(field, 50, 10);
                    verify(field.field.activeFocus, what);
                    compare(field.field.selectedText, "Act One", what);
                } else {
                    // The caret left inside the text, the window's keys gone and back.
                    if (round === 0) {
                        before.forceActiveFocus();
                        keyClick(Qt.Key_Tab);
                    }
                    field.field.select(4, 4);
                    // Another program's window stands alone; a message stands over this one.
                    otherWindow.transientParent = data.way === "over" ? stage.Window.window : null;
                    otherWindow.show();
                    otherWindow.requestActivate();
                    tryVerify(() => !field.field.activeFocus, 5000, what);
                    if (data.way === "over")
                        otherWindow.close();
                    stage.Window.window.requestActivate();
                    tryVerify(() => field.field.activeFocus, 5000, what);
                    compare(field.field.selectedText, "", what);
                    compare(field.field.cursorPosition, 4, what);
                    if (data.way === "away")
                        otherWindow.hide();
                }
            }
            if (data.way === "away" || data.way === "over") {
                typeText("X");
                compare(field.text, "Act XOne");
            }
        }

        function test_focus_given_to_the_control_reaches_the_field() {
            field.forceActiveFocus();
            verify(field.field.activeFocus);
            stage.forceActiveFocus();
            field.focus = true;
            verify(field.field.activeFocus);
        }

        function test_read_only_takes_no_focus() {
            readOnlyField.forceActiveFocus();
            verify(!readOnlyField.field.activeFocus);
            verify(!findChild(readOnlyField, "focusFrame").visible);
        }

        function test_signals() {
            field.forceActiveFocus();
            keyClick(Qt.Key_End);
            keyClick("s");
            compare(field.text, "Act Ones");
            compare(editedSpy.count, 1);
            keyClick(Qt.Key_Return);
            compare(finishedSpy.count, 1);
            keyClick(Qt.Key_Enter, Qt.KeypadModifier);
            compare(finishedSpy.count, 2);
            field.text = "set by code";
            compare(editedSpy.count, 1, "only the user's changes count");
        }

        function test_context_menu_without_selection() {
            field.forceActiveFocus();
            field.field.deselect();
            mouseClick(field, 50, 10, Qt.RightButton);
            const menu = field.contextMenu;
            tryVerify(() => menu.opened);
            verify(menu.parent === field.field);
            compare(menu.x, 0);
            compare(menu.y, 0);
            compare(menu.count, 3);
            verify(!menuEntry(menu, "Copy").enabled);
            verify(!menuEntry(menu, "Cut").enabled);
            verify(menuEntry(menu, "Paste").enabled);
        }

        function test_copy_cut_and_paste() {
            field.forceActiveFocus();
            field.field.select(0, 3); // "Act"
            mouseClick(field, 50, 10, Qt.RightButton);
            const menu = field.contextMenu;
            tryVerify(() => menu.opened);
            compare(field.field.selectedText, "Act", "the menu does not take the selection away");
            verify(menuEntry(menu, "Copy").enabled);
            verify(menuEntry(menu, "Cut").enabled);
            SettledClick.click(testCase, menu, menuEntry(menu, "Copy"));
            tryVerify(() => !menu.visible);

            field.field.deselect();
            field.field.cursorPosition = field.text.length;
            mouseClick(field, 50, 10, Qt.RightButton);
            tryVerify(() => menu.opened);
            field.field.deselect();
            field.field.cursorPosition = field.text.length;
            SettledClick.click(testCase, menu, menuEntry(menu, "Paste"));
            tryVerify(() => !menu.visible);
            compare(field.text, "Act OneAct");

            field.field.select(0, 4); // "Act "
            mouseClick(field, 50, 10, Qt.RightButton);
            tryVerify(() => menu.opened);
            SettledClick.click(testCase, menu, menuEntry(menu, "Cut"));
            tryVerify(() => !menu.visible);
            compare(field.text, "OneAct");
        }

        // The field's own menu closed, by Escape or by one of its entries, in a window and in a
        // popup: the keys are the field's again with caret and selection as the menu left them
        // (nothing selected anew, so typing goes on in the text), and Return reaches the host.
        function test_keys_back_from_the_menu_data() {
            const ways = [
                { way: "Escape, the caret in the text", entry: "", select: [4, 4],
                  left: "Act Two", selected: "", caret: 4, typed: "One ", result: "Act One Two", end: 8 },
                { way: "Escape, a word selected", entry: "", select: [4, 7],
                  left: "Act Two", selected: "Two", caret: 7, typed: "One", result: "Act One", end: 7 },
                { way: "Copy", entry: "Copy", select: [0, 3],
                  left: "Act Two", selected: "Act", caret: 3, typed: "Scene", result: "Scene Two", end: 5 },
                { way: "Cut", entry: "Cut", select: [3, 7],
                  left: "Act", selected: "", caret: 3, typed: " One", result: "Act One", end: 7 },
                { way: "Paste", entry: "Paste", select: [4, 4], clipboard: "One ",
                  left: "Act One Two", selected: "", caret: 8, typed: "and ", result: "Act One and Two", end: 12 },
            ];
            const rows = [];
            for (const host of ["window", "popup"]) {
                for (const w of ways)
                    rows.push(Object.assign({ tag: "in a " + host + ", the menu closed by " + w.way, host: host }, w));
            }
            return rows;
        }

        function test_keys_back_from_the_menu(data) {
            if (data.clipboard !== undefined) {
                field.text = data.clipboard;
                field.field.selectAll();
                field.field.copy();
            }
            let host, input;
            if (data.host === "window") {
                host = keptWindow;
                input = keptField;
                input.text = "New Marker";
                keptWindow.show();
            } else {
                host = valuePopup;
                input = popupField;
                input.text = "0.000";
                valuePopup.open();
            }
            tryVerify(() => input.field.activeFocus, 5000, "the host gave its field the keys");
            tryVerify(() => input.field.selectedText === input.text, 5000, "the opening selected all");
            typeText("Act Two");
            compare(input.text, "Act Two");
            input.field.select(data.select[0], data.select[1]);

            mouseClick(input, 50, 10, Qt.RightButton);
            const menu = input.contextMenu;
            tryVerify(() => menu.opened, 5000, "the field's menu opened");
            if (data.entry === "")
                keyClick(Qt.Key_Escape);
            else
                SettledClick.click(testCase, menu, menuEntry(menu, data.entry));
            tryVerify(() => !menu.visible, 5000, "the field's menu closed");
            verify(host.visible, "the menu's closing left its host open");

            tryVerify(() => input.field.activeFocus, 5000, "the keys came back to the field");
            compare(input.text, data.left);
            compare(input.field.selectedText, data.selected);
            compare(input.field.cursorPosition, data.caret);
            typeText(data.typed);
            compare(input.text, data.result);
            compare(input.field.cursorPosition, data.end);
            keyClick(Qt.Key_Return);
            tryCompare(host, "accepted", data.result, 5000, "Return accepted the text");
            tryVerify(() => !host.visible, 5000, "Return closed the host");
        }

        // A count whose holder checks it at the end of its edit, edited through its own menu:
        // the menu is not the end of the edit, so no check runs while it is up and nothing
        // rewrites what is typed ("8" is not clamped to the floor 50 before the "4" comes);
        // typing goes on, and Return ends the edit once. Where another control took the keys
        // while the menu was up, the edit ended there: the check runs once as the menu closes.
        function test_count_edit_goes_on_through_its_menu_data() {
            return [
                { tag: "Escape between two keys", steps: ["8", "menu:", "4"], left: "84" },
                { tag: "Copy, the count cleared, Paste", steps: ["8", "4", "select:0,2", "menu:Copy", "Backspace", "menu:Paste"],
                  left: "84" },
                { tag: "Cut of a third key", steps: ["8", "4", "5", "select:2,3", "menu:Cut"], left: "84" },
                { tag: "Paste after a key", clipboard: "4", steps: ["8", "menu:Paste"], left: "84" },
                { tag: "another control took the keys while the menu was up", steps: ["8", "4", "menu:away"],
                  left: "84", endedBy: "menu" },
            ];
        }

        function test_count_edit_goes_on_through_its_menu(data) {
            if (data.clipboard !== undefined) {
                field.text = data.clipboard;
                field.field.selectAll();
                field.field.copy();
            }
            const input = percent.input;
            const menu = input.contextMenu;
            toolWindow.show();
            tryVerify(() => input.field.activeFocus, 5000, "the tool gave its count the keys");
            tryCompare(input.field, "selectedText", "100", 5000, "the opening selected the count");
            // The last row's window, hidden with the keys in its count, ended an edit of its own.
            toolWindow.checks = 0;
            for (const step of data.steps) {
                if (step.startsWith("select:")) {
                    const at = step.slice(7).split(",");
                    input.field.select(Number(at[0]), Number(at[1]));
                } else if (step === "Backspace") {
                    keyClick(Qt.Key_Backspace);
                } else if (step.startsWith("menu:")) {
                    const entry = step.slice(5);
                    mouseClick(input, 20, 10, Qt.RightButton);
                    tryVerify(() => menu.opened, 5000, "the count's menu opened");
                    compare(toolWindow.checks, 0, "the menu's opening ran the check");
                    if (entry === "")
                        keyClick(Qt.Key_Escape);
                    else if (entry === "away") {
                        toolOther.forceActiveFocus();
                        menu.close();
                    } else
                        SettledClick.click(testCase, menu, menuEntry(menu, entry));
                    tryVerify(() => !menu.visible, 5000, "the count's menu closed");
                } else {
                    keyClick(step);
                }
                if (data.endedBy === undefined)
                    compare(toolWindow.checks, 0, "a check ran after " + step);
            }
            compare(percent.value, data.left);
            if (data.endedBy === "menu") {
                verify(toolOther.activeFocus, "the keys stayed with the control that took them");
                verify(!input.field.activeFocus);
                compare(toolWindow.checks, 1, "the edit ended once, where the keys went");
                return;
            }
            verify(input.field.activeFocus, "the keys are the count's");
            keyClick(Qt.Key_Return);
            tryCompare(toolWindow, "accepted", data.left, 5000, "Return took the count as typed");
            compare(toolWindow.checks, 1, "Return ended the edit once");
        }

        // The keys taken by another item while the field's menu is up stay with it when the
        // menu closes, in a window and in a popup.
        function test_keys_taken_meanwhile_stay_data() {
            return [{ tag: "in a window", host: "window" }, { tag: "in a popup", host: "popup" }];
        }

        function test_keys_taken_meanwhile_stay(data) {
            const input = data.host === "window" ? keptField : popupField;
            const taker = data.host === "window" ? keptOther : before;
            input.text = "Act Two";
            if (data.host === "window")
                keptWindow.show();
            else
                valuePopup.open();
            tryVerify(() => input.field.activeFocus, 5000, "the host gave its field the keys");
            mouseClick(input, 50, 10, Qt.RightButton);
            tryVerify(() => input.contextMenu.opened, 5000, "the field's menu opened");
            taker.forceActiveFocus();
            verify(taker.activeFocus);
            input.contextMenu.close();
            tryVerify(() => !input.contextMenu.visible, 5000, "the field's menu closed");
            verify(taker.activeFocus, "the keys stayed with the item that took them");
            verify(!input.field.activeFocus);
        }

        function test_read_only_has_no_menu() {
            mouseClick(readOnlyField, 50, 10, Qt.RightButton);
            wait(50);
            verify(!readOnlyField.contextMenu.visible);
        }

        function test_check_box_caption() {
            compare(check.text, "<font color='#a4a4a4'>Do not show again</font>");
            check.checkboxTextColor = "white";
            compare(check.text, "<font color='white'>Do not show again</font>");
            compare(check.font.pixelSize, 14);
        }

        function test_check_box_indicator() {
            const box = findChild(check, "box");
            compare(check.indicator.width, 22);
            compare(check.indicator.height, 22);
            compare(check.indicator.x, check.leftPadding);
            compare(box.radius, 3);
            compare(box.border.width, 2);
            compare(hex(box.color), "#ffffff");
            compare(box.border.color.a, 0);
            mouseClick(check);
            verify(check.checked);
            compare(hex(box.color), "#4682b4");
            verify(check.activeFocus);
            compare(hex(box.border.color), "#4682b4");
            const highlight = findChild(check, "focusHighlight");
            verify(highlight.visible);
            compare(highlight.z, -10000);
            keyClick(Qt.Key_Space);
            verify(!check.checked);
            stage.forceActiveFocus();
            verify(!highlight.visible);
        }
    }
}
