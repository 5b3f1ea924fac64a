#ifndef ORBILOOP_PLAYQUEUE_H
#define ORBILOOP_PLAYQUEUE_H

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include "library/placewatch.h"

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
//
// A song that is not there is no broken song. Where its file alone is gone
// (deleted, its album folder renamed) it is passed over this time and looked
// for again when the queue comes back to it. Where its place is gone (a card
// pulled), so are all of that place's songs: the queue passes them over
// without trying them, from what the watch of the places says, and the rest
// of the library plays on. The song that stood in a place that went stands
// still where it was (`holdAsked`), and goes on from there once its place is
// back (`resumeAsked`); if it was playing and songs of another place are
// there, the queue goes on with those instead.
class PlayQueue : public QObject
{
    Q_OBJECT
    // How many songs there are; the list never changes while the program runs.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    // The song last chosen; -1 until one is.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    // Where the songs lie, and whether each place is there; without it
    // every song's place counts as there.
    Q_PROPERTY(PlaceWatch *places READ places WRITE setPlaces NOTIFY placesChanged)
    // The place (as the user is shown it) the queue stands still for, the
    // loaded song's; empty while it does not.
    Q_PROPERTY(QString waitingFor READ waitingFor NOTIFY waitingForChanged)

public:
    explicit PlayQueue(QObject *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    int currentIndex() const { return m_currentIndex; }
    PlaceWatch *places() const { return m_places; }
    void setPlaces(PlaceWatch *places);
    QString waitingFor() const { return m_waitingFor; }

    // Plays the song at index, from its beginning, also the one already
    // loaded; the way on is forward. An index that is not a whole number
    // within the list (QML may hand over any number) is ignored; a song that
    // has failed, or is not there, is passed over to the next one that can
    // play. Where none can, nothing changes.
    Q_INVOKABLE void load(double index);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // The song the queue would go on with when the loaded one ends, as far
    // as it knows now without looking at the disk: the next one on that has
    // not failed and whose place is there (the loaded one itself where it is
    // the only one left); -1 where none follows (a list of one song, which
    // starts over only if it has a length, or a queue standing still for a
    // place).
    Q_INVOKABLE int following() const;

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
    // fault of the song. Where its file is not there the song is passed
    // over unmarked; where its place has gone, it stands still for it.
    void songFailed(const QString &reason = QString());
    // The player was asked to play the song that stands still for its
    // place: if songs of another place are there, the queue goes on with
    // them (once control is back in the event loop).
    void playAskedWhileHeld();

signals:
    void countChanged();
    void currentIndexChanged();
    void placesChanged();
    void waitingForChanged();
    // Play the song at index now; currentIndex already names it.
    void chosen(int index);
    // The song at index failed for reason and is passed over from now on.
    void passedOver(int index, const QString &reason);
    // The file of the song at index is not there: passed over this time.
    void missed(int index);
    // The loaded song's place is gone: stop where it stands and wait.
    // `playOn`: it was playing (the player, stopped by an error or by the
    // song's end, no longer says so itself).
    void holdAsked(bool playOn);
    // Its place is back: go on from where it stood, as asked meanwhile.
    void resumeAsked();

private:
    // The way the user last went through the queue. A song that cannot play
    // is passed over in that direction, so going back gets past it to the
    // songs before it.
    enum Travel { Back, On };
    // What a step found: a song to play, none because the songs left lie in
    // places that are gone, or none at all.
    enum Choice { Chosen, NoPlaceThere, NoneLeft };

    // `passing`: the song that has just failed, not to be chosen again in
    // this step however the others stand.
    Choice choose(int index, Travel travel, int passing = -1);
    Choice step(Travel travel, int passing = -1);
    // A step on from the song that has ended or failed; where only places
    // that are gone hold songs left, the queue waits for them.
    void stepOnOrWait(Travel travel);
    void skipFailed();
    bool isThere(int index) const;
    enum Waiting { NotWaiting, Resume, MoveOn };
    // The place of the loaded song (or, with none there, of any song) has
    // gone: the player stands still and the screen says so.
    void waitForPlace(bool playOn, Waiting waiting);
    void nameWaitedFor();
    void stopWaiting();
    void onPlacesChanged();
    // Goes on with the next song whose place is there, if there is one
    // other than the one that stands still.
    void moveOn();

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
    QPointer<PlaceWatch> m_places;
    // Standing still for the loaded song's place: to go on in it once it is
    // back (Resume), or, where that song has already ended or failed, with
    // the next song whose place is there (MoveOn).
    Waiting m_waiting = NotWaiting;
    // The player was asked to play meanwhile.
    bool m_playAsked = false;
    QString m_waitingFor;
    QTimer m_moveOn;
};

#endif
