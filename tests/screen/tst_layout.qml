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
    }
}
