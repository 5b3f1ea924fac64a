import QtQuick 2.6
import QtTest 1.1

// The TestCase every QML suite of ours builds on. Qt Quick Test on the
// phones' Qt 5.6 has no tryVerify() and no createTemporaryObject() (both came
// in 5.9); these serve both Qts alike.
TestCase {
    id: suite

    // What createTemporaryObject() made for the running test function.
    property var temporaryObjects: []

    // Waits until predicate() holds, failing with message after timeout ms.
    function tryVerify(predicate, timeout, message) {
        var deadline = Date.now() + (timeout === undefined ? 5000 : timeout);
        while (!predicate() && Date.now() < deadline)
            wait(10);
        verify(predicate(), message === undefined ? "the condition holds in time" : message);
    }

    // component.createObject(parent, properties), destroyed when the test
    // function (or its data row) is over.
    function createTemporaryObject(component, parent, properties) {
        var object = properties === undefined ? component.createObject(parent)
                                              : component.createObject(parent, properties);
        if (object)
            temporaryObjects.push(object);
        return object;
    }

    function destroyTemporaryObjects() {
        var objects = temporaryObjects;
        temporaryObjects = [];
        for (var i = 0; i < objects.length; ++i) {
            if (objects[i])
                objects[i].destroy();
        }
        if (objects.length > 0)
            wait(0);   // let the deferred deletes happen before the next test starts
    }

    // The runner names each test function, and each data row, as it starts:
    // what the one before made goes then.
    Connections {
        target: suite.qtest_results
        onFunctionNameChanged: suite.destroyTemporaryObjects()
        onDataTagChanged: suite.destroyTemporaryObjects()
    }
}
