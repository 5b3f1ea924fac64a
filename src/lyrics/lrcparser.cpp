#include "lyrics/lrcparser.h"

#include <QTextCodec>
#include <QtNumeric>

#include <algorithm>

namespace {

constexpr int maxMinuteDigits = 6;       // [999999:59] and no overflow
constexpr int maxSecondDigits = 3;       // "05", or "005" as some tools pad it
constexpr int roundingDigits = 4;        // ms, and one more to round them by
constexpr int maxTimeTagChars = 32;      // no time is longer: more is text
constexpr qint64 maxOffsetMs = 24 * 3600 * 1000;

// The byte-order marks lyric files are saved with, and the encoding each
// stands for. UTF-16 has no other tell, so without its mark it is not read.
struct ByteOrderMark {
    const char *bytes;
    const char *codec;
};
const ByteOrderMark byteOrderMarks[] = {
    {"\xEF\xBB\xBF", "UTF-8"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
    {"\x84\x31\x95\x33", "GB18030"},
};

const ByteOrderMark *markOf(const QByteArray &bytes)
{
    for (const ByteOrderMark &mark : byteOrderMarks) {
        if (bytes.startsWith(mark.bytes))
            return &mark;
    }
    return nullptr;
}

// UTF-16 may hold one half of a character without the other (UTF-8 and
// GB18030 cannot); such a half shows as U+FFFD, as bad bytes do, so that
// every surrogate in a text belongs to a whole character.
QString withoutLoneSurrogates(QString text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// A mark decides the encoding, and bad bytes after it show as U+FFFD. Without
// one, bytes that are UTF-8 are read as UTF-8, else as GB18030, the superset
// of GBK and GB2312. A head cut from a longer file may end inside a character
// and is UTF-8 all the same. (Each decoder is given a state, so a character
// cut short at the end is left in it rather than shown broken.)
QString decodeText(const QByteArray &bytes, bool cut)
{
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    if (const ByteOrderMark *mark = markOf(bytes)) {
        const int size = int(qstrlen(mark->bytes));
        QTextCodec *codec = QTextCodec::codecForName(mark->codec);
        return withoutLoneSurrogates(
            (codec ? codec : utf8)->toUnicode(bytes.constData() + size, bytes.size() - size, &state));
    }
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && (state.remainingChars == 0 || cut))
        return text;
    if (QTextCodec *gb18030 = QTextCodec::codecForName("GB18030")) {
        QTextCodec::ConverterState gbState;
        return gb18030->toUnicode(bytes.constData(), bytes.size(), &gbState);
    }
    return text;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads 1..maxDigits decimal digits at pos; false when there are none.
bool readNumber(const QString &s, int &pos, int maxDigits, qint64 &value, int &digits)
{
    value = 0;
    digits = 0;
    while (pos < s.size() && digits < maxDigits && isDigit(s.at(pos))) {
        value = value * 10 + (s.at(pos).unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// The time of a tag's inside, "m:ss", "m:ss.x", "m:ss.xx", "m:ss.xxx" or
// longer fractions rounded to ms (some tools write a colon before the
// fraction, some pad the seconds to "m:0ss"), in ms; -1 when it is no time.
qint64 parseTime(const QString &tag)
{
    if (tag.size() > maxTimeTagChars)
        return -1;
    const QString s = tag.trimmed();
    int pos = 0;
    qint64 minutes, seconds, fraction = 0;
    int digits;
    if (!readNumber(s, pos, maxMinuteDigits, minutes, digits))
        return -1;
    if (pos >= s.size() || s.at(pos) != QLatin1Char(':'))
        return -1;
    ++pos;
    const int secondsAt = pos;
    if (!readNumber(s, pos, maxSecondDigits, seconds, digits))
        return -1;
    if (digits == maxSecondDigits && s.at(secondsAt) != QLatin1Char('0'))
        return -1;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('.') || s.at(pos) == QLatin1Char(':'))) {
        ++pos;
        if (!readNumber(s, pos, roundingDigits, fraction, digits))
            return -1;
        for (; digits < roundingDigits; ++digits)
            fraction *= 10;
        fraction = (fraction + 5) / 10;
        while (pos < s.size() && isDigit(s.at(pos)))
            ++pos;
    }
    if (pos != s.size())
        return -1;
    return minutes * 60000 + seconds * 1000 + fraction;
}

// "[offset:+500]" moves every line; a positive value shows lines earlier.
// Some tools write it with a fraction ("+500.0"); ms are rounded.
bool parseOffset(const QString &tag, qint64 &offsetMs)
{
    const int colon = tag.indexOf(QLatin1Char(':'));
    if (colon < 0 || tag.left(colon).trimmed().compare(QLatin1String("offset"), Qt::CaseInsensitive) != 0)
        return false;
    QString value = tag.mid(colon + 1).trimmed();
    if (value.startsWith(QLatin1Char('+')))
        value.remove(0, 1);
    bool ok = false;
    const double parsed = value.toDouble(&ok);
    if (ok && qIsFinite(parsed))
        offsetMs = qRound64(qBound(-double(maxOffsetMs), parsed, double(maxOffsetMs)));
    return true;
}

// The text of a line after its leading tags, without the word-timing tags
// that karaoke files put inside it ("<mm:ss.xx>" or "[mm:ss.xx]"), and the
// words those tags start. Blanks beside a tag join the words around it with
// one space, and words the file writes together ("你<..>好") stay together.
class WordSplitter
{
public:
    WordSplitter(const QString &line, int from, qint64 lineTime);

    QString text;
    QVector<LrcParser::Word> words;  // file times, ascending from the line's

private:
    void addPiece(int from, int to);
    int closeAfter(int kind, int from);
    void keepWordsOfText(qint64 lineTime);

    const QString &m_line;
    bool m_blank = false;     // blanks since the last text
    int m_placed = 0;         // words whose place in the text is known
    int m_close[2] = {-2, -2};
};

WordSplitter::WordSplitter(const QString &line, int from, qint64 lineTime)
    : m_line(line)
{
    int piece = from;
    for (int i = from; i < line.size(); ++i) {
        const int kind = line.at(i) == QLatin1Char('[') ? 0 : line.at(i) == QLatin1Char('<') ? 1 : -1;
        if (kind < 0)
            continue;
        const int close = closeAfter(kind, i + 1);
        if (close < 0)
            continue;
        const qint64 time = parseTime(line.mid(i + 1, close - i - 1));
        if (time < 0)
            continue;
        addPiece(piece, i);
        words.append({time, -1});
        piece = close + 1;
        i = close;
    }
    addPiece(piece, line.size());
    for (; m_placed < words.size(); ++m_placed)
        words[m_placed].chars = text.size();
    keepWordsOfText(lineTime);
}

// Where the next closing bracket of a kind lies from `from` on, -1 when none
// does. Each kind's search only moves forward, so a line costs one pass
// however many brackets stay open.
int WordSplitter::closeAfter(int kind, int from)
{
    if (m_close[kind] != -1 && m_close[kind] < from)
        m_close[kind] = m_line.indexOf(kind == 0 ? QLatin1Char(']') : QLatin1Char('>'), from);
    return m_close[kind];
}

void WordSplitter::addPiece(int from, int to)
{
    int start = from, end = to;
    while (start < end && m_line.at(start).isSpace())
        ++start;
    while (end > start && m_line.at(end - 1).isSpace())
        --end;
    if (start == end) {
        m_blank = m_blank || to > from;
        return;
    }
    if (!text.isEmpty() && (m_blank || start > from))
        text += QLatin1Char(' ');
    for (; m_placed < words.size(); ++m_placed)
        words[m_placed].chars = text.size();
    text += m_line.midRef(start, end - start);
    m_blank = end < to;
}

// Cuts the text to its bound, never between the two halves of a character
// outside the BMP, and keeps the words it still holds: in ascending time, none
// before the line, the first one at or past the end closing the last word, and
// of several at one place only the first and the last, the ends of a pause.
void WordSplitter::keepWordsOfText(qint64 lineTime)
{
    int cut = qMin(text.size(), LrcParser::maxLineChars);
    if (cut < text.size() && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    if (text.isEmpty() || words.isEmpty()) {
        words.clear();
        return;
    }

    const QVector<LrcParser::Word> found = words;
    QVector<LrcParser::Word> kept;
    if (found.first().chars > 0)
        kept.append({lineTime, 0});  // the text before the first tag starts with the line
    qint64 latest = lineTime;
    for (LrcParser::Word word : found) {
        if (!kept.isEmpty() && kept.last().chars >= text.size())
            break;
        word.chars = qMin(word.chars, text.size());
        latest = qMax(latest, word.timeMs);
        word.timeMs = latest;
        const int n = kept.size();
        if (n >= 2 && kept.at(n - 2).chars == word.chars && kept.at(n - 1).chars == word.chars)
            kept.last() = word;
        else
            kept.append(word);
    }
    words = kept;
}

// One line of the file: its leading time tags and the text after them. A
// header tag before any time ([ar:], [ti:], [offset:] ...) makes no line.
void parseLine(const QString &line, QVector<LrcParser::Line> &out, qint64 &offsetMs)
{
    QVector<qint64> times;
    int pos = 0;
    for (;;) {
        int open = pos;
        while (open < line.size() && line.at(open).isSpace())
            ++open;
        if (open >= line.size() || line.at(open) != QLatin1Char('['))
            break;
        const int close = line.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        const QString tag = line.mid(open + 1, close - open - 1);
        const qint64 time = parseTime(tag);
        if (time >= 0)
            times.append(time);
        else if (!times.isEmpty())
            break;  // "[00:12.00][chorus] ..." - the bracket belongs to the text
        else
            parseOffset(tag, offsetMs);
        pos = close + 1;
    }
    if (times.isEmpty())
        return;
    // The word times are those of the line's first time; a line sung again
    // at another time sings its words as far from its start.
    const WordSplitter split(line, pos, times.first());
    for (qint64 time : times) {
        if (out.size() >= LrcParser::maxLines)
            return;
        LrcParser::Line copy{time, split.text, split.words};
        for (LrcParser::Word &word : copy.words)
            word.timeMs += time - times.first();
        out.append(copy);
    }
}

}

namespace LrcParser {

int byteOrderMarkSize(const QByteArray &bytes)
{
    const ByteOrderMark *mark = markOf(bytes);
    return mark ? int(qstrlen(mark->bytes)) : 0;
}

QString decode(const QByteArray &bytes)
{
    return decodeText(bytes, false);
}

QVector<Line> parse(const QByteArray &bytes)
{
    const bool cut = bytes.size() > maxFileBytes;
    QString text = decodeText(cut ? bytes.left(maxFileBytes) : bytes, cut);
    if (cut) {
        // Keep whole lines only: the last one read may go on past the bound.
        const int lastBreak = qMax(text.lastIndexOf(QLatin1Char('\n')), text.lastIndexOf(QLatin1Char('\r')));
        if (lastBreak >= 0)
            text.truncate(lastBreak);
    }

    QVector<Line> lines;
    qint64 offsetMs = 0;
    int start = 0;
    while (start < text.size() && lines.size() < maxLines) {
        int end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        if (end > start)
            parseLine(text.mid(start, end - start), lines, offsetMs);
        start = end + 1;
    }

    for (Line &line : lines) {
        line.timeMs = qMax<qint64>(0, line.timeMs - offsetMs);
        for (Word &word : line.words)
            word.timeMs = qMax<qint64>(0, word.timeMs - offsetMs);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.timeMs < b.timeMs; });
    // A line's words are sung while it is the current line: the next line
    // ends them all.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        for (Word &word : lines[i].words)
            word.timeMs = qMin(word.timeMs, lines.at(i + 1).timeMs);
    }
    return lines;
}

QVariantList toTimeline(const QVector<Line> &lines)
{
    QVariantList timeline;
    timeline.reserve(lines.size());
    for (const Line &line : lines) {
        QVariantMap entry;
        entry.insert(QStringLiteral("time"), line.timeMs / 1000.0);
        entry.insert(QStringLiteral("text"), line.text);
        if (!line.words.isEmpty()) {
            QVariantList words;
            words.reserve(line.words.size());
            for (const Word &word : line.words) {
                QVariantMap wordEntry;
                wordEntry.insert(QStringLiteral("time"), word.timeMs / 1000.0);
                wordEntry.insert(QStringLiteral("chars"), word.chars);
                words.append(wordEntry);
            }
            entry.insert(QStringLiteral("words"), words);
        }
        timeline.append(entry);
    }
    return timeline;
}

}
