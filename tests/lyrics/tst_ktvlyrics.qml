import QtQuick 2.6
import QtTest 1.0
import "qrc:///tests"
import "qrc:///qml"

// Hosts the stage the way the window does: it reads the scale through `app.s`.
Item {
    id: app
    property real s: 1.0
    width: 540
    height: 400

    Component {
        id: stageComponent
        KtvLyrics {}
    }

    // Lays a text out in a stage's font, to find where its words stand.
    Text {
        id: ruler
        visible: false
    }

    SuiteTestCase {
        name: "KtvLyrics"
        when: windowShown

        function lines(times) {
            var out = []
            for (var i = 0; i < times.length; ++i)
                out.push({ time: times[i], text: "line " + i })
            return out
        }

        function cleanup() {
            app.s = 1
        }

        function createStage(props) {
            var stage = createTemporaryObject(stageComponent, app, props)
            verify(stage)
            return stage
        }

        // The no-lyrics panel is made just after the stage.
        function part(stage, name) {
            var item = null
            tryVerify(function() {
                item = findChild(stage, name)
                return item !== null
            }, 5000, name)
            return item
        }

        function test_lineProgress_data() {
            var two = lines([10, 20])
            return [
                { tag: "before the line", lines: two, position: 5, index: 0, progress: 0 },
                { tag: "at the line's start", lines: two, position: 10, index: 0, progress: 0 },
                { tag: "half way to the next line", lines: two, position: 15, index: 0, progress: 0.5 },
                { tag: "at the next line", lines: two, position: 20, index: 0, progress: 1 },
                { tag: "last line, 3 of its 6 s", lines: two, position: 23, index: 1, progress: 0.5 },
                { tag: "last line after 6 s", lines: two, position: 26.5, index: 1, progress: 1 },
                { tag: "next line at the same time", lines: lines([10, 10]), position: 12, index: 0, progress: 0 },
                { tag: "next line earlier", lines: lines([10, 5]), position: 12, index: 0, progress: 0 },
                { tag: "line without time starts at 0", lines: [{ text: "a" }, { time: 4 }], position: 1, index: 0, progress: 0.25 },
                { tag: "time given as text", lines: [{ time: "2" }, { time: "4" }], position: 3, index: 0, progress: 0.5 },
                { tag: "index past the end", lines: two, position: 15, index: 2, progress: 0 },
                { tag: "index -1", lines: two, position: 15, index: -1, progress: 0 },
                { tag: "no lines", lines: [], position: 15, index: 0, progress: 0 }
            ]
        }

        function test_lineProgress(data) {
            var stage = createStage({ lines: data.lines })
            stage.position = data.position
            compare(stage.smoothPos, data.position)
            fuzzyCompare(stage.lineProgress(data.index), data.progress, 1e-9)
        }

        // The lines before and after keep to one line on a compact stage and
        // two otherwise, elided at the right, however long the text.
        function test_neighbourLinesKeepTheirLimit_data() {
            return [
                { tag: "compact", compact: true, limit: 1 },
                { tag: "full size", compact: false, limit: 2 }
            ]
        }

        function test_neighbourLinesKeepTheirLimit(data) {
            var longText = "words that go on and on far past the width of the stage, "
            longText = longText + longText + longText + longText
            var stage = createStage({ compact: data.compact, currentLine: 1,
                                      lines: [{ time: 0, text: longText }, { time: 1, text: "now" },
                                              { time: 2, text: longText }] })
            var names = ["previousLine", "nextLine"]
            for (var i = 0; i < names.length; ++i) {
                var line = part(stage, names[i])
                compare(line.text, longText)
                compare(line.lineCount, data.limit, names[i])
                verify(line.truncated, names[i] + " is elided")
            }
        }

        function test_lineAccessors() {
            var stage = createStage({ lines: [{ time: 3, text: "a" }, { time: 7 }, null] })
            compare(stage.textAt(0), "a")
            compare(stage.textAt(1), "")
            compare(stage.textAt(2), "")
            compare(stage.textAt(3), "")
            compare(stage.timeAt(1), 7)
            compare(stage.timeAt(2), 0)
            compare(stage.timeAt(-1), 0)
        }

        // A report close to the estimate is blended in by the next ticks; one
        // further than 1.5 s either way is a seek and is taken at once.
        function test_reportNearOrFar_data() {
            return [
                { tag: "1.4 s ahead waits for the tick", delta: 1.4, jumps: false },
                { tag: "1.4 s back waits for the tick", delta: -1.4, jumps: false },
                { tag: "1.6 s ahead jumps", delta: 1.6, jumps: true },
                { tag: "1.6 s back jumps", delta: -1.6, jumps: true },
                { tag: "a minute ahead jumps", delta: 60, jumps: true }
            ]
        }

        function test_reportNearOrFar(data) {
            var stage = createStage({ lines: lines([0, 100]), position: 20, playing: true })
            tryVerify(function() { return stage.smoothPos > 20 }, 500)
            var before = stage.smoothPos
            var reported = before + data.delta
            stage.position = reported
            compare(stage.smoothPos, data.jumps ? reported : before)
            // Either way the estimate runs on from the report at the next tick.
            tryVerify(function() { return stage.smoothPos >= reported && stage.smoothPos < reported + 1 }, 500)
        }

        function test_pausedStandsStill() {
            var stage = createStage({ lines: lines([0, 100]), playing: true })
            stage.position = 30
            stage.playing = false
            compare(stage.smoothPos, 30)
            wait(250)
            compare(stage.smoothPos, 30)
            stage.position = 31
            compare(stage.smoothPos, 31)
        }

        function test_wallClockSetBackIsFollowed() {
            var stage = createStage({ lines: lines([0, 100]), position: 40, playing: true })
            stage.position = 40.1
            tryVerify(function() { return stage.smoothPos > 40.1 }, 500)
            // As if the clock were put back 3 s since the report.
            var held = stage.smoothPos
            stage._posStamp = Date.now() + 3000
            tryVerify(function() { return stage.smoothPos < held - 1 }, 500)
        }

        function test_stepTooFarAheadWaitsForReport() {
            var stage = createStage({ lines: lines([0, 100]), position: 40, playing: true })
            stage.position = 40.1
            tryVerify(function() { return stage.smoothPos > 40.1 }, 500)
            // As if the clock jumped 5 s forward or the timer had stalled.
            stage._posStamp = Date.now() - 5000
            var held = stage.smoothPos
            wait(200)
            verify(stage.smoothPos - held < 0.1, stage.smoothPos)
            stage.position = 40.6
            tryVerify(function() { return stage.smoothPos >= 40.6 && stage.smoothPos < 41.5 }, 500)
        }

        function test_fillFollowsTheEstimate() {
            var stage = createStage({ lines: lines([0, 2, 4]), currentLine: 0 })
            var wrap = part(stage, "curWrap")
            var fill = part(stage, "curFill")
            var lit = part(stage, "curLit")
            stage.position = 1
            tryCompare(fill, "width", wrap.width / 2)
            // The lit copy keeps the box's size, so its glyphs don't move.
            compare(lit.width, wrap.width)
            compare(lit.height, wrap.height)
            compare(lit.text, "line 0")
            // Playing on, the estimate alone lights the line fully at its end.
            stage.position = 1.9
            stage.playing = true
            tryCompare(fill, "width", wrap.width, 1000)
            // The next line starts empty again.
            stage.playing = false
            stage.currentLine = 1
            stage.position = 2
            tryCompare(fill, "width", 0)
            compare(lit.text, "line 1")
        }

        // "Star" is sung from 1 s to 8 s and "light" from 8 s to 9 s; the
        // next line starts at 10 s. An even fill would stand at 80 % at 8 s.
        function wordTimedLines() {
            return [{ time: 0, text: "Starlight",
                      words: [{ time: 1, chars: 0 }, { time: 8, chars: 4 }, { time: 9, chars: 9 }] },
                    { time: 10, text: "next" }]
        }

        // Where the fill's edge must stand, from the text laid out on its own:
        // the centred text starts at "left", and the second word as far before
        // its end as "light" is wide. (Measured from the end, as both texts end
        // in the same glyph: a laid-out "Star" would count the overhang of its
        // "r", which "Starlight" does not.)
        function edges(stage) {
            var base = part(stage, "curBase")
            var wrap = part(stage, "curWrap")
            ruler.font = base.font
            ruler.text = base.text
            var left = (wrap.width - ruler.contentWidth) / 2
            var right = left + ruler.contentWidth
            ruler.text = "light"
            var second = right - ruler.contentWidth
            // How far the edge moves in one 50 ms tick around each edge.
            return { left: left, second: second, right: right,
                     tickBefore: (second - left) / 7 * 0.05, tickAfter: (right - second) / 1 * 0.05 }
        }

        // Where the fill stands against an edge: from `ticks[0]` to `ticks[1]`
        // ticks of the estimate away, each as far as the fill moves in one tick.
        function test_wordTimedFill_data() {
            return [
                { tag: "nothing lit before the first word", position: 0.5, edge: "left", ticks: [-Infinity, 0] },
                { tag: "the first word starts at the text", position: 1, edge: "left", ticks: [0, 0] },
                { tag: "one tick before the second word", position: 7.95, edge: "second", ticks: [-1, 0] },
                { tag: "the second word at its time", position: 8, edge: "second", ticks: [0, 0] },
                { tag: "one tick after the second word", position: 8.05, edge: "second", ticks: [0, 1] },
                { tag: "the closing time lights the whole text", position: 9, edge: "right", ticks: [0, 0] },
                { tag: "all lit until the next line", position: 9.9, edge: "right", ticks: [0, Infinity] }
            ]
        }

        // The fill reaches each word's first glyph at the word's time, give or
        // take one tick of the estimate (and half a pixel of layout).
        function test_wordTimedFill(data) {
            var stage = createStage({ lines: wordTimedLines(), currentLine: 0 })
            var fill = part(stage, "curFill")
            var wrap = part(stage, "curWrap")
            var at = edges(stage)
            var edge = at[data.edge]
            stage.position = data.position
            // Within a thousandth of a pixel: on the phones qreal is a float,
            // which holds the product rounded.
            var shown = wrap.width * stage.lineProgress(0)
            tryVerify(function() { return Math.abs(fill.width - shown) < 0.001 }, 5000,
                      "the fill follows the progress")
            var low = edge + data.ticks[0] * at.tickBefore - 0.5
            var high = edge + data.ticks[1] * at.tickAfter + 0.5
            verify(fill.width >= low && fill.width <= high, "fill " + fill.width + " not in " + low + " .. " + high)
        }

        // A word-timed line far wider than the compact strip, one word every
        // half second from 10 s, and a closing time.
        function overWideLine() {
            var words = ["Rain", "keeps", "falling", "on", "the", "window", "glass", "and", "the", "street",
                         "lights", "blur", "into", "gold", "tonight", "while", "the", "city", "sleeps"]
            var text = ""
            var stops = []
            for (var k = 0; k < words.length; ++k) {
                if (k > 0)
                    text += " "
                stops.push({ time: 10 + 0.5 * k, chars: text.length })
                text += words[k]
            }
            stops.push({ time: 10 + 0.5 * words.length, chars: text.length })
            return [{ time: 10, text: text, words: stops }, { time: 30, text: "next" }]
        }

        function test_overWideLineFillsAsShown_data() {
            return [
                { tag: "a word of the first row", word: 4 },
                { tag: "a word past the middle", word: 12 },
                { tag: "the last word", word: 18 }
            ]
        }

        // Every word of the line is seen (nothing elided, in the two rows the
        // box holds), and the fill reaches each word where it is shown, at
        // its time, give or take one 50 ms tick (and half a pixel of layout).
        function test_overWideLineFillsAsShown(data) {
            var stage = createStage({ lines: overWideLine(), currentLine: 0, compact: true })
            var base = part(stage, "curBase")
            var wrap = part(stage, "curWrap")
            var line = stage.lines[0]
            verify(stage.textAt(0).length > 80)
            verify(!base.truncated, "the line is shown whole: " + base.text)
            verify(base.lineCount <= 2, base.lineCount)
            var rows = base.text.split("\n")
            compare(rows.join(" "), line.text)

            // Where the word stands in its row as laid out on its own: the
            // row is centred, and the word starts as far before the row's end
            // as the rest of the row is wide.
            var chars = line.words[data.word].chars
            var row = rows.length > 1 && chars > rows[0].length ? 1 : 0
            var inRow = row === 0 ? chars : chars - rows[0].length - 1
            ruler.font = base.font
            ruler.text = rows[row]
            var rowWidth = ruler.contentWidth
            ruler.text = rows[row].substring(inRow)
            var x = (wrap.width + rowWidth) / 2 - ruler.contentWidth
            ruler.text = rows[row].substring(inRow).split(" ")[0]
            var tick = ruler.contentWidth / 0.5 * 0.05

            // The row's window covers the row's glyphs, and lies on them.
            var fill = part(stage, row === 0 ? "curFill" : "curFill2")
            var lit = part(stage, row === 0 ? "curLit" : "curLit2")
            var rowHeight = base.contentHeight / rows.length
            var rowTop = base.y + (base.height - base.contentHeight) / 2 + row * rowHeight
            verify(fill.visible)
            verify(fill.y <= rowTop + 0.5 && fill.y + fill.height >= rowTop + rowHeight - 0.5,
                   "window " + fill.y + " + " + fill.height + " holds row " + rowTop + " + " + rowHeight)
            compare(lit.mapToItem(wrap, 0, 0).y, base.y)
            // The last row stands where a line of one row would.
            fuzzyCompare(base.y + (base.height + base.contentHeight) / 2, (wrap.height + rowHeight) / 2, 0.5)

            // Paused, the fill comes to rest where the position puts it.
            stage.position = line.words[data.word].time
            var last = -1
            var still = 0
            tryVerify(function() {
                still = fill.width === last ? still + 1 : 0
                last = fill.width
                return still >= 3
            }, 2000, "the fill comes to rest")
            verify(Math.abs(fill.width - x) <= tick + 0.5,
                   "fill " + fill.width + " at the word's " + x + " within " + tick)
            if (row > 0)
                tryCompare(part(stage, "curFill"), "width", wrap.width)
        }

        function test_wordTimedLineEnds_data() {
            var lastLine = [{ time: 10, text: "Hi there", words: [{ time: 10, chars: 0 }, { time: 12, chars: 3 }] }]
            return [
                { tag: "a last line is lit 6 s after its last word starts", lines: lastLine, position: 18, index: 0, lit: 1 },
                { tag: "not before", lines: lastLine, position: 17.9, index: 0, lit: -1 },
                { tag: "a line is lit when the next starts", lines: wordTimedLines(), position: 10, index: 0, lit: 1 },
                { tag: "a line not current measures its words too", lines: wordTimedLines(), position: 10, index: 0,
                  current: 1, lit: 1 },
                { tag: "words that are not times fill evenly", position: 3, index: 0, lit: 0.75,
                  lines: [{ time: 0, text: "a b", words: [{ time: "soon", chars: 2 }, null] }, { time: 4 }] },
                { tag: "words that are not a list fill evenly", position: 1, index: 0, lit: 0.25,
                  lines: [{ time: 0, text: "a b", words: 7 }, { time: 4 }] }
            ]
        }

        function test_wordTimedLineEnds(data) {
            var stage = createStage({ lines: data.lines, currentLine: data.current === undefined ? 0 : data.current })
            stage.position = data.position
            if (data.lit < 0)
                verify(stage.lineProgress(data.index) < 1, stage.lineProgress(data.index))
            else
                fuzzyCompare(stage.lineProgress(data.index), data.lit, 1e-9)
        }

        function test_threeLines_data() {
            return [
                { tag: "before the first line", current: -1, previous: "", now: "", next: "line 0", prevOpacity: 0, nextOpacity: 0 },
                { tag: "first line", current: 0, previous: "", now: "line 0", next: "line 1", prevOpacity: 0, nextOpacity: 1 },
                { tag: "middle line", current: 1, previous: "line 0", now: "line 1", next: "line 2", prevOpacity: 1, nextOpacity: 1 },
                { tag: "last line", current: 2, previous: "line 1", now: "line 2", next: "", prevOpacity: 1, nextOpacity: 1 }
            ]
        }

        function test_threeLines(data) {
            var stage = createStage({ lines: lines([0, 5, 10]), currentLine: data.current })
            compare(part(stage, "previousLine").text, data.previous)
            compare(part(stage, "curBase").text, data.now)
            compare(part(stage, "nextLine").text, data.next)
            tryCompare(part(stage, "previousLine"), "opacity", data.prevOpacity)
            tryCompare(part(stage, "nextLine"), "opacity", data.nextOpacity)
        }

        function test_panelAndHint_data() {
            return [
                { tag: "no lyrics, playing", lines: [], playing: true, showHint: true,
                  panel: true, panelText: "\u266B Waiting for lyrics\u2026", hint: false },
                { tag: "no lyrics, paused", lines: [], playing: false, showHint: true,
                  panel: true, panelText: "\u23F8 Paused", hint: false },
                { tag: "lyrics, playing", lines: lines([0]), playing: true, showHint: true,
                  panel: false, hint: true, hintText: "Sing along\u2026" },
                { tag: "lyrics, paused", lines: lines([0]), playing: false, showHint: true,
                  panel: false, hint: true, hintText: "Paused" },
                { tag: "lyrics, hint off", lines: lines([0]), playing: true, showHint: false,
                  panel: false, hint: false }
            ]
        }

        function test_panelAndHint(data) {
            var stage = createStage({ lines: data.lines, playing: data.playing, showHint: data.showHint })
            var panel = part(stage, "noLyricsPanel")
            // A stage that never shows the hint does not make it.
            var hint = findChild(stage, "hint")
            compare(hint !== null, data.showHint)
            compare(panel.visible, data.panel)
            compare(hint !== null && hint.visible, data.hint)
            if (data.panel)
                compare(part(stage, "waitingText").text, data.panelText)
            if (data.hint)
                compare(hint.text, data.hintText)
        }

        function test_dotsPulseOnlyWhilePlaying() {
            var stage = createStage({ lines: [], playing: true })
            tryVerify(function() { return stage._glow > 0.4 }, 1500)
            stage.playing = false
            var held = stage._glow
            wait(200)
            compare(stage._glow, held)
            // A timeline arriving stops the pulse too and hides the panel.
            stage.playing = true
            stage.lines = lines([0])
            held = stage._glow
            wait(200)
            compare(stage._glow, held)
            verify(!part(stage, "noLyricsPanel").visible)
        }

        // Unseen, neither the dots nor the estimate move; seen again, both do.
        function test_restsWhileNotAnimating() {
            var stage = createStage({ lines: [], playing: true, animating: false })
            var held = stage._glow
            wait(300)
            compare(stage._glow, held, "the dots stand while unseen")
            stage.animating = true
            tryVerify(function() { return stage._glow !== held }, 1500, "the dots pulse once seen")

            stage.lines = lines([0, 100])
            stage.position = 5
            stage.animating = false
            var pos = stage.smoothPos
            wait(300)
            compare(stage.smoothPos, pos, "the estimate rests while unseen")
            stage.animating = true
            tryVerify(function() { return stage.smoothPos > pos }, 1500, "the estimate moves on once seen")
        }

        function test_sizesFollowTheScale() {
            app.s = 2
            var stage = createStage({ lines: lines([0]), compact: true })
            compare(stage.width, app.width)
            compare(stage.height, 380)
            compare(part(stage, "curWrap").height, 88)
            compare(part(stage, "curBase").font.pixelSize, 40)
        }
    }
}
