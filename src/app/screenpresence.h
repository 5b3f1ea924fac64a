#ifndef ORBILOOP_SCREENPRESENCE_H
#define ORBILOOP_SCREENPRESENCE_H

#include <QObject>
#include <QPointer>
#include <QWindow>

// Whether anyone can see the player's window. While nobody can, the screen
// stops everything that only moves or measures for the eye; the music plays on.
class ScreenPresence : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool seen READ seen NOTIFY seenChanged)

public:
    enum Rule {
        // Shown and not minimised: a desktop window that lost the focus to
        // another one is still in view.
        WindowShown,
        // ...and the application is the active one: on the phone a
        // background application shows only its cover, and the display
        // going off deactivates it too.
        WindowShownAndActive
    };

    // Follows the window's visibility and the application's state.
    ScreenPresence(QWindow *window, Rule rule, QObject *parent = nullptr);

    // What the rule makes of one window visibility and application state.
    static bool isSeen(Rule rule, QWindow::Visibility visibility, Qt::ApplicationState application);

    bool seen() const { return m_seen; }

signals:
    void seenChanged();

private:
    void update();

    QPointer<QWindow> m_window;
    Rule m_rule;
    bool m_seen = false;
};

#endif
