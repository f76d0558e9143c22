#pragma once

#include <QByteArray>
#include <QFuture>

namespace kavu {

// Plays 16-bit mono PCM on the default output from this process, through the
// sound server of the environment (PULSE_SERVER, else the session's). Runs on
// a worker thread; true once every sample was played.
QFuture<bool> playOnDefaultOutput(QByteArray samples, int rate);

} // namespace kavu
