#include "app/screenpresence.h"

#include <QGuiApplication>
#include <QWindow>

ScreenPresence::ScreenPresence(QWindow *window, Rule rule, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_rule(rule)
{
    connect(window, &QWindow::visibilityChanged, this, &ScreenPresence::update);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScreenPresence::update);
    update();
}

void ScreenPresence::update()
{
    const QWindow::Visibility visibility = m_window ? m_window->visibility() : QWindow::Hidden;
    bool seen = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    if (m_rule == WindowShownAndActive)
        seen = seen && QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (seen == m_seen)
        return;
    m_seen = seen;
    emit seenChanged();
}
