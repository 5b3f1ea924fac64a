/*
 * Puts every source name of one table to the phone rule, the desktop rule and the rule set that
 * the build selects, and compares each answer with the row's two expected columns. The phone rule
 * wants both a prefix and a suffix, the desktop rule goes by the suffix, so some rows are expected
 * to differ.
 */
#include "app/platformrules.h"

#include <QtTest>

// Which source names the two platform rules record, and that the build picks
// its platform's: the desktop's here (the listing tests run it), the phone's
// in the phone build.
class TestMonitorRule : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
};

void TestMonitorRule::rules_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("onPhone");
    QTest::addColumn<bool>("onDesktop");

    QTest::newRow("phone output") << "sink.primary_output.monitor" << true << true;
    // Refused on both platforms although prefix and suffix fit, while "auto_null.monitor" further
    // down passes on the desktop.
    QTest::newRow("null sink") << "sink.null.monitor" << false << false;
    QTest::newRow("desktop sound card") << "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor" << false << true;
    QTest::newRow("bluetooth headset") << "bluez_output.00_11_22_33_44_55.1.monitor" << false << true;
    QTest::newRow("desktop null sink") << "auto_null.monitor" << false << true;
    // The prefix is compared with its case: "Sink." fails the phone rule, and the desktop rule
    // asks for no prefix.
    QTest::newRow("prefix in another case") << "Sink.a.monitor" << false << true;
    QTest::newRow("suffix in another case") << "sink.b.Monitor" << false << false;
    QTest::newRow("a sink, not its monitor") << "sink.a" << false << false;
    QTest::newRow("microphone") << "alsa_input.pci-0000_00_1f.3.analog-stereo" << false << false;
    QTest::newRow("suffix not at the end") << "sink.a.monitor.x" << false << false;
    QTest::newRow("prefix not at the start") << "source.sink.a.monitor" << false << true;
    QTest::newRow("empty") << "" << false << false;
}

void TestMonitorRule::rules()
{
    QFETCH(QString, source);
    QFETCH(bool, onPhone);
    QFETCH(bool, onDesktop);
    // Both rules are compiled into every build, so each is checked here whichever platform is
    // built.
    QCOMPARE(PhoneRules::isCapturedMonitor(source), onPhone);
    QCOMPARE(DesktopRules::isCapturedMonitor(source), onDesktop);
#ifdef ORBILOOP_PHONE_RULES
    QCOMPARE(PlatformRules::isCapturedMonitor(source), onPhone);
#else
    QCOMPARE(PlatformRules::isCapturedMonitor(source), onDesktop);
#endif
}

QTEST_GUILESS_MAIN(TestMonitorRule)
#include "tst_monitorrule.moc"
