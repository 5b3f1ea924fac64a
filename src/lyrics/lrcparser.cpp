#include "lyrics/lrcparser.h"

#include <QTextBoundaryFinder>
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

// How the bytes of a file without a byte-order mark read as UTF-8: the
// characters of more than one byte that are well formed (good) and the
// broken sequences (bad). Each broken sequence (the longest start of a
// character that goes wrong, or one stray byte) shows as one U+FFFD, and an
// ASCII byte is never part of one: a bad byte before "[" leaves the bracket.
// A character cut short at the very end is one more bad sequence, unless
// `cut` says the read bound cut it; then it is left out.
// Of the good characters, `notGb2312` are those that the GB18030 reading
// does not read as the very same two bytes of one GB2312 character (both
// bytes 0xA1 or above, an even number of bytes into their run of bytes above
// 0x7F, where GB18030 pairs them): characters of three or four bytes, which
// no GB18030 character is, and two-byte ones that it splits or reads as a
// rare character of its extensions. A GBK text makes such characters by
// chance far less often than a UTF-8 one holds them.
struct Utf8Reading {
    QString text;
    int good = 0;
    int bad = 0;
    int notGb2312 = 0;
};

Utf8Reading readUtf8(const char *data, int size, bool cut)
{
    Utf8Reading reading;
    reading.text.reserve(size);
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    int i = 0;
    int runStart = 0;  // of the bytes above 0x7F that i is in
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            reading.text += QChar(lead);
            runStart = ++i;
            continue;
        }
        // The length of the character and the range of its second byte,
        // which rules out overlong forms, surrogates and code points past
        // U+10FFFF; later bytes are 80..BF.
        int length = 0;
        uchar low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        uint code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        int next = i + 1;
        for (; length > 0 && next < i + length && next < size; ++next) {
            const uchar byte = bytes[next];
            if (byte < low || byte > high)
                break;
            code = (code << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (length > 0 && next == i + length) {
            if (QChar::requiresSurrogates(code)) {
                reading.text += QChar(QChar::highSurrogate(code));
                reading.text += QChar(QChar::lowSurrogate(code));
            } else {
                reading.text += QChar(code);
            }
            ++reading.good;
            if (length != 2 || bytes[i + 1] < 0xA1 || (i - runStart) % 2 != 0)
                ++reading.notGb2312;
        } else if (!(cut && next == size && length > 0)) {
            reading.text += QChar(QChar::ReplacementCharacter);
            ++reading.bad;
        }
        i = next;
    }
    return reading;
}

bool isHighByte(char c)
{
    return uchar(c) >= 0x80;
}

