import QtQuick 2.6

// Soft light drifting behind frosted glass: a dark gradient, three large
// half-transparent blobs that breathe slowly, and a darker bottom edge so
// lists laid over it stay readable. Sizes are pixels; it does not clip, so
// the blobs reach past its edges.
Item {
    id: backdrop
    anchors.fill: parent
    // False where nobody can see the blobs drift: they stand still.
    property bool animating: true

    Rectangle {
        objectName: "ground"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#0f0c29" }
            GradientStop { position: 0.5; color: "#2a2052" }
            GradientStop { position: 1.0; color: "#24243e" }
        }
    }

    Rectangle {
        id: b1
        objectName: "b1"
        width: 360; height: 360; radius: 180
        color: "#7f5af0"
        opacity: 0.50
        x: -90; y: -70

        SequentialAnimation on x {
            loops: Animation.Infinite
            running: backdrop.animating
            NumberAnimation { from: -100; to: -60; duration: 24000 }
            NumberAnimation { from: -60; to: -100; duration: 24000 }
        }
        SequentialAnimation on y {
            loops: Animation.Infinite
            running: backdrop.animating
            NumberAnimation { from: -80; to: -50; duration: 28000 }
            NumberAnimation { from: -50; to: -80; duration: 28000 }
        }
    }

    // b2 and b3 sit relative to the backdrop's size; they breathe by an
    // offset, so a resize moves them at once without ending the animation.
    Rectangle {
        id: b2
        objectName: "b2"
        property real driftX: 0
        property real driftY: 0
        width: 440; height: 440; radius: 220
        color: "#ff6a88"
        opacity: 0.42
        x: backdrop.width - 210 + driftX
        y: 0.35 * backdrop.height + driftY

        SequentialAnimation on driftX {
            loops: Animation.Infinite
            running: backdrop.animating
            NumberAnimation { from: 0; to: -30; duration: 34000 }
            NumberAnimation { from: -30; to: 0; duration: 34000 }
        }
        SequentialAnimation on driftY {
            loops: Animation.Infinite
            running: backdrop.animating
            NumberAnimation { from: 0; to: 30; duration: 30000 }
            NumberAnimation { from: 30; to: 0; duration: 30000 }
        }
    }

    Rectangle {
        id: b3
        objectName: "b3"
        property real driftX: 0
        property real driftY: 0
        width: 500; height: 300; radius: 150
        color: "#2cb4ff"
        opacity: 0.32
        x: 0.25 * backdrop.width + driftX
        y: backdrop.height - 190 + driftY

        SequentialAnimation on driftX {
            loops: Animation.Infinite
            running: backdrop.animating
            NumberAnimation { from: 0; to: 40; duration: 32000 }
            NumberAnimation { from: 40; to: 0; duration: 32000 }
        }
        SequentialAnimation on driftY {
            loops: Animation.Infinite
            running: backdrop.animating
            NumberAnimation { from: 0; to: -25; duration: 36000 }
            NumberAnimation { from: -25; to: 0; duration: 36000 }
        }
    }

    Rectangle {
        objectName: "vignette"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: "#66000000" }
        }
    }
}
