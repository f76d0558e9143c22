/*
 * Pins down the Spanish prompts that ask a model to write, split up and check minutes. Each test
 * fills a SummaryContext and hands it to Summarizer functions that return text, so no model is
 * called. The golden tests compare whole prompts for each meeting type, and the others check
 * single pieces at the conditions that switch them on or off. Where a test uses a LanguageGuard,
 * it comes before base(), because the context takes its words from the language in force at that
 * moment.
 */
#include "summaries/GoldenFiles.h"
#include "summaries/LanguageGuard.h"

#include "summaries/Summarizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kavu;
using test::expectGolden;
using test::LanguageGuard;

namespace {

// Takes the words at the time of the call, so a language set later does not reach the context. The
// other fields keep their defaults, which describe a general meeting where the user alone speaks.
SummaryContext base()
{
    SummaryContext c;
    c.words = SummaryWords::current();
    return c;
}

// One meeting of each type, between them touching every optional piece.
SummaryContext fixture(MeetingTemplate kind)
{
    SummaryContext c = base();
    c.templateKind = kind;
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a type is added. Without a case of its own, a new type would be tested with a nearly
    // empty context.
    switch (kind) {
    case MeetingTemplate::general:
        // The fullest context: its golden files show how the optional pieces follow one another
        // when they are present together.
        c.userName = QStringLiteral("Ana");
        c.userRole = QStringLiteral("Diseñadora");
        c.userSpoke = true;
        c.othersUndiarized = true;
        // One unnamed voice next to the group label. "Persona 1" is what gives the names question
        // something to ask about.
        c.participants = {QStringLiteral("Persona 1"), QStringLiteral("Otros")};
        c.userContext = QStringLiteral("Trabajo en el equipo de pagos.");
        c.userStyle = QStringLiteral("Breve y directo.");
        c.eventTitle = QStringLiteral("Revisión semanal");
        c.invitees = {QStringLiteral("Marta Ruiz"), QStringLiteral("Hugo Pérez")};
        // Two lines, so the golden file also shows how a line break in the event notes comes
        // through.
        c.eventNotes = QStringLiteral("1. Deploy\n2. Métricas");
        c.userNotes = QStringLiteral("Preguntar por el presupuesto.");
        c.vocabulary = {QStringLiteral("Kavu"), QStringLiteral("PagoYa")};
        c.history = QStringLiteral("## Tareas\n- [x] Enviar informe — Ana");
        c.projectPending = QStringLiteral("- [ ] Migrar base — Hugo (Reunión del 3 de marzo)");
        c.wantsTitle = true;
        c.seriesChoices = {QStringLiteral("Revisión semanal"), QStringLiteral("Comité")};
        c.projectChoices = {QStringLiteral("Pagos"), QStringLiteral("Onboarding")};
        c.wantsNames = true;
        break;
    case MeetingTemplate::oneOnOne:
        c.userSpoke = true;
        c.participants = {QStringLiteral("Marta")};
        c.wantsTitle = true;
        c.wantsNames = true; // no unnamed voice: no names question
        break;
    case MeetingTemplate::sales:
        c.userName = QStringLiteral("Luis");
        c.userRole = QStringLiteral("Ventas");
        // Imported and with participants, so the speakers note uses its sentence about a single
        // microphone instead of naming "Yo".
        c.imported = true;
        c.participants = {QStringLiteral("Persona 1"), QStringLiteral("Persona 2")};
        c.history = QStringLiteral("## Próximos pasos\n- [ ] Enviar propuesta — Luis");
        c.eventTitle = QStringLiteral("Demo con ACME");
        break;
    case MeetingTemplate::interview:
        c.userRole = QStringLiteral("Reclutadora");
        c.participants = {QStringLiteral("Candidata")};
        // The user is silent while another person is heard, which selects the sentence saying that
        // the user did not speak.
        c.userSpoke = false;
        c.projectPending = QStringLiteral("- [ ] Definir rol — sin responsable");
        c.projectChoices = {QStringLiteral("Contratación")};
        break;
    case MeetingTemplate::standup:
        // This type takes no role section, so the role set here must not add one.
        c.userRole = QStringLiteral("Líder");
        c.userSpoke = true;
        c.othersUndiarized = true;
        c.participants = {QStringLiteral("Otros")};
        // "Otros" is a group and not an unnamed voice, so the names question stays out although it
        // is wanted.
        c.wantsNames = true;
        break;
    }
    return c;
}

} // namespace

