import QtQuick 2.6
import QtTest 1.1

// Nothing is drawn for what nobody can see: a paused screen puts no frame
// on the display, and an unseen one stops its meter and its motion while
// the music plays on.
Item {
    width: 540
    height: 960

    ScreenTestCase {
        name: "Stillness"

        function cleanup() {
            screenPresence.seen = true;
        }

        // Waits until the player's window has put a frame on the screen.
        function waitForFrames(player, timeout, what) {
            var frames = 0;
            tryVerify(function () {
                frames += testSupport.framesSwapped(player);
                return frames > 0;
            }, timeout, what);
        }

        function levelsAtRest(meter) {
            return meter.lowLevel <= 0.001 && meter.midLevel <= 0.001 && meter.highLevel <= 0.001;
        }

        function test_pausedScreenDrawsNoFrames() {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var meter = part(player, "pulseLevels");
            waitPlaying(player);
            testSupport.framesSwapped(player);
            waitForFrames(player, 5000, "frames while playing");

            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            // The bars fade out after the sound stops; then nothing changes.
            tryVerify(function () { return levelsAtRest(meter); }, 5000, "the bars have faded");
            wait(500);
            testSupport.framesSwapped(player);
            wait(1000);
            compare(testSupport.framesSwapped(player), 0, "frames over a second while paused");

            mpv.togglePause();
            tryCompare(mpv, "isPaused", false, 3000);
            waitForFrames(player, 5000, "frames after resuming");
        }

        // Paused, no clock of the screen ticks: not the disc, the lyric
        // stage's estimate or its glow; and unseen, not a popup waiting to hide.
        // (The native clocks, the meter's and the controller's, are the
        // meter's and the end-to-end suites' to check.)
        function test_pausedAndUnseenRunsNoClock() {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            waitPlaying(player);
            verify(testSupport.runningClocks(player).length > 0, "clocks run while the song plays");

            mpv.togglePause();
            tryCompare(mpv, "isPaused", true, 3000);
            // Paused, even in view nothing moves, so nothing ticks.
            tryVerify(function () { return testSupport.runningClocks(player).length === 0; }, 1000,
                      "clocks at rest while paused: " + testSupport.runningClocks(player));
            mouseClick(part(player, "volumeHotSpot"));
            verify(testSupport.runningClocks(player).length > 0, "the volume popup waits to hide");
            screenPresence.seen = false;
            // A fade under way (220 ms at most) ends; then nothing starts again.
            tryVerify(function () { return testSupport.runningClocks(player).length === 0; }, 1000,
                      "clocks at rest: " + testSupport.runningClocks(player));
            wait(500);
            compare(testSupport.runningClocks(player), []);
        }

        function test_unseenScreenRests() {
            var player = createPlayer([song("low.wav")]);
            var mpv = part(player, "mpv");
            var meter = part(player, "pulseLevels");
            var disc = part(player, "taijiDisc");
            waitPlaying(player);
            tryCompare(meter, "active", true, 5000);

            screenPresence.seen = false;
            tryCompare(meter, "active", false, 1000);
            var angle = disc.rotation;
            var position = mpv.position;
            wait(400);
            compare(disc.rotation, angle, "the disc stands while unseen");
            verify(mpv.position > position, "the music plays on");
            compare(mpv.isPaused, false);

            screenPresence.seen = true;
            tryVerify(function () { return disc.rotation > angle; }, 1000, "the disc turns on from its angle");
            tryCompare(meter, "active", true, 5000);
        }
    }
}
