/*
 * Drafts a meeting follow-up along two paths that share the language choice. The cloud path builds
 * a system prompt and a user turn, awaits one reply and splits it into subject and body. The local
 * path fills a phrase table with the decisions found in the minutes and the given to-dos. The
 * prompt's "SUBJECT:" line and the parser must agree, since that prefix is all that separates the
 * subject from the body.
 */
#include "FollowUpWriter.h"

#include "foundation/TextUnits.h"
#include "summaries/ClaudeClient.h"
#include "summaries/MinutesFormatter.h"
#include "summaries/SummaryWords.h"

#include <QHash>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kavu {

// The table in phrases() fills these by position and they are all strings, so a changed order here
// still compiles but puts phrases in the wrong places.
struct FollowUpWriter::Phrases {
    QString subject; // "%@" is the meeting's title
    QString hello;
    QString intro;
    QString agreements;
    QString nextSteps;
    QString closing;
    QString regards;
    QString messageIntro; // "%@" is the meeting's title
    QString unassigned;
};

namespace {

// The recogniser reads only the start of a long transcript.
constexpr qsizetype languageSampleLength = 6000;

// The English name of a language code, or the code when ICU has none.
QString englishLanguageName(const QString& code)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(code.toStdString(), status);
    // A tag that cannot be parsed, or that carries no language, goes into the prompt as it came.
    if (U_FAILURE(status) || locale.isBogus() || !*locale.getLanguage())
        return code;
    icu::UnicodeString name;
    // Only the language part is named, so "pt-BR" gives "Portuguese" with no region.
    locale.getDisplayLanguage(icu::Locale::getEnglish(), name);
    // ICU hands the code back when it has no name for it.
    const QString text(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    if (text.isEmpty() || text == QString::fromLatin1(locale.getLanguage()))
        return code;
    return text;
}

// Sets the reply's layout, language and sender. The rules mention Spanish and English headings and
// owner words together because the summary may be in another language than the draft.
QString systemPrompt(const QString& languageName, FollowUp::Format format, const QString& sender)
{
    // parse() looks for this "SUBJECT:" prefix on the first line; changing the wording here
    // without changing it there would leave the subject inside the body.
    const QString shape = format == FollowUp::Format::email
        ? QStringLiteral("An email. First line exactly \"SUBJECT: <a short subject>\", then a blank line, then the "
                         "body: a short greeting, one sentence of thanks or context, the agreements, the next steps "
                         "(who does what, by when), a brief closing and the sender's name.")
        : QStringLiteral("A chat message for Slack, WhatsApp or Teams: no subject, no formal greeting or sign-off. "
                         "One line of context, then the next steps as a short list (who does what, by when).");
    return QStringLiteral("You write the follow-up a person sends right after a meeting. Write it in ") + languageName
        + QStringLiteral(", the language the meeting was held in, even if the summary below is in another "
                         "language.\n\nFormat: ")
        + shape
        + QStringLiteral("\n\nRules:\n"
                         "- Use only what the summary says. Never invent tasks, dates, owners or decisions.\n"
                         "- Leave out anything under \"Por confirmar\" / \"To confirm\": it wasn't agreed.\n"
                         "- A task marked \"- [x]\" is already done: never a next step (mention it as done only if "
                         "it helps).\n"
                         "- Sound like the sender wrote it: warm, direct, brief. No filler, no \"I hope this email "
                         "finds you well\".\n"
                         "- Plain text only: \"•\" for list items, no Markdown, no asterisks, no headings with #.\n"
                         "- The sender is ")
        + sender
        + QStringLiteral(". When a task's owner is the sender (\"Yo\", \"Me\" or their name), write it in first "
                         "person.");
}

// The invitees line is left out when there are none, so the model sees no empty label.
QString userTurn(const QString& title, const QStringList& invitees, const QString& summary)
{
    QString text = QStringLiteral("Meeting: ") + title + u'\n';
    if (!invitees.isEmpty())
        text += QStringLiteral("Invitees: ") + invitees.join(QStringLiteral(", ")) + u'\n';
    return text + QStringLiteral("\nSummary:\n") + summary;
}

// Strips both ends only: "(none)." becomes "none", while punctuation inside the text stays. Text
// made only of punctuation becomes empty.
QString trimPunctuation(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).isPunct())
        ++from;
    while (to > from && text.at(to - 1).isPunct())
        --to;
    return text.mid(from, to - from);
}

// "Ana (viernes)" reads as the owner "Ana" with the remark "viernes".
struct Owner {
    QString name;
    QString remark;
};

