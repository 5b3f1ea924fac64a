import QtQuick 2.6

Text {
    property int truncationMode: 0
    color: "white"
    wrapMode: maximumLineCount > 1 ? Text.Wrap : Text.NoWrap
    elide: truncationMode !== 0 ? Text.ElideRight : Text.ElideNone
}
