// The check of finished minutes: commitments the minutes left out, and the
// clean-up of owners and appended notes.
#include "MinutesFormatter.h"
#include "Summarizer.h"

#include "foundation/TextUnits.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kavu {

namespace {

using S = QString;

// CR LF counts as one break, so splitting and joining again adds no lines.
QStringList splitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    return text.split(lineBreak);
}

bool isLetterOrDigit(char32_t c)
{
    return QChar::isLetter(c) || QChar::isDigit(c);
}

// The lower-cased text cut at every character that is neither a letter nor
// a digit; empty pieces dropped.
QStringList pieces(const QString& text)
{
    const QString lower = text.toLower();
    QStringList result;
    QString current;
    for (const char32_t c : lower.toUcs4()) {
        if (isLetterOrDigit(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

// This is the set similar() compares. Repeats collapse, and words of under three code points are
// left out, so short fillers such as "de" or "la" cannot make two to-dos look alike.
QSet<QString> wordSet(const QString& text)
{
    QSet<QString> words;
    for (const QString& piece : pieces(text)) {
        if (piece.toUcs4().size() >= 3)
            words.insert(piece);
    }
    return words;
}

// The text of a to-do without its owner and box, as repeats are compared.
QString taskText(const QString& line)
{
    const auto task = MinutesFormatter::parseTask(line);
    QString text = task ? task->line : line;
    for (const QString& box : {S("- [ ]"), S("- [x]"), S("- [X]")}) {
        if (text.startsWith(box)) {
            text = text.mid(box.size());
            break;
        }
    }
    return text.trimmed();
}

// Index of the heading line titled exactly `title`, and of the line after
// its section (the next heading, or the end).
std::optional<std::pair<qsizetype, qsizetype>> sectionOf(const QStringList& lines, const QString& title)
{
    // The first match wins. A heading at index 3 with the next one at 7 gives {3, 7}; with the
    // next one at 4 it gives {3, 4}, a section without body lines.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (MinutesFormatter::headingTitle(lines.at(i)) != title)
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !MinutesFormatter::headingTitle(lines.at(end)))
            ++end;
        return std::pair{i, end};
    }
    return std::nullopt;
}

bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

// A line that only says there is nothing, like "- Ninguna" or "**none.**".
bool saysNone(const QString& line, const QString& noneWord)
{
    // Strips both ends only and leaves brackets alone: "- [ ] none" is cut to "[ ] none", which
    // differs from the word, so a to-do line is kept.
    qsizetype from = 0;
    qsizetype to = line.size();
    const auto strip = [](QChar c) { return c.isSpace() || c == u'-' || c == u'*' || c == u'_' || c == u'.'; };
    while (from < to && strip(line.at(from)))
        ++from;
    while (to > from && strip(line.at(to - 1)))
        --to;
    return QStringView(line).mid(from, to - from).compare(noneWord, Qt::CaseInsensitive) == 0;
}

// Walks the reply as a small state machine: a heading line sets the mode, and the lines after it
// go to that list. Items before the first heading are dropped, as is each item whose quotation is
// not found in the transcript.
Summarizer::FoundCommitments readReply(const QString& reply, const QString& transcript, const SummaryWords& words)
{
    enum class Mode { none, missing, unclear };
    const QString normalizedTranscript = Summarizer::normalized(transcript);
    const QString noneWord = words.none.toLower();
    Summarizer::FoundCommitments found;
    Mode mode = Mode::none;

    for (const QString& raw : splitLines(reply)) {
        const QString line = raw.trimmed();
        const QString upper = line.toUpper();
        if (upper.startsWith(S("FALTANTES"))) {
            mode = Mode::missing;
            continue;
        }
        if (upper.startsWith(S("POR_CONFIRMAR")) || upper.startsWith(S("POR CONFIRMAR"))) {
            mode = Mode::unclear;
            continue;
        }
        // Exactly one marker gives two parts. A line without it gives one and a line with two
        // gives three; both are skipped, so headings must be recognised before this point.
        const QStringList parts = line.split(S("|| cita:"));
        if (parts.size() != 2 || !Summarizer::isQuoted(parts.at(1), normalizedTranscript))
            continue;
        QString item = parts.at(0).trimmed();
        const QString bare = trimCharacters(item, u"-[] ").toLower();
        if (bare == u"ninguno" || bare == u"ninguna" || bare == u"none" || bare == noneWord)
            continue;

        switch (mode) {
        case Mode::missing:
            if (!MinutesFormatter::taskParts(item))
                break;
            // Found to-dos are always open.
            item.replace(S("- [x]"), S("- [ ]")).replace(S("- [X]"), S("- [ ]"));
            found.tasks.append(item);
            break;
        case Mode::unclear:
            // A line with a box belongs to the other list. The length counts the dash and the
            // blank, so "- ab" (4) is dropped and "- abc" (5) is kept. The cap of five repeats the
            // limit given in the prompt.
            if (item.startsWith(S("- ")) && !item.startsWith(S("- [")) && graphemeCount(item) >= 5
                && found.toConfirm.size() < 5)
                found.toConfirm.append(item);
            break;
        case Mode::none:
            break;
        }
    }
    return found;
}

} // namespace

// Collects the to-dos the minutes hold, asks the model for others, then keeps the answers that are
// quoted and not repeats. A failed request throws through to the caller. The parameters are taken
// by value because the coroutine frame must own them across the await.
QCoro::Task<Summarizer::FoundCommitments> Summarizer::findMissedCommitments(QString transcript, QString minutes,
                                                                            SummaryContext context, Respond respond)
{
    const SummaryWords& words = context.words;
    QStringList existing;
    for (const QString& line : splitLines(minutes)) {
        if (MinutesFormatter::parseTask(line))
            existing.append(line);
    }

    QString system = S(
        "Revisas que una minuta no deje fuera compromisos. Recibes la transcripción completa de la reunión y, al final, "
        "las TAREAS que la minuta ya tiene.\n1) Busca en la transcripción cada compromiso o pedido explícito que NO esté "
        "ya en TAREAS, aunque sea pequeño (\"yo te lo mando\", \"¿puedes revisar…?\", \"hay que… antes del viernes\"): "
        "una acción concreta que alguien hará o que se le pidió. Incluye el plazo o la fecha si se dijo. Metas "
        "generales, deseos, preguntas y sugerencias no cuentan.\n2) Aparte, hasta 5 frases que podrían ser compromisos "
        "concretos pero no quedaron claros (\"lo reviso\", \"a ver si te lo mando\", \"habría que…\"). Omite "
        "comentarios vagos sin una acción reconocible.\nCada línea termina con \" || cita: \" y las palabras exactas de "
        "la transcripción que la respaldan (de 4 a 15 palabras, copiadas tal cual, en el idioma original).\n"
        "Responsable: solo si se nombra a una persona o alguien se compromete en primera persona (entonces es la "
        "etiqueta de quien habla en esa línea); si no, \"");
    system += words.unassigned + S("\". ");
    if (!context.userName.isEmpty()) {
        system += S("Cuando sea el usuario (\"") + SummaryWords::current().meLabel() + S("\"), escribe ")
            + context.userName + S(". ");
    }
    system += S("No repitas nada que ya esté en TAREAS, aunque esté dicho con otras palabras. No inventes.\n"
                "Escribe en ")
        + words.languageName
        + S(" y responde exactamente en este formato, sin nada más:\nFALTANTES:\n- [ ] qué — responsable || cita: "
            "palabras exactas\nPOR_CONFIRMAR:\n- qué — quién lo dijo || cita: palabras exactas\nSi no hay nada bajo un "
            "encabezado, escribe \"ninguno\" debajo de él.");

    const QString user = transcript + S("\n\nTAREAS:\n") + (existing.isEmpty() ? words.none : existing.join(u'\n'));

    const QString reply = co_await respond(system, user);
    FoundCommitments found = readReply(reply, transcript, words);

    QStringList existingTexts;
    for (const QString& line : existing)
        existingTexts.append(taskText(line));
    const auto repeats = [&existingTexts](const QString& text) {
        return std::ranges::any_of(existingTexts, [&text](const QString& e) { return similar(text, e); });
    };
    // Found to-dos lose their box and owner first, as the existing ones did, so the same action
    // under another owner counts as a repeat. Items to confirm are compared whole.
    found.tasks.removeIf([&](const QString& task) { return repeats(taskText(task)); });
    found.toConfirm.removeIf([&](const QString& item) { return repeats(item); });
    co_return found;
}

QString Summarizer::normalized(const QString& text)
{
    return pieces(text).join(u' ');
}

// Expects a transcript already passed through normalized(), so many quotations can be checked
// against one prepared text. An exact run is looked for first, then a loose one that tolerates a
// few words left out or changed.
bool Summarizer::isQuoted(const QString& quotation, const QString& normalizedTranscript)
{
    const QString q = normalized(trimCharacters(quotation, u" \"“”'«»"));
    const QStringList quoteWords = q.split(u' ', Qt::SkipEmptyParts);
    const qsizetype n = quoteWords.size();
    if (n < 3)
        return false;
    if (normalizedTranscript.contains(q))
        return true;

    const QStringList words = normalizedTranscript.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < n)
        return false;
    // Each window holds the quotation's length plus four words, so up to four spoken words may be
    // missing from the quotation. Words must come in order: p moves past each hit, and a word not
    // found leaves p where it is.
    for (qsizetype i = 0; i + n <= words.size(); ++i) {
        const qsizetype end = std::min(i + n + 4, words.size());
        qsizetype p = i;
        qsizetype count = 0;
        for (const QString& word : quoteWords) {
            if (p >= end)
                break;
            for (qsizetype k = p; k < end; ++k) {
                if (words.at(k) == word) {
                    ++count;
                    p = k + 1;
                    break;
                }
            }
        }
        // With 3 to 6 words all must be found (0.85 × 6 = 5.1, so 6). At 7 words one may be
        // missing (5.95, so 6), and at 14 two may (11.9, so 12).
        if (count >= 0.85 * n)
            return true;
    }
    return false;
}

