#include "lyrics/lrcparser.h"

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

// The same with each line's word times, "ms text|ms@chars ms@chars".
static QStringList rowsWithWords(const QVector<LrcParser::Line> &lines)
{
    QStringList out;
    for (const LrcParser::Line &line : lines) {
        QStringList words;
        for (const LrcParser::Word &word : line.words)
            words << QString::number(word.timeMs) + QLatin1Char('@') + QString::number(word.chars);
        // The bar is written even when there are no words, so a line without word times ends in a
        // bare bar, as in "2000 |".
        out << QString::number(line.timeMs) + QLatin1Char(' ') + line.text + QLatin1Char('|') + words.join(' ');
    }
    return out;
}

static QByteArray fixture(const QString &name)
{
    // LYRICS_FIXTURES is joined to the "/" by literal concatenation, so the build must define it
    // as a quoted string.
    QFile file(QStringLiteral(LYRICS_FIXTURES "/") + name);
    // A file that can't be opened gives an empty array instead of a failure. Tests that compare
    // two fixtures therefore check size or content first, or two missing files would count as
    // equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TestLrcParser : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by name alone, so the two must be renamed together.
    // Column names and types must also match what QFETCH asks for, which is checked only at run
    // time.
    void parsesForms_data();
    void parsesForms();
    void decodesGbk();
    void decodesByteOrderMarks_data();
    void decodesByteOrderMarks();
    void decodesRealTexts_data();
    void decodesRealTexts();
    void keepsTagsOfEveryEncoding_data();
    void keepsTagsOfEveryEncoding();
    void readLimitKeepsTheEncoding_data();
    void readLimitKeepsTheEncoding();
    void keepsWordTimes_data();
    void keepsWordTimes();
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
    QTest::newRow("brackets that hold no time stay in the text")
        << QByteArray("[00:01.00]la  [x] <y> [la:la] <1.5> la\n")
        << QStringList{"1000 la  [x] <y> [la:la] <1.5> la"};
    QTest::newRow("word tag after a bracketed text")
        << QByteArray("[00:01.00][chorus] [00:02.00]la\n")
        << QStringList{"1000 [chorus] la"};
    QTest::newRow("four-digit fraction, rounded to ms")
        << QByteArray("[00:12.3456]a\n[00:12.3454]b\n")
        << QStringList{"12345 b", "12346 a"};
    QTest::newRow("three-digit seconds with a leading zero")
        << QByteArray("[01:010.010]a\n[00:099]b\n")
        << QStringList{"70010 a", "99000 b"};
    QTest::newRow("three-digit seconds without a leading zero are no time")
        << QByteArray("[01:100.00]a\n[00:1000]b\n[00:.5]c\n[00:01.]d\n")
        << QStringList{};
    QTest::newRow("decimal offset")
        << QByteArray("[offset:+500.0]\n[00:10.00]a\n")
        << QStringList{"9500 a"};
    QTest::newRow("negative decimal offset, rounded")
        << QByteArray("[offset:-250.6]\n[00:10.00]a\n")
        << QStringList{"10251 a"};
    QTest::newRow("offset that is no number is ignored")
        << QByteArray("[offset:+5oo]\n[offset:nan]\n[offset:inf]\n[offset:]\n[00:10.00]a\n")
        << QStringList{"10000 a"};
    QTest::newRow("empty timed line is a pause")
        << QByteArray("[00:01.00]sung\n[00:04.00]\n[00:09.00]   \n[00:12.00]again\n")
        << QStringList{"1000 sung", "4000 ", "9000 ", "12000 again"};
    QTest::newRow("utf-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[00:01.00]\xE4\xBD\xA0\xE5\xA5\xBD\n")
        << QStringList{QString::fromUtf8("1000 你好")};
    QTest::newRow("utf-8 byte-order mark and one bad byte")
        << QByteArray("\xEF\xBB\xBF[00:01.00]\xE4\xBD\xA0\xFF\n")
        << QStringList{QString::fromUtf8("1000 你\xEF\xBF\xBD")};
    QTest::newRow("utf-16 half of a character")
        << QByteArray("\xFF\xFE") + QTextCodec::codecForName("UTF-16LE")->fromUnicode(
               QStringLiteral("[00:01.00]a") + QChar(0xDC00) + QStringLiteral("b") + QChar(0xD800))
        << QStringList{QStringLiteral("1000 a") + QChar(QChar::ReplacementCharacter) + QStringLiteral("b")
                       + QChar(QChar::ReplacementCharacter)};
    QTest::newRow("gb18030 byte-order mark")
        << QByteArray("\x84\x31\x95\x33[00:01.00]a\n[00:02.00]b\n")
        << QStringList{"1000 a", "2000 b"};
    // An emoji is two UTF-16 units: the cut keeps it whole or leaves it out.
    QTest::newRow("cut before a character outside the BMP")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars - 1, 'x') + "\xF0\x9F\x98\x80\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars - 1, 'x')};
    QTest::newRow("character outside the BMP just inside the cut")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars - 2, 'x') + "\xF0\x9F\x98\x80\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars - 2, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80")};
    // Emoji sequences, flags and accented letters are one character to the
    // reader: cut whole or left out, never with a joiner or half a flag left.
    QTest::newRow("cut before an emoji joined by zero-width joiners")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars - 3, 'x')
                      + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars - 3, 'x')};
    QTest::newRow("cut before a flag")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars - 2, 'x') + "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars - 2, 'x')};
    QTest::newRow("cut before a letter with its accent")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars - 1, 'x') + "e\xCC\x81\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars - 1, 'x')};
    QTest::newRow("a flag just inside the cut")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars - 4, 'x') + "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars - 4, 'x') + QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")};
    // Two files joined end to end: the second one's mark starts a line.
    QTest::newRow("a line that starts with a byte-order mark")
        << QByteArray("[00:12.00]a\n\xEF\xBB\xBF[00:15.00]b\n")
        << QStringList{"12000 a", "15000 b"};
    QTest::newRow("a marked file joined to another")
        << QByteArray("\xEF\xBB\xBF[00:12.00]\xE4\xBD\xA0\r\n\xEF\xBB\xBF[00:15.00]\xE5\xA5\xBD\r\n")
        << QStringList{QString::fromUtf8("12000 你"), QString::fromUtf8("15000 好")};
    // A few bad bytes leave a UTF-8 file UTF-8: one U+FFFD for each.
    QTest::newRow("a UTF-8 file with one Windows-1252 apostrophe")
        << QByteArray("[00:01.00]\xE4\xBD\xA0\xE5\xA5\xBD\n[00:02.00]it\x92s\n")
        << QStringList{QString::fromUtf8("1000 你好"), QString::fromUtf8("2000 it\xEF\xBF\xBDs")};
    QTest::newRow("a UTF-8 file cut inside its last character")
        << QByteArray("[00:01.00]\xE4\xBD\xA0\xE5\xA5\xBD\n[00:02.00]\xE4\xBD\xA0\xE5\xA5")
        << QStringList{QString::fromUtf8("1000 你好"), QString::fromUtf8("2000 你\xEF\xBF\xBD")};
    QTest::newRow("a bad sequence before a bracket is one character")
        << QByteArray("[00:01.00]\xE4\xBD\xA0\xE5\xA5\xBD\n[00:02.00]\xE4\xBD[x]\n")
        << QStringList{QString::fromUtf8("1000 你好"), QString::fromUtf8("2000 \xEF\xBF\xBD[x]")};
    // Without a character of more than one byte, stray bytes are Windows-1252.
    QTest::newRow("an ASCII file with one Windows-1252 apostrophe")
        << QByteArray("[00:01.00]it\x92s\n")
        << QStringList{QString::fromUtf8("1000 it\xE2\x80\x99s")};
    // Without a mark, where the bytes look Chinese, the reading with fewer
    // broken characters, UTF-8 on a tie. Read as UTF-8, 十年之前 in GBK has 2
    // broken ("ʮ��֮ǰ": 3 of its pairs are well-formed UTF-8), as GB18030 none;
    // 我不 has 2 against 1 (a UTF-8 character of three bytes across its two,
    // which GB18030 breaks); 你不 has 1 against 1, and stays UTF-8.
    QTest::newRow("a one-line GBK file")
        << QByteArray("[00:03.00]\xCA\xAE\xC4\xEA\xD6\xAE\xC7\xB0\n") << QStringList{QString::fromUtf8("3000 十年之前")};
    QTest::newRow("GB18030 with one broken character fewer than UTF-8")
        << QByteArray("[00:03.00]\xCE\xD2\xB2\xBB\n") << QStringList{QString::fromUtf8("3000 我不")};
    QTest::newRow("as many broken characters either way: UTF-8")
        << QByteArray("[00:03.00]\xC4\xE3\xB2\xBB\n") << QStringList{QString::fromUtf8("3000 \xEF\xBF\xBD\xE3\xB2\xBB")};
    // UTF-8 damaged in words of Latin or Cyrillic letters also looks Chinese
    // (its bytes above 0x7F stand side by side), yet read as GB18030 it
    // breaks more: an accent alone in a word, or a letter GB2312 lacks.
    QTest::newRow("a UTF-8 German line with two stray bytes stays UTF-8")
        << QByteArray("[00:01.00]f\xC3\xBC\x92r J\xC3\xBCrgen, it\x92s\n")
        << QStringList{QString::fromUtf8("1000 fü\xEF\xBF\xBDr Jürgen, it\xEF\xBF\xBDs")};
    QTest::newRow("a UTF-8 Russian line with two stray bytes stays UTF-8")
        << QByteArray("[00:01.00]\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD0\xD0 \xD0\xBC\xD0\xB8\xD1\x80\n")
        << QStringList{QString::fromUtf8("1000 Привет\xEF\xBF\xBD\xEF\xBF\xBD мир")};
    // Latin-1 stays Windows-1252: a lone accent, and accents side by side
    // among enough letters.
    QTest::newRow("a Latin-1 accent before a blank")
        << QByteArray("[00:01.00]caf\xE9 au lait\n") << QStringList{QString::fromUtf8("1000 café au lait")};
    QTest::newRow("Latin-1 accents side by side among letters")
        << QByteArray("[00:01.00]\xE9\xE9n keer, caf\xE9s\n") << QStringList{QString::fromUtf8("1000 één keer, cafés")};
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
    // A Qt build may lack this codec, and codecForName then returns null.
    QVERIFY(gbk);
    const QByteArray bytes = gbk->fromUnicode(lyric);
    // If both encodings gave the same bytes, the test would pass without any GBK being decoded.
    QVERIFY(bytes != lyric.toUtf8());
    QCOMPARE(rows(LrcParser::parse(bytes)),
             (QStringList{QString::fromUtf8("17000 我在这里等你"), QString::fromUtf8("20650 月亮代表我的心")}));
}

