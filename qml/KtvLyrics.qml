import QtQuick 2.6

// Placeholder lyric stage: the interface only.
Item {
    id: stage
    property var lines: []
    property int currentLine: -1
    property real position: 0.0
    property bool playing: false
    property color accent: "#4fc3f7"
    property bool compact: false
    property bool showHint: true
    readonly property bool hasLyrics: lines !== undefined && lines !== null && lines.length > 0
    property real smoothPos: 0
    width: parent ? parent.width : 320
    height: 190 * app.s
}
