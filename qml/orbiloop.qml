import QtQuick 2.6
import Sailfish.Silica 1.0
import orbi.loop 1.0

ApplicationWindow {
    id: app
    allowedOrientations: Orientation.All

    MpvController { id: mpv }
    PulseLevels { id: pulseLevels }

    cover: Component {
        CoverBackground {
            Label {
                anchors.centerIn: parent
                text: songs.length > 0 ? songs[0].title : ""
            }
            CoverActionList {
                CoverAction {
                    iconSource: mpv.isPaused ? "image://theme/icon-cover-play" : "image://theme/icon-cover-pause"
                    onTriggered: mpv.togglePause()
                }
            }
        }
    }

    Rectangle { anchors.fill: parent; color: "black" }

    Component.onCompleted: {
        if (songs.length > 0) {
            console.log("Taolune loading: " + songs[0].path)
            mpv.loadFile(String(songs[0].url))
        } else {
            console.log("Taolune: audio directory is empty")
        }
    }
}