TEST(MinutesPrompts, GoldenPromptsForEveryMeetingType)
{
    LanguageGuard spanish(AppLanguage::spanish);
    // Golden file names are built from the type's raw value, so changing a raw value means
    // renaming its three files. A type added to the list needs new golden files.
    for (MeetingTemplate kind : allMeetingTemplates()) {
        const SummaryContext c = fixture(kind);
        const QString name = rawValue(kind);
        expectGolden(name + QStringLiteral(".final.txt"), Summarizer::finalInstructions(c));
        expectGolden(name + QStringLiteral(".chunk.txt"), Summarizer::chunkInstructions(c));
        expectGolden(name + QStringLiteral(".review.txt"), Summarizer::verificationInstructions(c));
    }
}

TEST(MinutesPrompts, GoldenPromptsWithTheEnglishInterface)
{
    // Labels and inserted words follow the interface; the prompt stays Spanish.
    LanguageGuard english(AppLanguage::english);
    // Built under the English guard, so the words for missing owners and empty sections are
    // English ones.
    SummaryContext c = base();
    c.templateKind = MeetingTemplate::general;
    c.userRole = QStringLiteral("Designer");
    c.userSpoke = true;
    c.participants = {QStringLiteral("Person 1"), QStringLiteral("Others")};
    c.wantsTitle = true;
    c.wantsNames = true;
    expectGolden(QStringLiteral("general-english.final.txt"), Summarizer::finalInstructions(c));
    expectGolden(QStringLiteral("general-english.chunk.txt"), Summarizer::chunkInstructions(c));
}

TEST(MinutesPrompts, BareGeneralMeeting)
{
    LanguageGuard spanish(AppLanguage::spanish);
    const SummaryContext c = base();
    // Compares the whole prompt, so the text around absent pieces counts too: the double space
    // after the section list and the four line breaks at the end remain when the optional pieces
    // are empty. The section spec and the grounding rules are inserted by calling their functions,
    // so this comparison fixes their place, and the checks below fix their wording.
    const QString expected =
        QStringLiteral("Eres un asistente que escribe minutas de reuniones claras y fieles. La transcripción automática "
                       "puede tener errores de reconocimiento: interpreta las palabras mal transcritas por contexto, pero no "
                       "conviertas un error de transcripción en un tema. Escribe la minuta en español, aunque la reunión "
                       "haya sido en otro idioma, en Markdown, con estas secciones exactamente y en este orden: ")
        + Summarizer::sectionSpec(c) + QStringLiteral(".  ")
        + QStringLiteral("En esta transcripción solo habla el usuario (etiquetado \"Yo\"); no hay otros participantes. ")
        + Summarizer::groundingRules(c) + QStringLiteral(" Responde solo con la minuta.\n\n\n\n");
    EXPECT_EQ(Summarizer::finalInstructions(c), expected);
    EXPECT_EQ(Summarizer::sectionSpec(c),
              QStringLiteral("\"## Resumen\" (2-4 frases), \"## Puntos clave\" (viñetas), \"## Decisiones\" (viñetas, o "
                             "\"Ninguna\"), \"## Tareas\" (viñetas \"- [ ] qué — responsable\" (siempre sin marcar), o "
                             "\"Ninguna\")"));
    EXPECT_TRUE(Summarizer::groundingRules(c).contains(QStringLiteral("escribe \"sin responsable\".")));
    // Without a user name there is nothing to write in place of "Yo", so the sentence about the
    // user as owner is left out.
    EXPECT_FALSE(Summarizer::groundingRules(c).contains(QStringLiteral("Cuando el responsable sea el usuario")));
}

