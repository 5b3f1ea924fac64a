// findSongs over a large directory against the least any scan must do: one
// readdir pass plus one stat per entry. Both run alternately in the same
// process, warm, so the machine's noise hits them alike.
//   bench_scan DIR [rounds]
// A DIR named "Music" is scanned as the user's Music folder, with its
// subfolders (HOME is set to the folder above it), against readdir and stat
// of the whole tree.
#include "library/songscan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace {

int readdirAndStat(const QByteArray &dir, bool tree)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return -1;
    int regular = 0;
    QByteArray path = dir + '/';
    const int base = path.size();
    while (dirent *entry = ::readdir(d)) {
        if (entry->d_name[0] == '.')
            continue;
        path.truncate(base);
        path.append(entry->d_name);
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            ++regular;
        else if (tree && S_ISDIR(st.st_mode))
            regular += std::max(0, readdirAndStat(path, tree));
    }
    ::closedir(d);
    return regular;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [rounds]\n", argv[0]);
        return 2;
    }
    const QByteArray dir = argv[1];
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    const bool tree = QFileInfo(QFile::decodeName(dir)).fileName() == QLatin1String("Music");
    if (tree) {
        const QByteArray home = QFile::encodeName(QFileInfo(QFile::decodeName(dir)).absolutePath());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qunsetenv("ORBILOOP_AUDIO_DIR");
    } else {
        qputenv("ORBILOOP_AUDIO_DIR", dir);
    }
    qunsetenv("ORBILOOP_AUDIO");

    // Warm the directory and inode caches for both.
    const int files = readdirAndStat(dir, tree);
    const int songs = findSongs().size();

    QVector<double> scanMs, refMs, ratios;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const int n = findSongs().size();
        const double scan = clock.nsecsElapsed() / 1e6;
        clock.restart();
        const int m = readdirAndStat(dir, tree);
        const double ref = clock.nsecsElapsed() / 1e6;
        if (n != songs || m != files)
            return 1;
        scanMs << scan;
        refMs << ref;
        ratios << scan / ref;
    }
    std::printf("files %d, songs %d, rounds %d\n", files, songs, rounds);
    std::printf("findSongs        median %8.1f ms\n", median(scanMs));
    std::printf("readdir + stat   median %8.1f ms\n", median(refMs));
    std::printf("ratio (per round) median %.2f  min %.2f  max %.2f\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
