#ifndef ORBILOOP_PLAYQUEUE_H
#define ORBILOOP_PLAYQUEUE_H

#include <QObject>
#include <QTimer>
#include <QVector>

// The order songs play in: which song is loaded, previous and next with
// wrap-around, the end of a song, and songs that cannot play.
//
// It knows songs by their index only and plays nothing itself. It says which
// song to play with `chosen`; the window then shows it and hands it to the
// controller, and reports back what became of it: `songFailed` on an error of
// the song, `songEnded` at its end. Everyone who moves through the songs (the
// screen, the remote control) goes through here, so they all follow the same
// rules.
//
// A song that failed once is passed over for the rest of the run, whichever
// way the queue gets to it: it is not tried again, which would cost another
// silence and another failure each time round.
class PlayQueue : public QObject
{
    Q_OBJECT
    // How many songs there are; the list never changes while the program runs.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    // The song last chosen; -1 until one is.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    explicit PlayQueue(QObject *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    int currentIndex() const { return m_currentIndex; }

    // Plays the song at index, from its beginning, also the one already
    // loaded; the way on is forward. An index that is not a whole number
    // within the list (QML may hand over any number) is ignored; a song that
    // has failed is passed over to the next one that has not.
    Q_INVOKABLE void load(double index);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

public slots:
    // The loaded song has played to its end. The queue repeats without end;
    // a single song starts over, loaded afresh (a rewind would go back to the
    // pipeline that has just ended, which the sound stack does not always
    // start again), unless it has no length: then nothing plays on.
    void songEnded(double durationSeconds);
    // The loaded song cannot play, for the reason given: it is marked as
    // failed, `passedOver` says so once however many errors the player
    // reports, and the next one the way travelled is chosen once control is
    // back in the event loop, never from inside the player's own error report.
    // Only the song's own errors belong here: one of the sound output is no
    // fault of the song.
    void songFailed(const QString &reason = QString());

signals:
    void countChanged();
    void currentIndexChanged();
    // Play the song at index now; currentIndex already names it.
    void chosen(int index);
    // The song at index failed for reason and is passed over from now on.
    void passedOver(int index, const QString &reason);

private:
    // The way the user last went through the queue. A song that cannot play
    // is passed over in that direction, so going back gets past it to the
    // songs before it.
    enum Travel { Back, On };

    void choose(int index, Travel travel);
    // The first song from index on, the way travelled and wrapping round,
    // that has not failed; -1 when every one has.
    int playableFrom(int index, Travel travel) const;
    void skipFailed();

    int m_count = 0;
    int m_currentIndex = -1;
    Travel m_travel = On;
    // The songs that failed, by index. When every song has, the queue stops
    // moving on.
    QVector<bool> m_failed;
    int m_failedCount = 0;
    // One song, one step on, however many errors it reports.
    bool m_loadFailed = false;
    QTimer m_skipFailed;
};

#endif