// What Windows editors and iconv write: the mark tells the encoding, and the
// lines are those of the same lyric in UTF-8.
void TestLrcParser::decodesByteOrderMarks_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("UTF-16LE") << "utf16le-bom.lrc";
    QTest::newRow("UTF-16BE") << "utf16be-bom.lrc";
    QTest::newRow("GB18030") << "gb18030-bom.lrc";
}

void TestLrcParser::decodesByteOrderMarks()
{
    QFETCH(QString, name);
    const QStringList expected = rowsWithWords(LrcParser::parse(fixture("encodings/utf8.lrc")));
    // Pins the reference itself: an unreadable or damaged fixture fails here and isn't compared
    // with another bad result.
    QCOMPARE(expected.size(), 7);
    QCOMPARE(expected.at(1), QString::fromUtf8("1080 月光照在窗台上|"));
    const QByteArray bytes = fixture("encodings/" + name);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(rowsWithWords(LrcParser::parse(bytes)), expected);
}

// Real texts saved by iconv in each encoding from the .utf8.lrc beside them
// (iconv -f UTF-8 -t GBK, GB18030 or WINDOWS-1252): classical poems in GBK, one in traditional characters with an emoji
// and a CJK extension character in GB18030 (characters such as 遊 and 閉 have
// "[" or "]" as their second byte), and a French poem in Windows-1252. Each
// reads as its UTF-8 original does.
void TestLrcParser::decodesRealTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("original");
    QTest::newRow("GBK") << "poems-simplified.gbk.lrc" << "poems-simplified.utf8.lrc";
    QTest::newRow("GB18030") << "poem-traditional.gb18030.lrc" << "poem-traditional.utf8.lrc";
    QTest::newRow("Windows-1252") << "chanson-d-automne.windows-1252.lrc" << "chanson-d-automne.utf8.lrc";
}

