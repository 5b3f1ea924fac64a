#include "playback/reloadlanding.h"

#include <algorithm>
#include <utility>

ReloadLanding::ReloadLanding(std::function<void(qint64)> seek, std::function<void(bool)> mute)
    : m_seek(std::move(seek))
    , m_mute(std::move(mute))
{
}

void ReloadLanding::begin(qint64 targetMs)
{
    setMuted(false);
    m_active = true;
    m_loaded = false;
    m_seekSent = false;
    m_targetMs = std::max<qint64>(0, targetMs);
}

void ReloadLanding::retarget(qint64 targetMs)
{
    m_targetMs = std::max<qint64>(0, targetMs);
    m_seekSent = false;
}

void ReloadLanding::end()
{
    m_active = false;
    m_seekSent = false;
    setMuted(false);
}

void ReloadLanding::setMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    m_mute(muted);
}

void ReloadLanding::loaded(bool seekable)
{
    if (!m_active)
        return;
    m_loaded = true;
    // The backend has dropped the seek it was asked as it loaded: the song
    // starts muted until it can seek.
    if (m_targetMs > toleranceMs && !seekable)
        setMuted(true);
}

void ReloadLanding::seekableChanged(bool seekable)
{
    if (!m_active || !seekable || m_seekSent || !m_muted)
        return;
    m_seekSent = true;
    m_seek(m_targetMs);
}

ReloadLanding::Outcome ReloadLanding::position(qint64 reportedMs, bool seekable)
{
    if (!m_active || !m_loaded)
        return Outcome::OnItsWay;   // still loading: a report of the place it is asked to go to
    // A seek of our own lands where the format can; before that, only the
    // place itself (reached by the backend's own seek, or by playing there
    // from the start) will do.
    const qint64 below = m_seekSent ? seekImprecisionMs : toleranceMs;
    const qint64 above = m_muted && !m_seekSent ? toleranceMs : seekImprecisionMs;
    if (reportedMs >= m_targetMs - below && reportedMs <= m_targetMs + above) {
        end();
        return Outcome::Landed;
    }
    if (seekable) {
        if (!m_seekSent) {
            m_seekSent = true;
            m_seek(m_targetMs);
        }
        return Outcome::OnItsWay;
    }
    if (!m_muted) {
        // The backend dropped the seek: the format could not seek yet.
        setMuted(true);
    } else if (reportedMs > giveUpMs) {
        // It played this far (muted) from its start and never could seek:
        // better the song from here than none.
        end();
        return Outcome::GaveUp;
    }
    return Outcome::OnItsWay;
}
