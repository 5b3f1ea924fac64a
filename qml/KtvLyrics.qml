import QtQuick 2.6

// The karaoke strip: the line before, the current line and the line after,
// with the current line lit from left to right as the song moves through it.
// Position reports arrive only every 150 ms, so the stage estimates the
// position from the wall clock every 50 ms and blends each step over 90 ms.
Item {
    id: stage

    property var lines: []
    property int currentLine: -1
    property real position: 0.0
    property bool playing: false
    property color accent: "#4fc3f7"
    property bool compact: false
    property bool showHint: true
    // False while nobody can see the stage: its clock and glow rest.
    property bool animating: true
    readonly property bool hasLyrics: !!lines && lines.length > 0

    // The estimate that drives the fill, and the report it runs on from.
    property real smoothPos: 0
    property real _posBase: 0
    property real _posStamp: 0
    property real _glow: 0.35

    // A report or a step this far from the estimate is a seek, not drift.
    readonly property real _jumpSeconds: 1.5
    // The last line has no successor to fill up to.
    readonly property real _lastLineSeconds: 6

    width: parent ? parent.width : 320
    height: 190 * app.s

    function textAt(i) {
        if (!hasLyrics || i < 0 || i >= lines.length || !lines[i])
            return ""
        var text = lines[i].text
        return text === undefined || text === null ? "" : String(text)
    }

    function timeAt(i) {
        if (!hasLyrics || i < 0 || i >= lines.length || !lines[i])
            return 0
        var time = Number(lines[i].time)
        return isNaN(time) ? 0 : time
    }

    function lineProgress(i) {
        if (!hasLyrics || i < 0 || i >= lines.length)
            return 0
        var t0 = timeAt(i)
        var t1 = i + 1 < lines.length ? timeAt(i + 1) : t0 + _lastLineSeconds
        if (t1 <= t0)
            return 0
        return Math.max(0, Math.min(1, (smoothPos - t0) / (t1 - t0)))
    }

    function _restartEstimate() {
        _posBase = position
        _posStamp = Date.now()
    }

    onPositionChanged: {
        _restartEstimate()
        if (!playing || Math.abs(position - smoothPos) > _jumpSeconds)
            smoothPos = position
    }

    onPlayingChanged: {
        _restartEstimate()
        smoothPos = position
    }

    Timer {
        interval: 50
        repeat: true
        running: stage.animating
        onTriggered: {
            if (!stage.playing || !stage.hasLyrics) {
                stage.smoothPos = stage.position
                return
            }
            var est = stage._posBase + (Date.now() - stage._posStamp) / 1000
            // A step of 1.5 s or more ahead (a stalled timer, a clock set
            // forward) waits for the next report; going back is followed.
            if (est < stage.smoothPos + stage._jumpSeconds)
                stage.smoothPos = est
        }
    }

    SequentialAnimation {
        running: !stage.hasLyrics && stage.playing && stage.animating
        loops: Animation.Infinite
        NumberAnimation { target: stage; property: "_glow"; from: 0.25; to: 0.45; duration: 700 }
        NumberAnimation { target: stage; property: "_glow"; from: 0.45; to: 0.25; duration: 700 }
    }

    // Shown while there are no lyrics. The first frame seldom needs it (the
    // window's songs always come with lines), so it is made right after.
    Loader {
        anchors.fill: parent
        anchors.margins: 8 * app.s
        asynchronous: true
        sourceComponent: Component {
            Rectangle {
                objectName: "noLyricsPanel"
                radius: 16
                color: "#18ffffff"
                border.color: "#55ffffff"
                border.width: 1
                opacity: 0.9
                visible: !stage.hasLyrics

                Text {
                    objectName: "waitingText"
                    anchors.centerIn: parent
                    text: stage.playing ? "\u266B Waiting for lyrics\u2026" : "\u23F8 Paused"
                    font.bold: true
                    font.pixelSize: 20 * app.s
                    color: stage.accent
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 18 * app.s
                    spacing: 4 * app.s

                    Repeater {
                        model: 8
                        Rectangle {
                            width: 5 * app.s
                            height: 5 * app.s
                            radius: 2.5 * app.s
                            color: stage.accent
                            opacity: Math.max(0, Math.min(1, 0.25 + (stage._glow - 0.35) * 0.7
                                                          + Math.sin(stage._glow * 6 + index * 0.6) * 0.3))
                        }
                    }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 24 * app.s
        spacing: 6 * app.s
        visible: stage.hasLyrics

        Text {
            objectName: "previousLine"
            width: parent.width
            text: stage.textAt(stage.currentLine - 1)
            textFormat: Text.PlainText
            color: "#8b98a8"
            font.pixelSize: (stage.compact ? 14 : 17) * app.s
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // Without a line limit a long line wraps on and never elides.
            maximumLineCount: stage.compact ? 1 : 2
            elide: Text.ElideRight
            opacity: stage.currentLine > 0 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
        }

        Item {
            id: curWrap
            objectName: "curWrap"
            width: parent.width
            height: (stage.compact ? 44 : 52) * app.s

            Text {
                id: curBase
                objectName: "curBase"
                anchors.fill: parent
                text: stage.textAt(stage.currentLine)
                textFormat: Text.PlainText
                color: "#d0d7e0"
                font.bold: true
                font.pixelSize: (stage.compact ? 20 : 23) * app.s
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            // Only this window grows; the lit copy inside keeps the box's
            // full size, so its glyphs lie exactly on the dim ones.
            Item {
                id: curFill
                objectName: "curFill"
                anchors.left: parent.left
                height: parent.height
                width: curWrap.width * stage.lineProgress(stage.currentLine)
                clip: true
                Behavior on width { NumberAnimation { duration: 90; easing.type: Easing.Linear } }

                Text {
                    objectName: "curLit"
                    width: curWrap.width
                    height: curWrap.height
                    text: curBase.text
                    textFormat: curBase.textFormat
                    color: stage.accent
                    font: curBase.font
                    horizontalAlignment: curBase.horizontalAlignment
                    verticalAlignment: curBase.verticalAlignment
                    wrapMode: curBase.wrapMode
                    maximumLineCount: curBase.maximumLineCount
                    elide: curBase.elide
                }
            }
        }

        Text {
            objectName: "nextLine"
            width: parent.width
            text: stage.textAt(stage.currentLine + 1)
            textFormat: Text.PlainText
            color: "#6a7992"
            font.pixelSize: (stage.compact ? 14 : 17) * app.s
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: stage.compact ? 1 : 2
            elide: Text.ElideRight
            opacity: stage.currentLine >= 0 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
        }
    }

    // Made only for a stage that shows it.
    Loader {
        anchors.left: parent.left
        anchors.leftMargin: 16 * app.s
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10 * app.s
        active: stage.showHint
        sourceComponent: Component {
            Text {
                objectName: "hint"
                visible: stage.hasLyrics
                text: stage.playing ? qsTr("Sing along\u2026") : qsTr("Paused")
                color: stage.accent
                font.pixelSize: 12 * app.s
                opacity: 0.6
            }
        }
    }
}
