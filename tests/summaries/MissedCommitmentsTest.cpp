/*
 * Tests the pass that searches a transcript for commitments the minutes left out, and the steps
 * that then tidy the minutes. find() gives findMissedCommitments a scripted reply in place of a
 * model; a proposed line survives if its quotation occurs in the transcript and it does not
 * resemble an existing to-do. That decision rests on normalized, isQuoted and similar, which have
 * tests of their own. The surviving lines form a FoundCommitments value, which merge writes into
 * the minutes. Removing absent owners and cutting closing notes work on the minutes' text alone.
 */
#include "summaries/LanguageGuard.h"

#include "summaries/Summarizer.h"
#include "summaries/SummaryError.h"

#include <gtest/gtest.h>

#include <qcorotask.h>

using namespace kavu;
using test::LanguageGuard;
using Found = Summarizer::FoundCommitments;
using S = QString;

namespace {

// The quotations in the scripted replies are matched against these words, so changing one here
// shifts the word counts that several cases depend on.
const QString transcript = S("[00:01] Yo: Yo te mando el contrato el lunes, ¿vale?\n"
                             "[00:09] Persona 2: Marta revisa el plan de ventas esta semana.\n"
                             "[00:20] Persona 2: Bueno, a ver si te lo mando mañana temprano.\n");

// The words are Spanish whatever the interface language is. Speaker labels such as "Yo" do follow
// the interface, which is why most tests set a LanguageGuard as well.
SummaryContext spanishContext()
{
    SummaryContext context;
    context.words = SummaryWords::spanish();
    context.userSpoke = true;
    context.participants = {S("Persona 2")};
    return context;
}

// Holds the last request only: each further call that is given the same object overwrites it.
struct Exchange {
    QString system;
    QString user;
};

// Runs the pass against a scripted reply and records what was asked.
Found find(const QString& minutes, const QString& reply, const SummaryContext& context = spanishContext(),
           Exchange* seen = nullptr)
{
    // The lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. It is kept in a local variable so that it outlives the task. The two
    // strings are taken by value and so belong to the frame.
    Summarizer::Respond respond = [reply, seen](QString system, QString user) -> QCoro::Task<QString> {
        if (seen)
            *seen = {system, user};
        co_return reply;
    };
    // Waits for the task to finish, so the lambda and the referenced arguments are still alive
    // whenever the coroutine resumes.
    return QCoro::waitFor(Summarizer::findMissedCommitments(transcript, minutes, context, respond));
}

} // namespace

TEST(MissedCommitments, AsksWithTheTranscriptAndTheExistingToDos)
{
    LanguageGuard language(AppLanguage::spanish);
    // Two of the three list lines have a check box. Those two are sent with their indent and
    // ticks, and "- Ninguna otra" is left out.
    const QString minutes = S("## Resumen\nTexto.\n\n## Tareas\n- [ ] Revisar el plan — Persona 2\n  - [x] Pagar — Yo\n"
                              "- Ninguna otra");
    SummaryContext context = spanishContext();
    context.userName = S("Marta");
    Exchange seen;
    // The reply has no influence here; the request is what counts.
    find(minutes, S("FALTANTES:\nninguno"), context, &seen);

    EXPECT_EQ(seen.user, transcript + S("\n\nTAREAS:\n- [ ] Revisar el plan — Persona 2\n  - [x] Pagar — Yo"));
    EXPECT_TRUE(seen.system.startsWith(S("Revisas que una minuta no deje fuera compromisos.")));
    // The name is written into the rule about owners, so that to-dos of "Yo" come back under the
    // user's name.
    EXPECT_TRUE(seen.system.contains(S("; si no, \"sin responsable\". Cuando sea el usuario (\"Yo\"), escribe Marta. "
                                       "No repitas nada")));
    EXPECT_TRUE(seen.system.contains(S("Escribe en español y responde exactamente en este formato")));
    EXPECT_TRUE(seen.system.endsWith(S("escribe \"ninguno\" debajo de él.")));

    // No to-dos yet: the none word stands in for them. No name: no sentence
    // about the user.
    context.userName.clear();
    // The interface stays Spanish while the context's words turn English. The none word, the word
    // for a missing owner and the language to write in change with the words, but the "TAREAS"
    // label and the instructions remain Spanish.
    context.words = SummaryWords::english();
    find(S("## Summary\nText."), S(""), context, &seen);
    EXPECT_EQ(seen.user, transcript + S("\n\nTAREAS:\nNone"));
    EXPECT_TRUE(seen.system.contains(S("; si no, \"unassigned\". No repitas nada")));
    EXPECT_TRUE(seen.system.contains(S("Escribe en inglés y responde")));
}

