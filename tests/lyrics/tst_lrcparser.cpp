#include "lrcparser.h"

#include <QTextCodec>
#include <QtTest>

// Timelines are compared as "ms text" rows, which shows a wrong row at once.
static QStringList rows(const QVector<LrcParser::Line> &lines)
{
    QStringList out;
    for (const LrcParser::Line &line : lines)
        out << QString::number(line.timeMs) + QLatin1Char(' ') + line.text;
    return out;
}

class TestLrcParser : public QObject
{
    Q_OBJECT
private slots:
    void parsesForms_data();
    void parsesForms();
    void decodesGbk();
    void boundsLargeAndBinaryInput_data();
    void boundsLargeAndBinaryInput();
    void timelineIsInSeconds();
};

void TestLrcParser::parsesForms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("mm:ss") << QByteArray("[00:17]one\n[01:05]two\n")
                           << QStringList{"17000 one", "65000 two"};
    QTest::newRow("mm:ss.xx") << QByteArray("[00:20.65]one\n")
                              << QStringList{"20650 one"};
    QTest::newRow("mm:ss.xxx") << QByteArray("[00:20.657]one\n")
                               << QStringList{"20657 one"};
    QTest::newRow("mm:ss.x") << QByteArray("[00:20.6]one\n")
                             << QStringList{"20600 one"};
    QTest::newRow("colon before fraction") << QByteArray("[00:20:65]one\n")
                                           << QStringList{"20650 one"};
    QTest::newRow("minutes beyond 99") << QByteArray("[100:00.00]late\n[1234:05]later\n")
                                       << QStringList{"6000000 late", "74045000 later"};
    QTest::newRow("several times on one line")
        << QByteArray("[00:10.00][01:10.00] [02:10.00]Chorus\n")
        << QStringList{"10000 Chorus", "70000 Chorus", "130000 Chorus"};
    QTest::newRow("out of order, stable for equal times")
        << QByteArray("[00:30]c\n[00:10]a\n[00:20]b1\n[00:20]b2\n[00:05][00:20]b3\n")
        << QStringList{"5000 b3", "10000 a", "20000 b1", "20000 b2", "20000 b3", "30000 c"};
    QTest::newRow("positive offset shows earlier")
        << QByteArray("[offset:+500]\n[00:10.00]a\n[00:20.00]b\n")
        << QStringList{"9500 a", "19500 b"};
    QTest::newRow("negative offset shows later, anywhere in the file")
        << QByteArray("[00:10.00]a\n[offset: -250]\n")
        << QStringList{"10250 a"};
    QTest::newRow("offset past the start clamps to 0")
        << QByteArray("[offset:3000]\n[00:01.00]a\n[00:05.00]b\n")
        << QStringList{"0 a", "2000 b"};
    QTest::newRow("header tags skipped")
        << QByteArray("[ar:Artist]\n[ti:Title]\n[al:Album]\n[by:Someone]\n[length: 03:20]\n[00:01.00]a\n")
        << QStringList{"1000 a"};
    QTest::newRow("word timing removed")
        << QByteArray("[00:01.00]<00:01.00>Hello <00:01.50>big<00:02.00> world <3\n")
        << QStringList{"1000 Hello big world <3"};
    QTest::newRow("empty timed line is a pause")
        << QByteArray("[00:01.00]sung\n[00:04.00]\n[00:09.00]   \n[00:12.00]again\n")
        << QStringList{"1000 sung", "4000 ", "9000 ", "12000 again"};
    QTest::newRow("utf-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[00:01.00]\xE4\xBD\xA0\xE5\xA5\xBD\n")
        << QStringList{QString::fromUtf8("1000 你好")};
    QTest::newRow("CRLF and lone CR line ends")
        << QByteArray("[ti:x]\r\n[00:01.00]a\r\n[00:02.00]b\r[00:03.00]c")
        << QStringList{"1000 a", "2000 b", "3000 c"};
    QTest::newRow("bracket after the times is text")
        << QByteArray("[00:01.00][chorus] la la\n")
        << QStringList{"1000 [chorus] la la"};
    QTest::newRow("untimed and malformed lines skipped")
        << QByteArray("plain text\n[aa:bb]x\n[00:1x]y\n[00:01.00\nz\n[-1:00]w\n[00:02.00]ok\n")
        << QStringList{"2000 ok"};
    QTest::newRow("nothing timed") << QByteArray("just some words\n") << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void TestLrcParser::parsesForms()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QCOMPARE(rows(LrcParser::parse(file)), expected);
}

