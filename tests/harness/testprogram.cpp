#include "app/startup.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The program as the suites run it: the shipped one in all but where its log
// goes. The shipped program writes the one log every user knows; suites of
// two build trees run at the same time, and a case that reads or plants the
// log names a file of its own in ORBILOOP_TEST_LOG, so that no two cases, and
// no two trees, ever share one. Without it the log stays in this build tree
// (ORBILOOP_TREE_LOG).
Q_DECL_EXPORT int main(int argc, char *argv[])
{
    const QByteArray named = qgetenv("ORBILOOP_TEST_LOG");
    return runProgram(argc, argv, named.isEmpty() ? QStringLiteral(ORBILOOP_TREE_LOG) : QFile::decodeName(named));
}
