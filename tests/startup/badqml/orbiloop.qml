import QtQuick 2.6

// Deliberately broken: the program must refuse to show a window for this.
Item {
    NoSuchType { }
}
