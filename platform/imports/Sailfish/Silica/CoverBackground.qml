import QtQuick 2.6

Rectangle {
    anchors.fill: parent
    color: "#1b1b2a"
}
