// A listing line is whatever pactl prints, and through it whatever names
// other programs gave their sinks. The fields read from it must be clean:
// no separator, no NUL and no blank at either end reaches a source name.
#include "property.h"
#include "meter/monitorlisting.h"

#include <cstdint>

namespace {

void checkField(const QString &field)
{
    require(!field.contains(QLatin1Char('\t')), "no tab in a field");
    require(!field.contains(QChar(0)), "no NUL in a field");
    require(field == field.trimmed(), "fields are trimmed");
}

bool same(const MonitorListing::Source &a, const MonitorListing::Source &b)
{
    return a.index == b.index && a.name == b.name;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    const MonitorListing::Source source = MonitorListing::parseLine(line);
    checkField(source.index);
    checkField(source.name);

    if (!line.contains('\t')) {
        require(source.index.isEmpty() && source.name.isEmpty(), "a line of one field names nothing");
        return 0;
    }

    // Only the first two fields count: more fields, or blanks around a
    // field, change nothing.
    require(same(MonitorListing::parseLine(line + "\tRUNNING\t\x01\xff"), source), "later fields ignored");
    QByteArray padded = line;
    padded.replace('\t', " \t ");
    require(same(MonitorListing::parseLine(" " + padded + " "), source), "blanks around fields ignored");

    // The name is taken from the line, not made up: as UTF-8 it is part of
    // the line's bytes whenever the line is valid UTF-8.
    if (QString::fromUtf8(line.constData(), line.size()).toUtf8() == line)
        require(line.contains(source.name.toUtf8()) && line.contains(source.index.toUtf8()),
                "fields are text of the line");
    return 0;
}
