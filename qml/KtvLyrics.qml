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

    // A line without word times fills evenly from its start to the next
    // line's. A word-timed one fills each word over its own time: the fill's
    // edge reaches a word's first glyph at the word's time and moves on
    // evenly to the next word's, so the glyphs of one word light together.
    function lineProgress(i) {
        if (!hasLyrics || i < 0 || i >= lines.length)
            return 0
        var t0 = timeAt(i)
        var stops = _curStops && _curStops.line === i ? _curStops : _wordStops(i)
        var lastStart = stops ? Math.max(t0, stops.times[stops.times.length - 1]) : t0
        var t1 = i + 1 < lines.length ? timeAt(i + 1) : lastStart + _lastLineSeconds
        if (t1 <= t0)
            return 0
        if (!stops)
            return Math.max(0, Math.min(1, (smoothPos - t0) / (t1 - t0)))
        if (smoothPos < stops.times[0])
            return 0
        if (smoothPos >= t1)
            return 1
        var k = 0
        while (k + 1 < stops.times.length && stops.times[k + 1] <= smoothPos)
            ++k
        var toTime = k + 1 < stops.times.length ? stops.times[k + 1] : t1
        var toEdge = k + 1 < stops.times.length ? stops.edges[k + 1] : stops.textEnd
        var along = (smoothPos - stops.times[k]) / (toTime - stops.times[k])
        return Math.max(0, Math.min(1, stops.edges[k] + (toEdge - stops.edges[k]) * along))
    }

    // The current line's word stops, measured once per line rather than at
    // every step of the fill.
    readonly property var _curStops: _wordStops(currentLine)

    // Where a word-timed line's words start in the box, as fractions of its
    // width, with their times; null for a line without word times. The text
    // is centred, so it starts (box - text) / 2 in, and a word starts after
    // the advance of the text before it. A text wider than the box wraps, and
    // is taken as one row as wide as the box.
    function _wordStops(i) {
        if (!hasLyrics || i < 0 || i >= lines.length || !lines[i])
            return null
        var words = lines[i].words
        if (!words || !(words.length > 0))
            return null
        var text = textAt(i)
        var box = curWrap.width
        var font = curMetrics.font  // a new font measures anew
        var full = curMetrics.advanceWidth(text)
        if (!(box > 0) || !(full > 0))
            return null
        var shown = Math.min(full, box)
        var left = (box - shown) / 2
        var stops = { line: i, times: [], edges: [], textEnd: (left + shown) / box }
        for (var k = 0; k < words.length; ++k) {
            var time = Number(words[k] ? words[k].time : NaN)
            var chars = Number(words[k] ? words[k].chars : NaN)
            if (isNaN(time) || isNaN(chars))
                continue
            var before = curMetrics.advanceWidth(text.substring(0, chars))
            stops.times.push(time)
            stops.edges.push((left + shown * before / full) / box)
        }
        return stops.times.length > 0 ? stops : null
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

    // Paused, the position handler keeps the stage where the song stands,
    // so the estimate rests and wakes nobody.
    Timer {
        interval: 50
        repeat: true
        running: stage.animating && stage.playing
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

    // Measures the words of the current line in its own font.
    FontMetrics {
        id: curMetrics
        font: curBase.font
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
