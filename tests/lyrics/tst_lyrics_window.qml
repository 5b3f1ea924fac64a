import QtQuick 2.6
import QtTest 1.0
import "qrc:///tests"
import orbi.loop 1.0

// The window's lyric timeline, on the real main file with no songs loaded.
SuiteTestCase {
    id: testCase
    name: "LyricsWindow"
    when: windowShown
    width: 540
    height: 960

    property var window: null
    readonly property string builtInTitle: "生瓜蛋子"

    function initTestCase() {
        testSupport.setSongs([])
        var component = Qt.createComponent("qrc:///qml/orbiloop.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { width: 540, height: 960 })
        verify(window)
    }

    function cleanupTestCase() {
        window.destroy()
    }

    function cleanup() {
        testSupport.setSongs([])
        window.width = 540
        window.height = 960
        window.lyricLines = []
    }

    function fixture(name) {
        return Qt.resolvedUrl("fixtures/" + name).toString().replace(/^file:\/\//, "")
    }

    function test_lyricsForSong_data() {
        var builtInTimes = []
        for (var k = 0; k < 16; ++k)
            builtInTimes.push(17.00 + 3.65 * k)
        var fallbackTimes = []
        for (var i = 0; i < 30; ++i)
            fallbackTimes.push(i * 8)
        return [
            { tag: "built-in title", title: builtInTitle, times: builtInTimes, text: null },
            { tag: "any other title", title: "a.b", times: fallbackTimes, text: "a.b" },
            { tag: "title with a space after", title: builtInTitle + " ", times: fallbackTimes, text: builtInTitle + " " },
            { tag: "empty title", title: "", times: fallbackTimes, text: "" }
        ]
    }

    function test_lyricsForSong(data) {
        var lines = window.lyricsForSong(data.title)
        compare(lines.length, data.times.length)
        for (var i = 0; i < lines.length; ++i) {
            fuzzyCompare(lines[i].time, data.times[i], 1e-9, "line " + i)
            if (data.text === null)
                verify(String(lines[i].text).length > 0, "line " + i + " has its sung text")
            else
                compare(lines[i].text, data.text)
        }
        // Each call builds a new timeline: changing one leaves the next intact.
        lines[0].time = 999
        lines[0].text = "changed"
        compare(window.lyricsForSong(data.title)[0].time, data.times[0])
        verify(window.lyricsForSong(data.title)[0].text !== "changed")
    }

    function test_currentLyricIndex_data() {
        return [
            { tag: "built-in, before its first line", title: builtInTitle, position: 16.99, index: -1 },
            { tag: "built-in, at 0", title: builtInTitle, position: 0, index: -1 },
            { tag: "built-in, at line 0", title: builtInTitle, position: 17.00, index: 0 },
            { tag: "built-in, just before line 1", title: builtInTitle, position: 20.64, index: 0 },
            { tag: "built-in, at line 1", title: builtInTitle, position: 20.65, index: 1 },
            { tag: "built-in, at line 8", title: builtInTitle, position: 46.20, index: 8 },
            { tag: "built-in, just before line 15", title: builtInTitle, position: 71.74, index: 14 },
            { tag: "built-in, at line 15", title: builtInTitle, position: 71.75, index: 15 },
            { tag: "built-in, long after", title: builtInTitle, position: 600, index: 15 },
            { tag: "fallback, at 0", title: "x", position: 0, index: 0 },
            { tag: "fallback, negative", title: "x", position: -1, index: -1 },
            { tag: "fallback, just before 8 s", title: "x", position: 7.99, index: 0 },
            { tag: "fallback, at 8 s", title: "x", position: 8, index: 1 },
            { tag: "fallback, at 232 s", title: "x", position: 232, index: 29 },
            { tag: "fallback, long after", title: "x", position: 5000, index: 29 },
            { tag: "no timeline", title: null, position: 10, index: -1 }
        ]
    }

    function test_currentLyricIndex(data) {
        window.lyricLines = data.title === null ? [] : window.lyricsForSong(data.title)
        compare(window.currentLyricIndex(data.position), data.index)
    }

    // The stage of an empty song list says that no song was found, not
    // that it waits for lyrics; the window's own timeline stays empty.
    function test_stageWithoutSong() {
        var stage = findChild(window, "singleKtv")
        verify(stage)
        compare(window.currentSongIndex, -1)
        compare(window.lyricLines.length, 0)
        verify(stage.hasLyrics)
        compare(stage.currentLine, 0)
        compare(stage.textAt(0), "没有找到歌曲 · No songs found")
    }

    // The backdrop under the player view follows the window; its blobs keep
    // their pixel sizes.
    function test_backdropFollowsTheWindow_data() {
        return [
            { tag: "large portrait", w: 1080, h: 1920 },
            { tag: "landscape", w: 960, h: 540 }
        ]
    }

    function test_backdropFollowsTheWindow(data) {
        var blob = findChild(window, "b2")
        verify(blob)
        var backdrop = blob.parent
        window.width = data.w
        window.height = data.h
        compare(backdrop.width, data.w)
        compare(backdrop.height, data.h)
        compare(blob.width, 440)
        verify(blob.x >= data.w - 240 && blob.x <= data.w - 210, blob.x)
        compare(findChild(window, "b3").width, 500)
    }

    // A song with a sidecar file gets that file's lines at their times; the
    // song beside it without one has none, so its title serves.
    function test_sidecarBesideTheSong() {
        var withFile = SidecarLyrics.timelineFor(fixture("Duet.Live.flac"))
        var expected = [
            { time: 1.00, text: "Echo" },
            { time: 3.25, text: "Second line" },
            { time: 4.75, text: "" },
            { time: 5.75, text: "Echo" }
        ]
        compare(withFile.length, expected.length)
        for (var i = 0; i < expected.length; ++i) {
            fuzzyCompare(withFile[i].time, expected[i].time, 1e-9)
            compare(withFile[i].text, expected[i].text)
        }
        window.lyricLines = withFile
        compare(window.currentLyricIndex(0.99), -1)
        compare(window.currentLyricIndex(3.25), 1)
        compare(window.currentLyricIndex(5), 2)

        compare(SidecarLyrics.timelineFor(fixture("Solo.flac")).length, 0)
        compare(SidecarLyrics.timelineFor("").length, 0)
    }

    // A word-timed file gives each line its words: where each starts in the
    // text and when, the last one closing the line's last word.
    function test_wordTimedSidecar() {
        var lines = SidecarLyrics.timelineFor(fixture("Glass Rain.mp3"))
        compare(lines.length, 8)
        compare(lines[0].text, "Glass rain on the window")
        var times = [0.60, 1.10, 1.60, 1.90, 2.20, 3.60]
        var chars = [0, 6, 11, 14, 18, 24]
        compare(lines[0].words.length, times.length)
        for (var k = 0; k < times.length; ++k) {
            fuzzyCompare(lines[0].words[k].time, times[k], 1e-9, "word " + k)
            compare(lines[0].words[k].chars, chars[k], "word " + k)
        }
        compare(lines[2].text, "玻璃上的雨声")
        compare(lines[2].words[5].chars, 5)
        compare(lines[4].text, "Every drop a silver line")
        compare(lines[4].words[1].chars, 6)
        verify(lines[7].words === undefined)
    }

    // Loaded through the window: the song with a sidecar shows its lines,
    // the one beside it keeps the title fallback. Both songs are there, as
    // the queue loads only songs that are (empty files, which cannot play:
    // the lines are set as the song loads).
    function test_sidecarSongInTheWindow() {
        testSupport.setSongs([testSupport.songFor(fixture("Duet.Live.flac")),
                              testSupport.songFor(fixture("Solo.flac"))])
        var component = Qt.createComponent("qrc:///qml/orbiloop.qml")
        var player = createTemporaryObject(component, testCase, { width: 540, height: 960 })
        verify(player)
        compare(player.currentSongIndex, 0)
        var times = [1.00, 3.25, 4.75, 5.75]
        var texts = ["Echo", "Second line", "", "Echo"]
        compare(player.lyricLines.length, times.length)
        for (var i = 0; i < times.length; ++i) {
            fuzzyCompare(player.lyricLines[i].time, times[i], 1e-9)
            compare(player.lyricLines[i].text, texts[i])
        }
        compare(player.currentLyricIndex(3.25), 1)
        var stage = findChild(player, "singleKtv")
        compare(stage.lines.length, times.length)
        compare(stage.textAt(1), "Second line")
        // Its word times reach the stage.
        compare(stage.lines[1].words.length, 2)
        fuzzyCompare(stage.lines[1].words[1].time, 3.75, 1e-9)
        compare(stage.lines[1].words[1].chars, 7)

        player.loadSong(1)
        compare(player.lyricLines.length, 30)
        compare(player.lyricLines[1].time, 8)
        compare(player.lyricLines[1].text, "Solo")
    }
}