TEST(MissedCommitments, ReadsOnlyQuotedLinesUnderTheirHeaders)
{
    LanguageGuard language(AppLanguage::spanish);
    // The minutes hold no to-do, so no line in these cases can be dropped as a repetition.
    const QString minutes = S("## Tareas\n- Ninguna");
    // A line is kept when it stands under the right header, has the right marker and carries
    // exactly one quotation, which is then removed from it. The quotation needs at least three
    // words and most of them in order. "te envío el contrato el lunes" matches 5 of 6 words, about
    // 83 %, and fails; "yo te mando el contrato el viernes" matches 6 of 7, about 86 %, and
    // passes.
    const struct {
        const char* why;
        QString reply;
        Found found;
    } cases[] = {
        {"a quoted task, nothing to confirm",
         S("FALTANTES:\n- [ ] Enviar el contrato — Persona 2 || cita: te mando el contrato el lunes\nPOR_CONFIRMAR:\n"
           "ninguno"),
         {{S("- [ ] Enviar el contrato — Persona 2")}, {}}},
        {"quotation marks around the quotation are ignored",
         S("FALTANTES:\n- [ ] Enviar el contrato — Yo || cita: «Yo te mando el contrato el lunes»"),
         {{S("- [ ] Enviar el contrato — Yo")}, {}}},
        {"5 of 6 words in order is too few",
         S("FALTANTES:\n- [ ] Enviar el contrato — Yo || cita: te envío el contrato el lunes"), {}},
        {"6 of 7 words in order is enough",
         S("FALTANTES:\n- [ ] Enviar el contrato — Yo || cita: yo te mando el contrato el viernes"),
         {{S("- [ ] Enviar el contrato — Yo")}, {}}},
        {"two words never prove anything",
         S("FALTANTES:\n- [ ] Enviar el contrato — Yo || cita: el contrato"), {}},
        {"no quotation at all", S("FALTANTES:\n- [ ] Enviar el contrato — Yo"), {}},
        {"two quotation markers", S("FALTANTES:\n- [ ] A — Yo || cita: te mando el contrato || cita: el lunes"), {}},
        {"a task needs a check box",
         S("FALTANTES:\n- Enviar el contrato — Yo || cita: te mando el contrato el lunes"), {}},
        {"a ticked task is added open",
         S("FALTANTES:\n- [x] Revisar el plan — Marta || cita: Marta revisa el plan de ventas"),
         {{S("- [ ] Revisar el plan — Marta")}, {}}},
        {"headers in any letter case, none lines skipped",
         S("Faltantes:\n- [ ] ninguno || cita: te mando el contrato el lunes\npor confirmar:\n"
           "- Mandarlo mañana — Persona 2 || cita: a ver si te lo mando mañana"),
         {{}, {S("- Mandarlo mañana — Persona 2")}}},
        {"headers behind markup are not headers",
         S("**FALTANTES:**\n- [ ] Enviar el contrato — Yo || cita: te mando el contrato el lunes"), {}},
        {"a task under the to-confirm header is not a bullet, nor is a short line",
         S("POR_CONFIRMAR:\n- [ ] algo || cita: a ver si te lo mando\n- ok || cita: a ver si te lo mando\n"
           "Mandarlo || cita: a ver si te lo mando"),
         {}},
        {"at most five to confirm",
         S("POR_CONFIRMAR:\n- Uno — Yo || cita: a ver si te lo mando\n- Dos — Yo || cita: a ver si te lo mando\n"
           "- Tres — Yo || cita: a ver si te lo mando\n- Cuatro — Yo || cita: a ver si te lo mando\n"
           "- Cinco — Yo || cita: a ver si te lo mando\n- Seis — Yo || cita: a ver si te lo mando"),
         {{}, {S("- Uno — Yo"), S("- Dos — Yo"), S("- Tres — Yo"), S("- Cuatro — Yo"), S("- Cinco — Yo")}}},
        {"CR LF line ends",
         S("FALTANTES:\r\n- [ ] Enviar el contrato — Yo || cita: te mando el contrato el lunes\r\n"),
         {{S("- [ ] Enviar el contrato — Yo")}, {}}},
        {"no format at all", S("Todo está en la minuta."), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(minutes, c.reply), c.found) << c.why;
}

TEST(MissedCommitments, DropsWhatRepeatsAnExistingToDo)
{
    LanguageGuard language(AppLanguage::spanish);
    const QString minutes = S("## Tareas\n- [ ] Enviar el contrato firmado — Persona 2\n- [X] Llamar al banco — Yo");
    // The first line repeats a to-do although the owner and some words differ: enviar, contrato
    // and firmado are shared. "Llamar al banco mañana" repeats one that is already ticked, so
    // finished to-dos count as well, and lines to confirm are compared just like tasks.
    const QString reply = S(
        "FALTANTES:\n"
        "- [ ] Enviar contrato firmado a legal — Yo || cita: te mando el contrato el lunes\n"
        "- [ ] Revisar el plan de ventas — Marta || cita: Marta revisa el plan de ventas\n"
        "- [ ] Revisar el plan de ventas — Persona 2 || cita: Marta revisa el plan de ventas\n"
        "POR_CONFIRMAR:\n"
        "- Llamar al banco mañana — Yo || cita: a ver si te lo mando mañana\n"
        "- Mandar el resumen — Persona 2 || cita: a ver si te lo mando mañana");
    // Found items are not compared with each other, so both plan lines stay.
    const Found expected{{S("- [ ] Revisar el plan de ventas — Marta"), S("- [ ] Revisar el plan de ventas — Persona 2")},
                         {S("- Mandar el resumen — Persona 2")}};
    EXPECT_EQ(find(minutes, reply), expected);
}

TEST(MissedCommitments, PassesTheReplyFunctionsErrorOn)
{
    // A usage that is not empty, so that losing it on the way would show.
    ClaudeUsage spent;
    spent.inputTokens = 12;
    spent.calls = 1;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error is therefore stored in the task and surfaces when the task is awaited, as it would
    // from a real request.
    Summarizer::Respond failing = [spent](QString, QString) -> QCoro::Task<QString> {
        throw SummaryError(S("Servicio de resúmenes: caído"), spent);
        co_return QString();
    };
    try {
        QCoro::waitFor(Summarizer::findMissedCommitments(transcript, S("## Tareas"), spanishContext(), failing));
        // Reached only when nothing was thrown; without it, a swallowed error would pass the test.
        FAIL() << "no error";
    } catch (const SummaryError& error) {
        EXPECT_EQ(error.message(), S("Servicio de resúmenes: caído"));
        // The usage must arrive with the error, so the tokens spent before the failure can still
        // be counted.
        EXPECT_EQ(error.usage(), spent);
    }
}

TEST(MissedCommitments, QuotationWindows)
{
    // isQuoted takes the transcript already normalised, while the quotation is passed raw and may
    // have capitals and punctuation.
    const QString t = Summarizer::normalized(S("Uno dos tres cuatro cinco seis siete ocho nueve diez."));
    // A quotation of n words is looked for within n + 4 neighbouring words. "uno cuatro siete" may
    // spread over 7 words and spans exactly 7, so it counts. "uno cuatro siete diez" may spread
    // over 8 but spans 10, so at most 3 of its 4 words fit. The 11-word quotation is refused
    // because the transcript has just 10 words, even though 10 of them match.
    const struct {
        QString quotation;
        bool quoted;
    } cases[] = {
        {S("tres cuatro cinco"), true},
        {S("TRES, cuatro... cinco"), true},
        {S("tres cuatro"), false},
        {S("cinco cuatro tres"), false},
        // 7 words with one extra inside: 6 of 7 in order within 11 words.
        {S("dos tres cuatro X cinco seis siete"), true},
        // Words spread wider than the quotation plus four do not count.
        {S("uno cuatro siete diez"), false},
        {S("uno cuatro siete"), true},
        // Longer than the transcript.
        {S("uno dos tres cuatro cinco seis siete ocho nueve diez once"), false},
        {S("diez once doce"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Summarizer::isQuoted(c.quotation, t), c.quoted) << c.quotation.toStdString();
}

TEST(MissedCommitments, NormalisedTextAndSimilarity)
{
    // Punctuation separates words instead of vanishing: "contrato—el" has to become two words, or
    // word counts would be off.
    EXPECT_EQ(Summarizer::normalized(S("  ¿Vale?  Te MANDO el contrato—el lunes 3. ")),
              S("vale te mando el contrato el lunes 3"));
    // The letter 𝔸 takes two UTF-16 units in a QString. Looking at the units singly would not
    // recognise a letter and would drop it.
    EXPECT_EQ(Summarizer::normalized(S("Ünïcode: ÉL y 𝔸x")), S("ünïcode él y 𝔸x"));
    EXPECT_EQ(Summarizer::normalized(S("— ... —")), S(""));

    // The shared words are measured against the smaller set, and 60 % is enough. "uno dos tres
    // cuatro cinco" and "uno dos seis siete" share 2 of 4 words, 50 %, and are not similar. Texts
    // left with no countable words are never similar, not even to themselves, so "a el y" does not
    // match its own copy.
    const struct {
        QString a;
        QString b;
        bool similar;
    } cases[] = {
        // enviar, contrato, firmado shared; "el" and "a" too short to count.
        {S("Enviar contrato firmado a legal"), S("Enviar el contrato firmado"), true},
        {S("Enviar el contrato"), S("Revisar el plan"), false},
        // 3 of the smaller set's 5 words is 60 %.
        {S("uno dos tres cuatro cinco"), S("uno dos tres seis siete ocho"), true},
        {S("uno dos tres cuatro cinco"), S("uno dos seis siete"), false},
        {S("a el y"), S("a el y"), false},
        {S(""), S("Enviar"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Summarizer::similar(c.a, c.b), c.similar) << c.a.toStdString() << " / " << c.b.toStdString();
        // Measuring by the smaller set gives the same answer in either order, so callers need not
        // care which text comes first.
        EXPECT_EQ(Summarizer::similar(c.b, c.a), c.similar);
    }
}

TEST(MinutesCleanUp, MergesFoundCommitments)
{
    LanguageGuard language(AppLanguage::spanish);
    const Found tasks{{S("- [ ] Enviar el contrato — Persona 2")}, {}};
    const Found unclear{{}, {S("- Mandarlo mañana — Yo")}};
    const Found both{tasks.tasks, unclear.toConfirm};
    // Found to-dos go to the end of the to-do section, and its none line goes, even when written
    // as "**ninguna.**". Blank lines at the end of that section are reduced to the one before the
    // next heading. A heading must match the whole title, so "## Tareas pendientes" does not take
    // the to-dos and a new section is made. With nothing found the text comes back untouched,
    // outer line breaks included.
    const struct {
        const char* why;
        Found found;
        QString minutes;
        QString merged;
        // The default lets a case leave out the type; an unset type uses the general meeting's
        // "Tareas" section.
        std::optional<MeetingTemplate> kind = std::nullopt;
    } cases[] = {
        {"nothing found", {}, S("\n## Tareas\n- Ninguna\n"), S("\n## Tareas\n- Ninguna\n")},
        {"the none line gives way",
         tasks,
         S("## Resumen\nTexto.\n\n## Tareas\n- Ninguna\n\n## Seguimiento como Diseñadora\n- Algo"),
         S("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar el contrato — Persona 2\n\n## Seguimiento como Diseñadora\n"
           "- Algo")},
        {"existing to-dos are kept, found ones follow",
         tasks,
         S("## Tareas\n- [ ] Pagar — Yo\n**ninguna.**\n\n\n"),
         S("## Tareas\n- [ ] Pagar — Yo\n- [ ] Enviar el contrato — Persona 2")},
        {"no to-do section: a new one at the end, to-confirm after it",
         both,
         S("## Resumen\nTexto."),
         S("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar el contrato — Persona 2\n## Por confirmar\n"
           "- Mandarlo mañana — Yo")},
        {"to-confirm right after the to-do section",
         unclear,
         S("## Tareas\n- [ ] Pagar — Yo\n\n## Seguimiento como Diseñadora\n- Algo"),
         S("## Tareas\n- [ ] Pagar — Yo\n\n## Por confirmar\n- Mandarlo mañana — Yo\n\n## Seguimiento como Diseñadora\n"
           "- Algo")},
        {"to-confirm without a to-do section goes at the end",
         unclear,
         S("## Resumen\nTexto."),
         S("## Resumen\nTexto.\n\n## Por confirmar\n- Mandarlo mañana — Yo")},
        {"the type decides the to-do section",
         tasks,
         S("## Compromisos\n- Ninguna\n## Para la próxima\n- Nada"),
         S("## Compromisos\n- [ ] Enviar el contrato — Persona 2\n\n## Para la próxima\n- Nada"),
         MeetingTemplate::oneOnOne},
        {"a heading that only contains the title is another section",
         tasks,
         S("## Tareas pendientes\n- Ninguna"),
         S("## Tareas pendientes\n- Ninguna\n\n## Tareas\n- [ ] Enviar el contrato — Persona 2")},
        {"CR LF line ends are not doubled",
         tasks,
         S("## Resumen\r\nTexto.\r\n\r\n## Tareas\r\n- Ninguna"),
         S("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar el contrato — Persona 2")},
    };
    for (const auto& c : cases) {
        SummaryContext context = spanishContext();
        context.templateKind = c.kind;
        EXPECT_EQ(Summarizer::merge(c.found, c.minutes, context), c.merged) << c.why;
    }

    SummaryContext english = spanishContext();
    // The section headings and the none word are looked up in the context's words, so English
    // minutes are merged correctly under a Spanish interface.
    english.words = SummaryWords::english();
    EXPECT_EQ(Summarizer::merge(both, S("## Action items\n- None\n"), english),
              S("## Action items\n- [ ] Enviar el contrato — Persona 2\n\n## To confirm\n- Mandarlo mañana — Yo"));
}

TEST(MinutesCleanUp, ReplacesOwnersWhoWereNotThere)
{
    LanguageGuard language(AppLanguage::spanish);
    // An owner is replaced if it is a default label missing from the participants, or the user's
    // label or name when the user did not speak. It must follow a dash and end its line: "Persona
    // 2 mañana" stays. The whole label has to match, so "Persona 10" is not mistaken for "Persona
    // 1". The dash is kept, with one space after it, even where the text had none, as in "-Persona
    // 20".
    const struct {
        const char* why;
        QStringList participants;
        bool userSpoke;
        QString userName;
        QString minutes;
        QString cleaned;
    } cases[] = {
        {"absent default label at the line end", {S("Persona 1"), S("Persona 3")}, true, {},
         S("- [ ] A — Persona 2\n- [ ] B — Persona 1\n- [ ] C — Persona 2 mañana\n- [ ] D – Otros  \n- [ ] E -Persona 20"),
         S("- [ ] A — sin responsable\n- [ ] B — Persona 1\n- [ ] C — Persona 2 mañana\n- [ ] D – sin responsable\n"
           "- [ ] E - sin responsable")},
        {"a longer label that is present is not cut", {S("Persona 10")}, true, {},
         S("- [ ] A — Persona 10\n- [ ] B — Persona 1"), S("- [ ] A — Persona 10\n- [ ] B — sin responsable")},
        {"a user who did not speak, by name and by label", {S("Persona 1")}, false, S("Marta"),
         S("- [ ] Llamar al banco — Marta\n- [ ] Pagar — Yo\n- [ ] Ver — Persona 1"),
         S("- [ ] Llamar al banco — sin responsable\n- [ ] Pagar — sin responsable\n- [ ] Ver — Persona 1")},
        {"the user who spoke keeps their to-dos", {S("Persona 1")}, true, S("Marta"),
         S("- [ ] Llamar al banco — Marta\n- [ ] Pagar — Yo"), S("- [ ] Llamar al banco — Marta\n- [ ] Pagar — Yo")},
        {"labels are case-sensitive", {}, true, {}, S("- [ ] A — persona 2"), S("- [ ] A — persona 2")},
        {"a name with pattern characters is taken literally", {}, false, S("Ana (PM)"),
         S("- [ ] A — Ana (PM)\n- [ ] B — Ana PM"), S("- [ ] A — sin responsable\n- [ ] B — Ana PM")},
        // Blank lines after a replaced owner stay: the line break is not part
        // of the owner.
        {"line breaks are kept", {}, true, {}, S("- [ ] A — Persona 2\n\n## Otra\n- [ ] B —\nPersona 3\n"),
         S("- [ ] A — sin responsable\n\n## Otra\n- [ ] B —\nPersona 3\n")},
        {"CR LF line ends", {}, true, {}, S("- [ ] A — Persona 2\r\n- [ ] B"),
         S("- [ ] A — sin responsable\r\n- [ ] B")},
    };
    for (const auto& c : cases) {
        SummaryContext context = spanishContext();
        context.participants = c.participants;
        context.userSpoke = c.userSpoke;
        context.userName = c.userName;
        EXPECT_EQ(Summarizer::removeAbsentAssignees(c.minutes, context), c.cleaned) << c.why;
    }

    // Every candidate present and the user spoke: nothing to replace.
    SummaryContext everyone = spanishContext();
    everyone.participants = {S("Otros")};
    // With these labels, "Otros" and a user who spoke, no candidate is left. An empty list must
    // leave the text alone and not match every owner.
    for (int i = 1; i <= 20; ++i)
        everyone.participants.append(S("Persona %1").arg(i));
    EXPECT_EQ(Summarizer::removeAbsentAssignees(S("- [ ] A — Persona 2"), everyone), S("- [ ] A — Persona 2"));
}

TEST(MinutesCleanUp, EnglishLabelsAndWords)
{
    // The labels to look for come from the interface language, so "Persona 2" is an ordinary name
    // here and stays. The replacement word comes from the context's words, which is why both are
    // set to English.
    LanguageGuard language(AppLanguage::english);
    SummaryContext context = spanishContext();
    context.words = SummaryWords::english();
    context.participants = {S("Person 1")};
    context.userSpoke = false;
    EXPECT_EQ(Summarizer::removeAbsentAssignees(S("- [ ] A — Person 2\n- [ ] B — Me\n- [ ] C — Persona 2\n- [ ] D — Others"),
                                                context),
              S("- [ ] A — unassigned\n- [ ] B — unassigned\n- [ ] C — Persona 2\n- [ ] D — unassigned"));
}

TEST(MinutesCleanUp, CutsNotesAfterARule)
{
    // Text is cut from a "---" line when a section heading stands before it, along with the blank
    // lines above the rule. In the third case the first rule precedes the heading and stays, and
    // the second one is cut. Without any heading nothing is cut, since the whole answer might be
    // lost. When there is no rule, outer spaces are kept too.
    const struct {
        QString text;
        QString cleaned;
    } cases[] = {
        {S("## Resumen\nTexto\n\n---\nNota: revisé todo"), S("## Resumen\nTexto")},
        {S("Nota previa\n---\n## Resumen\nTexto"), S("Nota previa\n---\n## Resumen\nTexto")},
        {S("Intro\n---\n## Resumen\nTexto\n---\nNota"), S("Intro\n---\n## Resumen\nTexto")},
        {S("Sin secciones\n---\nNota"), S("Sin secciones\n---\nNota")},
        {S("  ## Resumen\nTexto  "), S("  ## Resumen\nTexto  ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Summarizer::withoutTrailingNotes(c.text), c.cleaned) << c.text.toStdString();
}
