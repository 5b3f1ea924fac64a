import QtQuick 2.6

Rectangle {
    color: "#101820"
}
