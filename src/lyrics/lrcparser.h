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

// Where a word of a word-timed line starts: its time, and how many characters
// of the line's text come before it. A word at the text's end closes the last.
struct Word {
    qint64 timeMs;
    int chars;
};

struct Line {
    qint64 timeMs;
    QString text;
    QVector<Word> words;  // empty unless the line is word-timed
};

// Decodes the bytes (see decode) and returns the timed lines in ascending
// time, equal times in file order. Word timing in a line ("<mm:ss.xx>" or
// "[mm:ss.xx]" after its leading tags) leaves the text and gives its words,
// ascending, from the line's time up to the next line's. A line with several
// times sings its words as far from each as the file's word times lie from
// the time they were written for (the latest at or before the first word).
QVector<Line> parse(const QByteArray &bytes);

// The same lines as `Lyric line` maps {time: seconds, text} for QML; a
// word-timed line also has "words", a list of {time: seconds, chars}.
QVariantList toTimeline(const QVector<Line> &lines);

// The text of the bytes in the encoding their byte-order mark names (UTF-8,
// UTF-16LE, UTF-16BE or GB18030). Without a mark: UTF-8 when it reads
// without a broken character (one that shows as U+FFFD); where bytes above
// 0x7F side by side make up a fifth of the letters or four in five of such
// bytes, the reading with fewer broken characters, UTF-8 or GB18030 (the
// superset of GBK and GB2312 that older Chinese lyric files are in), UTF-8 on
// a tie; else UTF-8 when its well-formed characters of more than one byte are
// at least as many as its broken ones, and Windows-1252, which covers
// Latin-1, when they are fewer.
// No reading takes the bytes of a time tag into a character.
QString decode(const QByteArray &bytes);

// How many bytes of such a byte-order mark the bytes start with, 0 for none.
int byteOrderMarkSize(const QByteArray &bytes);

}

#endif
