#include "meter/monitorlisting.h"

#include <QList>

namespace MonitorListing {

Source parseLine(const QByteArray &line)
{
    // A NUL byte ends a field; the rest of it is not part of the name.
    const auto fieldText = [](const QByteArray &field) {
        const int nul = field.indexOf('\0');
        return QString::fromUtf8(field.constData(), nul < 0 ? field.size() : nul).trimmed();
    };
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() < 2)
        return Source();
    return Source{fieldText(fields.at(0)), fieldText(fields.at(1))};
}

} // namespace MonitorListing
