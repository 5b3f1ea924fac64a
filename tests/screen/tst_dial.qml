import QtQuick 2.6
import QtTest 1.1
import "qrc:///qml/Geometry.js" as Geometry

Item {
    id: root
    width: 1100
    height: 1850

    // A canvas on black that paints with the screen's own painting code, so
    // that any level or played fraction can be drawn and looked at.
    Rectangle {
        id: board
        color: "black"
        width: 1080
        height: 1807
        z: 100
        visible: false

        Canvas {
            id: probe
            anchors.fill: parent
            renderTarget: Canvas.Image
            property var painter: null
            onPaint: if (painter) painter(getContext("2d"), width, height)
        }
    }

    ScreenTestCase {
        name: "Dial"

        readonly property real startDeg: 117.8

        function cleanup() {
            board.visible = false;
            probe.painter = null;
        }

        // Paints with painter on a w x h board and returns the grabbed image.
        function paintProbe(w, h, painter) {
            board.width = w;
            board.height = h;
            board.visible = true;
            probe.painter = painter;
            probe.requestPaint();
            waitForRendering(probe);
            wait(50);
            waitForRendering(probe);
            return grabImage(board);
        }

        function colourAt(image, x, y) {
            return [image.red(Math.round(x), Math.round(y)), image.green(Math.round(x), Math.round(y)),
                    image.blue(Math.round(x), Math.round(y))];
        }

        function near(actual, expected, tolerance) {
            for (var i = 0; i < 3; ++i)
                if (Math.abs(actual[i] - expected[i]) > tolerance)
                    return false;
            return true;
        }

        function ringPointAt(w, h, degrees) {
            var r = 0.2315 * w + 2;
            var a = degrees * Math.PI / 180;
            return { x: 0.5 * w + r * Math.cos(a), y: 0.4804 * h + r * Math.sin(a) };
        }

        // ---- seeking ------------------------------------------------------

        // Points in frame fractions of the radius: on the ring (0), just
        // inside or outside the 0.09 W tolerance on either side.
        function test_seekAt_data() {
            return [
                { tag: "a hair past the start angle seeks to 0", deg: 117.79, off: 0, seek: 0 },
                { tag: "a quarter anticlockwise", deg: 27.8, off: 0, seek: 1.5 },
                { tag: "three degrees clockwise is nearly the end", deg: 120.8, off: 0, seek: 6 * 357 / 360 },
                { tag: "just inside the tolerance, outside the ring", deg: -62.2, off: 0.09 - 0.002, seek: 3 },
                { tag: "just outside the tolerance, outside the ring", deg: -62.2, off: 0.09 + 0.002 },
                { tag: "just inside the tolerance, on the disc", deg: 207.8, off: -0.09 + 0.002, seek: 4.5 },
                { tag: "just outside the tolerance, on the disc", deg: 207.8, off: -0.09 - 0.002 }
            ];
        }

        function test_seekAt(data) {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var scrub = part(player, "arcScrub");
            var W = part(player, "replicaBg").width;
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            fuzzy(mpv.duration, 6, 0.05, "the fixture's length");
            var parked = 2.2;
            park(mpv, parked);

            var p = ringPointAt(W, part(player, "replicaBg").height, data.deg);
            var a = data.deg * Math.PI / 180;
            p.x += data.off * W * Math.cos(a);
            p.y += data.off * W * Math.sin(a);
            scrub.seekAt(p.x - scrub.x, p.y - scrub.y);
            if (data.seek === undefined) {
                wait(300);
                fuzzy(mpv.position, parked, 0.02, "no seek");
            } else {
                tryVerify(function () { return Math.abs(mpv.position - data.seek) < 0.05; }, 3000,
                          "seeks to " + data.seek + ", at " + mpv.position);
            }
        }

        // An MP3 without a seek table, loud and then quiet: the player guesses
        // its length from the bitrate of the frames it has read so far, far
        // too short. The ring, the time and the seeks go by the length its
        // frames give, counted (2298 frames of 1152 samples at 44.1 kHz).
        function test_ringSeeksByTheCountedLength() {
            var counted = 2298 * 1152 / 44100;
            var player = createPlayer([song("loud-then-quiet.mp3")]);
            var mpv = part(player, "mpv");
            var scrub = part(player, "arcScrub");
            var frame = part(player, "replicaBg");
            tryVerify(function () { return Math.abs(mpv.duration - counted) < 0.002; }, 5000, "the counted length");
            // Once it is known, nothing the player says takes its place.
            var lengths = [];
            var record = function () { lengths.push(mpv.duration); };
            mpv.durationChanged.connect(record);
            // The first seek, while it plays and the player's guess is still
            // short: three quarters of the way, far past the guess.
            var threeQuarters = ringPointAt(frame.width, frame.height, startDeg - 270);
            scrub.seekAt(threeQuarters.x - scrub.x, threeQuarters.y - scrub.y);
            tryVerify(function () { return Math.abs(mpv.position - counted * 3 / 4) < 0.3; }, 5000,
                      "three quarters is " + counted * 3 / 4 + " s");
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            park(mpv, 2);
            compare(part(player, "timeText").text, "00:02 / 01:00");
            var middle = ringPointAt(frame.width, frame.height, startDeg - 180);
            scrub.seekAt(middle.x - scrub.x, middle.y - scrub.y);
            tryVerify(function () { return Math.abs(mpv.position - counted / 2) < 0.1; }, 5000,
                      "halfway is " + counted / 2 + " s");
            mpv.togglePause();
            tryVerify(function () { return mpv.position > counted / 2 + 0.5; }, 5000, "plays on");
            mpv.durationChanged.disconnect(record);
            for (var i = 0; i < lengths.length; ++i)
                fuzzy(lengths[i], counted, 0.002, "length reported later");
        }

        // The same touch with and without a known length. A stopped
        // controller reports no length but still shows a seek in its
        // position, so a seek where none belongs would be seen.
        function test_seekNeedsADuration_data() {
            return [
                { tag: "with a duration", stopped: false, position: 1.5 },
                { tag: "without a duration", stopped: true, position: 2.2 }
            ];
        }

        function test_seekNeedsADuration(data) {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var frame = part(player, "replicaBg");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            if (data.stopped) {
                mpv.doStop();
                compare(mpv.duration, 0);
            }
            park(mpv, 2.2); // a seek shows in the position, length or not
            var p = ringPointAt(frame.width, frame.height, 27.8); // a quarter of the ring
            mousePress(frame, p.x, p.y);
            mouseMove(frame, p.x + 3, p.y - 3, -1, Qt.LeftButton);
            mouseRelease(frame, p.x + 3, p.y - 3);
            if (data.stopped)
                wait(300);
            tryVerify(function () { return Math.abs(mpv.position - data.position) < 0.05; }, 3000,
                      "at " + data.position);
        }

        function test_dragAlongTheRingSeeks() {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var frame = part(player, "replicaBg");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            park(mpv, 0.5); // the pause has settled: seeks are taken
            var from = ringPointAt(frame.width, frame.height, 27.8);
            var to = ringPointAt(frame.width, frame.height, -62.2);
            mousePress(frame, from.x, from.y);
            tryVerify(function () { return Math.abs(mpv.position - 1.5) < 0.05; }, 3000, "press seeks");
            mouseMove(frame, to.x, to.y, -1, Qt.LeftButton);
            tryVerify(function () { return Math.abs(mpv.position - 3) < 0.05; }, 3000, "drag seeks");
            mouseRelease(frame, to.x, to.y);
        }

        // A drag that overshoots the seam at the start angle stays at the end
        // of the song it came from; a new press there maps as always. Angles
        // are canvas degrees, the song is 6 s long.
        function test_dragAcrossTheSeamHolds_data() {
            return [
                { tag: "back over the start", path: [startDeg - 20, startDeg - 4, startDeg + 5, startDeg + 12],
                  held: 0 },
                { tag: "on over the end", path: [startDeg + 20, startDeg + 4, startDeg - 5, startDeg - 12],
                  held: 6 }
            ];
        }

        function test_dragAcrossTheSeamHolds(data) {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var frame = part(player, "replicaBg");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            park(mpv, 3); // the pause has settled: seeks are taken
            function secondsAt(deg) {
                var d = (startDeg - deg) % 360;
                return (d < 0 ? d + 360 : d) / 360 * 6;
            }
            function reaches(seconds, what) {
                tryVerify(function () { return Math.abs(mpv.position - seconds) < 0.05; }, 3000,
                          what + ": " + seconds + " s expected");
            }
            var points = data.path.map(function (deg) { return ringPointAt(frame.width, frame.height, deg); });
            mousePress(frame, points[0].x, points[0].y);
            reaches(secondsAt(data.path[0]), "the press");
            mouseMove(frame, points[1].x, points[1].y, -1, Qt.LeftButton);
            reaches(secondsAt(data.path[1]), "the drag up to the seam");
            mouseMove(frame, points[2].x, points[2].y, -1, Qt.LeftButton);
            reaches(data.held, "across the seam");
            mouseMove(frame, points[3].x, points[3].y, -1, Qt.LeftButton);
            mouseRelease(frame, points[3].x, points[3].y);
            wait(300);
            reaches(data.held, "further on and released");

            mousePress(frame, points[2].x, points[2].y);
            reaches(secondsAt(data.path[2]), "a new press");
            mouseRelease(frame, points[2].x, points[2].y);
        }

        // ---- the progress ring ------------------------------------------

        function test_playedFraction_data() {
            return [
                { tag: "no duration", position: 3, duration: 0, p: 0 },
                { tag: "start", position: 0, duration: 6, p: 0 },
                { tag: "a quarter", position: 1.5, duration: 6, p: 0.25 },
                { tag: "beyond the end counts as the end", position: 7, duration: 6, p: 1 },
                { tag: "negative counts as the start", position: -1, duration: 6, p: 0 }
            ];
        }

        function test_playedFraction(data) {
            var arc = part(createPlayer([]), "progressArc");
            fuzzy(arc.playedFraction(data.position, data.duration), data.p, 1e-12, "played fraction");
        }

        // The played arc is left out up to p = 0.003, where it would hide
        // under the knob anyway; the paint calls tell.
        function test_playedArcThreshold_data() {
            return [
                { tag: "nothing played", p: 0, arc: false },
                { tag: "p = 0.003", p: 0.003, arc: false },
                { tag: "just over 0.003", p: 0.0031, arc: true },
                { tag: "all of it", p: 1, arc: true }
            ];
        }

        function test_playedArcThreshold(data) {
            var arc = part(createPlayer([]), "progressArc");
            var strokes = [];
            var recorder = {
                clearRect: function () {}, beginPath: function () {}, arc: function () {},
                fill: function () {},
                stroke: function () { strokes.push(String(recorder.strokeStyle)); }
            };
            arc.paintRing(recorder, 540, 903.5, data.p);
            compare(strokes.indexOf("#e3b959") >= 0, data.arc);
            compare(strokes[0], "#5a4a22", "the track is always drawn");
        }

        function test_ringImage_data() {
            return [
                { tag: "a quarter played", p: 0.25 },
                { tag: "all played", p: 1 }
            ];
        }

        function test_ringImage(data) {
            var arc = part(createPlayer([]), "progressArc");
            var w = 540, h = 904;
            var image = paintProbe(w, h, function (ctx, cw, ch) { arc.paintRing(ctx, cw, ch, data.p); });
            var gold = [0xe3, 0xb9, 0x59], track = [0x5a, 0x4a, 0x22], knob = [0xf0, 0xd4, 0x88];
            var knobDeg = startDeg - data.p * 360;
            var k = ringPointAt(w, h, knobDeg);
            verify(near(colourAt(image, k.x, k.y), knob, 8), "knob at " + knobDeg + " degrees");
            var played = ringPointAt(w, h, startDeg - data.p * 180);
            verify(near(colourAt(image, played.x, played.y), gold, 8), "played arc half way");
            var lastQuarter = ringPointAt(w, h, startDeg + 90);
            verify(near(colourAt(image, lastQuarter.x, lastQuarter.y), data.p < 1 ? track : gold, 8),
                   "the last quarter of the ring");
            var opposite = ringPointAt(w, h, knobDeg + 180);
            verify(!near(colourAt(image, opposite.x, opposite.y), knob, 8), "one knob only");
        }

        // The real ring repaints on position reports.
        function test_ringFollowsPlayback() {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var frame = part(player, "replicaBg");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            park(mpv, 1.5); // a quarter in
            waitForRendering(frame);
            var knob = ringPointAt(frame.width, frame.height, startDeg - 90);
            var image = grabImage(player);
            var at = frame.mapToItem(player, knob.x, knob.y);
            verify(near(colourAt(image, at.x, at.y), [0xf0, 0xd4, 0x88], 8), "the knob moved a quarter round");
        }

        // ---- the rhythm overlay -----------------------------------------

        // Rows (counted from 0) that each band drives: the top of the ring
        // follows the high band, the sides the middle, the bottom the low.
        function bandOfRow(i) {
            if (i < 8 || i >= 32)
                return 2;
            if (i >= 16 && i < 24)
                return 0;
            return 1;
        }

        // The table written out once more by hand, so that a slip in the
        // stored numbers shows: x, y, length, angle, group, band.
        readonly property var barsWrittenOut: [
            [0.5324, 0.2355, 0.0492, 4.1, 0, 2], [0.5324, 0.2482, 0.0492, 4.3, 0, 2],
            [0.6847, 0.2734, 0.0501, 28.1, 0, 2], [0.6958, 0.2620, 0.0506, 28.2, 0, 2],
            [0.7074, 0.2510, 0.0514, 28.4, 0, 2], [0.7546, 0.2673, 0.0519, 35.7, 1, 2],
            [0.7431, 0.2784, 0.0511, 35.9, 1, 2], [0.7315, 0.2894, 0.0504, 36.1, 1, 2],
            [0.8356, 0.3486, 0.0483, 57.3, 1, 1], [0.8569, 0.3417, 0.0491, 57.6, 2, 1],
            [0.8829, 0.3691, 0.0483, 64.8, 2, 1], [0.8620, 0.3755, 0.0485, 64.9, 2, 1],
            [0.8620, 0.5802, 0.0470, 116.0, 2, 1], [0.8829, 0.5872, 0.0483, 116.1, 2, 1],
            [0.8569, 0.6134, 0.0491, 123.1, 3, 1], [0.8361, 0.6068, 0.0496, 123.4, 3, 1],
            [0.7356, 0.6688, 0.0502, 144.3, 3, 0], [0.7481, 0.6804, 0.0509, 144.5, 3, 0],
            [0.7023, 0.6967, 0.0496, 151.7, 4, 0], [0.6903, 0.6851, 0.0496, 151.9, 4, 0],
            [0.3148, 0.6848, 0.0498, 208.4, 4, 0], [0.3028, 0.6967, 0.0504, 208.5, 4, 0],
            [0.2565, 0.6804, 0.0509, 215.9, 4, 0], [0.2690, 0.6691, 0.0496, 216.0, 5, 0],
            [0.1676, 0.6071, 0.0504, 236.9, 5, 1], [0.1468, 0.6140, 0.0491, 237.1, 5, 1],
            [0.1213, 0.5872, 0.0478, 244.0, 5, 1], [0.1421, 0.5805, 0.0473, 244.2, 6, 1],
            [0.1440, 0.3758, 0.0483, 295.0, 6, 1], [0.1227, 0.3688, 0.0491, 295.2, 6, 1],
            [0.1491, 0.3417, 0.0496, 302.3, 6, 1], [0.1704, 0.3486, 0.0489, 302.6, 6, 1],
            [0.2741, 0.2900, 0.0504, 323.6, 7, 2], [0.2625, 0.2786, 0.0517, 323.8, 7, 2],
            [0.2509, 0.2678, 0.0519, 324.0, 7, 2], [0.2991, 0.2512, 0.0519, 331.4, 7, 2],
            [0.3102, 0.2620, 0.0514, 331.6, 8, 2], [0.3208, 0.2737, 0.0506, 331.6, 8, 2],
            [0.4727, 0.2482, 0.0501, 355.3, 8, 2], [0.4727, 0.2355, 0.0501, 355.6, 8, 2]
        ]

        function test_barsTable() {
            var bars = part(createPlayer([]), "rhythmOverlay").bars;
            compare(bars.length, 40);
            var aspect = 1807 / 1080;
            for (var i = 0; i < 40; ++i) {
                var bar = bars[i];
                compare(bar.length, 6, "row " + i);
                for (var c = 0; c < 6; ++c)
                    compare(bar[c], barsWrittenOut[i][c], "row " + i + ", column " + c);
                compare(bar[4], Math.floor(9 * i / 40), "group of row " + i);
                compare(bar[5], bandOfRow(i), "band of row " + i);
                // In widths from the dial centre; y grows downwards.
                var dx = bar[0] - 0.5;
                var dy = (bar[1] - 0.4804) * aspect;
                var distance = Math.sqrt(dx * dx + dy * dy);
                verify(distance > 0.388 && distance < 0.439,
                       "row " + i + " lies on the trigram ring, " + distance + " W out");
                // Each stroke runs along the ring: its angle is the bearing of
                // its centre, clockwise from straight up.
                var bearing = Math.atan2(dx, -dy) * 180 / Math.PI;
                var off = ((bar[3] - bearing) % 360 + 540) % 360 - 180;
                verify(Math.abs(off) <= 1.3, "row " + i + " is " + off + " degrees off its bearing");
            }
        }

        function test_barsLight_data() {
            return [
                { tag: "low band alone", levels: [0.5, 0, 0] },
                { tag: "middle band alone", levels: [0, 0.5, 0] },
                { tag: "high band alone", levels: [0, 0, 0.5] },
                { tag: "exactly 0.03 is drawn", levels: [0.03, 0.03, 0.03] },
                { tag: "just below 0.03 is not", levels: [0.0299, 0.0299, 0.0299] },
                { tag: "silence", levels: [0, 0, 0] }
            ];
        }

        function test_barsLight(data) {
            var overlay = part(createPlayer([]), "rhythmOverlay");
            var w = 540, h = 904;
            var image = paintProbe(w, h, function (ctx, cw, ch) {
                overlay.paintBars(ctx, cw, ch, function (band) { return data.levels[band]; });
            });
            for (var i = 0; i < 40; ++i) {
                var bar = overlay.bars[i];
                var c = colourAt(image, bar[0] * w, bar[1] * h);
                var lit = c[0] + c[1] + c[2] > 0;
                compare(lit, data.levels[bandOfRow(i)] >= 0.03, "row " + i);
            }
        }

        function test_strokeStyle_data() {
            return [
                { tag: "full", v: 1, style: "rgba(255,248,224,1.00)" },
                { tag: "middle band at its most", v: 0.65, style: "rgba(175,200,189,0.65)" },
                { tag: "faintest drawn", v: 0.03, style: "rgba(34,115,128,0.03)" }
            ];
        }

        function test_strokeStyle(data) {
            var overlay = part(createPlayer([]), "rhythmOverlay");
            compare(overlay.strokeStyleFor(data.v), data.style);
            var w = 540, h = 904;
            var image = paintProbe(w, h, function (ctx, cw, ch) {
                overlay.paintBars(ctx, cw, ch, function () { return data.v; });
            });
            // Over black a stroke shows its colour times its opacity.
            var bar = overlay.bars[20];
            var expected = [(27 + data.v * 228) * data.v, (111 + data.v * 137) * data.v, (125 + data.v * 99) * data.v];
            verify(near(colourAt(image, bar[0] * w, bar[1] * h), expected, 3),
                   "painted " + colourAt(image, bar[0] * w, bar[1] * h) + ", expected " + expected);
        }

        // Stroke thickness measured across the first bar, which runs nearly
        // level (4.1 degrees).
        function test_lineWidth_data() {
            return [
                { tag: "1080 px frame", w: 1080, width: 14.04 },
                { tag: "230 px frame", w: 230, width: 3 }
            ];
        }

        function test_lineWidth(data) {
            var overlay = part(createPlayer([]), "rhythmOverlay");
            fuzzy(overlay.lineWidthFor(data.w), data.width, 1e-9, "line width");
            var h = Math.round(data.w * 1807 / 1080);
            var image = paintProbe(data.w, h, function (ctx, cw, ch) {
                overlay.paintBars(ctx, cw, ch, function () { return 1; });
            });
            // Half way to the next bar of its sign, so only this stroke counts.
            var bar = overlay.bars[0];
            var reach = Math.floor((overlay.bars[1][1] - bar[1]) * h / 2);
            var x = Math.round(bar[0] * data.w);
            var centre = Math.round(bar[1] * h);
            var coverage = 0;
            for (var y = centre - reach; y <= centre + reach; ++y)
                coverage += image.red(x, y) / 255;
            fuzzy(coverage, data.width / Math.cos(4.1 * Math.PI / 180), 1, "painted thickness");
        }

        function litBars(image, frame, player) {
            var lit = [];
            for (var i = 0; i < 40; ++i) {
                var bar = part(player, "rhythmOverlay").bars[i];
                var at = frame.mapToItem(player, bar[0] * frame.width, bar[1] * frame.height);
                lit.push(colourAt(image, at.x, at.y));
            }
            return lit;
        }

        function differs(a, b) {
            return Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > 24;
        }

        // The screen's own overlay with the real meter: bars glow while a
        // song sounds and go dark again once it is paused and the levels
        // have decayed. The picture under the bars comes from a quiet player.
        function test_overlayLightsAndGoesQuiet() {
            var quiet = createPlayer([]);
            var quietFrame = part(quiet, "replicaBg");
            tryCompare(quietFrame, "status", Image.Ready, 5000);
            waitForRendering(quiet);
            var under = litBars(grabImage(quiet), quietFrame, quiet);
            quiet.destroy();
            wait(0);

            var player = createPlayer([song("high.wav")]);
            var frame = part(player, "replicaBg");
            var levels = part(player, "pulseLevels");
            var mpv = part(player, "mpv");
            tryCompare(frame, "status", Image.Ready, 5000);
            waitPlaying(player);
            var seen = null;
            tryVerify(function () {
                if (levels.highLevel < 0.2)
                    return false;
                seen = litBars(grabImage(player), frame, player);
                return seen.some(function (c, i) { return differs(c, under[i]); });
            }, 8000, "bars glow while the song sounds");

            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            tryVerify(function () {
                return levels.lowLevel < 0.03 && levels.midLevel < 0.03 && levels.highLevel < 0.03;
            }, 8000, "the levels decay");
            tryVerify(function () {
                seen = litBars(grabImage(player), frame, player);
                return !seen.some(function (c, i) { return differs(c, under[i]); });
            }, 3000, "every bar is dark again");
        }
    }
}
