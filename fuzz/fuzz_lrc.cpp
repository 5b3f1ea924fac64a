// Lyric files come from anywhere the user copies music from: any bytes at
// all reach the parser. Beyond surviving them, the timeline it returns must
// keep its promises: bounded, ascending, clean texts, and unmoved by lines
// that carry no time.
#include "lrcparser.h"
#include "property.h"

#include <QTextCodec>

#include <cstdint>

namespace {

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
    }
    const QVariantList timeline = LrcParser::toTimeline(lines);
    require(timeline.size() == lines.size(), "one timeline entry per line");
}

bool isValidUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QVector<LrcParser::Line> lines = LrcParser::parse(bytes);
    checkTimeline(lines);

    // Text that is valid UTF-8 is read as UTF-8, never reinterpreted.
    if (isValidUtf8(bytes) && !bytes.startsWith("\xEF\xBB\xBF"))
        require(LrcParser::decode(bytes) == QString::fromUtf8(bytes.constData(), bytes.size()),
                "valid UTF-8 read as UTF-8");

    // A header line in front changes nothing: it has no time and no offset,
    // and it is plain ASCII, so the choice of encoding stays the same too. (A
    // byte-order mark is only one at the very start, so such files are left out.)
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        const QVector<LrcParser::Line> withHeader = LrcParser::parse("[ti:x]\n" + bytes);
        require(withHeader.size() == lines.size(), "a header line adds or drops no line");
        for (int i = 0; i < lines.size(); ++i) {
            require(withHeader.at(i).timeMs == lines.at(i).timeMs, "a header line moves no time");
            require(withHeader.at(i).text == lines.at(i).text, "a header line changes no text");
        }

        // An offset moves every time by the same amount, stopping at zero,
        // unless the file sets its own offset, which then wins.
        const QString text = LrcParser::decode(bytes);
        if (!text.contains(QLatin1String("offset"), Qt::CaseInsensitive)) {
            const QVector<LrcParser::Line> shifted = LrcParser::parse("[offset:+1500]\n" + bytes);
            require(shifted.size() == lines.size(), "an offset adds or drops no line");
            for (int i = 0; i < lines.size(); ++i)
                require(shifted.at(i).timeMs == qMax<qint64>(0, lines.at(i).timeMs - 1500),
                        "an offset moves each time by the same amount");
        }
    }

    // Far beyond the file bounds: the same bytes over and over stay bounded.
    // Only inputs starting with '#' pay for it, so the fuzzer can reach it
    // without every run being slow.
    if (size > 0 && data[0] == '#') {
        QByteArray huge;
        huge.reserve(LrcParser::maxFileBytes + int(size) + 1);
        while (huge.size() <= LrcParser::maxFileBytes)
            huge += bytes + '\n';
        checkTimeline(LrcParser::parse(huge));
    }
    return 0;
}