TEST(MinutesPrompts, RoleSectionOnlyForTypesThatTakeIt)
{
    LanguageGuard spanish(AppLanguage::spanish);
    SummaryContext c = base();
    c.userRole = QStringLiteral("Ventas");
    c.templateKind = MeetingTemplate::sales;
    // The role is copied into the heading as written. Both functions must give the same heading,
    // since one asks for the section and the other lists it.
    EXPECT_TRUE(Summarizer::roleSection(c).startsWith(QStringLiteral("Añade al final la sección \"## Seguimiento como Ventas\" con")));
    EXPECT_TRUE(Summarizer::sectionList(c).endsWith(QStringLiteral(", \"## Seguimiento como Ventas\"")));
    c.templateKind = MeetingTemplate::standup;
    // The type decides before the role does: the role is still set here, yet no section is asked
    // for or listed.
    EXPECT_EQ(Summarizer::roleSection(c), QString());
    EXPECT_EQ(Summarizer::sectionList(c),
              QStringLiteral("\"## Resumen\", \"## Por persona\", \"## Bloqueos que requieren acción\""));
    // A role of spaces is still a role.
    c.templateKind = MeetingTemplate::general;
    // The space after "como" and the two spaces of the role make the three spaces expected in the
    // heading, so the role is not trimmed.
    c.userRole = QStringLiteral("  ");
    EXPECT_TRUE(Summarizer::sectionList(c).endsWith(QStringLiteral("\"## Seguimiento como   \"")));
}

TEST(MinutesPrompts, PreviousFollowUpGoesAfterTheSummary)
{
    LanguageGuard spanish(AppLanguage::spanish);
    SummaryContext c = base();
    // A history affects three functions in different ways: the spec gains a follow-up section in
    // second place, the section list does not mention it, and the history block wraps the earlier
    // minutes in tags.
    c.history = QStringLiteral("antes");
    const QString spec = Summarizer::sectionSpec(c);
    EXPECT_TRUE(spec.startsWith(QStringLiteral("\"## Resumen\" (2-4 frases), \"## Seguimiento de reuniones anteriores\" (viñetas simples")));
    EXPECT_FALSE(Summarizer::sectionList(c).contains(QStringLiteral("Seguimiento de reuniones anteriores")));
    const QString block = Summarizer::historyBlock(c);
    EXPECT_TRUE(block.startsWith(QStringLiteral("Esta reunión es parte de una serie.")));
    EXPECT_TRUE(block.contains(QStringLiteral("\n<reuniones_anteriores>\nantes\n</reuniones_anteriores>\nUsa este contexto")));
    // Pending project items have their own tag, which must not appear empty when there are none.
    EXPECT_FALSE(block.contains(QStringLiteral("pendientes_del_proyecto")));
    EXPECT_EQ(Summarizer::historyBlock(base()), QString());
}

