/*
 * The state that changes here is the active flag, which setActive stores and announces; the level
 * getters keep giving their initial 0.
 */
#include "pulselevels.h"

// Placeholder until the meter lands: the interface is complete, nothing runs.

void PulseLevels::Biquad::bandpass(double, double, double) {}
double PulseLevels::Biquad::step(double) { return 0.0; }

PulseLevels::PulseLevels(QObject *parent) : QObject(parent) {}
PulseLevels::~PulseLevels() {}
void PulseLevels::setActive(bool value)
{
    // Setting the value it already has emits nothing, so bindings are not re-evaluated for no
    // change.
    if (value != active) {
        active = value;
        emit activeChanged();
    }
}
void PulseLevels::spawnParec(const QString &) {}
void PulseLevels::start() {}
void PulseLevels::stop() {}
void PulseLevels::refreshMonitors() {}
void PulseLevels::onPollFinished(int, QProcess::ExitStatus) {}
void PulseLevels::onReadyRead() {}
void PulseLevels::onProcFinished(int, QProcess::ExitStatus) {}
void PulseLevels::onIdleTick() {}