bool Summarizer::similar(const QString& a, const QString& b)
{
    const QSet<QString> first = wordSet(a);
    const QSet<QString> second = wordSet(b);
    if (first.isEmpty() || second.isEmpty())
        return false;
    const qsizetype shared = QSet<QString>(first).intersect(second).size();
    return double(shared) / double(std::min(first.size(), second.size())) >= 0.6;
}

QString Summarizer::merge(const FoundCommitments& found, const QString& minutes, const SummaryContext& context)
{
    // With nothing found the minutes go back unchanged. Past this point line breaks become LF and
    // both ends are trimmed.
    if (found.tasks.isEmpty() && found.toConfirm.isEmpty())
        return minutes;
    QStringList lines = splitLines(minutes);
    const QString title = taskSectionTitle(context);
    const QString noneWord = context.words.none;

    if (!found.tasks.isEmpty()) {
        if (const auto section = sectionOf(lines, title)) {
            const auto [heading, end] = *section;
            QStringList body = lines.mid(heading + 1, end - heading - 1);
            // To-dos are about to be added, so a line saying there are none must go. Trailing
            // blanks go too, so the new to-dos join the list, and one blank is put back before the
            // next heading.
            body.removeIf([&noneWord](const QString& line) { return saysNone(line, noneWord); });
            while (!body.isEmpty() && isBlank(body.last()))
                body.removeLast();
            body.append(found.tasks);
            body.append(QString());
            lines = lines.mid(0, heading + 1) + body + lines.mid(end);
        } else {
            lines.append(QString());
            lines.append(S("## ") + title);
            lines.append(found.tasks);
        }
    }

    if (!found.toConfirm.isEmpty()) {
        QStringList block{S("## ") + context.words.toConfirm};
        block.append(found.toConfirm);
        block.append(QString());
        // Looked up again because the step above may have moved the end of the section. With the
        // heading at 2, then a none line and a blank, the end is 5; after two to-dos are added it
        // is 6.
        if (const auto section = sectionOf(lines, title)) {
            lines = lines.mid(0, section->second) + block + lines.mid(section->second);
        } else {
            lines.append(QString());
            lines.append(block);
        }
    }
    return lines.join(u'\n').trimmed();
}

