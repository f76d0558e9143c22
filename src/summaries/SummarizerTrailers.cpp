/*
 * Splits a model's reply into its body and the keyed lines at its end, and turns a list of
 * label=name pairs into a checked map. takeTrailers reads upwards from the last line and stops at
 * the first one it can't take, so a key in the middle of the text stays in the body. parseNames
 * drops doubtful pairs one by one instead of failing as a whole.
 */
#include "Summarizer.h"

#include <QRegularExpression>
#include "foundation/TextUnits.h"

namespace kavu {

namespace {

const QStringList& trailerKeys()
{
    static const QStringList keys = {QStringLiteral("TÍTULO:"), QStringLiteral("SERIE:"), QStringLiteral("PROYECTO:"),
                                     QStringLiteral("NOMBRES:")};
    return keys;
}

QString trimSpaces(const QString& text)
{
    return trimCharacters(text, u" \t");
}


bool meansNothing(const QString& value)
{
    const QString lower = value.toLower();
    return lower.isEmpty() || lower == u"ninguno" || lower == u"ninguna" || lower == u"none";
}

} // namespace

Summarizer::Trailers Summarizer::takeTrailers(const QString& reply)
{
    // Every line-break character ends a line; CR LF leaves an empty line.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines = reply.split(lineBreak);
    std::map<QString, QString> values;

    // Blank lines are dropped on the way up, so gaps between trailers don't end the scan.
    while (!lines.isEmpty()) {
        const QString t = trimSpaces(lines.last());
        if (t.isEmpty()) {
            lines.removeLast();
            continue;
        }
        const QString u = trimCharacters(t, u"*_");
        QString key;
        for (const QString& candidate : trailerKeys()) {
            if (u.startsWith(candidate)) {
                key = candidate;
                break;
            }
        }
        // A key already taken ends the scan too: with two SERIE: lines the lower one wins and the
        // upper stays in the body.
        if (key.isEmpty() || values.contains(key))
            break;
        lines.removeLast();
        const QString v = trimCharacters(trimSpaces(u.mid(key.size())), u"*_\"«»#");
        // For "*SERIE: Ninguna*" the value becomes empty, yet the entry stays so that
        // values.contains still sees the key as taken. That is why empty entries go only after the
        // loop.
        values[key] = meansNothing(v) ? QString() : v;
    }

    std::erase_if(values, [](const auto& entry) { return entry.second.isEmpty(); });
    return {lines.join(QStringLiteral("\n")).trimmed(), std::move(values)};
}

std::map<QString, QString> Summarizer::parseNames(const std::optional<QString>& value, const SummaryContext& context)
{
    if (!value)
        return {};
    const QString prefix = SummaryWords::current().personPrefix();
    std::map<QString, QString> names;
    for (const QString& piece : value->split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(u'=');
        QStringList parts = eq < 0 ? QStringList{piece} : QStringList{piece.left(eq), piece.mid(eq + 1)};
        // "Persona 1=" and "=Ana" shrink to one part here and are skipped; a second "=" stays in
        // the name.
        parts.removeAll(QString());
        if (parts.size() != 2)
            continue;
        const QString label = parts.at(0).trimmed();
        const QString name = parts.at(1).trimmed();
        if (!context.participants.contains(label) || !label.startsWith(prefix))
            continue;
        // 40 graphemes still pass, 41 don't. A name that starts with the prefix would be just
        // another placeholder label.
        if (name.isEmpty() || graphemeCount(name) > 40 || name.startsWith(prefix))
            continue;
        names[label] = name;
    }

    // Names are counted in lower case, and a shared one is removed from every label: "Persona
    // 1=Ana;Persona 2=ana" yields nothing, since neither claim can be preferred.
    std::map<QString, int> uses;
    for (const auto& [label, name] : names)
        ++uses[name.toLower()];
    std::erase_if(names, [&uses](const auto& entry) { return uses[entry.second.toLower()] > 1; });
    return names;
}

} // namespace kavu
