#ifndef ORBILOOP_LOG_H
#define ORBILOOP_LOG_H

#include <QtGlobal>
#include <QString>

class QFile;

// Where the program's messages go, a path its users and their bug reports know.
constexpr char logFilePath[] = "/tmp/orbiloop.log";

// Where every message of the process ends: the log file (when it could be
// opened) and standard error, one UTF-8 line per message.
extern QFile *logFile;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// What the handler writes for a message, without its line feed: the
// message whole, or null for one that is left out (the backend's echoes of
// errors the player reports itself).
QString logLine(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Opens the log for writing and empties it, but refuses anything planted at
// the path by someone else: a symbolic link, a file with a second name (a
// hard link), a file of another owner, a pipe or a directory. Such a log
// stays closed and messages go to standard error.
bool openLogFile(QFile *file);

#endif
