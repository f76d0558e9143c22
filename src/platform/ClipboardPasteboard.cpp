#include "ClipboardPasteboard.h"

#include "RtfWriter.h"
#include "foundation/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kavu {

namespace {

QClipboard* clipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        logWarning(QStringLiteral("no hay portapapeles sin una aplicación gráfica"));
        return nullptr;
    }
    return QGuiApplication::clipboard();
}

} // namespace

void ClipboardPasteboard::clear()
{
    if (QClipboard* board = clipboard())
        board->clear();
}

void ClipboardPasteboard::write(const PasteboardContents& contents)
{
    QClipboard* board = clipboard();
    if (!board)
        return;
    auto* data = new QMimeData;
    // A plain-text copy offers no HTML: an empty HTML flavour would win
    // over the text in applications that prefer rich text.
    if (!contents.html.isEmpty())
        data->setHtml(contents.html);
    if (contents.rtf) {
        data->setData(QStringLiteral("text/rtf"), *contents.rtf);
        data->setData(QStringLiteral("application/rtf"), *contents.rtf);
    }
    data->setText(contents.plainText);
    board->setMimeData(data); // the clipboard takes ownership
}

std::optional<QByteArray> ClipboardPasteboard::rtfFromHtml(const QString& html) const
{
    return RtfWriter::fromHtml(html);
}

} // namespace kavu
