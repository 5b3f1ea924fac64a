#ifndef TESTTOOLS_H
#define TESTTOOLS_H

// Small helpers every suite may use. The suites run on the phones' Qt 5.6 as
// well as on the desktop's: what Qt only offers later is done here in a way
// both have.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A file inside a scratch directory.
inline QString tempPath(const QTemporaryDir &dir, const QString &name)
{
    return dir.path() + QLatin1Char('/') + name;
}

// An environment variable as text (empty when unset).
inline QString envValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Spins the event loop until done() holds or timeoutMs passes; what done()
// says at the end.
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return done();
        QTest::qWait(int(qMin<qint64>(left, 10)));
    }
    return true;
}

// The most of `timesMs` (ascending) that fall within any one stretch of
// `windowMs`: how many signals a listener got in the busiest second.
inline int mostWithin(const QList<qint64> &timesMs, qint64 windowMs)
{
    int most = 0;
    for (int i = 0, j = 0; i < timesMs.size(); ++i) {
        while (timesMs.at(i) - timesMs.at(j) >= windowMs)
            ++j;
        most = qMax(most, i - j + 1);
    }
    return most;
}

// Whether a directory holds no entry at all (a missing one holds none).
inline bool dirIsEmpty(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// The harness's private PulseAudio daemon in `dir` (start, stop, check);
// whether the script did as asked.
inline bool privatePulse(const QString &command, const QString &dir)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(envValue("ORBILOOP_HARNESS") + QStringLiteral("/private-pulse.sh"), { command, dir });
    return script.waitForFinished(20000) && script.exitCode() == 0;
}

#endif
