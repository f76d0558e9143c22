#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QObject;
class QQmlEngine;
class QWindow;

namespace kavu {

// Opens the desktop's folder chooser: its file-chooser portal where there is
// one, else Qt's own dialog, which shows inside `parent` and so needs one.
// The answer is the chosen folder's path, or nothing when the user cancels
// or no chooser could open. The run lives under `owner`.
QFuture<std::optional<QString>> chooseFolder(QQmlEngine& engine, QWindow* parent, QObject* owner);

} // namespace kavu
