// Lyric files come from anywhere the user copies music from: any bytes at
// all reach the parser. Beyond surviving them, the timeline it returns must
// keep its promises: bounded, ascending, clean texts, words that lie in their
// line's text and time, and unmoved by lines that carry no time.
#include "lyrics/lrcparser.h"
#include "property.h"

#include <QRegularExpression>
#include <QTextCodec>

#include <cstdint>
#include <set>
#include <utility>

namespace {

// A line's words run through its text and its time as the stage fills it:
// ascending in both, from the line's start to the next line's.
void checkWords(const LrcParser::Line &line, qint64 nextTimeMs)
{
    const QVector<LrcParser::Word> &words = line.words;
    require(words.isEmpty() || !line.text.isEmpty(), "only a line with text has words");
    require(words.size() <= 2 * line.text.size() + 1, "at most two words at one place");
    for (int k = 0; k < words.size(); ++k) {
        const LrcParser::Word &word = words.at(k);
        require(word.timeMs >= line.timeMs, "no word before its line");
        require(nextTimeMs < 0 || word.timeMs <= nextTimeMs, "no word after the next line starts");
        require(word.chars >= 0 && word.chars <= line.text.size(), "words lie in the text");
        require(word.chars == 0 || word.chars == line.text.size() || !line.text.at(word.chars).isLowSurrogate(),
                "no word starts inside a character");
        if (k > 0) {
            require(words.at(k - 1).timeMs <= word.timeMs, "word times ascending");
            require(words.at(k - 1).chars <= word.chars, "words in the order of the text");
        }
    }
}

void checkTimeline(const QVector<LrcParser::Line> &lines)
{
    require(lines.size() <= LrcParser::maxLines, "at most maxLines lines");
    for (int i = 0; i < lines.size(); ++i) {
        const LrcParser::Line &line = lines.at(i);
        require(line.timeMs >= 0, "no time before the start");
        require(i == 0 || lines.at(i - 1).timeMs <= line.timeMs, "times ascending");
        require(line.text.size() <= LrcParser::maxLineChars, "texts cut at maxLineChars");
        require(!line.text.contains(QLatin1Char('\n')) && !line.text.contains(QLatin1Char('\r')),
                "a text is one line");
        require(line.text.isEmpty() || !line.text.at(0).isSpace(), "texts start with no blank");
        checkWords(line, i + 1 < lines.size() ? lines.at(i + 1).timeMs : -1);
    }
    const QVariantList timeline = LrcParser::toTimeline(lines);
    require(timeline.size() == lines.size(), "one timeline entry per line");
    for (int i = 0; i < lines.size(); ++i)
        require(timeline.at(i).toMap().value(QStringLiteral("words")).toList().size() == lines.at(i).words.size(),
                "the timeline carries every word");
}

// The lines as (time, text), for comparing which lines a file has.
std::set<std::pair<qint64, QString>> timedTexts(const QVector<LrcParser::Line> &lines)
{
    std::set<std::pair<qint64, QString>> out;
    for (const LrcParser::Line &line : lines)
        out.insert({line.timeMs, line.text});
    return out;
}

// The bytes as Qt's UTF-8 decoder reads them, bad bytes (a character cut
// short at the end too) as U+FFFD; valid tells whether there were none.
QString readUtf8(const QByteArray &bytes, bool &valid)
{
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    valid = state.invalidChars == 0 && state.remainingChars == 0;
    return utf8->toUnicode(bytes.constData(), bytes.size());
}

// The same text with each run of U+FFFD as one: decoders differ only in how
// many they show for one broken sequence.
QString withBadRunsJoined(QString text)
{
    static const QRegularExpression badRun(QStringLiteral("\\x{FFFD}+"));
    return text.replace(badRun, QString(QChar(QChar::ReplacementCharacter)));
}

// How many time tags ("[mm:ss.xx]", "<mm:ss>" ...) a text holds.
int timeTags(const QString &text)
{
    static const QRegularExpression tag(
        QStringLiteral("\\[[0-9]{1,6}:[0-9]{2}([.:][0-9]{1,3})?\\]|<[0-9]{1,6}:[0-9]{2}([.:][0-9]{1,3})?>"));
    int count = 0;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QVector<LrcParser::Line> lines = LrcParser::parse(bytes);
    checkTimeline(lines);

    // Text that is valid UTF-8 is read as UTF-8, never reinterpreted.
    const bool marked = LrcParser::byteOrderMarkSize(bytes) > 0;
    bool validUtf8 = false;
    const QString asUtf8 = readUtf8(bytes, validUtf8);
    const bool utf8 = validUtf8 && !marked;
    if (utf8)
        require(LrcParser::decode(bytes) == QString::fromUtf8(bytes.constData(), bytes.size()),
                "valid UTF-8 read as UTF-8");

    // A header line in front changes nothing: it has no time and no offset,
    // and it is plain ASCII, so the choice of encoding stays the same too. (A
    // byte-order mark is only one at the very start, so such files are left out.)
    if (!marked) {
        const QVector<LrcParser::Line> withHeader = LrcParser::parse("[ti:x]\n" + bytes);
        require(withHeader.size() == lines.size(), "a header line adds or drops no line");
        for (int i = 0; i < lines.size(); ++i) {
            require(withHeader.at(i).timeMs == lines.at(i).timeMs, "a header line moves no time");
            require(withHeader.at(i).text == lines.at(i).text, "a header line changes no text");
            require(withHeader.at(i).words.size() == lines.at(i).words.size(), "a header line adds or drops no word");
            for (int k = 0; k < lines.at(i).words.size(); ++k) {
                require(withHeader.at(i).words.at(k).timeMs == lines.at(i).words.at(k).timeMs,
                        "a header line moves no word");
                require(withHeader.at(i).words.at(k).chars == lines.at(i).words.at(k).chars,
                        "a header line moves no word in its text");
            }
        }

        // An offset moves every time by the same amount, stopping at zero,
        // unless the file sets its own offset, which then wins.
        const QString text = LrcParser::decode(bytes);
        if (!text.contains(QLatin1String("offset"), Qt::CaseInsensitive)) {
            const QVector<LrcParser::Line> shifted = LrcParser::parse("[offset:+1500]\n" + bytes);
            require(shifted.size() == lines.size(), "an offset adds or drops no line");
            for (int i = 0; i < lines.size(); ++i) {
                require(shifted.at(i).timeMs == qMax<qint64>(0, lines.at(i).timeMs - 1500),
                        "an offset moves each time by the same amount");
                // (Lines moved to 0 stand in file order, so only the others
                // are sure to be the same lines.)
                if (lines.at(i).timeMs <= 1500)
                    continue;
                require(shifted.at(i).words.size() == lines.at(i).words.size(), "an offset adds or drops no word");
                for (int k = 0; k < lines.at(i).words.size(); ++k)
                    require(shifted.at(i).words.at(k).timeMs == qMax<qint64>(0, lines.at(i).words.at(k).timeMs - 1500),
                            "an offset moves each word by the same amount");
            }
        }
    }

    // A UTF-8 byte-order mark means UTF-8, whatever bytes follow it (one
    // U+FFFD for each broken sequence, where Qt may show one a byte).
    if (!marked)
        require(withBadRunsJoined(LrcParser::decode("\xEF\xBB\xBF" + bytes)) == withBadRunsJoined(asUtf8),
                "a UTF-8 mark means UTF-8, bad bytes and all");

    // Whatever the encoding (UTF-16 aside), a time tag's bytes stay a tag:
    // no stray byte before it takes its bracket into a character.
    const QByteArray afterMark = bytes.mid(LrcParser::byteOrderMarkSize(bytes));
    if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        require(timeTags(LrcParser::decode(bytes)) == timeTags(QString::fromLatin1(afterMark.constData(), afterMark.size())),
                "every time tag of the bytes is one of the text");

    // Far beyond the file bounds: the same bytes over and over stay bounded.
    // Only inputs starting with '#' pay for it, so the fuzzer can reach it
    // without every run being slow.
    // The bound cuts the last copy anywhere, inside a character too: only
    // whole lines are read, in the encoding of the copies (so the lines of a
    // UTF-8 file are its own lines). A file with no line feed is joined by CRs,
    // as files with CR line ends are.
    if (size > 0 && data[0] == '#') {
        const QByteArray copy = bytes + (bytes.contains('\n') ? '\n' : '\r');
        QByteArray huge;
        huge.reserve(LrcParser::maxFileBytes + copy.size());
        while (huge.size() <= LrcParser::maxFileBytes)
            huge += copy;
        const QVector<LrcParser::Line> hugeLines = LrcParser::parse(huge);
        checkTimeline(hugeLines);
        if (utf8) {
            const std::set<std::pair<qint64, QString>> own = timedTexts(LrcParser::parse(copy));
            for (const std::pair<qint64, QString> &line : timedTexts(hugeLines))
                require(own.count(line) == 1, "the lines of a long UTF-8 file are its own");
        }
    }
    return 0;
}