void TestLrcParser::decodesGbk()
{
    const QString lyric = QString::fromUtf8("[ti:生瓜蛋子]\n[00:17.00]我在这里等你\n[00:20.65]月亮代表我的心\n");
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    const QByteArray bytes = gbk->fromUnicode(lyric);
    QVERIFY(bytes != lyric.toUtf8());
    QCOMPARE(rows(LrcParser::parse(bytes)),
             (QStringList{QString::fromUtf8("17000 我在这里等你"), QString::fromUtf8("20650 月亮代表我的心")}));
}

void TestLrcParser::boundsLargeAndBinaryInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expectedLines");

    QByteArray many;
    for (int i = 0; i < LrcParser::maxLines + 500; ++i)
        many += "[00:" + QByteArray::number(i % 60).rightJustified(2, '0') + ".00]line\n";
    QTest::newRow("too many lines") << many << LrcParser::maxLines;

    // Several megabytes: lines past the byte bound are not read, and the cut
    // falls on a line end (a split character would turn the head to GB18030).
    QByteArray huge;
    while (huge.size() < 4 * 1024 * 1024)
        huge += "[00:01.00]" + QByteArray(LrcParser::maxLineChars * 3, 'x') + "\n";
    QTest::newRow("several megabytes") << huge
                                       << LrcParser::maxFileBytes / (LrcParser::maxLineChars * 3 + 11);

    QByteArray longLine = "[00:01.00]" + QByteArray(2 * 1024 * 1024, 'y');
    QTest::newRow("one endless line") << longLine << 1;

    QByteArray binary(3 * 1024 * 1024, '\0');
    quint32 seed = 12345;
    for (int i = 0; i < binary.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        binary[i] = char(seed >> 24);
    }
    QTest::newRow("binary") << binary << -1;

    QByteArray timedBinary;
    for (int i = 0; i < 200000; ++i)
        timedBinary += "[0:0]\x01\x80\xFF\n";
    QTest::newRow("binary full of times") << timedBinary << LrcParser::maxLines;
}

void TestLrcParser::boundsLargeAndBinaryInput()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expectedLines);

    QElapsedTimer clock;
    clock.start();
    const QVector<LrcParser::Line> lines = LrcParser::parse(file);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    if (expectedLines >= 0)
        QCOMPARE(lines.size(), expectedLines);
    QVERIFY(lines.size() <= LrcParser::maxLines);
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY(lines.at(i).text.size() <= LrcParser::maxLineChars);
        QVERIFY(i == 0 || lines.at(i - 1).timeMs <= lines.at(i).timeMs);
    }
}

void TestLrcParser::timelineIsInSeconds()
{
    const QVariantList timeline = LrcParser::toTimeline(LrcParser::parse("[00:20.65]b\n[00:17]a\n"));
    QCOMPARE(timeline.size(), 2);
    const QVariantMap first = timeline.at(0).toMap();
    QCOMPARE(first.value("time").toDouble(), 17.0);
    QCOMPARE(first.value("text").toString(), QStringLiteral("a"));
    QCOMPARE(timeline.at(1).toMap().value("time").toDouble(), 20.65);
}

QTEST_GUILESS_MAIN(TestLrcParser)
#include "tst_lrcparser.moc"
