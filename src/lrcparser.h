#ifndef ORBILOOP_LRCPARSER_H
#define ORBILOOP_LRCPARSER_H

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVector>

// Reads the text of an .lrc lyric file into one timeline. Pure: no files,
// no state, so it is tested on bytes alone.
namespace LrcParser {

// What one file may cost at most. Real lyric files are a few kilobytes, a
// very long one with word timing some tens; anything past these bounds is
// not lyrics, so the rest is ignored rather than laid out on screen.
constexpr int maxFileBytes = 512 * 1024;  // read no further than this
constexpr int maxLines = 2000;            // timed lines kept, in file order
constexpr int maxLineChars = 300;         // longer texts are cut

struct Line {
    qint64 timeMs;
    QString text;
};

// Decodes the bytes (UTF-8, with or without a byte-order mark, else GB18030)
// and returns the timed lines in ascending time, equal times in file order.
QVector<Line> parse(const QByteArray &bytes);

// The same lines as `Lyric line` maps {time: seconds, text} for QML.
QVariantList toTimeline(const QVector<Line> &lines);

// The text of the bytes as UTF-8 when they are valid UTF-8, else as GB18030,
// the superset of GBK and GB2312 that older Chinese lyric files are in.
QString decode(const QByteArray &bytes);

}

#endif
