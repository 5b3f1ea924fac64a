/*
 * Boils window visibility and application state down to one cached flag: a change of either runs
 * update(), which asks isSeen() and signals only when the answer flips.
 */
#include "app/screenpresence.h"

#include <QGuiApplication>

ScreenPresence::ScreenPresence(QWindow *window, Rule rule, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_rule(rule)
{
    connect(window, &QWindow::visibilityChanged, this, &ScreenPresence::update);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScreenPresence::update);
    // The signals report only later changes, so the present state is read once here.
    update();
}

bool ScreenPresence::isSeen(Rule rule, QWindow::Visibility visibility, Qt::ApplicationState application)
{
    const bool shown = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    if (rule == WindowShownAndActive)
        return shown && application == Qt::ApplicationActive;
    return shown;
}

void ScreenPresence::update()
{
    // A window already destroyed leaves the QPointer null and counts as hidden.
    const bool seen = isSeen(m_rule, m_window ? m_window->visibility() : QWindow::Hidden,
                             QGuiApplication::applicationState());
    if (seen == m_seen)
        return;
    m_seen = seen;
    emit seenChanged();
}
