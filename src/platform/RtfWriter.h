#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QTextDocument;

namespace kavu {

// Qt reads HTML into a QTextDocument but writes no RTF: this writes the part
// of RTF that minutes use (paragraphs, line breaks, bold, italic, underline,
// monospace runs, colours, sizes, links, bulleted and numbered lists with
// nesting), with every non-ASCII character as a \uN? escape so the output is
// plain ASCII.
class RtfWriter {
public:
    RtfWriter() = delete;

    static QByteArray fromDocument(const QTextDocument& document);
    // Nothing when no QGuiApplication runs: QTextDocument needs its fonts.
    static std::optional<QByteArray> fromHtml(const QString& html);
};

} // namespace kavu
