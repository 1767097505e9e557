import QtQuick
import com.lanternhillstudios.zarn_ui
import QtQuick.Controls
import QtQuick.Layouts

// Square gradient button of the transport bar. Takes focus by Tab only, so that clicking
// it on the main window does not leave the focus overlay behind.
DelayButton {
    id: control

    property color textColor: "silver"
    property bool showText: false
    property bool toggled: false
    property bool colorToggledOn: false
    property bool radiant: false
    property bool showDownChevron: false
    // A value that changes whenever the window draws a frame for something else (the owner
    // binds it, to the playhead's pixel say): the glow then takes its steps in those frames.
    property var frameTick
    property var imageSource
    property var toggledOnImageSource
    property int pressOffsetX: 2
    property int pressOffsetY: 4
    property ZarnToolTip toolTip: ZarnToolTip {
        parent: control
        delay: 500
        visible: control.hovered && text !== ""
    }

    readonly property var shownImageSource: (toggled && toggledOnImageSource) ? toggledOnImageSource
                                                                               : (imageSource ?? "")
    readonly property color gradientTopColor: !enabled ? "#181818"
                                            : pressed ? Qt.lighter(Qt.lighter("#181818", 0.4), 1.5)
                                            : hovered ? Qt.lighter(Qt.lighter("#181818", 0.6), 1.5)
                                            : "#000000"
    readonly property color gradientBottomColor: !enabled ? (pressed ? "#303030" : "#333333")
                                               : pressed ? Qt.lighter(Qt.lighter("#282828", 0.8), 1.5)
                                               : hovered ? Qt.lighter("#222222", 1.5)
                                               : "#333333"
    readonly property real iconOpacity: (enabled && !pressed) ? 1.0 : 0.5

    implicitHeight: 52
    implicitWidth: implicitHeight
    padding: 0
    focusPolicy: Qt.TabFocus
    font: theme.default_font

    // `color` coloured through: its lightness (the mean of its largest and smallest channel)
    // moved towards white (lightness > 0) or black (< 0) by |lightness|, then given the hue and
    // saturation. For colours darker than mid grey that is linear in the colour, so colouring a
    // gradient's two ends colours the whole gradient.
    function colorized(color, hue, saturation, lightness) {
        const own = (Math.min(color.r, color.g, color.b) + Math.max(color.r, color.g, color.b)) / 2;
        const target = lightness >= 0 ? 1 : 0;
        return Qt.hsla(hue, saturation, own + (target - own) * Math.abs(lightness), color.a);
    }

    // Return only: keypad Enter is left alone.
    Keys.onReturnPressed: control.clicked()

    ZarnTheme {
        id: theme
    }

    background: Item {
        Rectangle {
            id: gradientRect
            anchors.fill: parent
            gradient: Gradient {
                GradientStop {
                    position: 0.0
                    color: control.gradientTopColor
                }
                GradientStop {
                    position: 1.0
                    color: control.gradientBottomColor
                }
            }
        }
        FocusHighlight {
            objectName: "focusHighlight"
            anchors.fill: parent
            visible: control.activeFocus
        }
        // The gradient above coloured through in one hue (each colour keeps its lightness,
        // a tenth of the way to white), the hue swaying while it shows: from where it stood to
        // 0.547 in 800 ms, then up to 0.58 and back down, 800 ms each way. The gradient is drawn
        // in `hue`, which follows the swaying one only when an end of the gradient changes its
        // colour on screen (by one of 256 steps of a channel): about two thirds of the steps
        // change nothing a screen shows, and then no frame is drawn for them.
        // The sway is a function of the time, worked out when a step is taken. While `frameTick`
        // moves (the playhead, some 40 times a second), the steps are taken then, in frames
        // drawn anyway, and nothing else wakes for the glow; a running animation would wake the
        // window 60 times a second, twice as often as the playhead draws. Once no tick came for
        // `ownStepAfterMs`, as when the playhead stands at a caesura, the glow's own timer takes
        // a step every `ownStepMs`, the animation's rate.
        Rectangle {
            id: radiantLayer
            objectName: "radiantLayer"

            property real swayingHue: 0.547
            property real hue: 0.547
            readonly property real saturation: 0.87
            readonly property real lightness: 0.10

            readonly property real lowHue: 0.547
            readonly property real highHue: 0.58
            readonly property int swayLegMs: 800
            property real swayFrom: 0.547
            property double swayStartMs: 0

            // The colour of one end of the gradient in `hue` as a screen shows it.
            function shown(color, hue) {
                const c = control.colorized(color, hue, saturation, lightness);
                return Qt.rgba(Math.round(c.r * 255) / 255, Math.round(c.g * 255) / 255, Math.round(c.b * 255) / 255,
                               Math.round(c.a * 255) / 255);
            }

            function swayedAt(ms) {
                const t = Math.max(0, ms - swayStartMs);
                if (t < swayLegMs)
                    return swayFrom + (lowHue - swayFrom) * t / swayLegMs;
                const u = (t - swayLegMs) % (2 * swayLegMs);
                return u < swayLegMs ? lowHue + (highHue - lowHue) * u / swayLegMs
                                     : highHue - (highHue - lowHue) * (u - swayLegMs) / swayLegMs;
            }

            readonly property int ownStepAfterMs: 40
            readonly property int ownStepMs: 16

            function step() {
                swayingHue = swayedAt(Date.now());
                if (!Qt.colorEqual(shown(control.gradientTopColor, swayingHue), shown(control.gradientTopColor, hue))
                        || !Qt.colorEqual(shown(control.gradientBottomColor, swayingHue),
                                          shown(control.gradientBottomColor, hue)))
                    hue = swayingHue;
            }

            onVisibleChanged: {
                if (visible) {
                    swayFrom = swayingHue;
                    swayStartMs = Date.now();
                    ownStep.interval = ownStepMs;
                }
            }

            Connections {
                target: control
                enabled: radiantLayer.visible

                function onFrameTickChanged() {
                    radiantLayer.step();
                    ownStep.interval = radiantLayer.ownStepAfterMs;
                    ownStep.restart();
                }
            }

            Timer {
                id: ownStep
                interval: radiantLayer.ownStepMs
                repeat: true
                running: radiantLayer.visible
                onTriggered: {
                    radiantLayer.step();
                    interval = radiantLayer.ownStepMs;
                }
            }

            anchors.fill: gradientRect
            visible: control.radiant && control.enabled
            gradient: Gradient {
                GradientStop {
                    position: 0.0
                    color: radiantLayer.shown(control.gradientTopColor, radiantLayer.hue)
                }
                GradientStop {
                    position: 1.0
                    color: radiantLayer.shown(control.gradientBottomColor, radiantLayer.hue)
                }
            }
        }
    }

    contentItem: Item {
        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Item {
                Layout.fillHeight: true
            }
            Item {
                id: iconBox
                objectName: "iconBox"
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                Layout.alignment: Qt.AlignHCenter
                transform: Translate {
                    x: control.pressed ? control.pressOffsetX : 0
                    y: control.pressed ? control.pressOffsetY : 0
                }

                Image {
                    id: icon
                    objectName: "icon"
                    anchors.fill: parent
                    source: control.shownImageSource
                    fillMode: Image.PreserveAspectFit
                    opacity: control.iconOpacity
                }
                // The icon coloured through in one hue, a third of the way to black.
                Image {
                    objectName: "toggledTint"
                    anchors.fill: icon
                    fillMode: Image.PreserveAspectFit
                    opacity: control.iconOpacity
                    visible: control.toggled && control.colorToggledOn && control.enabled
                    source: !visible || String(control.shownImageSource) === "" ? ""
                            : "image://effects/colorize/0.547,0.82,-0.3/" + control.shownImageSource
                }
            }
            Text {
                objectName: "caption"
                Layout.fillWidth: true
                text: control.text
                font: theme.default_font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: control.down ? Qt.lighter(control.textColor, 0.75) : control.textColor
                opacity: control.enabled ? 1.0 : 0.3
                visible: control.showText
            }
            Item {
                Layout.fillHeight: true
            }
        }

        Image {
            objectName: "chevron"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: control.pressed ? control.pressOffsetX : control.pressOffsetX + 3
            anchors.bottomMargin: control.pressed ? control.pressOffsetY : control.pressOffsetY + 3
            source: "qrc:/images/arrow_drop_down.svg"
            fillMode: Image.PreserveAspectFit
            opacity: control.iconOpacity
            visible: control.showDownChevron
        }
    }
}