TEST(MinutesPrompts, SpeakersNoteCases)
{
    LanguageGuard spanish(AppLanguage::spanish);
    // This closing sentence ends each note about other participants. The last case has none, and
    // there it is absent.
    const QString g = QStringLiteral(" Usa los nombres sin comentar cómo se sabe quién es quién ni mencionar las etiquetas.");
    SummaryContext c = base();
    c.userSpoke = true;
    // Alone, the group label gets its own sentence, because calling it a distinct person would be
    // false.
    c.participants = {QStringLiteral("Otros")};
    EXPECT_EQ(Summarizer::speakersNote(c),
              QStringLiteral("\"Yo\" es el usuario. \"Otros\" agrupa a todos los demás participantes.") + g);

    // Beside another label, "Otros" is listed like the rest. The warning against inventing names
    // appears because "Persona 1" is an unnamed voice; with "Marta" alone, further down, it is
    // gone.
    c.participants = {QStringLiteral("Persona 1"), QStringLiteral("Otros")};
    EXPECT_EQ(Summarizer::speakersNote(c),
              QStringLiteral("\"Yo\" es el usuario. Los demás participantes son \"Persona 1\", \"Otros\"; cada etiqueta es una "
                             "persona distinta. Atribuye lo dicho y asigna responsables usando exactamente esas etiquetas. Las "
                             "etiquetas \"Persona N\" son voces sin identificar: no les inventes nombre.")
                  + g);

    c.userSpoke = false;
    c.participants = {QStringLiteral("Marta")};
    EXPECT_EQ(Summarizer::speakersNote(c),
              QStringLiteral("En esta transcripción solo se oye a los demás participantes; el usuario no habló. Los demás "
                             "participantes son \"Marta\"; cada etiqueta es una persona distinta. Atribuye lo dicho y asigna "
                             "responsables usando exactamente esas etiquetas.")
                  + g);

    // Imported: the single-microphone sentence whatever userSpoke says...
    c.imported = true;
    c.userSpoke = true;
    EXPECT_TRUE(Summarizer::speakersNote(c).startsWith(QStringLiteral("Es una grabación importada de un solo micrófono")));
    // ...but only with participant labels.
    c.participants.clear();
    EXPECT_EQ(Summarizer::speakersNote(c),
              QStringLiteral("En esta transcripción solo habla el usuario (etiquetado \"Yo\"); no hay otros participantes."));
}

TEST(MinutesPrompts, EventNoteAndTrailerQuestions)
{
    LanguageGuard spanish(AppLanguage::spanish);
    SummaryContext c = base();
    c.eventNotes = QStringLiteral("agenda");
    c.invitees = {QStringLiteral("Marta")};
    EXPECT_EQ(Summarizer::eventNote(c), QString()); // nothing without an event title
    c.eventTitle = QStringLiteral("Plan");
    c.invitees.clear();
    c.eventNotes.clear();
    // The leading space belongs to the piece, so it can be appended to a sentence directly and
    // adds nothing when empty.
    EXPECT_EQ(Summarizer::eventNote(c), QStringLiteral(" Según el calendario del usuario, el evento se llama \"Plan\"."));

    c.seriesChoices = {QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(Summarizer::titleQuestion(c), QString()); // no title asked: no series either
    c.wantsTitle = true;
    EXPECT_TRUE(Summarizer::titleQuestion(c).contains(QStringLiteral("(mismas personas y mismo tema): A | B. Si no, escribe \"SERIE: ninguna\".")));

    c.wantsNames = true;
    c.participants = {QStringLiteral("Otros"), QStringLiteral("Marta")};
    // Neither a group label nor a real name is an unnamed voice, so there is nothing to ask.
    EXPECT_EQ(Summarizer::namesQuestion(c), QString());
    c.participants.append(QStringLiteral("Persona 4"));
    // The example in the question uses a label from this meeting, "Persona 4".
    EXPECT_TRUE(Summarizer::namesQuestion(c).contains(QStringLiteral("por ejemplo \"Persona 4=Hugo; Persona 6=Bruno\".")));
    // Without project choices there is no project question.
    EXPECT_EQ(Summarizer::projectQuestion(c), QString());
}

TEST(MinutesPrompts, CommitmentSections)
{
    SummaryContext c = base();
    // Sets the words directly, so this test does not depend on the interface language and needs no
    // guard.
    c.words = SummaryWords::spanish();
    EXPECT_EQ(Summarizer::commitmentSections(c), QStringLiteral("\"## Decisiones\" y \"## Tareas\""));
    c.templateKind = MeetingTemplate::oneOnOne;
    // A one-on-one keeps its commitments in a single section, so this replaces both general
    // headings.
    EXPECT_EQ(Summarizer::commitmentSections(c), QStringLiteral("\"## Compromisos\""));
}
