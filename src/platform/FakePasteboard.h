#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

#include <optional>

namespace kavu {

// A pasteboard in memory that records each call in order and gives the RTF
// a test chose.
class FakePasteboard final : public Pasteboard {
public:
    void clear() override
    {
        calls.append(QStringLiteral("clear"));
        contents.reset();
    }
    void write(const PasteboardContents& written) override
    {
        calls.append(QStringLiteral("write"));
        contents = written;
    }
    std::optional<QByteArray> rtfFromHtml(const QString& html) const override
    {
        rtfAskedFor = html;
        return rtf;
    }

    std::optional<QByteArray> rtf;            // what rtfFromHtml answers
    std::optional<PasteboardContents> contents; // what the pasteboard holds
    QStringList calls;
    mutable std::optional<QString> rtfAskedFor;
};

} // namespace kavu