QString Summarizer::removeAbsentAssignees(const QString& minutes, const SummaryContext& context)
{
    // The labels to look for come from the current words, as in the speaker note of the prompts,
    // while the replacement comes from context.words. A participant with a real name is not among
    // the candidates and is left alone.
    const SummaryWords& words = SummaryWords::current();
    QStringList candidates;
    for (int i = 1; i <= 20; ++i)
        candidates.append(words.personPrefix() + QString::number(i));
    candidates.append(words.othersLabel());

    QStringList absent;
    for (const QString& label : candidates) {
        if (!context.participants.contains(label))
            absent.append(label);
    }
    // A user who did not speak can still appear under the label or, as the prompts ask, under the
    // name. The label is added here in any case, so only the other branch can end with an empty
    // list, whose empty alternation would match a bare dash at a line's end.
    if (!context.userSpoke) {
        absent.append(words.meLabel());
        if (!context.userName.isEmpty())
            absent.append(context.userName);
    } else if (absent.isEmpty()) {
        return minutes;
    }

    // Escaping makes a name with a dot or bracket match literally. The lookahead for the line's
    // end keeps a label ending in 1 from matching the start of one ending in 12.
    QStringList escaped;
    for (const QString& label : absent)
        escaped.append(QRegularExpression::escape(label));
    // Blanks around the owner stay within the line: a line break taken into
    // the match would join the to-do with the next line.
    const QRegularExpression owner(S("([—–-])\\h*(") + escaped.join(u'|') + S(")\\h*(?=\\r?$)"),
                                   QRegularExpression::MultilineOption);
    if (!owner.isValid())
        return minutes;

    // Copies the text between matches and rewrites only the owners. The dash the model used is
    // kept through capture 1, and a CR before the line break stays outside the match.
    QString result;
    qsizetype from = 0;
    auto matches = owner.globalMatch(minutes);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += QStringView(minutes).mid(from, match.capturedStart() - from);
        result += match.captured(1) + u' ' + context.words.unassigned;
        from = match.capturedEnd();
    }
    result += QStringView(minutes).mid(from);
    return result;
}

QString Summarizer::withoutTrailingNotes(const QString& text)
{
    // A rule above the first section heading does not count. Everything from the first rule after
    // that heading is cut; text without such a rule comes back unchanged, not even trimmed.
    const qsizetype heading = text.indexOf(S("## "));
    if (heading < 0)
        return text;
    const qsizetype rule = text.indexOf(S("\n---"), heading);
    if (rule < 0)
        return text;
    return text.left(rule).trimmed();
}

} // namespace kavu
