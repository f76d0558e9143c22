/*
 * Turns the consent line's Markdown into runs of text and link, renders them as HTML, and opens a
 * link only if it equals one of the two site pages. The links are mapped in runs(), so
 * styledText() and open() both work with the addresses from KavuLinks.
 */
#include "LegalNote.h"

#include "AccountActions.h"
#include "foundation/AppLanguage.h"

#include <QDesktopServices>
#include <QTextBlock>
#include <QTextDocument>

namespace kavu {

namespace {

// Returns a reference to the one stored function, so that setOpenerForTesting() can replace what
// open() calls.
std::function<bool(const QUrl&)>& opener()
{
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return open;
}

} // namespace

LegalNote::LegalNote(QObject* parent)
    : QObject(parent)
{
}

std::vector<LegalNote::Run> LegalNote::runs()
{
    return runs(kavu::tr("Al continuar aceptas los [Términos](kavu:terms) y el [Aviso de privacidad](kavu:privacy)."));
}

std::vector<LegalNote::Run> LegalNote::runs(const QString& markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown);
    std::vector<Run> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!out.empty())
            out.push_back({QStringLiteral(" "), {}});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            QUrl link;
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                link = format.anchorHref() == QStringLiteral("kavu:terms") ? KavuLinks::terms() : KavuLinks::privacy();
            // Fragments split only by formatting are joined: "a **b** c" arrives as three
            // fragments and leaves as one plain run, "a b c".
            if (!out.empty() && out.back().link == link)
                out.back().text += fragment.text();
            else
                out.push_back({fragment.text(), link});
        }
    }
    return out;
}

QString LegalNote::styledText() const
{
    QString html;
    for (const Run& run : runs()) {
        const QString text = run.text.toHtmlEscaped();
        if (run.link.isEmpty())
            html += text;
        else
            html += QStringLiteral("<a href=\"%1\">%2</a>").arg(run.link.toString(QUrl::FullyEncoded).toHtmlEscaped(), text);
    }
    return html;
}

bool LegalNote::open(const QString& link)
{
    const QUrl url(link);
    if (url != KavuLinks::terms() && url != KavuLinks::privacy())
        return false;
    return opener()(url);
}

void LegalNote::setOpenerForTesting(std::function<bool(const QUrl&)> open)
{
    // An empty function restores the browser; stored as it is, it would throw when called.
    opener() = open ? std::move(open) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

} // namespace kavu
