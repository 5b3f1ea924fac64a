#include "lrcparser.h"

#include <QTextCodec>

#include <algorithm>

namespace {

constexpr int maxMinuteDigits = 6;       // [999999:59] and no overflow
constexpr int maxSecondDigits = 2;
constexpr int maxFractionDigits = 3;     // .x tenths, .xx hundredths, .xxx ms
constexpr qint64 maxOffsetMs = 24 * 3600 * 1000;

const QByteArray utf8Bom("\xEF\xBB\xBF");

// Reads 1..maxDigits decimal digits at pos; false when there are none.
bool readNumber(const QString &s, int &pos, int maxDigits, qint64 &value, int &digits)
{
    value = 0;
    digits = 0;
    while (pos < s.size() && digits < maxDigits && s.at(pos) >= QLatin1Char('0') && s.at(pos) <= QLatin1Char('9')) {
        value = value * 10 + (s.at(pos).unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// The time of a tag's inside, "m:ss", "m:ss.x", "m:ss.xx" or "m:ss.xxx" (some
// tools write a colon before the fraction), in ms; -1 when it is no time.
qint64 parseTime(const QString &tag)
{
    const QString s = tag.trimmed();
    int pos = 0;
    qint64 minutes, seconds, fraction = 0;
    int digits;
    if (!readNumber(s, pos, maxMinuteDigits, minutes, digits))
        return -1;
    if (pos >= s.size() || s.at(pos) != QLatin1Char(':'))
        return -1;
    ++pos;
    if (!readNumber(s, pos, maxSecondDigits, seconds, digits))
        return -1;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('.') || s.at(pos) == QLatin1Char(':'))) {
        ++pos;
        if (!readNumber(s, pos, maxFractionDigits, fraction, digits))
            return -1;
        for (; digits < 3; ++digits)
            fraction *= 10;
    }
    if (pos != s.size())
        return -1;
    return minutes * 60000 + seconds * 1000 + fraction;
}

// "[offset:+500]" moves every line; a positive value shows lines earlier.
bool parseOffset(const QString &tag, qint64 &offsetMs)
{
    const int colon = tag.indexOf(QLatin1Char(':'));
    if (colon < 0 || tag.left(colon).trimmed().compare(QLatin1String("offset"), Qt::CaseInsensitive) != 0)
        return false;
    QString value = tag.mid(colon + 1).trimmed();
    if (value.startsWith(QLatin1Char('+')))
        value.remove(0, 1);
    bool ok = false;
    const qint64 parsed = value.toLongLong(&ok);
    if (ok)
        offsetMs = qBound(-maxOffsetMs, parsed, maxOffsetMs);
    return true;
}

// Drops the word timing "<mm:ss.xx>" that karaoke files put inside a line;
// any other text in angle brackets stays.
QString withoutWordTimes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            out += text.midRef(pos);
            break;
        }
        const int close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0) {
            out += text.midRef(pos);
            break;
        }
        out += text.midRef(pos, open - pos);
        if (parseTime(text.mid(open + 1, close - open - 1)) < 0)
            out += text.midRef(open, close - open + 1);
        pos = close + 1;
    }
    return out;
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
    const QString text = withoutWordTimes(line.mid(pos)).trimmed().left(LrcParser::maxLineChars);
    for (qint64 time : times) {
        if (out.size() >= LrcParser::maxLines)
            return;
        out.append({time, text});
    }
}

}

namespace LrcParser {

QString decode(const QByteArray &bytes)
{
    const QByteArray body = bytes.startsWith(utf8Bom) ? bytes.mid(utf8Bom.size()) : bytes;
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(body.constData(), body.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    if (QTextCodec *gb18030 = QTextCodec::codecForName("GB18030"))
        return gb18030->toUnicode(body);
    return text;
}

QVector<Line> parse(const QByteArray &bytes)
{
    QByteArray head = bytes;
    if (head.size() > maxFileBytes) {
        // Keep whole lines only, so no character is cut in two.
        head.truncate(maxFileBytes);
        const int lastBreak = head.lastIndexOf('\n');
        if (lastBreak >= 0)
            head.truncate(lastBreak);
    }
    const QString text = decode(head);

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

    for (Line &line : lines)
        line.timeMs = qMax<qint64>(0, line.timeMs - offsetMs);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.timeMs < b.timeMs; });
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
        timeline.append(entry);
    }
    return timeline;
}

}
