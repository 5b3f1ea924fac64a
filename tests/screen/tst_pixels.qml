import QtQuick 2.6
import QtTest 1.1

// The screen in a fixed state (paused at a known point, known band levels,
// the disc at a known angle) looks like its reference pictures, whichever
// renderer draws it.
Item {
    id: root
    width: 540
    height: 960

    ScreenTestCase {
        name: "Pixels"

        // A timeline whose line 1 is half lit at 3 s, with both neighbours shown.
        readonly property var threeLines: [
            { time: 0, text: "晨光里的第一行" },
            { time: 2, text: "青皮的瓜挂在老藤上" },
            { time: 4, text: "太阳一晒就想往外闯" }
        ]

        // Paused at exactly `seconds`, bars at fixed levels, disc at 30°.
        function stillPlayer(h, seconds) {
            var player = createPlayer([song("low.wav")], 540, h);
            var mpv = part(player, "mpv");
            waitPlaying(player);
            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            mpv.seek(seconds);
            tryVerify(function () { return Math.abs(mpv.position - seconds) < 0.0005; }, 5000,
                      "paused at " + seconds + " s, not " + mpv.position);
            part(player, "taijiDisc").rotation = 30;
            var overlay = part(player, "rhythmOverlay");
            overlay.levels = { lowLevel: 0.8, midLevel: 0.5, highLevel: 0.3 };
            overlay.requestPaint();
            return player;
        }

        function test_picture_data() {
            return [
                { tag: "playing screen", picture: "playing", height: 960, at: 2.25 },
                { tag: "queue panel", picture: "queue", height: 960, at: 2.25, queue: true },
                { tag: "lyric line", picture: "lyric", height: 920, at: 3, lines: true, stage: true }
            ];
        }

        function test_picture(data) {
            var player = stillPlayer(data.height, data.at);
            if (data.queue)
                part(player, "replicaView").showQueue = true;
            if (data.lines)
                player.lyricLines = threeLines;
            var stage = part(player, "singleKtv");
            var fill = part(player, "curFill");
            var wrap = part(player, "curWrap");
            var progress = stage.lineProgress(stage.currentLine);
            tryCompare(fill, "width", wrap.width * progress, 2000, "the fill has come to rest");
            var shown = data.stage ? stage : player;
            // Canvases paint on their own schedule: wait for the picture to
            // settle rather than for a fixed time.
            var record = testSupport.env("ORBILOOP_RECORD_PICTURES") !== "";
            if (record) {
                wait(1000);
                waitForRendering(shown);
            }
            var why = testSupport.comparePicture(shown, data.picture);
            for (var waited = 0; why !== "" && waited < 3000; waited += 100) {
                wait(100);
                why = testSupport.comparePicture(shown, data.picture);
            }
            verify(why === "", data.picture + ": " + why);
        }
    }
}
