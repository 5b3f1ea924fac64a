#ifndef ORBILOOP_PLAYQUEUE_H
#define ORBILOOP_PLAYQUEUE_H

#include <QObject>
#include <QTimer>

// The order songs play in: which song is loaded, previous and next with
// wrap-around, the end of a song, and songs that cannot play.
//
// It knows songs by their index only and plays nothing itself. It says which
// song to play with `chosen`; the window then shows it and hands it to the
// controller, and reports back what became of it: `songStarted` when its
// position moves, `songFailed` on an error, `songEnded` at its end. Everyone
// who moves through the songs (the screen, the remote control) goes through
// here, so they all follow the same rules.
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
    // within the list (QML may hand over any number) is ignored.
    Q_INVOKABLE void load(double index);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

public slots:
    // The loaded song has played to its end. The queue repeats without end;
    // a single song starts over, loaded afresh (a rewind would go back to the
    // pipeline that has just ended, which the sound stack does not always
    // start again), unless it has no length: then nothing plays on.
    void songEnded(double durationSeconds);
    // The loaded song cannot play: the next one the way travelled is chosen
    // once control is back in the event loop, never from inside the player's
    // own error report.
    void songFailed();
    // The loaded song really plays (its position moves).
    void songStarted();

signals:
    void countChanged();
    void currentIndexChanged();
    // Play the song at index now; currentIndex already names it.
    void chosen(int index);

private:
    // The way the user last went through the queue. A song that cannot play
    // is passed over in that direction, so going back gets past it to the
    // songs before it.
    enum Travel { Back, On };

    void choose(int index, Travel travel);
    void skipFailed();

    int m_count = 0;
    int m_currentIndex = -1;
    Travel m_travel = On;
    // Songs that failed to start one after another; a good start clears it.
    // When every song in the list has failed, the queue stops moving on.
    int m_failedInRow = 0;
    // One song, one step on, however many errors it reports.
    bool m_loadFailed = false;
    QTimer m_skipFailed;
};

#endif
