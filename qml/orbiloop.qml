import QtQuick 2.6
import Sailfish.Silica 1.0
import orbi.loop 1.0
import "Geometry.js" as Geometry
import "Painting.js" as Painting

ApplicationWindow {
    id: app
    visible: true
    allowedOrientations: Orientation.All

    // Sizes that do not follow the frame scale with the window's height.
    property real s: height > 0 ? height / 960.0 : 1.0
    property var lyricLines: []
    property int lyricEvery: 8
    // Which song plays and which comes next is the queue's to say.
    readonly property int currentSongIndex: playQueue.currentIndex
    // The song list never changes while the program runs. Its length and
    // entries are read through SongList: touching `songs` from JavaScript
    // converts all of it, which only the queue panel's rows need.
    readonly property int songCount: SongList.count()
    // With no song at all the lyric strip says so, and where the player
    // looked: the user can put songs there. One line, as a strip in a
    // narrow letterbox bar shows no more; the empty line after it keeps it
    // from filling up as a sung line would.
    readonly property string noSongsText: "没有找到歌曲 · No songs found"
                                          + (SongList.lookedIn() ? " in " + SongList.lookedIn() : "")
    readonly property var noSongsLines: [{ time: 0, text: noSongsText }, { time: 0, text: "" }]
    // While the place of the loaded song is gone (a card pulled), the strip
    // says which, in the same way; the song stands still where it was and
    // plays on from there once the place is back.
    readonly property string placeGoneText: "歌曲所在的位置不见了 · " + playQueue.waitingFor + " is gone"
    readonly property var placeGoneLines: [{ time: 0, text: placeGoneText }, { time: 0, text: "" }]
    property string currentSongTitle: ""
    // Whether anyone can see the screen (the platform says what that means).
    // While nobody can, nothing moves or measures for the eye; music plays on.
    readonly property bool screenSeen: screenPresence.seen

    // ---- time, songs and lyrics ------------------------------------------

    function twoDigits(n) {
        return (n < 10 ? "0" : "") + n;
    }

    // mm:ss; the minutes have no upper limit (two hours read 120:00).
    function fmtTime(sec) {
        if (typeof sec !== "number" || !(sec > 0) || !isFinite(sec))
            return "00:00";
        return twoDigits(Math.floor(sec / 60)) + ":" + twoDigits(Math.floor(sec % 60));
    }

    function loadSong(index) {
        // Only a number names a song: anything else would be converted.
        if (typeof index === "number")
            playQueue.load(index);
    }

    function playPrevious() {
        playQueue.previous();
    }

    function playNext() {
        playQueue.next();
    }

    // The queue has chosen a song: show it and play it.
    function showAndPlay(index) {
        var entry = SongList.at(index);
        currentSongTitle = String(entry.title);
        // A lyric file beside the song ("a.b.flac" -> "a.b.lrc") comes
        // before the built-in table and the title fallback.
        var sidecar = SidecarLyrics.timelineFor(String(entry.path || ""));
        lyricLines = sidecar.length > 0 ? sidecar : lyricsForSong(currentSongTitle);
        console.log("Taolune loading: " + entry.path);
        // Its tags and exact length are read while it loads.
        songDetails.read(String(entry.url));
        // The song the queue goes on with follows this one in the same
        // stream, without a gap, when it plays to its end.
        var following = playQueue.following();
        mpv.setFollowing(String(entry.url), following >= 0 ? String(SongList.at(following).url) : "");
        mpv.loadFile(String(entry.url));
    }

    // Words of our own, one line per sung phrase of the title song.
    readonly property var _titleSongLines: [
        { time: 17.00, text: "青皮的瓜挂在老藤上" },
        { time: 20.65, text: "太阳一晒就想往外闯" },
        { time: 24.30, text: "背着半袋干粮出了庄" },
        { time: 27.95, text: "不知道前路有多长" },
        { time: 31.60, text: "人家笑我是生瓜蛋子" },
        { time: 35.25, text: "说话做事都不够稳当" },
        { time: 38.90, text: "摔了一跤拍拍土站起" },
        { time: 42.55, text: "笑着把脚步迈得更响" },
        { time: 46.20, text: "风吹过田埂吹过山岗" },
        { time: 49.85, text: "吹得心里头亮堂堂" },
        { time: 53.50, text: "甜不甜要等秋天来尝" },
        { time: 57.15, text: "熟不熟让日子去商量" },
        { time: 60.80, text: "我就是个生瓜蛋子" },
        { time: 64.45, text: "青涩里也有一股子香" },
        { time: 68.10, text: "今天跌跌撞撞往前走" },
        { time: 71.75, text: "明天也能长成好模样" }
    ]
    readonly property int _fallbackLineCount: 30

    function lyricsForSong(title) {
        var lines = [];
        var i;
        if (title === "生瓜蛋子") {
            for (i = 0; i < _titleSongLines.length; ++i)
                lines.push({ time: _titleSongLines[i].time, text: _titleSongLines[i].text });
            return lines;
        }
        for (i = 0; i < _fallbackLineCount; ++i)
            lines.push({ time: i * lyricEvery, text: title });
        return lines;
    }

    function currentLyricIndex(position) {
        var current = -1;
        for (var i = 0; i < lyricLines.length; ++i) {
            if (lyricLines[i].time > position)
                break;
            current = i;
        }
        return current;
    }

    // ---- playback and the meter ----------------------------------------

    MpvController {
        id: mpv
        objectName: "mpv"
        onEndOfFile: playQueue.songEnded(mpv.duration)
        // Errors are not shown; a song that cannot play is passed over. The
        // controller reports here only errors of the song, not of the sound
        // output, which it waits out.
        onMpvError: playQueue.songFailed(message)
        onPlayAskedWhileHeld: playQueue.playAskedWhileHeld()
    }

    // Where the songs lie: a song whose place is gone is passed over
    // without being tried.
    PlaceWatch {
        id: placeWatch
        objectName: "placeWatch"
    }

    // The playing song's tags (for the remote control) and, for an MP3,
    // its length counted from the file, which the ring, the time and the
    // seeks then go by.
    SongDetails {
        id: songDetails
        objectName: "songDetails"
        onLengthKnown: mpv.setKnownLength(url, seconds)
    }

    PlayQueue {
        id: playQueue
        objectName: "playQueue"
        count: app.songCount
        places: placeWatch
        onChosen: app.showAndPlay(index)
        onHoldAsked: mpv.holdForPlace(playOn)
        onResumeAsked: mpv.resumeHeld()
        onMissed: console.log("Taolune: " + SongList.at(index).path + " is not there; passed over this time")
        // The one line a song that cannot play leaves in the log.
        onPassedOver: console.log("Taolune: cannot play " + SongList.at(index).path + " ("
                                  + (reason ? reason : "no reason given") + "); passed over from now on")
    }

    PulseLevels {
        id: pulseLevels
        objectName: "pulseLevels"
    }

    cover: Component {
        CoverBackground {
            Label {
                objectName: "coverTitle"
                anchors.centerIn: parent
                width: parent.width - 24
                text: app.currentSongTitle
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: Theme.fontSizeMedium
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                truncationMode: TruncationMode.Fade
            }
            CoverActionList {
                CoverAction {
                    iconSource: mpv.isPaused ? "image://theme/icon-cover-play"
                                             : "image://theme/icon-cover-pause"
                    onTriggered: mpv.togglePause()
                }
            }
        }
    }

    // The meter records only for bars someone can see; they light again
    // after its next listing. A popup is there to be seen: unseen, it is
    // over at once, and its clock does not wait to hide it.
    onScreenSeenChanged: {
        if (screenSeen) {
            pulseLevels.start();
        } else {
            pulseLevels.stop();
            volHideTimer.stop();
            modeHideTimer.stop();
            replicaView.showVol = false;
            replicaView.showMode = false;
        }
    }

    Component.onCompleted: {
        if (songCount > 0)
            loadSong(0);
        else
            console.log("Taolune: audio directory is empty");
    }

    // ---- the player screen ---------------------------------------------

    // The player view's opaque base covers the backdrop everywhere: drawing
    // or animating it would change no pixel.
    FrostedBackground {
        visible: !replicaView.visible
        animating: visible
    }

    Item {
        id: replicaView
        objectName: "replicaView"
        // Bound rather than anchored: anchors take hold only as the view
        // completes, after everything in it was laid out for a view of no size.
        width: parent.width
        height: parent.height
        clip: true

        property bool showQueue: false
        // The panel opens at the song now playing, with its row in view.
        onShowQueueChanged: {
            if (!showQueue)
                return;
            if (!songList.rowsWanted) {
                songList.rowsWanted = true;
                songList.forceLayout();
            }
            if (app.currentSongIndex >= 0)
                songList.positionViewAtIndex(app.currentSongIndex, ListView.Center);
        }
        property bool showVol: false
        property bool showMode: false
        property real topBarH: Math.max(0, (height - replicaBg.height) / 2)
        property real bottomBarH: Math.max(0, (height - replicaBg.height) / 2)

        // Letterbox bars taller than this hold the brand title and the lyrics.
        readonly property real barLayoutMinPx: 20
        readonly property bool topBarLayout: topBarH > barLayoutMinPx
        readonly property bool barLayout: bottomBarH > barLayoutMinPx

        Rectangle {
            anchors.fill: parent
            color: "#000000"
        }

        // The picture of the whole player; its size comes from the constants
        // so that the layout is complete before the picture has arrived.
        Image {
            id: replicaBg
            objectName: "replicaBg"
            readonly property real iw: Geometry.imageWidth
            readonly property real ih: Geometry.imageHeight
            // Centred both ways, to the fraction of a pixel: bar heights
            // decide the layout.
            width: replicaView.width
            height: width * ih / iw
            x: (replicaView.width - width) / 2
            y: (replicaView.height - height) / 2
            // Decoded at the size it is shown, not scaled down from
            // 1080 x 1807 at every frame. Nothing is asked for while the
            // window has no size yet: a source size of 0 means full size, and
            // the picture would be decoded twice, whole and then again.
            source: width > 0 ? "trigram-recolored2.png" : ""
            sourceSize.width: width
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectCrop

            // Shorthands: W, H and the top-left corner of a box centred on a
            // point given in fractions of the frame.
            readonly property real fw: width
            readonly property real fh: height
            function leftFor(fx, boxWidth) { return fx * fw - boxWidth / 2; }
            function topFor(fy, boxHeight) { return fy * fh - boxHeight / 2; }

            Image {
                id: taijiDisc
                objectName: "taijiDisc"
                property real rr: Geometry.dialRadius(replicaBg.fw)
                width: 2 * rr
                height: width
                x: replicaBg.leftFor(Geometry.dial.cx, width)
                y: replicaBg.topFor(Geometry.dial.cy, height)
                // Its radius has a floor, so it waits for the frame's size.
                source: replicaBg.fw > 0 ? "taiji-disc.png" : ""
                sourceSize.width: width
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
                transformOrigin: Item.Center

                NumberAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 16000
                    loops: Animation.Infinite
                    running: !mpv.isPaused
                    // Unseen, the disc holds its angle and turns on from it.
                    paused: running && !app.screenSeen
                }
            }

            Canvas {
                id: rhythmOverlay
                objectName: "rhythmOverlay"
                renderTarget: Canvas.Image
                // Only the box the bars can reach: less to paint and to blend.
                readonly property var box: Geometry.barsBox(replicaBg.fw, replicaBg.fh, lineWidthFor(replicaBg.fw))
                x: box.x
                y: box.y
                width: box.width
                height: box.height

                // x (W), y (H), length (W), angle (degrees), group, band
                property var bars: Geometry.bars
                // Where the three band levels come from; anything with
                // lowLevel, midLevel and highLevel will do (a still picture).
                property var levels: pulseLevels

                function bandLevel(b) {
                    if (b === 0)
                        return levels.lowLevel;
                    if (b === 1)
                        return levels.midLevel;
                    return levels.highLevel;
                }

                function lineWidthFor(w) {
                    return Painting.barLineWidth(w);
                }

                function strokeStyleFor(v) {
                    return Painting.barStrokeStyle(v);
                }

                function paintBars(ctx, w, h, levelOf) {
                    Painting.paintBars(ctx, w, h, bars, levelOf);
                }

                // The stroke styles last painted: levels that change no
                // style change no pixel and need no repaint.
                property string paintedStyles: ""

                function levelsMoved() {
                    var styles = Painting.barStyles(bandLevel);
                    if (styles === paintedStyles)
                        return;
                    paintedStyles = styles;
                    requestPaint();
                }

                onPaint: {
                    var ctx = getContext("2d");
                    ctx.save();
                    ctx.translate(-x, -y);
                    paintBars(ctx, replicaBg.fw, replicaBg.fh, bandLevel);
                    ctx.restore();
                }
            }

            Connections {
                target: pulseLevels
                onLevelsChanged: rhythmOverlay.levelsMoved()
            }

            Text {
                objectName: "brandTitle"
                width: 0.80 * replicaBg.fw
                x: (replicaBg.fw - width) / 2
                y: replicaView.topBarLayout
                   ? -replicaView.topBarH + (replicaView.topBarH - paintedHeight) / 2
                   : 0.026 * replicaBg.fh
                text: "Taolune"
                font.bold: true
                font.pixelSize: replicaView.topBarLayout
                                ? Math.min(0.075 * replicaBg.fw, 0.62 * replicaView.topBarH)
                                : 0.075 * replicaBg.fw
                color: "#f0d488"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }

            Text {
                id: songTitle
                objectName: "songTitle"
                width: 0.70 * replicaBg.fw
                x: (replicaBg.fw - width) / 2
                y: 0.066 * replicaBg.fh
                text: app.currentSongTitle
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 0.068 * replicaBg.fw
                color: "#f0d488"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }

            Text {
                objectName: "subtitle"
                width: 0.70 * replicaBg.fw
                x: (replicaBg.fw - width) / 2
                y: 0.066 * replicaBg.fh + 0.068 * replicaBg.fw * 1.15
                text: "本地单曲"
                font.pixelSize: 0.048 * replicaBg.fw
                color: "#b9c6d4"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }

            // Transparent hot spots over the buttons painted in the picture;
            // those without an action yet still take their presses.
            Repeater {
                id: hotSpots
                model: Geometry.hotSpots

                function activate(control) {
                    if (control === "previous") {
                        app.playPrevious();
                    } else if (control === "next") {
                        app.playNext();
                    } else if (control === "volume") {
                        replicaView.showVol = !replicaView.showVol;
                        volHideTimer.restart();
                    } else if (control === "cycleMode") {
                        replicaView.showMode = true;
                        modeHideTimer.restart();
                    }
                }

                Item {
                    readonly property var spot: Geometry.controls[modelData.control]
                    objectName: modelData.control + "HotSpot"
                    z: modelData.z
                    width: spot.side * replicaBg.fw
                    height: width
                    x: replicaBg.leftFor(spot.x, width)
                    y: replicaBg.topFor(spot.y, height)
                    MouseArea { anchors.fill: parent; onClicked: hotSpots.activate(modelData.control) }
                }
            }

            Rectangle {
                id: rpPauseBtn
                objectName: "rpPauseBtn"
                width: Geometry.controls.pause.side * replicaBg.fw
                height: width
                radius: width / 2
                x: replicaBg.leftFor(Geometry.controls.pause.x, width)
                y: replicaBg.topFor(Geometry.controls.pause.y, height)
                color: "#ff000000"
                border.color: "#e3b959"
                border.width: 2

                Text {
                    objectName: "pauseGlyph"
                    anchors.centerIn: parent
                    text: mpv.isPaused ? "▶" : "⏸"
                    font.pixelSize: 0.45 * rpPauseBtn.width
                    color: "#e3b959"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }

                MouseArea { anchors.fill: parent; onClicked: mpv.togglePause() }
            }

            Timer {
                id: volHideTimer
                objectName: "volHideTimer"
                interval: 4000
                onTriggered: replicaView.showVol = false
            }

            // The first frame does not show it: made right after it.
            Loader {
                asynchronous: true
                sourceComponent: Component {
                    Rectangle {
                        id: volPopup
                        objectName: "volPopup"
                        x: 0.0226 * replicaBg.fw
                        y: 0.779 * replicaBg.fh
                        width: 0.34 * replicaBg.fw
                        height: 0.062 * replicaBg.fh
                        radius: 8 * app.s
                        visible: replicaView.showVol
                        color: "#e6000000"
                        border.color: "#e3b959"
                        border.width: 1

                        Text {
                            id: volLabel
                            anchors.left: parent.left
                            anchors.leftMargin: 8 * app.s
                            anchors.verticalCenter: parent.verticalCenter
                            text: "音量"
                            font.pixelSize: 12 * app.s
                            color: "#e3b959"
                        }

                        Text {
                            objectName: "volumeValue"
                            anchors.right: parent.right
                            anchors.rightMargin: 8 * app.s
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(Math.round(mpv.volume))
                            font.pixelSize: 12 * app.s
                            color: "#e3b959"
                        }

                        Rectangle {
                            id: volPopBar
                            objectName: "volPopBar"
                            x: volLabel.x + volLabel.width + 8 * app.s
                            width: volPopup.width - 40 * app.s - x
                            height: 6 * app.s
                            anchors.verticalCenter: parent.verticalCenter
                            radius: 3
                            color: "#55ffffff"

                            Rectangle {
                                objectName: "volumeFill"
                                width: volPopBar.width * mpv.volume / 150
                                height: parent.height
                                radius: 3
                                color: "#e3b959"
                            }

                            MouseArea {
                                anchors.fill: parent
                                function setVolumeAt(x) {
                                    var p = Math.max(0, Math.min(1, x / volPopBar.width));
                                    mpv.setVolume(Math.floor(p * 150 + 0.5));
                                    volHideTimer.restart();
                                }
                                onPositionChanged: setVolumeAt(mouse.x)
                                onClicked: setVolumeAt(mouse.x)
                            }
                        }
                    }
                }
            }

            Timer {
                id: modeHideTimer
                interval: 2000
                onTriggered: replicaView.showMode = false
            }

            // The first frame does not show it: made right after it.
            Loader {
                asynchronous: true
                sourceComponent: Component {
                    Rectangle {
                        objectName: "cycleModeHint"
                        width: modeText.paintedWidth + 32 * app.s
                        height: 30 * app.s
                        radius: 8 * app.s
                        x: 0.5 * replicaBg.fw - width / 2
                        y: 0.788 * replicaBg.fh
                        visible: replicaView.showMode
                        color: "#e6000000"
                        border.color: "#e3b959"
                        border.width: 1

                        Text {
                            id: modeText
                            anchors.centerIn: parent
                            text: "单曲循环"
                            font.pixelSize: 14 * app.s
                            color: "#f0d488"
                        }
                    }
                }
            }

            Text {
                objectName: "favouriteGlyph"
                width: Geometry.favouriteGlyph.side * replicaBg.fw
                height: width
                x: replicaBg.leftFor(Geometry.favouriteGlyph.x, width)
                y: replicaBg.topFor(Geometry.favouriteGlyph.y, height)
                text: "♡"
                font.pixelSize: 0.060 * replicaBg.fw
                color: "#8a6d2f"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            // The ring shows the played part of the song and a knob at the
            // current point; progress runs anticlockwise from the start angle.
            Canvas {
                id: progressArc
                objectName: "progressArc"
                renderTarget: Canvas.Image
                // Only the box the ring and its knob can reach.
                readonly property var box: Geometry.ringBox(replicaBg.fw, replicaBg.fh, strokeWidthFor(replicaBg.fw),
                                                            knobRadiusFor(replicaBg.fw))
                x: box.x
                y: box.y
                width: box.width
                height: box.height

                function playedFraction(position, duration) {
                    return Painting.playedFraction(position, duration);
                }

                function strokeWidthFor(w) {
                    return Painting.ringStrokeWidth(w);
                }

                function knobRadiusFor(w) {
                    return Painting.knobRadius(w);
                }

                function paintRing(ctx, w, h, p) {
                    Painting.paintRing(ctx, w, h, p);
                }

                onPaint: {
                    var ctx = getContext("2d");
                    ctx.save();
                    ctx.translate(-x, -y);
                    paintRing(ctx, replicaBg.fw, replicaBg.fh, playedFraction(mpv.position, mpv.duration));
                    ctx.restore();
                }
            }

            Connections {
                target: mpv
                onPositionChanged: progressArc.requestPaint()
                onDurationChanged: progressArc.requestPaint()
            }

            // Pressing or dragging on the ring seeks; a press elsewhere in the
            // band is taken and ignored.
            MouseArea {
                id: arcScrub
                objectName: "arcScrub"
                z: 4
                x: 0
                y: Geometry.dial.seekBandTop * replicaBg.fh
                width: replicaBg.fw
                height: Geometry.dial.seekBandHeight * replicaBg.fh
                enabled: !replicaView.showQueue

                // The fraction of the song sought last within the current
                // press; -1 until the press has touched the ring.
                property real _pressFraction: -1

                // The played fraction at a point of the area, or -1 off the ring.
                function ringFraction(mx, my) {
                    return Painting.ringFraction(mx + x, my + y, replicaBg.fw, replicaBg.fh);
                }

                function seekAt(mx, my) {
                    var p = ringFraction(mx, my);
                    if (p < 0)
                        return;
                    p = Painting.dragFraction(p, _pressFraction);
                    _pressFraction = p;
                    if (mpv.duration > 0)
                        mpv.seek(p * mpv.duration);
                }

                onPressed: {
                    _pressFraction = -1;
                    seekAt(mouse.x, mouse.y);
                }
                onClicked: seekAt(mouse.x, mouse.y)
                onPositionChanged: seekAt(mouse.x, mouse.y)
            }

            Rectangle {
                id: timeBacking
                x: 0.35 * replicaBg.fw
                y: replicaView.barLayout ? 0.912 * replicaBg.fh : 0.722 * replicaBg.fh + 75
                width: 0.30 * replicaBg.fw
                height: 0.030 * replicaBg.fh
                color: "#000000"
            }

            Text {
                objectName: "timeText"
                anchors.fill: timeBacking
                text: app.fmtTime(mpv.position) + " / " + app.fmtTime(mpv.duration)
                font.pixelSize: 0.026 * replicaBg.fw
                color: "#e8e4d8"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            // The queue row: link left and count right in the bar layout, the
            // other way round near the top of the frame otherwise.
            Text {
                id: queueLink
                objectName: "queueLink"
                x: (replicaView.barLayout ? 0.06 : 0.70) * replicaBg.fw
                y: (replicaView.barLayout ? 0.948 : 0.150) * replicaBg.fh
                width: (replicaView.barLayout ? 0.34 : 0.26) * replicaBg.fw
                height: 0.030 * replicaBg.fh
                text: "播放队列 (" + app.songCount + ") >"
                font.pixelSize: 0.039 * replicaBg.fw
                // A long count makes the text smaller, never cut.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(1, Math.floor(0.5 * font.pixelSize))
                color: "#e3b959"
                horizontalAlignment: replicaView.barLayout ? Text.AlignLeft : Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }

            MouseArea {
                objectName: "queueLinkHotSpot"
                anchors.fill: queueLink
                onClicked: replicaView.showQueue = true
            }

            Text {
                objectName: "songCount"
                x: (replicaView.barLayout ? 0.60 : 0.04) * replicaBg.fw
                y: (replicaView.barLayout ? 0.948 : 0.150) * replicaBg.fh
                width: (replicaView.barLayout ? 0.34 : 0.26) * replicaBg.fw
                height: 0.030 * replicaBg.fh
                text: "♪ 共 " + app.songCount + " 首"
                font.pixelSize: 0.039 * replicaBg.fw
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(1, Math.floor(0.5 * font.pixelSize))
                color: replicaView.barLayout ? "#b9c6d4" : "#8a6d2f"
                horizontalAlignment: replicaView.barLayout ? Text.AlignRight : Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }

            KtvLyrics {
                id: singleKtv
                objectName: "singleKtv"
                x: 0.04 * replicaBg.fw
                width: 0.92 * replicaBg.fw
                height: replicaView.barLayout
                        ? Math.min(0.108 * replicaBg.fh, 0.95 * replicaView.bottomBarH)
                        : 0.108 * replicaBg.fh
                y: replicaView.barLayout
                   ? replicaBg.fh + (replicaView.bottomBarH - height) / 2
                   : 0.880 * replicaBg.fh
                compact: true
                showHint: false
                accent: "#e3b959"
                lines: app.songCount === 0 ? app.noSongsLines
                       : playQueue.waitingFor ? app.placeGoneLines : app.lyricLines
                currentLine: app.songCount > 0 && !playQueue.waitingFor ? app.currentLyricIndex(mpv.position) : 0
                position: mpv.position
                playing: !mpv.isPaused
                animating: app.screenSeen
            }

            Item {
                id: queuePanel
                objectName: "queuePanel"
                anchors.fill: parent
                z: 10
                visible: replicaView.showQueue

                // Nothing under the panel, the seek band least of all, may
                // see a press while it is open.
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                }

                Rectangle {
                    anchors.fill: parent
                    color: "#000000"
                    opacity: 0.94
                }

                // The panel is closed in the first frame: its header and close
                // button are made right after it.
                Loader {
                    anchors.fill: parent
                    asynchronous: true
                    sourceComponent: Component {
                        Item {
                            Text {
                                objectName: "queueHeader"
                                x: 0.06 * replicaBg.fw
                                y: 0.05 * replicaBg.fh
                                text: "播放队列 (" + app.songCount + ")"
                                font.bold: true
                                font.pixelSize: 0.042 * replicaBg.fw
                                color: "#f0d488"
                            }

                            Item {
                                objectName: "queueClose"
                                x: 0.74 * replicaBg.fw
                                y: 0.045 * replicaBg.fh
                                width: 0.20 * replicaBg.fw
                                height: 0.045 * replicaBg.fh

                                Rectangle {
                                    anchors.fill: parent
                                    radius: 6 * app.s
                                    color: "transparent"
                                    border.color: "#e3b959"
                                    border.width: 1
                                }

                                Text {
                                    anchors.centerIn: parent
                                    text: "关闭"
                                    font.pixelSize: 0.16 * parent.width
                                    color: "#e3b959"
                                }

                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: replicaView.showQueue = false
                                }
                            }
                        }
                    }
                }

                ListView {
                    id: songList
                    objectName: "songList"
                    x: 0.06 * replicaBg.fw
                    y: 0.11 * replicaBg.fh
                    width: 0.88 * replicaBg.fw
                    height: Math.min(count * 44 * app.s, 0.78 * replicaBg.fh)
                    clip: true
                    // The rows are made when the panel first opens: the
                    // first frame does not need them.
                    property bool rowsWanted: false
                    model: rowsWanted ? songs : []
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: Rectangle {
                        readonly property bool loaded: index === app.currentSongIndex
                        objectName: "queueRow" + index
                        width: songList.width
                        height: 44 * app.s
                        radius: 6
                        border.width: 1
                        color: loaded ? "#2a3a4a" : "#14ffffff"
                        border.color: loaded ? "#e3b959" : "transparent"

                        Text {
                            x: 8 * app.s
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 16 * app.s
                            text: (index + 1) + ". " + (modelData.title ? modelData.title : "")
                            textFormat: Text.PlainText
                            font.pixelSize: 15 * app.s
                            color: parent.loaded ? "#f0d488" : "#ffffff"
                            elide: Text.ElideRight
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                app.loadSong(index);
                                replicaView.showQueue = false;
                            }
                        }
                    }
                }
            }
        }
    }
}