// Cuts at the first parenthesis. "(viernes)" gives an empty name with the remark "viernes", a case
// local() has to handle; without a parenthesis the whole text is the name.
Owner splitOwner(const QString& owner)
{
    const qsizetype open = owner.indexOf(u'(');
    if (open < 0)
        return {owner.trimmed(), {}};
    return {owner.left(open).trimmed(), trimCharacters(owner.mid(open + 1), u") ")};
}

} // namespace

// Codes are matched whole, so "fr" falls back to English, and so does "pt-BR". The reference
// points into a static table and stays valid after the call.
const FollowUpWriter::Phrases& FollowUpWriter::phrases(const QString& code)
{
    static const QHash<QString, Phrases> table{
        {QStringLiteral("es"),
         {QStringLiteral("Seguimiento: %@"), QStringLiteral("Hola a todos,"),
          QStringLiteral("Gracias por la reunión. Esto es lo que acordamos:"), QStringLiteral("Acuerdos"),
          QStringLiteral("Próximos pasos"), QStringLiteral("Si algo no quedó bien, me avisan."),
          QStringLiteral("Saludos,"), QStringLiteral("Resumen de %@:"), QStringLiteral("sin responsable")}},
        {QStringLiteral("en"),
         {QStringLiteral("Follow-up: %@"), QStringLiteral("Hi all,"),
          QStringLiteral("Thanks for the meeting. Here's what we agreed:"), QStringLiteral("Agreements"),
          QStringLiteral("Next steps"), QStringLiteral("Let me know if I missed anything."), QStringLiteral("Best,"),
          QStringLiteral("Summary of %@:"), QStringLiteral("unassigned")}},
        {QStringLiteral("pt"),
         {QStringLiteral("Acompanhamento: %@"), QStringLiteral("Olá a todos,"),
          QStringLiteral("Obrigado pela reunião. Isto é o que combinamos:"), QStringLiteral("Acordos"),
          QStringLiteral("Próximos passos"), QStringLiteral("Se faltou algo, me avisem."), QStringLiteral("Abraços,"),
          QStringLiteral("Resumo de %@:"), QStringLiteral("sem responsável")}},
    };
    auto it = table.constFind(code);
    if (it == table.constEnd())
        it = table.constFind(QStringLiteral("en"));
    return *it;
}

QString FollowUpWriter::language(const Meeting& meeting, const LanguageServices& services)
{
    const auto detected = services.dominantLanguage(firstGraphemes(meeting.transcriptText(), languageSampleLength));
    // The transcript is checked as well as the result, so a language reported for a meeting
    // without any transcript is not used.
    if (detected && !detected->isEmpty() && !meeting.transcript.empty())
        return *detected;
    return SummaryWords::current().isEnglish ? QStringLiteral("en") : QStringLiteral("es");
}

// The meeting and the texts are taken by value because the coroutine's frame must keep them across
// the await; `services` is a reference and is used only in the first statement, before any
// suspension.
QCoro::Task<FollowUpWriter::CloudDraft> FollowUpWriter::cloud(Meeting meeting, QString summary,
                                                             FollowUp::Format format, QString userName,
                                                             QString userRole, QStringList invitees,
                                                             const LanguageServices& services,
                                                             std::shared_ptr<CloudCancellation> cancellation)
{
    const QString languageName = englishLanguageName(language(meeting, services));

    QStringList senderParts;
    // Blank parts are dropped before joining, so a name without a role leaves no stray comma:
    // "Ana" and "PM" give "Ana, PM", "Ana" alone stays "Ana", and with neither the sender is "the
    // user".
    for (const QString& part : {userName.trimmed(), userRole.trimmed()}) {
        if (!part.isEmpty())
            senderParts << part;
    }
    const QString sender = senderParts.isEmpty() ? QStringLiteral("the user") : senderParts.join(QStringLiteral(", "));

    const QString system = systemPrompt(languageName, format, sender);
    const QString turn = userTurn(meeting.shownTitle(), invitees, summary);
    const ClaudeClient::Reply reply = co_await ClaudeClient::converse(
        system, {{QStringLiteral("user"), turn}}, 2000, QStringLiteral("claude-sonnet-5-5"), false, std::nullopt,
        std::move(cancellation));
    // The usage travels with the draft so the caller can account for the call.
    co_return CloudDraft{parse(reply.text, format), reply.usage};
}

