import QtQuick 2.6

// Placeholder backdrop.
Rectangle {
    anchors.fill: parent
    color: "#0f0c29"
}
