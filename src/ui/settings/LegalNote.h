#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace kavu {

// The consent line under the sign-in buttons. Its translated text carries
// Markdown links to "kavu:terms" and "kavu:privacy"; they become the pages
// of the maker's web site here, in process: "kavu" is our own sign-in
// callback scheme and never goes to the desktop.
class LegalNote : public QObject {
    Q_OBJECT
    // The line as styled text with its two links, for a QML Text.
    Q_PROPERTY(QString styledText READ styledText CONSTANT)
public:
    struct Run {
        QString text;
        QUrl link; // empty for plain text
        bool operator==(const Run&) const = default;
    };

    explicit LegalNote(QObject* parent = nullptr);

    // The translated line, read as Markdown, links mapped to the site.
    static std::vector<Run> runs();
    static std::vector<Run> runs(const QString& markdown);
    QString styledText() const;

    // Opens a link of the line in the browser; anything that is not one of
    // the site's pages is refused.
    Q_INVOKABLE bool open(const QString& link);

    // Tests replace the browser.
    static void setOpenerForTesting(std::function<bool(const QUrl&)> opener);
};

} // namespace kavu
