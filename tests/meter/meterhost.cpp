#include "meter/pulselevels.h"

#include <QCoreApplication>

// A bare program around one meter, for tests and measurements that need the
// meter in a process of its own (to kill it, or to count its CPU time).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PulseLevels meter;
    return app.exec();
}