// Splits a reply such as "SUBJECT: Plan", a blank line and "Hola" into the subject "Plan" and the
// body "Hola". A reply without the prefix becomes all body, with an empty subject.
FollowUp FollowUpWriter::parse(const QString& reply, FollowUp::Format format)
{
    QStringList lines = reply.trimmed().split(u'\n');
    QString subject;
    // Splitting even an empty reply yields one empty line, so first() has something to read. The
    // upper-casing lets "Subject:" match too.
    if (lines.first().toUpper().startsWith(QStringLiteral("SUBJECT:"))) {
        // Trimmed of all white space so a CR of a CR LF reply goes too.
        subject = lines.first().mid(8).trimmed();
        // The line is removed for both formats; a chat message then drops the subject below, so a
        // heading the model added unasked does not reach the body.
        lines.removeFirst();
    }
    FollowUp draft;
    draft.subject = format == FollowUp::Format::message ? QString() : subject;
    draft.body = lines.join(u'\n').trimmed();
    draft.isCloud = true;
    draft.cloudFailed = false;
    return draft;
}

// Collects the bullets under the decisions heading, in the order of the minutes.
QStringList FollowUpWriter::decisions(const QString& minutes)
{
    static const QString bulletMarks = QStringLiteral("-•* ");
    QStringList out;
    for (const MinutesFormatter::Section& section : MinutesFormatter::sections(minutes)) {
        // Both headings are accepted whatever the interface language, since stored minutes may
        // have been written under the other one.
        if (section.title != QStringLiteral("Decisiones") && section.title != QStringLiteral("Decisions"))
            continue;
        for (const QString& line : section.lines) {
            const QString text = trimCharacters(line, bulletMarks);
            if (text.isEmpty())
                continue;
            // The minutes' way of saying nothing was decided.
            const QString bare = trimPunctuation(text.toLower().trimmed());
            // Only a bullet that says nothing else is skipped: "- Ninguna." is reduced to
            // "ninguna" and dropped, while "Ninguna objeción al plan" is kept. The stripped form
            // serves the comparison alone; the list receives the text with its own case and
            // punctuation.
            if (bare == QStringLiteral("ninguna") || bare == QStringLiteral("none"))
                continue;
            out << text;
        }
    }
    return out;
}

// Builds the draft line by line and joins it at the end. An empty string in the list makes a blank
// line, and sections without entries lose their heading too.
FollowUp FollowUpWriter::local(const Meeting& meeting, FollowUp::Format format, const QString& userName,
                               const std::vector<ActionItem>& items, const LanguageServices& services)
{
    const QString code = language(meeting, services);
    const Phrases& words = phrases(code);
    const QString name = userName.trimmed();
    const QString title = meeting.shownTitle();
    // A meeting without a summary simply yields no decisions.
    const QStringList agreed = decisions(meeting.summary.value_or(QString()));

    QStringList todoLines;
    for (const ActionItem& item : items) {
        Owner owner = item.owner ? splitOwner(*item.owner) : Owner{};
        // An owner written only as a remark names nobody.
        QString who = owner.name.isEmpty() ? words.unassigned : owner.name;
        // The user's own name replaces the written owner ("Yo", for instance). With no name known,
        // the owner stays as written.
        if (item.isMine && !name.isEmpty())
            who = name;
        const QString remark = owner.remark.isEmpty() ? QString() : QStringLiteral(" (") + owner.remark + u')';
        // An item "enviar el acta" owned by "Ana (viernes)" becomes "• Ana: enviar el acta
        // (viernes)".
        todoLines << QStringLiteral("• ") + who + QStringLiteral(": ") + item.text + remark;
    }

    QStringList lines;
    FollowUp draft;
    if (format == FollowUp::Format::message) {
        // The replacement works on a copy because the phrase belongs to the shared table.
        lines << QString(words.messageIntro).replace(QStringLiteral("%@"), title);
        for (const QString& decision : agreed)
            lines << QStringLiteral("• ") + decision;
        // The list is appended entry by entry, so each to-do gets its own line after the blank one
        // and the heading.
        if (!todoLines.isEmpty())
            lines << QString() << words.nextSteps + u':' << todoLines;
    } else {
        // The e-mail always opens with this greeting and closes with the phrases below, even when
        // there are no decisions or to-dos between them.
        lines << words.hello << QString() << words.intro;
        if (!agreed.isEmpty()) {
            lines << QString() << words.agreements;
            for (const QString& decision : agreed)
                lines << QStringLiteral("• ") + decision;
        }
        if (!todoLines.isEmpty())
            lines << QString() << words.nextSteps << todoLines;
        lines << QString() << words.closing << QString() << words.regards;
        if (!name.isEmpty())
            lines << name;
        // Only this branch sets a subject; for a message it stays empty. isCloud keeps its default
        // of false in both, which marks the draft as local.
        draft.subject = QString(words.subject).replace(QStringLiteral("%@"), title);
    }
    draft.body = lines.join(u'\n');
    return draft;
}

} // namespace kavu
