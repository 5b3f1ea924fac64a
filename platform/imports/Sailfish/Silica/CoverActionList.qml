import QtQuick 2.6

// The cover's action strip along its bottom edge.
Item {
    id: list
    // The actions, in order. Qt 5.6's QML grammar takes no list type for a
    // default property, but a default alias to one.
    property list<QtObject> actionList
    default property alias actions: list.actionList
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: 72

    Rectangle { anchors.fill: parent; color: "#40000000" }

    Row {
        anchors.centerIn: parent
        Repeater {
            model: list.actions.length
            MouseArea {
                objectName: "coverAction" + index
                width: list.width / Math.max(1, list.actions.length)
                height: list.height
                onClicked: list.actions[index].triggered()
                Image {
                    objectName: "coverActionIcon" + index
                    anchors.centerIn: parent
                    width: 48; height: 48
                    sourceSize.width: 48; sourceSize.height: 48
                    source: list.actions[index].iconSource
                }
            }
        }
    }
}
