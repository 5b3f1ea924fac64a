import QtQuick 2.6
import QtTest 1.1

Item {
    width: 540
    height: 960

    ScreenTestCase {
        name: "Navigation"

        SignalSpy { id: endSpy; signalName: "endOfFile" }
        SignalSpy { id: errorSpy; signalName: "mpvError" }

        function cleanup() {
            endSpy.clear();
            errorSpy.clear();
            endSpy.target = null;
            errorSpy.target = null;
        }

        function test_fmtTime_data() {
            return [
                { tag: "zero", sec: 0, text: "00:00" },
                { tag: "negative", sec: -3, text: "00:00" },
                { tag: "not a number", sec: NaN, text: "00:00" },
                { tag: "missing", sec: undefined, text: "00:00" },
                { tag: "fraction dropped", sec: 59.99, text: "00:59" },
                { tag: "one minute five", sec: 65.4, text: "01:05" },
                { tag: "ten minutes", sec: 600, text: "10:00" },
                { tag: "just under an hour", sec: 3599.99, text: "59:59" },
                { tag: "an hour stays minutes", sec: 3600, text: "60:00" },
                { tag: "three-digit minutes", sec: 6000, text: "100:00" },
                { tag: "two hours", sec: 7200, text: "120:00" }
            ];
        }

        function test_fmtTime(data) {
            var player = createPlayer([]);
            compare(player.fmtTime(data.sec), data.text);
        }

        function test_emptyList() {
            testSupport.takeLog();
            var player = createPlayer([], 540, 960, "/home/someone/Music");
            compare(logLines("Taolune"), ["Taolune: audio directory is empty"]);
            // The lyric strip says that no song was found, and where.
            var stage = part(player, "singleKtv");
            compare(findChild(stage, "curBase").text, "没有找到歌曲 · No songs found in /home/someone/Music");
            verify(!part(player, "noLyricsPanel").visible, "no waiting for lyrics");
            compare(findChild(stage, "curFill").width, 0, "not lit as a sung line");
            player.playNext();
            player.playPrevious();
            part(player, "mpv").endOfFile();
            compare(player.currentSongIndex, -1);
            compare(player.currentSongTitle, "");
            compare(player.lyricLines.length, 0);
            compare(logLines("Taolune"), []);
            compare(part(player, "queueLink").text, "播放队列 (0) >");
            compare(part(player, "songCount").text, "♪ 共 0 首");
            compare(part(player, "queueHeader").text, "播放队列 (0)");
            compare(part(player, "songList").count, 0);
        }

        // Below the home directory the folder is written from "~", which
        // keeps the line short enough for the strip.
        function test_emptyListNamesTheFolderFromHome_data() {
            var home = testSupport.env("HOME");
            return [
                { tag: "Music folder", lookedIn: home + "/Music", shown: "~/Music", oneLine: true },
                { tag: "home itself", lookedIn: home, shown: "~" },
                { tag: "a name that only starts like home", lookedIn: home + "x/Music", shown: home + "x/Music" },
                { tag: "elsewhere", lookedIn: "/usr/share/orbiloop/audio", shown: "/usr/share/orbiloop/audio" }
            ];
        }

        function test_emptyListNamesTheFolderFromHome(data) {
            var player = createPlayer([], 540, 960, data.lookedIn);
            var line = findChild(part(player, "singleKtv"), "curBase");
            compare(line.text, "没有找到歌曲 · No songs found in " + data.shown);
            if (data.oneLine)
                verify(line.lineCount === 1 && !line.truncated, "one whole line: " + line.lineCount);
        }

        // Three songs, each step taken the way a user (or the player) does.
        function test_threeSongs_data() {
            return [
                { tag: "previous on the first wraps to the last", from: 0, step: "previous", to: 2 },
                { tag: "previous on the middle", from: 1, step: "previous", to: 0 },
                { tag: "next on the middle", from: 1, step: "next", to: 2 },
                { tag: "next on the last wraps to the first", from: 2, step: "next", to: 0 },
                { tag: "end of the last wraps to the first", from: 2, step: "end", to: 0 },
                { tag: "end of the first", from: 0, step: "end", to: 1 }
            ];
        }

        function test_threeSongs(data) {
            var songs = [song("low.wav"), song("mid.wav"), song("high.wav")];
            var player = createPlayer(songs);
            compare(player.currentSongIndex, 0, "the first song starts");
            player.loadSong(data.from);
            testSupport.takeLog();
            if (data.step === "end")
                part(player, "mpv").endOfFile();
            else
                mouseClick(part(player, data.step + "HotSpot"));
            compare(player.currentSongIndex, data.to);
            compare(player.currentSongTitle, songs[data.to].title);
            compare(logLines("Taolune loading: "), ["Taolune loading: " + songs[data.to].path]);
            waitPlaying(player);
        }

        // The built-in timeline and the title fallback, and which line is
        // current at a position.
        function test_lyricTimeline_data() {
            return [
                { tag: "before the first sung line", title: "生瓜蛋子", position: 16.99, line: -1 },
                { tag: "first sung line at its time", title: "生瓜蛋子", position: 17.0, line: 0 },
                { tag: "second sung line", title: "生瓜蛋子", position: 20.65, line: 1 },
                { tag: "just before the last", title: "生瓜蛋子", position: 71.74, line: 14 },
                { tag: "last sung line stays", title: "生瓜蛋子", position: 500, line: 15 },
                { tag: "fallback from the start", title: "low", position: 0, line: 0 },
                { tag: "fallback just before 8 s", title: "low", position: 7.99, line: 0 },
                { tag: "fallback at 8 s", title: "low", position: 8, line: 1 },
                { tag: "fallback last line", title: "low", position: 1000, line: 29 }
            ];
        }

        function test_lyricTimeline(data) {
            var entry = song("low.wav");
            entry.title = data.title;
            var player = createPlayer([entry]);
            var lines = player.lyricLines;
            if (data.title === "生瓜蛋子") {
                compare(lines.length, 16);
                var seen = {};
                for (var k = 0; k < 16; ++k) {
                    fuzzy(lines[k].time, 17.00 + 3.65 * k, 1e-9, "time of line " + k);
                    verify(lines[k].text.length > 0 && !seen[lines[k].text], "a line of its own: " + k);
                    seen[lines[k].text] = true;
                }
            } else {
                compare(lines.length, 30);
                for (var i = 0; i < 30; ++i) {
                    compare(lines[i].time, i * player.lyricEvery);
                    compare(lines[i].text, data.title);
                }
            }
            compare(player.currentLyricIndex(data.position), data.line);
        }

        function test_outOfRangeIndexIgnored_data() {
            return [
                { tag: "negative", index: -1 },
                { tag: "one past the end", index: 3 },
                { tag: "far beyond", index: 1000 },
                { tag: "not whole", index: 1.5 }
            ];
        }

        function test_outOfRangeIndexIgnored(data) {
            var songs = [song("low.wav"), song("mid.wav"), song("high.wav")];
            var player = createPlayer(songs);
            player.loadSong(1);
            testSupport.takeLog();
            player.loadSong(data.index);
            compare(player.currentSongIndex, 1);
            compare(player.currentSongTitle, "mid");
            compare(logLines("Taolune"), []);
        }

        // With one song every way on loads that same song again.
        function test_singleSongStartsOver_data() {
            return [
                { tag: "previous", step: "previousHotSpot" },
                { tag: "next", step: "nextHotSpot" },
                { tag: "its queue row", step: "queueRow0" }
            ];
        }

        function test_singleSongStartsOver(data) {
            var only = song("low.wav");
            var player = createPlayer([only]);
            var mpv = part(player, "mpv");
            waitPlaying(player);
            tryVerify(function () { return mpv.position >= 0.6; }, 5000, "the song plays on");
            testSupport.takeLog();
            if (data.step === "queueRow0") {
                mouseClick(part(player, "queueLinkHotSpot"));
                verify(part(player, "replicaView").showQueue);
            }
            mouseClick(part(player, data.step));
            compare(player.currentSongIndex, 0);
            compare(logLines("Taolune loading: "), ["Taolune loading: " + only.path]);
            verify(!part(player, "replicaView").showQueue, "the panel closes");
            tryVerify(function () { return mpv.position < 0.5; }, 3000, "the song starts over");
        }

        function test_singleSongRepeatsAtItsEnd() {
            // A one-second song, loaded again at each end: a rewind would go
            // back to the pipeline that has just ended, which the sound stack
            // does not always start again.
            var only = song("tone.wav");
            var player = createPlayer([only]);
            var mpv = part(player, "mpv");
            endSpy.target = mpv;
            testSupport.takeLog();
            tryVerify(function () { return endSpy.count >= 2; }, 15000, "it plays to its end again and again");
            var log = testSupport.takeLog();
            var loads = log.filter(function (line) { return line.indexOf("Taolune loading: ") === 0; });
            verify(loads.length >= 2, "loaded again at each end: " + loads.length);
            for (var i = 0; i < loads.length; ++i)
                compare(loads[i], "Taolune loading: " + only.path);
            compare(log.filter(function (line) { return line.indexOf("stood still") >= 0; }), [],
                    "every end is the player's own");
            compare(player.currentSongIndex, 0);
        }

        function test_threeSongsMoveOnAtTheRealEnd() {
            var player = createPlayer([song("low.wav"), song("mid.wav"), song("short.wav")]);
            player.loadSong(2);
            tryCompare(player, "currentSongIndex", 0, 5000);
            waitPlaying(player);
        }

        // A single song without a duration is not repeated: nothing plays.
        function test_singleSongWithoutDurationStops() {
            var player = createPlayer([song("empty.mp3")]);
            var mpv = part(player, "mpv");
            errorSpy.target = mpv;
            errorSpy.wait(5000);
            compare(mpv.duration, 0);
            testSupport.takeLog();
            errorSpy.clear();
            mpv.endOfFile();
            wait(300);
            compare(errorSpy.count, 0, "no new attempt to play it");
            compare(logLines("Taolune"), []);
            compare(player.currentSongIndex, 0);
        }

        function test_corruptSongIsPassedOver() {
            var songs = [song("low.wav"), song("corrupt.mp3"), song("mid.wav")];
            var player = createPlayer(songs);
            var mpv = part(player, "mpv");
            waitPlaying(player);
            testSupport.takeLog();
            mouseClick(part(player, "nextHotSpot"));
            tryCompare(player, "currentSongIndex", 2, 5000);
            waitPlaying(player);
            compare(logLines("Taolune loading: "),
                    ["Taolune loading: " + songs[1].path, "Taolune loading: " + songs[2].path]);
            // From then on it is passed over without another try, both ways
            // and round after round, and the songs that play go on playing.
            for (var round = 0; round < 3; ++round) {
                var steps = [["previousHotSpot", 0], ["nextHotSpot", 2]];
                for (var k = 0; k < steps.length; ++k) {
                    var to = steps[k][1];
                    mouseClick(part(player, steps[k][0]));
                    tryVerify(function () {
                        return player.currentSongIndex === to && mpv.playerState === 1 && mpv.position > 0.2;
                    }, 5000, "song " + to + " plays, round " + round);
                    compare(logLines("Taolune"), ["Taolune loading: " + songs[to].path]);
                }
            }
        }

        // Log lines with the reason a song could not play cut off: what the
        // backend says differs between versions.
        function withoutReasons(lines) {
            return lines.map(function (line) {
                return line.replace(/^(Taolune: cannot play .*) \(.+\); passed over from now on$/, "$1");
            });
        }

        // A song that cannot play is passed over in the direction the user
        // was going: back after previous, on after next, the end of a song
        // or a pick from the queue. It is tried once: once it has failed, the
        // queue goes past it without loading it again.
        function test_unplayableSongSkippedTheWayTravelled_data() {
            var rows = [];
            var places = [["first", 0], ["in the middle", 1], ["last", 2]];
            for (var i = 0; i < places.length; ++i) {
                rows.push({ tag: "broken " + places[i][0] + ", next", bad: places[i][1], step: "next" });
                rows.push({ tag: "broken " + places[i][0] + ", previous", bad: places[i][1], step: "previous" });
            }
            // These two go back past the broken song first, so that the
            // step itself must set the way on.
            rows.push({ tag: "broken in the middle, end of the song before", bad: 1, step: "end" });
            rows.push({ tag: "broken first, picked from the queue", bad: 0, step: "pick" });
            return rows;
        }

        function test_unplayableSongSkippedTheWayTravelled(data) {
            var songs = [song("low.wav"), song("mid.wav"), song("high.wav")];
            songs[data.bad] = song("corrupt.mp3");
            var before = (data.bad + 2) % 3, after = (data.bad + 1) % 3;
            var back = data.step === "previous";
            var player = createPlayer(songs);
            var mpv = part(player, "mpv");
            function plays(index) {
                tryVerify(function () {
                    return player.currentSongIndex === index && mpv.playerState === 1 && mpv.position > 0.2;
                }, 5000, "song " + index + " plays");
            }
            if (data.bad === 0)
                plays(1); // the start has passed over the broken song already
            player.loadSong(back || data.step !== "next" ? after : before);
            plays(back || data.step !== "next" ? after : before);
            testSupport.takeLog();
            var failedAlready = data.bad === 0;
            var badTried = ["Taolune loading: " + songs[data.bad].path, "Taolune: cannot play " + songs[data.bad].path];
            if (data.step === "end" || data.step === "pick") {
                mouseClick(part(player, "previousHotSpot"));
                plays(before);
                compare(withoutReasons(logLines("Taolune")),
                        (failedAlready ? [] : badTried).concat(["Taolune loading: " + songs[before].path]),
                        "back past the broken song first");
                failedAlready = true;
            }
            if (data.step === "end") {
                mpv.endOfFile();
            } else if (data.step === "pick") {
                mouseClick(part(player, "queueLinkHotSpot"));
                var list = part(player, "songList");
                tryVerify(function () { return findChild(list, "queueRow" + data.bad) !== null; }, 3000);
                mouseClick(part(player, "queueRow" + data.bad));
            } else {
                mouseClick(part(player, data.step + "HotSpot"));
            }
            var to = back ? before : after;
            plays(to);
            compare(withoutReasons(logLines("Taolune")),
                    (failedAlready ? [] : badTried).concat(["Taolune loading: " + songs[to].path]));
        }

        // A song that reports a length but never plays is still a failure:
        // a whole queue of them stops after one round. The backend here gives
        // such files no error, so the controller is held paused before a song
        // plays and its error report is sent once the length is known.
        function test_lengthWithoutPlayingIsAFailure() {
            var songs = [song("low.wav"), song("mid.wav"), song("high.wav")];
            var player = createPlayer(songs);
            var mpv = part(player, "mpv");
            waitPlaying(player);
            var holdBack = function () { if (mpv.playerState === 1) mpv.doPause(); };
            var giveUp = function () { if (mpv.duration > 0) mpv.mpvError("the decoder gave up"); };
            mpv.playerStateChanged.connect(holdBack);
            mpv.durationChanged.connect(giveUp);
            testSupport.takeLog();
            mouseClick(part(player, "nextHotSpot"));
            var seen = [];
            tryVerify(function () {
                seen = seen.concat(logLines("Taolune"));
                return seen.some(function (line) { return line.indexOf("Taolune: none") === 0; });
            }, 8000, "one round of songs");
            wait(1000);
            seen = seen.concat(logLines("Taolune"));
            mpv.playerStateChanged.disconnect(holdBack);
            mpv.durationChanged.disconnect(giveUp);
            var gaveUp = "; passed over from now on";
            compare(seen, ["Taolune loading: " + songs[1].path,
                           "Taolune: cannot play " + songs[1].path + " (the decoder gave up)" + gaveUp,
                           "Taolune loading: " + songs[2].path,
                           "Taolune: cannot play " + songs[2].path + " (the decoder gave up)" + gaveUp,
                           "Taolune loading: " + songs[0].path,
                           "Taolune: cannot play " + songs[0].path + " (the decoder gave up)" + gaveUp,
                           "Taolune: none of the 3 songs could be played; stopped"]);
            compare(mpv.position, 0, "none of them played");
        }

        function test_onlyBadSongsStopAfterOneRound() {
            testSupport.takeLog();
            var songs = [song("corrupt.mp3"), song("empty.mp3"), song("corrupt.mp3")];
            var player = createPlayer(songs);
            var stopped = [];
            tryVerify(function () {
                stopped = stopped.concat(logLines("Taolune"));
                return stopped.some(function (line) { return line.indexOf("Taolune: none of the") === 0; });
            }, 8000, "it gives up");
            wait(1000);
            stopped = stopped.concat(logLines("Taolune"));
            // Each with its one line, naming the file and the reason.
            for (var i = 0; i < stopped.length; ++i) {
                if (stopped[i].indexOf("Taolune: cannot play ") === 0)
                    verify(/ \(.+\); passed over from now on$/.test(stopped[i]), "a reason in " + stopped[i]);
            }
            compare(withoutReasons(stopped), ["Taolune loading: " + songs[0].path,
                                              "Taolune: cannot play " + songs[0].path,
                                              "Taolune loading: " + songs[1].path,
                                              "Taolune: cannot play " + songs[1].path,
                                              "Taolune loading: " + songs[2].path,
                                              "Taolune: cannot play " + songs[2].path,
                                              "Taolune: none of the 3 songs could be played; stopped"]);
            compare(player.currentSongIndex, 2);
        }
    }
}