// GB18030 pairs a lead byte with any byte from 0x40 on, "[" and "]" too, so a
// stray byte before a tag would take its bracket into a character. Its
// reading therefore starts afresh at each time tag ("[mm:ss.xx]" or
// "<mm:ss.xx>"), whose bytes are never part of a character; a lead byte left
// alone shows as U+FFFD. Elsewhere a lead byte keeps its second byte, as the
// characters of GBK's extension ("沒", "遊") have one of 0x40..0x7E.
// Its broken characters, to weigh it against the UTF-8 reading: each U+FFFD
// (but a lead byte that the read bound, `cut`, left last, as in the UTF-8
// reading) and each character alone in a Latin word.
struct Gb18030Reading {
    QString text;
    int broken = 0;
};

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The characters that the GB18030 reading finds standing alone among ASCII
// bytes as a letter of a Latin word does: two bytes above 0x7F right after an
// ASCII letter ("f\xC3\xBCr", UTF-8 "für", reads "f黵r"), or one joined to an
// ASCII second byte ("it\x92s" reads "it抯"). That is what accented letters
// and stray bytes of Latin text become; a Chinese text has few of them, its
// characters standing beside each other (measured in
// tests/lyrics/measure-encodings.py).
int charactersAloneInLatinWords(const QByteArray &bytes)
{
    int alone = 0;
    for (int i = 0; i < bytes.size();) {
        if (!isHighByte(bytes.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < bytes.size() && isHighByte(bytes.at(i)))
            ++i;
        // (Not a lone byte before "[": before a time tag it shows as U+FFFD,
        // counted as such, and elsewhere it is a character of GBK's.)
        const char after = i < bytes.size() ? bytes.at(i) : '\0';
        const bool highAfterThat = i + 1 < bytes.size() && isHighByte(bytes.at(i + 1));
        if ((i - start == 2 && start > 0 && isAsciiLetter(bytes.at(start - 1)))
            || (i - start == 1 && after >= 0x40 && after <= 0x7E && after != '[' && !highAfterThat))
            ++alone;
    }
    return alone;
}

Gb18030Reading readGb18030(QTextCodec *codec, const QByteArray &bytes, bool cut)
{
    Gb18030Reading reading;
    int from = 0;
    // (A line feed after each piece makes the decoder show a lead byte left
    // at its end, which it would drop without a word; no character holds it.)
    auto readTo = [&](int end) {
        const QString piece = codec->toUnicode(bytes.mid(from, end - from) + '\n');
        reading.text += piece.leftRef(piece.size() - 1);
        from = end;
    };
    for (int i = 1; i < bytes.size(); ++i) {
        const char open = bytes.at(i);
        if ((open != '[' && open != '<') || !isHighByte(bytes.at(i - 1)))
            continue;
        // (No further than a time can be long: a line of lone brackets
        // costs one pass.)
        const int end = qMin(bytes.size(), i + 2 + maxTimeTagChars);
        int close = i + 1;
        while (close < end && bytes.at(close) != (open == '[' ? ']' : '>'))
            ++close;
        if (close < end && parseTime(QString::fromLatin1(bytes.constData() + i + 1, close - i - 1)) >= 0)
            readTo(i);
    }
    readTo(bytes.size());
    reading.broken = reading.text.count(QChar(QChar::ReplacementCharacter)) + charactersAloneInLatinWords(bytes);
    if (cut && !bytes.isEmpty() && isHighByte(bytes.at(bytes.size() - 1))
        && reading.text.endsWith(QChar(QChar::ReplacementCharacter)))
        --reading.broken;
    return reading;
}

// Whether bytes that are not UTF-8 look like Chinese in GBK or GB18030
// rather than a Latin-1 or Windows-1252 text. Chinese characters are mostly
// two bytes above 0x7F side by side (some of GBK's have an ASCII second
// byte); such paired bytes make up a fifth or more of the letters (bytes
// above 0x7F and the ASCII letters of the text, not of its tags, so a header
// line changes nothing) or, in a text that is mostly English, four in five of
// the bytes above 0x7F. Accented letters of Latin-1 stand alone among
// ASCII ones. Measured on real texts: 50 Chinese texts (in GB18030) pass as a
// whole and in every piece of 40 lines; 12 Western European texts in Latin-1
// pass neither as a whole nor in 272 of their 275 pieces of 40 lines (the
// other 3: Dutch "één" and nothing else).
bool looksChinese(const QByteArray &bytes)
{
    int high = 0, paired = 0, letters = 0;
    bool inTag = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '[')
            inTag = true;
        else if (c == ']' || c == '\n' || c == '\r')
            inTag = false;
        else if (!inTag && isAsciiLetter(c))
            ++letters;
        if (!isHighByte(c))
            continue;
        ++high;
        if ((i > 0 && isHighByte(bytes.at(i - 1))) || (i + 1 < bytes.size() && isHighByte(bytes.at(i + 1))))
            ++paired;
    }
    return paired > 0 && (5 * paired >= high + letters || 5 * paired >= 4 * high);
}

