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
    // On a line shown in two rows the first row fills, then the second: the
    // progress is the lit share of the rows.
    function lineProgress(i) {
        var edge = _edgeAt(i)
        return (edge.row + edge.x) / edge.rows
    }

    // Where the fill's edge stands on line i: on which of its `rows` shown
    // rows (those before it are lit whole) and how far across the box, as a
    // fraction of its width.
    function _edgeAt(i) {
        var none = { row: 0, x: 0, rows: 1 }
        if (!hasLyrics || i < 0 || i >= lines.length)
            return none
        var t0 = timeAt(i)
        var stops = _curStops && _curStops.line === i ? _curStops : _wordStops(i)
        var lastStart = stops ? Math.max(t0, stops.times[stops.times.length - 1]) : t0
        var t1 = i + 1 < lines.length ? timeAt(i + 1) : lastStart + _lastLineSeconds
        if (t1 <= t0)
            return none
        if (!stops)
            return { row: 0, x: Math.max(0, Math.min(1, (smoothPos - t0) / (t1 - t0))), rows: 1 }
        var rows = stops.rowEnds.length
        if (smoothPos < stops.times[0])
            return { row: 0, x: 0, rows: rows }
        if (smoothPos >= t1)
            return { row: rows - 1, x: 1, rows: rows }
        var k = 0
        while (k + 1 < stops.times.length && stops.times[k + 1] <= smoothPos)
            ++k
        // A word runs to the next one's start on its row, or to its row's end.
        var row = stops.rows[k]
        var next = k + 1 < stops.times.length
        var toTime = next ? stops.times[k + 1] : t1
        var toEdge = next && stops.rows[k + 1] === row ? stops.edges[k + 1] : stops.rowEnds[row]
        var along = (smoothPos - stops.times[k]) / (toTime - stops.times[k])
        return { row: row, x: Math.max(0, Math.min(1, stops.edges[k] + (toEdge - stops.edges[k]) * along)),
                 rows: rows }
    }

    // The type of the current line before any fit to the box.
    readonly property real _basePixelSize: (compact ? 20 : 23) * app.s

    // How the current line is shown, and its word stops and fill edge,
    // worked out once per line (the edge once per step of the estimate).
    readonly property var _curLayout: _layoutOf(currentLine)
    readonly property var _curStops: _wordStops(currentLine)
    readonly property var _curEdge: _edgeAt(currentLine)

    // How line i is shown: its rows (each the part of the text from `start`
    // on) and the size of its type. A word-timed line wider than the box
    // would lose its end to the elision while it is sung, so it is shown
    // whole: in one row at the size that fits it, or, where that size is
    // smaller, in two rows broken where they come out the most even, at the
    // size at which both fit the box across and in height.
    function _layoutOf(i) {
        var text = textAt(i)
        var oneRow = { text: text, pixelSize: _basePixelSize, rows: [{ start: 0, text: text }] }
        var words = hasLyrics && i >= 0 && i < lines.length && lines[i] ? lines[i].words : null
        var box = curWrap.width
        var full = baseMetrics.advanceWidth(text)
        if (!words || !(words.length > 0) || !(box > 0) || !(full > box))
            return oneRow
        // Rounding to whole pixels may widen a text a little: keep a margin.
        var fit = 0.97
        var oneRowSize = Math.floor(_basePixelSize * box / full * fit)
        var best = null
        for (var k = 1; k < text.length; ++k) {
            if (text[k] !== " " && !_startsWord(words, k))
                continue
            var first = text.substring(0, k).replace(/\s+$/, "")
            var second = text.substring(k).replace(/^\s+/, "")
            if (!first || !second)
                continue
            var widest = Math.max(baseMetrics.advanceWidth(first), baseMetrics.advanceWidth(second))
            if (!best || widest < best.widest)
                best = { widest: widest, first: first, second: second, start: text.length - second.length }
        }
        var rowHeight = (curWrap.height / 2 - 1) / baseMetrics.height
        var twoRowSize = best ? Math.floor(_basePixelSize * Math.min(box / best.widest, rowHeight) * fit) : 0
        var smallest = Math.ceil(_basePixelSize / 2)
        if (oneRowSize >= twoRowSize) {
            oneRow.pixelSize = Math.max(smallest, oneRowSize)
            return oneRow
        }
        return { text: best.first + "\n" + best.second, pixelSize: Math.max(smallest, twoRowSize),
                 rows: [{ start: 0, text: best.first }, { start: best.start, text: best.second }] }
    }

    function _startsWord(words, chars) {
        for (var k = 0; k < words.length; ++k) {
            if (words[k] && Number(words[k].chars) === chars)
                return true
        }
        return false
    }

    // Where a word-timed line's words start in the box, as fractions of its
    // width, with their times and rows, and where each row ends; null for a
    // line without word times. Each row is centred, so it starts (box - row)
    // / 2 in, and a word starts after the advance of the row's text before
    // it. The current line is measured in the type it is shown in; another
    // line in the base type, scaled.
    function _wordStops(i) {
        if (!hasLyrics || i < 0 || i >= lines.length || !lines[i])
            return null
        var words = lines[i].words
        if (!words || !(words.length > 0))
            return null
        var current = i === currentLine && _curLayout
        var layout = current ? _curLayout : _layoutOf(i)
        var metrics = current ? curMetrics : baseMetrics
        var scale = current ? 1 : layout.pixelSize / _basePixelSize
        var font = metrics.font  // a new font measures anew
        var box = curWrap.width
        if (!(box > 0))
            return null
        var stops = { line: i, times: [], rows: [], edges: [], rowEnds: [], rowLefts: [] }
        for (var r = 0; r < layout.rows.length; ++r) {
            var width = metrics.advanceWidth(layout.rows[r].text) * scale
            if (!(width > 0))
                return null
            var left = (box - Math.min(width, box)) / 2
            stops.rowLefts.push(left)
            stops.rowEnds.push((left + Math.min(width, box)) / box)
        }
        for (var k = 0; k < words.length; ++k) {
            var time = Number(words[k] ? words[k].time : NaN)
            var chars = Number(words[k] ? words[k].chars : NaN)
            if (isNaN(time) || isNaN(chars))
                continue
            var row = layout.rows.length > 1 && chars >= layout.rows[1].start ? 1 : 0
            var rowText = layout.rows[row].text
            var before = metrics.advanceWidth(rowText.substring(0, chars - layout.rows[row].start)) * scale
            stops.times.push(time)
            stops.rows.push(row)
            stops.edges.push(Math.min(stops.rowEnds[row], (stops.rowLefts[row] + before) / box))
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

    // Measures the words of the current line in the type it is shown in,
    // and any line in the type before a fit.
    FontMetrics {
        id: curMetrics
        font: curBase.font
    }

    FontMetrics {
        id: baseMetrics
        font.family: curBase.font.family
        font.bold: true
        font.pixelSize: stage._basePixelSize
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

            // Two rows stand half a row higher than the box's middle: the
            // second row where a line of one row stands, the first above it.
            // (The phone's bottom bar cuts the box below that row.)
            readonly property real rowShift: stage._curLayout.rows.length > 1 ? curBase.contentHeight / 4 : 0

            Text {
                id: curBase
                objectName: "curBase"
                anchors.fill: parent
                anchors.topMargin: -curWrap.rowShift
                anchors.bottomMargin: curWrap.rowShift
                text: stage._curLayout.text
                textFormat: Text.PlainText
                color: "#d0d7e0"
                font.bold: true
                font.pixelSize: stage._curLayout.pixelSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            // Only these windows grow; the lit copy inside each keeps the
            // base text's place and size, so its glyphs lie exactly on the
            // dim ones. A line shown in two rows has a window for each: the
            // upper half of the base text holds the first row and the lower
            // half the second, as the centred rows are of one height.
            Repeater {
                model: 2

                Item {
                    readonly property int row: index
                    readonly property bool twoRows: stage._curEdge.rows > 1
                    objectName: row === 0 ? "curFill" : "curFill2"
                    visible: row === 0 || twoRows
                    x: 0
                    y: curBase.y + (row === 0 ? 0 : curBase.height / 2)
                    height: twoRows ? curBase.height / 2 : curBase.height
                    width: curWrap.width * (stage._curEdge.row > row ? 1
                                            : stage._curEdge.row === row ? stage._curEdge.x : 0)
                    clip: true
                    Behavior on width { NumberAnimation { duration: 90; easing.type: Easing.Linear } }

                    Text {
                        objectName: row === 0 ? "curLit" : "curLit2"
                        y: curBase.y - parent.y
                        width: curBase.width
                        height: curBase.height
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
