#include "app/platformrules.h"
#include "app/screenpresence.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

Q_DECLARE_METATYPE(ScreenPresence::Rule)
Q_DECLARE_METATYPE(QWindow::Visibility)
Q_DECLARE_METATYPE(Qt::ApplicationState)

// Both rules of ScreenPresence, the phone's and the desktop's, whichever one
// this build picks: first on made-up window and application states, then on
// a real window that is shown, minimised and hidden.
class TestScreenPresence : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void platformsPick();
    void followsTheWindow_data();
    void followsTheWindow();
};

void TestScreenPresence::rules_data()
{
    QTest::addColumn<QWindow::Visibility>("visibility");
    QTest::addColumn<Qt::ApplicationState>("application");
    QTest::addColumn<bool>("seenOnDesktop");
    QTest::addColumn<bool>("seenOnPhone");

    // The window's side of the boundary, with the application active...
    QTest::newRow("full screen, active") << QWindow::FullScreen << Qt::ApplicationActive << true << true;
    QTest::newRow("windowed, active") << QWindow::Windowed << Qt::ApplicationActive << true << true;
    QTest::newRow("maximised, active") << QWindow::Maximized << Qt::ApplicationActive << true << true;
    QTest::newRow("automatic, active") << QWindow::AutomaticVisibility << Qt::ApplicationActive << true << true;
    QTest::newRow("minimised, active") << QWindow::Minimized << Qt::ApplicationActive << false << false;
    QTest::newRow("hidden, active") << QWindow::Hidden << Qt::ApplicationActive << false << false;
    // ...and the application's side, with the window shown: only the phone
    // asks for an active application.
    QTest::newRow("full screen, inactive") << QWindow::FullScreen << Qt::ApplicationInactive << true << false;
    QTest::newRow("full screen, in the background") << QWindow::FullScreen << Qt::ApplicationHidden << true << false;
    QTest::newRow("full screen, suspended") << QWindow::FullScreen << Qt::ApplicationSuspended << true << false;
    QTest::newRow("windowed, inactive") << QWindow::Windowed << Qt::ApplicationInactive << true << false;
    // Neither side: nobody sees it under either rule.
    QTest::newRow("minimised, inactive") << QWindow::Minimized << Qt::ApplicationInactive << false << false;
    QTest::newRow("hidden, suspended") << QWindow::Hidden << Qt::ApplicationSuspended << false << false;
}

void TestScreenPresence::rules()
{
    QFETCH(QWindow::Visibility, visibility);
    QFETCH(Qt::ApplicationState, application);
    QFETCH(bool, seenOnDesktop);
    QFETCH(bool, seenOnPhone);
    QCOMPARE(ScreenPresence::isSeen(DesktopRules::screenSeenRule(), visibility, application), seenOnDesktop);
    QCOMPARE(ScreenPresence::isSeen(PhoneRules::screenSeenRule(), visibility, application), seenOnPhone);
}

void TestScreenPresence::platformsPick()
{
    QCOMPARE(DesktopRules::screenSeenRule(), ScreenPresence::WindowShown);
    QCOMPARE(PhoneRules::screenSeenRule(), ScreenPresence::WindowShownAndActive);
#ifdef ORBILOOP_PHONE_RULES
    QCOMPARE(PlatformRules::screenSeenRule(), ScreenPresence::WindowShownAndActive);
#else
    QCOMPARE(PlatformRules::screenSeenRule(), ScreenPresence::WindowShown);
#endif
}

void TestScreenPresence::followsTheWindow_data()
{
    QTest::addColumn<ScreenPresence::Rule>("rule");
    QTest::newRow("desktop") << ScreenPresence::WindowShown;
    QTest::newRow("phone") << ScreenPresence::WindowShownAndActive;
}

// The object reads the real window and application (here the application is
// active while its window has the focus): it follows each change of the
// window and tells each once.
void TestScreenPresence::followsTheWindow()
{
    QFETCH(ScreenPresence::Rule, rule);
    QWindow window;
    ScreenPresence presence(&window, rule);
    QSignalSpy changes(&presence, &ScreenPresence::seenChanged);
    QVERIFY(!presence.seen());
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QTRY_VERIFY(presence.seen());
    QCOMPARE(changes.count(), 1);

    window.showMinimized();
    QTRY_COMPARE(window.visibility(), QWindow::Minimized);
    QTRY_VERIFY(!presence.seen());

    window.showNormal();
    window.requestActivate();
    QTRY_VERIFY(presence.seen());
    window.hide();
    QTRY_VERIFY(!presence.seen());
    QCOMPARE(changes.count(), 4);
}

QTEST_MAIN(TestScreenPresence)
#include "tst_screenpresence.moc"
