import QtQuick 2.6
import QtTest 1.1

Item {
    width: 1100
    height: 1950

    ScreenTestCase {
        name: "Layout"

        readonly property real pictureAspect: 1807 / 1080
        readonly property real tolerance: 0.01

        // Window sizes on both sides of the 20 px letterbox bar that switches
        // between the bar layout and the in-frame layout.
        function test_frameAndLayout_data() {
            return [
                { tag: "540x960 phone", w: 540, h: 960, bars: true },
                { tag: "1080x1920 phone", w: 1080, h: 1920, bars: true },
                { tag: "landscape 960x540", w: 960, h: 540, bars: false },
                { tag: "bars of exactly 20 px", w: 540, h: 540 * 1807 / 1080 + 40, bars: false },
                { tag: "bars just over 20 px", w: 540, h: 540 * 1807 / 1080 + 41, bars: true }
            ];
        }

        function test_frameAndLayout(data) {
            var player = createPlayer([], data.w, data.h);
            var view = part(player, "replicaView");
            var frame = part(player, "replicaBg");
            var W = data.w;
            var H = W * pictureAspect;
            var bar = (data.h - H) / 2;

            fuzzy(player.s, data.h / 960, 1e-9, "scale factor");
            fuzzy(frame.width, W, tolerance, "frame width");
            fuzzy(frame.height, H, tolerance, "frame height");
            fuzzy(frame.x, 0, tolerance, "frame left");
            // Centred; a frame taller than the window overflows it equally.
            fuzzy(frame.y, bar, tolerance, "frame top");
            fuzzy(view.topBarH, Math.max(0, bar), tolerance, "top bar");
            fuzzy(view.bottomBarH, Math.max(0, bar), tolerance, "bottom bar");
            verify(view.clip, "the view cuts off what overflows");
            if (data.w === 540 && data.h === 960)
                fuzzy(view.topBarH, 28.25, tolerance, "the phone's bars");

            // Hot spots and glyphs at their places on the painted controls.
            var spots = [
                ["backHotSpot", 0.077, 0.050, 0.10],
                ["menuHotSpot", 0.921, 0.050, 0.10],
                ["previousHotSpot", 0.1037, 0.4483, 0.13],
                ["nextHotSpot", 0.8963, 0.4505, 0.13],
                ["rpPauseBtn", 0.5, 0.1793, 0.104],
                ["volumeHotSpot", 0.1926, 0.8489, 0.15],
                ["cycleModeHotSpot", 0.5, 0.8666, 0.15],
                ["favouriteGlyph", 0.8056, 0.8451, 0.10],
                ["favouriteHotSpot", 0.8056, 0.8511, 0.15]
            ];
            for (var i = 0; i < spots.length; ++i) {
                var spot = part(player, spots[i][0]);
                var centre = centreInFrame(player, spot);
                fuzzy(centre.x, spots[i][1] * W, tolerance, spots[i][0] + " centre x");
                fuzzy(centre.y, spots[i][2] * H, tolerance, spots[i][0] + " centre y");
                fuzzy(spot.width, spots[i][3] * W, tolerance, spots[i][0] + " width");
                fuzzy(spot.height, spots[i][3] * W, tolerance, spots[i][0] + " height");
            }

            // The seek band and the ring canvases share the frame.
            var scrub = part(player, "arcScrub");
            fuzzy(scrub.y, 0.30 * H, tolerance, "seek band top");
            fuzzy(scrub.height, 0.45 * H, tolerance, "seek band height");
            fuzzy(scrub.width, W, tolerance, "seek band width");
            var disc = part(player, "taijiDisc");
            var discCentre = centreInFrame(player, disc);
            fuzzy(discCentre.x, 0.5 * W, tolerance, "disc centre x");
            fuzzy(discCentre.y, 0.4804 * H, tolerance, "disc centre y");
            fuzzy(disc.width, 2 * (0.2315 * W + 2), tolerance, "disc diameter");

            // Brand title: centred in the top bar, or near the frame's top.
            var brand = part(player, "brandTitle");
            var brandInView = brand.mapToItem(view, brand.width / 2, 0);
            fuzzy(brandInView.x, W / 2, tolerance, "brand title centre x");
            if (data.bars) {
                fuzzy(brandInView.y + brand.paintedHeight / 2, bar / 2, 0.5, "brand title in the top bar");
                fuzzy(brand.font.pixelSize, Math.min(0.075 * W, 0.62 * bar), 0.5, "brand title size");
            } else {
                fuzzy(brand.y, 0.026 * H, tolerance, "brand title top");
                fuzzy(brand.font.pixelSize, 0.075 * W, 0.5, "brand title size");
            }

            // The queue row changes sides with the layout.
            var link = part(player, "queueLink");
            var count = part(player, "songCount");
            fuzzy(link.x, (data.bars ? 0.06 : 0.70) * W, tolerance, "queue link left");
            fuzzy(count.x, (data.bars ? 0.60 : 0.04) * W, tolerance, "song count left");
            fuzzy(link.y, (data.bars ? 0.948 : 0.150) * H, tolerance, "queue link top");
            fuzzy(count.y, link.y, tolerance, "song count top");
            compare(link.horizontalAlignment, data.bars ? Text.AlignLeft : Text.AlignRight);
            compare(count.horizontalAlignment, data.bars ? Text.AlignRight : Text.AlignLeft);
            verify(Qt.colorEqual(count.color, data.bars ? "#b9c6d4" : "#8a6d2f"), "song count colour");

            var time = part(player, "timeText");
            fuzzy(time.y, data.bars ? 0.912 * H : 0.722 * H + 75, tolerance, "time top");
            fuzzy(time.x, 0.35 * W, tolerance, "time left");

            // The lyric stage: centred in the bottom bar, or low in the frame.
            var stage = part(player, "singleKtv");
            fuzzy(stage.x, 0.04 * W, tolerance, "lyric stage left");
            fuzzy(stage.width, 0.92 * W, tolerance, "lyric stage width");
            if (data.bars) {
                fuzzy(stage.height, Math.min(0.108 * H, 0.95 * bar), tolerance, "lyric stage height");
                fuzzy(stage.y + stage.height / 2, H + bar / 2, tolerance, "lyric stage in the bottom bar");
            } else {
                fuzzy(stage.height, 0.108 * H, tolerance, "lyric stage height");
                fuzzy(stage.y, 0.880 * H, tolerance, "lyric stage top");
            }

            // The queue panel covers the frame, not the bars.
            var panel = part(player, "queuePanel");
            fuzzy(panel.width, W, tolerance, "panel width");
            fuzzy(panel.height, H, tolerance, "panel height");
        }

        function test_layoutFollowsResize() {
            var player = createPlayer([], 540, 960);
            var link = part(player, "queueLink");
            fuzzy(link.y, 0.948 * 540 * pictureAspect, tolerance, "bar layout first");
            player.width = 960;
            player.height = 540;
            fuzzy(link.y, 0.150 * 960 * pictureAspect, tolerance, "in-frame layout after turning");
            fuzzy(part(player, "replicaBg").width, 960, tolerance, "frame follows the width");
        }

        // A window is created before it gets its size. Asked for at size 0
        // a picture is decoded whole and then once more at the size shown;
        // it must wait for the size and be decoded once, at that size.
        function test_picturesWaitForTheSize() {
            var player = createPlayer([], 0, 0);
            var names = ["replicaBg", "taijiDisc"];
            for (var i = 0; i < names.length; ++i)
                compare(part(player, names[i]).status, Image.Null, names[i] + " before the size");
            player.width = 540;
            player.height = 960;
            for (i = 0; i < names.length; ++i) {
                var picture = part(player, names[i]);
                tryCompare(picture, "status", Image.Ready, 5000, names[i]);
                compare(picture.implicitWidth, Math.round(picture.width), names[i] + " decoded at its shown width");
            }
        }

        // What the first frame does not show is made after it, not with the
        // window.
        function test_hiddenPartsComeLater() {
            var player = createPlayer([]);
            var later = ["volPopup", "cycleModeHint", "noLyricsPanel"];
            for (var i = 0; i < later.length; ++i)
                verify(findChild(player, later[i]) === null, later[i] + " is not made with the window");
            for (i = 0; i < later.length; ++i)
                part(player, later[i]);   // made soon after
            compare(findChild(player, "hint"), null, "the window's stage shows no hint and makes none");
        }

        function test_texts() {
            var songs = [song("low.wav"), song("mid.wav")];
            var player = createPlayer(songs);
            compare(part(player, "brandTitle").text, "Taolune");
            compare(part(player, "songTitle").text, "low");
            compare(part(player, "subtitle").text, "本地单曲");
            compare(part(player, "queueLink").text, "播放队列 (2) >");
            compare(part(player, "songCount").text, "♪ 共 2 首");
            compare(part(player, "queueHeader").text, "播放队列 (2)");
            compare(part(player, "favouriteGlyph").text, "♡");
            var mpv = part(player, "mpv");
            waitPlaying(player);
            compare(part(player, "timeText").text, player.fmtTime(mpv.position) + " / 00:06");
            var stage = part(player, "singleKtv");
            compare(stage.lines, player.lyricLines);
            compare(stage.lines.length, 30);
            compare(stage.lines[0].text, "low");
            verify(stage.compact);
            verify(!stage.showHint);
            verify(Qt.colorEqual(stage.accent, "#e3b959"));
            verify(stage.playing);
        }

        // A plain-text twin of a text item: the width its text takes when
        // read as written.
        function plainWidth(item) {
            var twin = Qt.createQmlObject("import QtQuick 2.6; Text { textFormat: Text.PlainText }", host);
            twin.font = item.font;
            twin.text = item.text;
            var width = twin.implicitWidth;
            twin.destroy();
            return width;
        }

        // Titles come from file names and lyric lines from files: they are
        // shown exactly as written, never read as markup.
        function test_outsideTextsArePlain() {
            var entry = song("screen/<b>x & y.mp3");
            var title = "<b>x & y";
            compare(entry.title, title);
            var player = createPlayer([entry]);
            tryVerify(function () { return player.coverItem !== null; }, 3000, "the cover is loaded");
            mouseClick(part(player, "queueLinkHotSpot"));
            var list = part(player, "songList");
            tryVerify(function () { return findChild(list, "queueRow0") !== null; }, 3000, "the row is made");
            var stage = part(player, "singleKtv");
            tryCompare(stage, "currentLine", 0, 5000);
            var shown = [
                [part(player, "songTitle"), title],
                [findChild(player.coverItem, "coverTitle"), title],
                [part(player, "queueRow0").children[0], "1. " + title],
                [findChild(stage, "curBase"), title],
                [findChild(stage, "curLit"), title],
                [findChild(stage, "nextLine"), title]
            ];
            for (var i = 0; i < shown.length; ++i) {
                var item = shown[i][0];
                verify(item !== null, "text " + i);
                compare(item.text, shown[i][1]);
                var plain = plainWidth(item);
                verify(plain > 0);
                fuzzy(item.implicitWidth, plain, 0.5, (item.objectName || "text " + i) + " laid out as plain text");
            }
        }

        // Rectangle of an item in the view's coordinates.
        function boxOf(item, view) {
            var p = item.mapToItem(view, 0, 0);
            return { x: p.x, y: p.y, w: item.width, h: item.height, name: item.objectName };
        }

        function overlaps(a, b) {
            return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
        }

        // Lines far too long for one line of the stage: the lines before and
        // after keep to their line limit and are elided, so the column keeps
        // the height it has with short lines and stays within the stage's
        // width; in the frame it also stays inside the stage and clear of
        // every other text.
        function test_longLyricLinesKeepTheirPlace_data() {
            return [
                { tag: "bar layout", w: 540, h: 960, inFrame: false },
                { tag: "in-frame layout", w: 540, h: 540 * 1807 / 1080 + 40, inFrame: true }
            ];
        }

        function test_longLyricLinesKeepTheirPlace(data) {
            var player = createPlayer([song("screen/longline.wav")], data.w, data.h);
            var mpv = part(player, "mpv");
            var view = part(player, "replicaView");
            var stage = part(player, "singleKtv");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            park(mpv, 0.7);
            tryCompare(stage, "currentLine", 1, 3000);
            verify(stage.lines[1].text.length > 80, "the fixture's lines are long");
            var names = ["previousLine", "curBase", "nextLine"];
            var lines = names.map(function (name) { return findChild(stage, name); });
            var limits = [1, 2, 1];
            var stageBox = boxOf(stage, view);
            var longBoxes = [];
            for (var i = 0; i < lines.length; ++i) {
                var box = boxOf(lines[i], view);
                longBoxes.push(box);
                compare(lines[i].text, stage.lines[i].text);
                verify(lines[i].lineCount <= limits[i], names[i] + " has " + lines[i].lineCount + " lines");
                verify(lines[i].truncated, names[i] + " is elided");
                verify(box.x >= stageBox.x && box.x + box.w <= stageBox.x + stageBox.w,
                       names[i] + " within the stage's width");
                if (data.inFrame)
                    verify(box.y >= stageBox.y && box.y + box.h <= stageBox.y + stageBox.h,
                           names[i] + " within the stage: " + JSON.stringify(box));
            }
            if (data.inFrame) {
                var others = ["brandTitle", "songTitle", "subtitle", "favouriteGlyph", "timeText",
                              "queueLink", "songCount"];
                for (var k = 0; k < others.length; ++k) {
                    var other = boxOf(part(player, others[k]), view);
                    for (var j = 0; j < longBoxes.length; ++j)
                        verify(!overlaps(longBoxes[j], other), names[j] + " overlaps " + others[k]);
                }
            }

            // The same column with one word a line.
            player.lyricLines = [{ time: 0, text: "one" }, { time: 0.5, text: "two" }, { time: 1, text: "three" }];
            compare(lines[1].text, "two");
            for (var n = 0; n < lines.length; ++n) {
                var shortBox = boxOf(lines[n], view);
                fuzzy(longBoxes[n].y, shortBox.y, 0.01, names[n] + " top as with a short line");
                fuzzy(longBoxes[n].h, shortBox.h, 0.01, names[n] + " height as with a short line");
            }
        }
    }
}