void TestLrcParser::decodesRealTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, original);
    const QStringList expected = rowsWithWords(LrcParser::parse(fixture("encodings/" + original)));
    // Guards against an empty reference, as a missing fixture parses to no lines.
    QVERIFY(expected.size() >= 4);
    const QByteArray bytes = fixture("encodings/" + name);
    // The two files must differ in bytes, or the comparison below would prove nothing about
    // decoding.
    QVERIFY(bytes != fixture("encodings/" + original));
    QCOMPARE(rowsWithWords(LrcParser::parse(bytes)), expected);
}

// A stray byte before a tag never takes its bracket into a character, in a
// file read as GBK too: the tag stays a tag, the stray byte shows as U+FFFD.
void TestLrcParser::keepsTagsOfEveryEncoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("lastLine");
    // 0xE9 is a lead byte in GBK and "[" a valid second byte, so a plain decoder would swallow the
    // tag. "caf" and one U+FFFD are 4 characters, hence 40500@4; "ol" and another make 7. The
    // appended line must be the latest in the file, since the test looks at the last row.
    QTest::newRow("GBK") << fixture("encodings/poems-simplified.gbk.lrc") + "[00:40.00]caf\xE9[00:40.50]ol\xE9<00:41.00>\n"
                         << QString::fromUtf8("40000 caf\xEF\xBF\xBDol\xEF\xBF\xBD|40000@0 40500@4 41000@7");
    // The expected literal is split before "b" because b is a hex digit and would otherwise be
    // read as part of the \xBD escape.
    QTest::newRow("GB18030 with its mark")
        << "\x84\x31\x95\x33" + fixture("encodings/poem-traditional.gb18030.lrc") + "[00:40.00]a\x81[00:40.50]b\n"
        << QString::fromUtf8("40000 a\xEF\xBF\xBD" "b|40000@0 40500@2");
    // The expected times are 120 ms before the tags, as an [offset:+120] in the fixture would make
    // them; the appended line is moved like the others.
    QTest::newRow("UTF-8") << fixture("encodings/utf8.lrc") + "[00:40.00]caf\xE9[00:40.50]ol\xE9\n"
                           << QString::fromUtf8("39880 caf\xEF\xBF\xBDol\xEF\xBF\xBD|39880@0 40380@4");
}

