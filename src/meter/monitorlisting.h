#ifndef ORBILOOP_MONITORLISTING_H
#define ORBILOOP_MONITORLISTING_H

#include <QByteArray>
#include <QString>

// "pactl list sources short" prints one source a line: index, name, driver,
// sample spec and state, separated by tabs.
namespace MonitorListing {

struct Source {
    QString index;   // the first field as printed; empty for a line without a name
    QString name;
};

// The first two fields of one listing line, each up to a NUL byte and trimmed.
// Both are empty when the line has no second field.
Source parseLine(const QByteArray &line);

} // namespace MonitorListing

#endif
