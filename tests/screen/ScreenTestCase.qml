import QtQuick 2.6
import QtTest 1.1
import "qrc:///tests"

// What every screen test needs: the real main QML file created inside the
// test's window at a given size, its parts by object name, fixture songs and
// the captured log.
SuiteTestCase {
    id: testCase
    when: windowShown

    // The item that hosts the player windows (the test file's root).
    property Item host: parent

    readonly property Component playerComponent: Qt.createComponent("qrc:///qml/orbiloop.qml")

    function song(name) {
        return testSupport.songFor(testSupport.audioDir() + "/" + name);
    }

    // lookedIn: where the songs were looked for, as start-up says.
    function createPlayer(songList, w, h, lookedIn) {
        verify(playerComponent.status === Component.Ready, playerComponent.errorString());
        testSupport.setSongs(songList, lookedIn === undefined ? "" : lookedIn);
        var player = createTemporaryObject(playerComponent, host,
                                           { width: w === undefined ? 540 : w,
                                             height: h === undefined ? 960 : h });
        verify(player !== null, "the main window is created");
        return player;
    }

    // Parts the first frame does not show are made just after it.
    function part(player, name) {
        var item = null;
        tryVerify(function () {
            item = findChild(player, name);
            return item !== null;
        }, 5000, "the player has " + name);
        return item;
    }

    // Waits until the player really plays a song with a known length.
    function waitPlaying(player) {
        var mpv = part(player, "mpv");
        tryVerify(function () { return mpv.playerState === 1 && mpv.duration > 0; }, 5000,
                  "playback starts");
    }

    // Moves a paused song to a position. A seek asked for while the pause
    // is still settling can be dropped by the backend, so it is asked again
    // until the position shows it.
    function park(mpv, seconds) {
        var asked = 0;
        tryVerify(function () {
            if (Math.abs(mpv.position - seconds) < 0.02)
                return true;
            if (Date.now() - asked > 500) {
                mpv.seek(seconds);
                asked = Date.now();
            }
            return false;
        }, 5000, "parked at " + seconds + " s");
    }

    // Log lines since the last call that start with prefix.
    function logLines(prefix) {
        return testSupport.takeLog().filter(function (line) { return line.indexOf(prefix) === 0; });
    }

    // Centre of an item in the frame's coordinates (fractions are easier to
    // state there).
    function centreInFrame(player, item) {
        return item.mapToItem(part(player, "replicaBg"), item.width / 2, item.height / 2);
    }

    function fuzzy(actual, expected, tolerance, what) {
        verify(Math.abs(actual - expected) <= tolerance,
               what + ": " + actual + " is not within " + tolerance + " of " + expected);
    }
}