// A byte-order mark decides the encoding, and bad bytes after a UTF-8 mark
// show as U+FFFD. Without one:
// - UTF-8 when it reads without a broken character;
// - where the bytes look Chinese, the reading with fewer broken characters,
//   UTF-8 or GB18030 (the superset of GBK and GB2312), UTF-8 on a tie. The
//   GB18030 reading's own broken characters count, and the UTF-8 reading's
//   well-formed characters that it does not read as the same GB2312
//   character. Measured (tests/lyrics/measure-encodings.py): 50 real Chinese
//   texts in GBK have at most half as many broken characters as GB18030 as
//   they have as UTF-8, whole and in any 40 lines; their UTF-8 originals
//   have at least 2 as GB18030, so a stray byte or two leave them UTF-8;
// - else UTF-8 when its well-formed characters of more than one byte are at
//   least as many as its broken ones, and Windows-1252 (which reads Latin-1 as
//   well) when they are fewer: Latin-1 texts have none.
// A head cut from a longer file (`cut`) may end inside a character: that
// character is left out rather than counted as broken (only whole lines of
// the head are read anyway). No reading takes a time tag's bytes into a
// character.
QString decodeText(const QByteArray &bytes, bool cut)
{
    QTextCodec::ConverterState state;
    QTextCodec *gb18030 = QTextCodec::codecForName("GB18030");
    if (const ByteOrderMark *mark = markOf(bytes)) {
        const int size = int(qstrlen(mark->bytes));
        QTextCodec *codec = QTextCodec::codecForName(mark->codec);
        if (!codec || qstrcmp(mark->codec, "UTF-8") == 0)
            return readUtf8(bytes.constData() + size, bytes.size() - size, cut).text;
        if (codec == gb18030)
            return readGb18030(codec, bytes.mid(size), cut).text;
        // (Given a state, the decoder keeps a character cut short at the end
        // rather than showing it broken.)
        return withoutLoneSurrogates(codec->toUnicode(bytes.constData() + size, bytes.size() - size, &state));
    }
    const Utf8Reading utf8 = readUtf8(bytes.constData(), bytes.size(), cut);
    if (utf8.bad == 0)
        return utf8.text;
    if (gb18030 && looksChinese(bytes)) {
        const Gb18030Reading gb = readGb18030(gb18030, bytes, cut);
        return gb.broken + utf8.notGb2312 < utf8.bad ? gb.text : utf8.text;
    }
    if (utf8.good >= utf8.bad)
        return utf8.text;
    if (QTextCodec *windows1252 = QTextCodec::codecForName("windows-1252"))
        return windows1252->toUnicode(bytes.constData(), bytes.size(), &state);
    return QString::fromLatin1(bytes.constData(), bytes.size());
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
    WordSplitter(const QString &line, int from, const QVector<qint64> &lineTimes);

    QString text;
    // Times from the start of the line, ascending from 0: the same for every
    // time the line is sung.
    QVector<LrcParser::Word> words;

private:
    void addPiece(int from, int to);
    int closeAfter(int kind, int from);
    qint64 wordsReference(const QVector<qint64> &lineTimes) const;
    void keepWordsOfText(qint64 lineTime);

    const QString &m_line;
    bool m_blank = false;     // blanks since the last text
    int m_placed = 0;         // words whose place in the text is known
    int m_close[2] = {-2, -2};
};

WordSplitter::WordSplitter(const QString &line, int from, const QVector<qint64> &lineTimes)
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
    keepWordsOfText(wordsReference(lineTimes));
}

// Which of a line's times its word times were written for: the latest at or
// before the first word ("[00:30.00][00:12.00]<00:12.00>la" sings its words
// from 12 s), or the earliest when every time of the line comes later.
qint64 WordSplitter::wordsReference(const QVector<qint64> &lineTimes) const
{
    qint64 earliest = lineTimes.first(), reference = -1;
    for (qint64 time : lineTimes) {
        earliest = qMin(earliest, time);
        if (!words.isEmpty() && time <= words.first().timeMs)
            reference = qMax(reference, time);
    }
    return reference >= 0 ? reference : earliest;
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

// Where a text longer than the bound is cut: at the end of the last whole
// character as the reader sees it (a grapheme cluster), so that an emoji
// sequence, a flag or a letter with its accents is kept whole or left out.
int cutPosition(const QString &text)
{
    if (text.size() <= LrcParser::maxLineChars)
        return text.size();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(LrcParser::maxLineChars);
    int cut = clusters.isAtBoundary() ? clusters.position() : clusters.toPreviousBoundary();
    // Older Unicode data (Qt 5.6) ends a cluster after a zero-width joiner;
    // the sequence it joins is cut all the same.
    while (cut > 0 && text.at(cut - 1) == QChar(0x200D))
        cut = clusters.toPreviousBoundary();
    return qMax(0, cut);
}

// Cuts the text to its bound and keeps the words it still holds, as times
// from the line's start: in ascending time, none before the line, the first
// one at or past the end closing the last word, and of several at one place
// only the first and the last, the ends of a pause. `lineTime` is the line
// time the file's word times count from.
void WordSplitter::keepWordsOfText(qint64 lineTime)
{
    text.truncate(cutPosition(text));
    if (text.isEmpty() || words.isEmpty()) {
        words.clear();
        return;
    }

    const QVector<LrcParser::Word> found = words;
    QVector<LrcParser::Word> kept;
    if (found.first().chars > 0)
        kept.append({0, 0});  // the text before the first tag starts with the line
    qint64 latest = 0;
    for (LrcParser::Word word : found) {
        if (!kept.isEmpty() && kept.last().chars >= text.size())
            break;
        word.chars = qMin(word.chars, text.size());
        latest = qMax(latest, word.timeMs - lineTime);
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
        // A byte-order mark starts a line where two files were joined.
        while (open < line.size() && (line.at(open).isSpace() || line.at(open) == QChar(QChar::ByteOrderMark)))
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
    // A line sung again at another time sings its words as far from its start.
    const WordSplitter split(line, pos, times);
    for (qint64 time : times) {
        if (out.size() >= LrcParser::maxLines)
            return;
        LrcParser::Line copy{time, split.text, split.words};
        for (LrcParser::Word &word : copy.words)
            word.timeMs += time;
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
