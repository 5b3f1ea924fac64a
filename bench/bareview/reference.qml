import QtQuick 2.6

// The least the playing screen must draw: the player picture filling the
// width of the window, centred, and the disc turning over the dial. The
// pictures are decoded at full size and scaled when drawn, or with
// `shownSize` (--shown-size) at the size they are shown.
Rectangle {
    id: root
    color: "#000000"
    readonly property bool shownSize: decodeAtShownSize
    readonly property real decodeWidth: shownSize ? width : 0

    Image {
        id: frame
        width: root.width
        height: width * 1807 / 1080
        y: (root.height - height) / 2
        source: "qrc:///qml/trigram-recolored2.png"
        sourceSize.width: root.decodeWidth
        asynchronous: true
        fillMode: Image.PreserveAspectCrop

        Image {
            width: 2 * (0.2315 * frame.width + 2)
            height: width
            x: 0.5 * frame.width - width / 2
            y: 0.4804 * frame.height - height / 2
            source: "qrc:///qml/taiji-disc.png"
            sourceSize.width: root.shownSize ? width : 0
            asynchronous: true
            fillMode: Image.PreserveAspectFit

            NumberAnimation on rotation {
                from: 0
                to: 360
                duration: 16000
                loops: Animation.Infinite
            }
        }
    }
}