void TestLrcParser::keepsTagsOfEveryEncoding()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, lastLine);
    const QStringList lines = rowsWithWords(LrcParser::parse(file));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), lastLine);
}

// A UTF-8 file longer than the read bound is cut inside a character; the
// head is still UTF-8, and only whole lines of it are read, whatever ends them.
void TestLrcParser::readLimitKeepsTheEncoding_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("CRLF") << QByteArray("\r\n");
    QTest::newRow("one endless line") << QByteArray();
}

void TestLrcParser::readLimitKeepsTheEncoding()
{
    QFETCH(QByteArray, lineEnd);
    const QByteArray moon("\xE6\x9C\x88");  // 月
    const QByteArray line = "[00:01.00]" + moon.repeated(100) + lineEnd;
    // Blanks before the first tag move the bound until it falls inside a character.
    QByteArray file;
    // Tests the first byte past the bound. The pattern 10xxxxxx marks a UTF-8 continuation byte,
    // so a cut there splits a character. The empty check comes first because at() needs a valid
    // index; later rounds always hold more than maxFileBytes bytes.
    for (int pad = 0; file.isEmpty() || (uchar(file.at(LrcParser::maxFileBytes)) & 0xC0) != 0x80; ++pad) {
        file = QByteArray(pad, ' ');
        // Without line ends, only one tag may stand in the file; the other rows carry a tag in
        // each line.
        if (lineEnd.isEmpty())
            file += "[00:01.00]";
        while (file.size() <= LrcParser::maxFileBytes)
            file += lineEnd.isEmpty() ? moon : line;
    }
    // The loop's own pad is out of scope here, but the first bracket stands right behind the
    // blanks and so gives the same number.
    const int pad = file.indexOf('[');
    // Integer division drops the line that the bound cuts. With LF a line is 10 + 300 + 1 = 311
    // bytes. The endless line counts as one although it never ends.
    const int wholeLines = lineEnd.isEmpty() ? 1 : (LrcParser::maxFileBytes - pad) / line.size();

    // Each moon is one UTF-16 unit, so the endless line is cut to maxLineChars of them, while 100
    // stay whole.
    const QString text = QString::fromUtf8(moon).repeated(lineEnd.isEmpty() ? LrcParser::maxLineChars : 100);
    const QVector<LrcParser::Line> lines = LrcParser::parse(file);
    QCOMPARE(lines.size(), qMin(wholeLines, LrcParser::maxLines));
    for (const LrcParser::Line &parsed : lines)
        QCOMPARE(parsed.text, text);
}

