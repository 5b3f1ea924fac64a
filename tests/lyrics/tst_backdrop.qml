import QtQuick 2.6
import QtTest 1.0
import "qrc:///tests"
import "qrc:///qml"

SuiteTestCase {
    id: testCase
    name: "FrostedBackground"
    when: windowShown
    width: 540
    height: 960

    Item {
        id: host
    }

    Component {
        id: backdropComponent
        FrostedBackground {}
    }

    function part(backdrop, name) {
        var item = findChild(backdrop, name)
        verify(item, name)
        return item
    }

    // Blob b1 swings through fixed ranges; b2 and b3 follow the size and
    // swing by at most their drift from there. Sizes stay in pixels.
    function checkLayout(backdrop, w, h) {
        compare(backdrop.width, w)
        compare(backdrop.height, h)
        var layers = ["ground", "vignette"]
        for (var i = 0; i < layers.length; ++i) {
            compare(part(backdrop, layers[i]).width, w)
            compare(part(backdrop, layers[i]).height, h)
        }
        var blobs = [
            { name: "b1", w: 360, h: 360, radius: 180, x0: -100, x1: -60, y0: -80, y1: -50 },
            { name: "b2", w: 440, h: 440, radius: 220, x0: w - 240, x1: w - 210, y0: 0.35 * h, y1: 0.35 * h + 30 },
            { name: "b3", w: 500, h: 300, radius: 150, x0: 0.25 * w, x1: 0.25 * w + 40, y0: h - 215, y1: h - 190 }
        ]
        for (var b = 0; b < blobs.length; ++b) {
            var blob = part(backdrop, blobs[b].name)
            var want = blobs[b]
            compare(blob.width, want.w, want.name)
            compare(blob.height, want.h, want.name)
            compare(blob.radius, want.radius, want.name)
            verify(blob.x >= want.x0 && blob.x <= want.x1, want.name + " x " + blob.x)
            verify(blob.y >= want.y0 && blob.y <= want.y1, want.name + " y " + blob.y)
        }
    }

    function test_followsItsParent_data() {
        return [
            { tag: "portrait", w: 540, h: 960, w2: 1080, h2: 1920 },
            { tag: "landscape", w: 960, h: 540, w2: 540, h2: 960 },
            { tag: "smaller than the blobs", w: 100, h: 80, w2: 2000, h2: 30 }
        ]
    }

    function test_followsItsParent(data) {
        host.width = data.w
        host.height = data.h
        var backdrop = createTemporaryObject(backdropComponent, host)
        verify(backdrop)
        verify(!backdrop.clip)
        checkLayout(backdrop, data.w, data.h)
        host.width = data.w2
        host.height = data.h2
        checkLayout(backdrop, data.w2, data.h2)
    }

    function test_blobsDrift() {
        host.width = 540
        host.height = 960
        var backdrop = createTemporaryObject(backdropComponent, host)
        var names = ["b1", "b2", "b3"]
        var start = []
        for (var i = 0; i < names.length; ++i) {
            var blob = part(backdrop, names[i])
            start.push({ blob: blob, x: blob.x, y: blob.y })
        }
        // Every one of the six animations moves its blob, each on its own.
        tryVerify(function() {
            for (var j = 0; j < start.length; ++j) {
                if (start[j].blob.x === start[j].x || start[j].blob.y === start[j].y)
                    return false
            }
            return true
        }, 3000)
        checkLayout(backdrop, 540, 960)
    }
}
