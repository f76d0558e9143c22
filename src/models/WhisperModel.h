#pragma once

#include "models/ModelDownloader.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kavu {

// The user's choice of whisper model and the files it needs: one model file
// per choice and one voice-activity model shared by all.
class WhisperModel {
public:
    enum Value { base, small, largeTurbo };

    WhisperModel(Value value) : m_value(value) {}
    static const QList<WhisperModel>& allCases();
    // Exact raw values only ("Base" is none).
    static std::optional<WhisperModel> fromRawValue(const QString& raw);

    Value value() const { return m_value; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;

    QString fileURL() const;
    QUrl downloadURL() const;
    QString sha256() const;

    static QString vadFileURL();
    static QUrl vadDownloadURL();
    static QString vadSha256();

    static constexpr qint64 vadFreeSpace = 100'000'000;
    static constexpr qint64 modelFreeSpace = 2'000'000'000;

    // Both files present; no digest is checked.
    bool isDownloaded() const;

    // Fetches the voice-activity file, then the model file, whichever is
    // missing. `progress` sees only the model file's transfer.
    QFuture<DownloadResult> ensureDownloaded(ModelDownloader::Progress progress) const;

    // Where the model collections are served from: scheme and host, and the
    // owner of the whisper.cpp collection. Tests point it at a local server.
    struct Repository {
        QUrl host;
        QString whisperOwner;
    };
    static Repository repository();
    static void setRepository(Repository repository);

    friend bool operator==(const WhisperModel&, const WhisperModel&) = default;

private:
    Value m_value;
};

} // namespace kavu
