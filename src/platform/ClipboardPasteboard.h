#pragma once

#include "platform/Pasteboard.h"

namespace kavu {

// The desktop clipboard through QClipboard: "text/html", the RTF under both
// "text/rtf" and "application/rtf" (desktop programs ask for either), and
// "text/plain". Needs a running QGuiApplication.
class ClipboardPasteboard final : public Pasteboard {
public:
    void clear() override;
    void write(const PasteboardContents& contents) override;
    std::optional<QByteArray> rtfFromHtml(const QString& html) const override;
};

} // namespace kavu
