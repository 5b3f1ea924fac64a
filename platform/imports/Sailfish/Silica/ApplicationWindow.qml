import QtQuick 2.6
import QtQuick.Window 2.2

// The full-screen root. On the phone the home screen shows the cover; here it
// gets a small window of its own so it can be seen and used.
Item {
    id: window
    property Component cover
    property int allowedOrientations: 1
    readonly property Item coverItem: coverLoader.item

    Window {
        id: coverWindow
        objectName: "coverWindow"
        title: "orbiloop cover"
        width: 234
        height: 374
        color: "black"
        visible: window.cover !== null && desktopCoverWindow
        Loader {
            id: coverLoader
            anchors.fill: parent
            sourceComponent: window.cover
        }
    }
}
