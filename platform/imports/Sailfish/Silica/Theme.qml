pragma Singleton
import QtQuick 2.6

QtObject {
    readonly property int fontSizeMedium: 28
}
