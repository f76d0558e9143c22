#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>

namespace kavu {

// What an application folder says about itself in its file "kavu.json": the
// version it is and the update feed and key it trusts. The folder is the
// program, so whoever can write the file can already replace the executable;
// it lets one build make folders of other versions or for another feed (a
// release, a test feed). Only the running program's own folder is read, never
// the environment or the user's data.
struct AppAbout {
    QString version;
    QUrl feed;
    QByteArray publicKey; // base64 of the raw Ed25519 key

    static constexpr const char* fileName = "kavu.json";
    static constexpr qint64 maxFileSize = 64 * 1024;

    // The values compiled into this build.
    static AppAbout builtIn();
    // `json`'s values over `fallback` (a key it does not name keeps the
    // fallback's); the reason when it is not such a file or a value is not
    // usable, so that nothing of a damaged file is taken.
    static std::expected<AppAbout, QString> parse(const QByteArray& json, const AppAbout& fallback);
    // The file in `folder`: absent, `fallback`; damaged, `fallback` with the
    // reason logged.
    static AppAbout read(const QString& folder, const AppAbout& fallback);
    // The running program's: its application folder's file when the running
    // executable lies inside that folder, else the built-in values. Read once.
    static const AppAbout& running();
};

} // namespace kavu
