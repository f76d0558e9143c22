#pragma once

#include <QString>

namespace kavu {

// A text Kavu stored as it was written (a meeting's status line), in the
// language shown now. Kavu's own texts are the tables' Spanish sources; one
// made of parts ("Sin resumen: …%1" around a failure, itself perhaps "El
// servidor respondió con el código %1.") is matched against the tables'
// texts with placeholders and put together again from its translated frame
// and parts. Words Kavu did not write (a server's message, a file name) and
// anything written in another language stay as stored.
QString shownText(const QString& stored);

} // namespace kavu