// Word timing in either bracket form: the time and the place in the text of
// each word, ascending, within the line; "ms@chars", chars counted in the text.
void TestLrcParser::keepsWordTimes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");

    // The text before the first word tag gets the line's own time, hence 1000@0; "Hello " is 6
    // characters.
    QTest::newRow("square tags after the text")
        << QByteArray("[00:01.00]Hello [00:01.50]big\n")
        << QStringList{"1000 Hello big|1000@0 1500@6"};
    // The blank before the first word goes and the doubled one between the words shrinks to one,
    // so "light" starts at 6. The first word keeps its 2500, later than its line.
    QTest::newRow("angle tags, blanks around them")
        << QByteArray("[00:02.00] <00:02.50> spark <00:03.00> light\n")
        << QStringList{"2000 spark light|2500@0 3000@6"};
    // 8 is the length of the text, so the last entry starts no word and only says when "there"
    // ends.
    QTest::newRow("a closing tag ends the last word")
        << QByteArray("[00:01.00]<00:01.00>Hi <00:01.40>there<00:02.00>\n")
        << QStringList{"1000 Hi there|1000@0 1400@3 2000@8"};
    // Places count characters and not bytes: the first character takes three bytes but moves the
    // next word by 1.
    QTest::newRow("no blanks between words, either bracket")
        << QByteArray("[00:01.00]<00:01.00>\xE4\xBD\xA0<00:01.20>\xE5\xA5\xBD[00:01.40]!\n")
        << QStringList{QString::fromUtf8("1000 你好!|1000@0 1200@1 1400@2")};
    // A word tag with no text behind it or before it is dropped.
    QTest::newRow("a line without word tags has no word times")
        << QByteArray("[00:01.00]plain words\n[00:02.00]<00:02.50>\n")
        << QStringList{"1000 plain words|", "2000 |"};
    QTest::newRow("a line sung again keeps its word spacing")
        << QByteArray("[00:10.00][00:40.00]<00:10.00>la <00:10.50>la\n")
        << QStringList{"10000 la la|10000@0 10500@3", "40000 la la|40000@0 40500@3"};
    QTest::newRow("the offset moves the words too")
        << QByteArray("[offset:+500]\n[00:01.00]a <00:01.50>b\n")
        << QStringList{"500 a b|500@0 1000@2"};
    // 4000 is before the line's 5000 and is raised to it, so words never start ahead of their
    // line.
    QTest::newRow("a word before its line starts with the line")
        << QByteArray("[00:05.00]<00:04.00>a <00:06.00>b\n")
        << QStringList{"5000 a b|5000@0 6000@2"};
    // The 2000 of c is raised to the 3000 of b, which keeps the word times ascending.
    QTest::newRow("a word out of order waits for the one before")
        << QByteArray("[00:01.00]a <00:03.00>b <00:02.00>c\n")
        << QStringList{"1000 a b c|1000@0 3000@2 3000@4"};
    // The 5000 of b is lowered to 3000, where the next line takes over.
    QTest::newRow("words end where the next line starts")
        << QByteArray("[00:01.00]a <00:05.00>b\n[00:03.00]c\n")
        << QStringList{"1000 a b|1000@0 3000@2", "3000 c|"};
    // Three tags fall on place 1. The first ends "a" and the last starts "b"; the 2500 between
    // them says nothing more and is left out.
    QTest::newRow("a pause between words keeps both its ends")
        << QByteArray("[00:01.00]a<00:02.00><00:02.50><00:03.00>b\n")
        << QStringList{"1000 ab|1000@0 2000@1 3000@1"};
    // The words are timed for 12000, though 30000 is written first. Their distances of 0, 500 and
    // 1000 ms are added to each time of the line.
    QTest::newRow("word times follow every time of the line")
        << QByteArray("[00:30.00][00:12.00]<00:12.00>la <00:12.50>la <00:13.00>\n")
        << QStringList{"12000 la la|12000@0 12500@3 13000@5", "30000 la la|30000@0 30500@3 31000@5"};
    // Measured from 5000, the words would lie 7 seconds late and be pressed against the line at
    // 7000. They are measured from 12000, the time they fit.
    QTest::newRow("words timed for a later time of the line")
        << QByteArray("[00:05.00][00:12.00]<00:12.00>la <00:12.50>la\n[00:07.00]w\n[00:14.00]x\n")
        << QStringList{"5000 la la|5000@0 5500@3", "7000 w|", "12000 la la|12000@0 12500@3", "14000 x|"};
    // The tag at 21000 belongs to 20000, the latest time not after it, so "b" comes 1000 ms into
    // every repeat.
    QTest::newRow("words timed for the middle of three times")
        << QByteArray("[00:50.00][00:20.00][00:01.00]a <00:21.00>b\n")
        << QStringList{"1000 a b|1000@0 2000@2", "20000 a b|20000@0 21000@2", "50000 a b|50000@0 51000@2"};
    // No valid multi-byte sequence occurs, so the bytes are read as Windows-1252, and the accented
    // letter counts as one character.
    QTest::newRow("an accented Latin-1 letter before a word tag")
        << QByteArray("[00:12.00]caf\xE9[00:12.50]ol\xE9\n")
        << QStringList{QString::fromUtf8("12000 caf\xC3\xA9ol\xC3\xA9|12000@0 12500@4")};
    // Both words lie past the cut and only the first is kept, at the end of the text. The literal
    // 300 is maxLineChars and must change with it.
    QTest::newRow("words past the cut end the text")
        << QByteArray("[00:01.00]" + QByteArray(LrcParser::maxLineChars, 'x') + "<00:02.00>y<00:03.00>z\n")
        << QStringList{"1000 " + QString(LrcParser::maxLineChars, 'x') + "|1000@0 2000@300"};
}

