import QtQuick 2.6
import QtTest 1.1

Item {
    width: 540
    height: 960

    ScreenTestCase {
        name: "Controls"

        // Measures a text at its font's full size.
        FontMetrics { id: fullSize }

        // A tap at a point of the frame given in fractions of W and H.
        function tapFrame(player, fx, fy) {
            var frame = part(player, "replicaBg");
            mouseClick(frame, fx * frame.width, fy * frame.height);
        }

        // Frame point on the ring, at a canvas angle in degrees.
        function ringPoint(player, degrees, radiusOffset) {
            var frame = part(player, "replicaBg");
            var r = 0.2315 * frame.width + 2 + (radiusOffset || 0);
            var a = degrees * Math.PI / 180;
            return { x: 0.5 * frame.width + r * Math.cos(a), y: 0.4804 * frame.height + r * Math.sin(a) };
        }

        // Real taps at the painted controls' places; the previous and next
        // spots lie inside the seek band and must still win.
        function test_tapAtPaintedControl_data() {
            return [
                { tag: "previous", x: 0.1037, y: 0.4483, index: 2 },
                { tag: "next", x: 0.8963, y: 0.4505, index: 1 },
                { tag: "volume", x: 0.1926, y: 0.8489, flag: "showVol" },
                { tag: "cycle mode", x: 0.5, y: 0.8666, flag: "showMode" },
                { tag: "queue link", x: 0.2, y: 0.963, flag: "showQueue" },
                { tag: "back does nothing", x: 0.077, y: 0.050, index: 0 },
                { tag: "favourite does nothing", x: 0.8056, y: 0.8511, index: 0 }
            ];
        }

        function test_tapAtPaintedControl(data) {
            var player = createPlayer([song("low.wav"), song("mid.wav"), song("high.wav")]);
            var view = part(player, "replicaView");
            testSupport.takeLog();
            tapFrame(player, data.x, data.y);
            compare(player.currentSongIndex, data.index === undefined ? 0 : data.index);
            compare(logLines("Taolune loading").length, data.index ? 1 : 0);
            var flags = ["showVol", "showMode", "showQueue"];
            for (var i = 0; i < flags.length; ++i)
                compare(view[flags[i]], flags[i] === data.flag, flags[i]);
        }

        function test_pauseButton() {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var button = part(player, "rpPauseBtn");
            var glyph = part(player, "pauseGlyph");
            var disc = part(player, "taijiDisc");
            waitPlaying(player);
            compare(glyph.text, "⏸");
            // A turn takes 16 s: 30 degrees is under 1.5 s of playing.
            tryVerify(function () { return disc.rotation > 30; }, 4000, "the disc turns while playing");

            mouseClick(button);
            tryCompare(mpv, "isPaused", true, 3000);
            compare(glyph.text, "▶");
            var standing = disc.rotation;
            wait(200);
            compare(disc.rotation, standing, "the disc stands while paused");

            mouseClick(button);
            tryCompare(mpv, "isPaused", false, 3000);
            compare(glyph.text, "⏸");
            var resumed = disc.rotation;
            verify(resumed < standing - 20, "the turn starts again from 0, not from " + standing + ": " + resumed);
            tryVerify(function () { return disc.rotation > resumed + 10; }, 3000,
                      "the disc turns on after the resume, from " + resumed);
        }

        function test_volumePopupAndBar() {
            var player = createPlayer([]);
            var view = part(player, "replicaView");
            var mpv = part(player, "mpv");
            var spot = part(player, "volumeHotSpot");
            var popup = part(player, "volPopup");
            var bar = part(player, "volPopBar");
            var fill = part(player, "volumeFill");

            mouseClick(spot);
            verify(popup.visible);
            mouseClick(spot);
            verify(!popup.visible, "a second tap closes it at once");
            mouseClick(spot);
            verify(popup.visible);

            var y = bar.height / 2;
            mousePress(bar, bar.width / 2, y);
            mouseMove(bar, -40, y, -1, Qt.LeftButton);
            compare(mpv.volume, 0, "past the left end");
            compare(fill.width, 0);
            mouseMove(bar, bar.width + 40, y, -1, Qt.LeftButton);
            compare(mpv.volume, 150, "past the right end");
            fuzzy(fill.width, bar.width, 0.01, "full bar");
            mouseRelease(bar, bar.width + 40, y);

            mouseClick(bar, bar.width / 2, y);
            compare(mpv.volume, 75);
            fuzzy(fill.width, bar.width / 2, 0.01, "half a bar");
            compare(part(player, "volumeValue").text, "75");

            // Whoever changes the volume, the popup shows it.
            mpv.setVolume(30);
            fuzzy(fill.width, bar.width / 5, 0.01, "a fifth of the bar");
            compare(part(player, "volumeValue").text, "30");
        }

        // Each change on the bar keeps the popup up for another 4000 ms.
        function test_volumeHideIsPostponed() {
            var player = createPlayer([]);
            var view = part(player, "replicaView");
            var bar = part(player, "volPopBar");
            mouseClick(part(player, "volumeHotSpot"));
            wait(2500);
            var lastChange = Date.now();
            mouseClick(bar, bar.width / 3, bar.height / 2);
            verify(view.showVol);
            tryCompare(view, "showVol", false, 6000);
            // Counted from the first tap it would hide 1500 ms after the last
            // change. Qt Quick's timers follow the animation clock, which may
            // run a frame or a few ahead of the wall clock.
            verify(Date.now() - lastChange >= 3800, "hidden " + (Date.now() - lastChange) + " ms after the last change");
        }

        function test_cycleModeHintStaysWhileTapped() {
            var player = createPlayer([]);
            var view = part(player, "replicaView");
            var spot = part(player, "cycleModeHotSpot");
            var hint = part(player, "cycleModeHint");
            mouseClick(spot);
            verify(hint.visible);
            wait(1200);
            mouseClick(spot);
            var lastTap = Date.now();
            verify(hint.visible);
            tryCompare(view, "showMode", false, 4000);
            // Counted from the first tap it would hide 800 ms after the last
            // one; the animation clock may run ahead of the wall clock, as
            // for the volume popup.
            verify(Date.now() - lastTap >= 1800, "hidden " + (Date.now() - lastTap) + " ms after the last tap");
            verify(!hint.visible);
        }

        function test_queuePanelTakesEveryPress() {
            var only = song("low.wav");
            var player = createPlayer([only]);
            var view = part(player, "replicaView");
            var frame = part(player, "replicaBg");
            var mpv = part(player, "mpv");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            park(mpv, 3);

            mouseClick(part(player, "queueLinkHotSpot"));
            verify(view.showQueue);
            testSupport.takeLog();
            var from = ringPoint(player, 27.8);     // a quarter of the song
            var to = ringPoint(player, -62.2);      // half of it
            mousePress(frame, from.x, from.y);
            mouseMove(frame, to.x, to.y, -1, Qt.LeftButton);
            mouseRelease(frame, to.x, to.y);
            tapFrame(player, 0.1037, 0.4483);       // where previous lies
            wait(300);
            fuzzy(mpv.position, 3, 0.05, "no seek under the panel");
            compare(logLines("Taolune loading"), [], "no song loaded under the panel");
            verify(view.showQueue);

            mouseClick(part(player, "queueClose"));
            verify(!view.showQueue);
            mousePress(frame, from.x, from.y);
            mouseRelease(frame, from.x, from.y);
            tryVerify(function () { return Math.abs(mpv.position - 1.5) < 0.1; }, 3000,
                      "the same press seeks once the panel is closed");
        }

        function test_queueRows() {
            var songs = [song("low.wav"), song("mid.wav"), song("high.wav")];
            var untitled = song("high.wav");
            untitled.title = "";
            songs.push(untitled);
            var player = createPlayer(songs);
            mouseClick(part(player, "queueLinkHotSpot"));
            var list = part(player, "songList");
            tryVerify(function () { return findChild(list, "queueRow3") !== null; }, 3000, "the rows are made");
            fuzzy(list.height, 4 * 44 * player.s, 0.01, "as tall as its rows");
            var row = part(player, "queueRow1");
            compare(row.children[0].text, "2. mid");
            compare(part(player, "queueRow3").children[0].text, "4. ");
            verify(Qt.colorEqual(part(player, "queueRow0").color, "#2a3a4a"), "the loaded row stands out");
            verify(Qt.colorEqual(row.color, "#14ffffff"));
            mouseClick(row);
            compare(player.currentSongIndex, 1);
            verify(!part(player, "replicaView").showQueue, "a row tap closes the panel");
            verify(Qt.colorEqual(row.color, "#2a3a4a"));
        }

        // The panel opens at the song now playing, wherever it lies in a long
        // list and however far the list was scrolled before.
        function test_queueOpensAtTheSongPlaying_data() {
            return [
                { tag: "near the top", songs: 300, playing: 2 },
                { tag: "in the middle", songs: 300, playing: 150 },
                { tag: "the last song", songs: 300, playing: 299 }
            ];
        }

        function test_queueOpensAtTheSongPlaying(data) {
            var songs = [];
            for (var i = 0; i < data.songs; ++i)
                songs.push(song("low.wav"));
            var player = createPlayer(songs);
            var view = part(player, "replicaView");
            var list = part(player, "songList");
            // Open once at the first song and scroll to the end, as a user
            // leafing through the list would; then play another song.
            mouseClick(part(player, "queueLinkHotSpot"));
            tryVerify(function () { return findChild(list, "queueRow0") !== null; }, 3000, "the rows are made");
            list.positionViewAtEnd();
            view.showQueue = false;
            player.loadSong(data.playing);

            mouseClick(part(player, "queueLinkHotSpot"));
            var row = null;
            tryVerify(function () { row = findChild(list, "queueRow" + data.playing); return row !== null; }, 3000,
                      "the playing song's row is made");
            // Give or take a hundredth of a pixel: with qreal a float, as on
            // the phones, a last row flush with the bottom may round past it.
            var top = row.y - list.contentY;
            verify(top >= -0.01 && top + row.height <= list.height + 0.01,
                   "row " + data.playing + " in view: top " + top + " of " + list.height);
            verify(Qt.colorEqual(row.color, "#2a3a4a"), "and marked as playing");
        }

        // The queue link and the song count show the whole count, whatever
        // it is, in both layouts: a long count makes the text smaller.
        function test_countTextsFit_data() {
            var rows = [];
            var counts = [2000, 30000];
            var layouts = [{ name: "bar layout", h: 960 }, { name: "in-frame layout", h: 540 * 1807 / 1080 + 40 }];
            for (var c = 0; c < counts.length; ++c) {
                for (var l = 0; l < layouts.length; ++l)
                    rows.push({ tag: counts[c] + " songs, " + layouts[l].name, count: counts[c], h: layouts[l].h });
            }
            return rows;
        }

        function test_countTextsFit(data) {
            var entry = song("low.wav");
            var songs = [];
            for (var i = 0; i < data.count; ++i)
                songs.push(entry);
            var player = createPlayer(songs, 540, data.h);
            var texts = [[part(player, "queueLink"), "播放队列 (" + data.count + ") >"],
                         [part(player, "songCount"), "♪ 共 " + data.count + " 首"]];
            for (var k = 0; k < texts.length; ++k) {
                var text = texts[k][0];
                compare(text.text, texts[k][1]);
                verify(!text.truncated, text.objectName + " is cut");
                verify(text.contentWidth <= text.width + 0.5,
                       text.objectName + " is " + text.contentWidth + " wide in " + text.width);
                // Still readable: no smaller than half its size. The size it
                // was fitted to, from how wide it came out against how wide
                // it is at its full size.
                fullSize.font = text.font;
                var shownPixelSize = text.font.pixelSize * text.contentWidth / fullSize.advanceWidth(text.text);
                verify(shownPixelSize >= text.font.pixelSize / 2 - 1,
                       text.objectName + " shrank to " + shownPixelSize);
            }
        }

        function test_cover() {
            var player = createPlayer([song("low.wav"), song("mid.wav")]);
            var mpv = part(player, "mpv");
            tryVerify(function () { return player.coverItem !== null; }, 3000, "the cover is loaded");
            var cover = player.coverItem;
            var title = findChild(cover, "coverTitle");
            var icon = findChild(cover, "coverActionIcon0");
            var action = findChild(cover, "coverAction0");
            verify(title && icon && action);
            compare(title.text, "low");
            compare(title.maximumLineCount, 2);
            fuzzy(title.width, cover.width - 24, 0.01, "label width");
            waitPlaying(player);
            compare(String(icon.source), "image://theme/icon-cover-pause");

            mouseClick(action);
            tryCompare(mpv, "isPaused", true, 3000);
            compare(String(icon.source), "image://theme/icon-cover-play");
            mouseClick(action);
            tryCompare(mpv, "isPaused", false, 3000);
            compare(String(icon.source), "image://theme/icon-cover-pause");

            mouseClick(part(player, "nextHotSpot"));
            compare(title.text, "mid");
        }
    }
}
