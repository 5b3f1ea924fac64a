#include "meter/pulselevels.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

// One meter in a process of its own, for the CPU benchmark. Every 500 ms it
// writes the CPU time of its finished children (the pactl listings) in
// microseconds to the file named by its first argument; the benchmark reads
// its own threads and its running parec from /proc.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PulseLevels meter;
    QTimer report;
    const QString path = QCoreApplication::arguments().value(1);
    QObject::connect(&report, &QTimer::timeout, [&path] {
        rusage usage {};
        getrusage(RUSAGE_CHILDREN, &usage);
        const long long us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL
                           + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(us) + '\n');
    });
    report.start(500);
    return app.exec();
}