void TestLrcParser::keepsWordTimes()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QCOMPARE(rowsWithWords(LrcParser::parse(file)), expected);
}

void TestLrcParser::boundsLargeAndBinaryInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expectedLines");

    QByteArray many;
    // Seconds run from 00 to 59 again and again, so the input is unsorted and full of equal times.
    for (int i = 0; i < LrcParser::maxLines + 500; ++i)
        many += "[00:" + QByteArray::number(i % 60).rightJustified(2, '0') + ".00]line\n";
    QTest::newRow("too many lines") << many << LrcParser::maxLines;

    // Several megabytes: lines past the byte bound are not read, and the cut
    // falls on a line end (a split character would turn the head to GB18030).
    QByteArray huge;
    while (huge.size() < 4 * 1024 * 1024)
        huge += "[00:01.00]" + QByteArray(LrcParser::maxLineChars * 3, 'x') + "\n";
    // 11 is the 10 bytes of the tag plus the line feed. The count holds only while it stays within
    // maxLines.
    QTest::newRow("several megabytes") << huge
                                       << LrcParser::maxFileBytes / (LrcParser::maxLineChars * 3 + 11);

    QByteArray longLine = "[00:01.00]" + QByteArray(2 * 1024 * 1024, 'y');
    QTest::newRow("one endless line") << longLine << 1;

    QByteArray binary(3 * 1024 * 1024, '\0');
    quint32 seed = 12345;
    for (int i = 0; i < binary.size(); ++i) {
        // A fixed seed and wrapping 32-bit arithmetic give the same bytes in every run, so a
        // failure can be repeated. The top byte is used because the low bits of such a generator
        // repeat quickly.
        seed = seed * 1103515245u + 12345u;
        binary[i] = char(seed >> 24);
    }
    // -1 means that the number of lines isn't checked, only the limits.
    QTest::newRow("binary") << binary << -1;

    // Read as GB18030, each bracket after a lead byte is looked at as a tag.
    QByteArray chineseBrackets;
    // A search for "]" that ran to the end of the line from each of the 200000 brackets would take
    // quadratic time and break the time limit in the test.
    for (int i = 0; i < 200000; ++i)
        chineseBrackets += "\xC4\xE3\xBA\xC3[";
    QTest::newRow("Chinese with brackets that never close") << "[00:01.00]" + chineseBrackets << 1;

    QByteArray timedBinary;
    // One digit each for minutes and seconds is still a time, so every line is timed and the count
    // reaches maxLines.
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
    // Only the parsing is timed, not the building of the input. The bound is wide, meant to catch
    // growth that isn't linear and not small slowdowns.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    if (expectedLines >= 0)
        QCOMPARE(lines.size(), expectedLines);
    QVERIFY(lines.size() <= LrcParser::maxLines);
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY(lines.at(i).text.size() <= LrcParser::maxLineChars);
        // The first line has no predecessor, and the i == 0 test keeps at(-1) from being called.
        // Equal times are allowed.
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
    // A line without word times has no "words" key at all, not an empty list.
    QVERIFY(!first.contains("words"));

    // Word times go along in seconds, with where each word starts.
    const QVariantList words = LrcParser::toTimeline(LrcParser::parse("[00:01.00]a <00:01.25>b\n"))
                                   .at(0).toMap().value("words").toList();
    // "a " is 2 characters, so b starts at 2; the word before the first tag takes the line's time,
    // 1.0.
    QCOMPARE(words, (QVariantList{QVariantMap{{"time", 1.0}, {"chars", 0}},
                                  QVariantMap{{"time", 1.25}, {"chars", 2}}}));
}

QTEST_GUILESS_MAIN(TestLrcParser)
#include "tst_lrcparser.moc"
