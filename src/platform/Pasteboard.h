#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace kavu {

// What one copy puts on the pasteboard: HTML, rich text when it could be
// made, and plain text, offered in that order.
struct PasteboardContents {
    QString html;
    std::optional<QByteArray> rtf;
    QString plainText;
};

// The desktop's general pasteboard (the clipboard). The application sets the
// process-wide one at start; tests use FakePasteboard. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual void clear() = 0;
    // Replaces what the pasteboard holds.
    virtual void write(const PasteboardContents& contents) = 0;
    // RTF of the rich text that the HTML fragment shows, or nothing when it
    // cannot be made here.
    virtual std::optional<QByteArray> rtfFromHtml(const QString& html) const = 0;

    // The process-wide pasteboard, or none before the application sets one.
    static Pasteboard* general() { return s_general.load(); }
    static void setGeneral(Pasteboard* pasteboard) { s_general.store(pasteboard); }

private:
    static inline std::atomic<Pasteboard*> s_general{nullptr};
};

} // namespace kavu
