/*
 * Checks the sections that make up each type of meeting summary: their titles, their order, which
 * ones hold commitments, and the instruction given for each. Titles and quoted fallback words come
 * from the word set passed in, while the instructions around them stay in Spanish. The last test
 * follows the same layouts through Summarizer, which picks one section's title as the place for
 * tasks. No test here sets the interface language, because the words are always supplied
 * explicitly.
 */
#include "summaries/LanguageGuard.h"

#include "summaries/Summarizer.h"
#include "summaries/TemplateSection.h"

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// Flattens a layout into one list, so a single comparison covers titles, order and commitment
// flags. A commitment section titled "Decisiones" becomes "Decisiones *".
QStringList titles(MeetingTemplate kind, const SummaryWords& words)
{
    QStringList out;
    for (const TemplateSection& s : sections(kind, words))
        out.append(s.title + (s.isCommitment ? QStringLiteral(" *") : QString()));
    return out;
}

// Shared by the general and one-on-one checks. It ends in "Ninguna", so it matches only sections
// built with the Spanish words.
const QString todo = QStringLiteral("viñetas \"- [ ] qué — responsable\" (siempre sin marcar), o \"Ninguna\"");

} // namespace

TEST(TemplateSection, TitlesAndCommitmentsOfEveryTypeInBothLanguages)
{
    // A star marks a commitment section.
    const struct {
        MeetingTemplate kind;
        QStringList spanish;
        QStringList english;
    } cases[] = {
        {MeetingTemplate::general,
         {"Resumen", "Puntos clave", "Decisiones *", "Tareas *"},
         {"Summary", "Key points", "Decisions *", "Action items *"}},
        {MeetingTemplate::oneOnOne,
         {"Resumen", "Cómo está", "Temas que planteó", "Feedback", "Bloqueos", "Compromisos *", "Para la próxima"},
         {"Summary", "How they're doing", "Topics they raised", "Feedback", "Blockers", "Commitments *", "For next time"}},
        {MeetingTemplate::sales,
         {"Resumen", "Necesidades del cliente", "Objeciones", "Presupuesto y plazos", "Quién decide", "Próximos pasos *",
          "Riesgos del trato"},
         {"Summary", "Client needs", "Objections", "Budget and timeline", "Decision makers", "Next steps *", "Deal risks"}},
        {MeetingTemplate::interview,
         {"Resumen", "Trayectoria", "Fortalezas", "Dudas", "Respuestas clave", "Recomendación", "Próximos pasos *"},
         {"Summary", "Background", "Strengths", "Concerns", "Key answers", "Recommendation", "Next steps *"}},
        {MeetingTemplate::standup,
         {"Resumen", "Por persona", "Bloqueos que requieren acción *"},
         {"Summary", "By person", "Blockers needing action *"}},
    };
    // The raw value is printed on failure because the loop would otherwise not show which meeting
    // type broke.
    for (const auto& c : cases) {
        EXPECT_EQ(titles(c.kind, SummaryWords::spanish()), c.spanish) << rawValue(c.kind).toStdString();
        EXPECT_EQ(titles(c.kind, SummaryWords::english()), c.english) << rawValue(c.kind).toStdString();
    }
}

TEST(TemplateSection, InstructionsStaySpanishWithInterfaceWords)
{
    // The indexes below follow the title order checked in the previous test: 0 is the summary, 2
    // the decisions, 3 the tasks. Inserting or moving a section shifts them, so both tests have to
    // change together.
    const auto general = sections(MeetingTemplate::general, SummaryWords::spanish());
    EXPECT_EQ(general[0].instruction, QStringLiteral("2-4 frases"));
    EXPECT_EQ(general[2].instruction, QStringLiteral("viñetas, o \"Ninguna\""));
    EXPECT_EQ(general[3].instruction, todo);
    // Same section with the English words: only the quoted fallback changes, from "Ninguna" to
    // "None".
    EXPECT_TRUE(sections(MeetingTemplate::general, SummaryWords::english())[2].instruction.endsWith(QStringLiteral("\"None\"")));

    const auto oneOnOne = sections(MeetingTemplate::oneOnOne, SummaryWords::spanish());
    // Commitments reuse the task wording and add that both people's items count.
    EXPECT_EQ(oneOnOne[5].instruction, todo + QStringLiteral("; incluye los de ambas personas"));
    EXPECT_EQ(oneOnOne[3].instruction, QStringLiteral("viñetas indicando quién se lo dio a quién, o \"Ninguna\""));

    const auto sales = sections(MeetingTemplate::sales, SummaryWords::spanish());
    EXPECT_EQ(sales[2].instruction, QStringLiteral("viñetas, o \"Ninguna\""));
    EXPECT_EQ(sales[3].instruction,
              QStringLiteral("solo cifras y fechas que se dijeron; si no se mencionaron, \"No se mencionó\""));
    EXPECT_EQ(sales[4].instruction, QStringLiteral("personas y roles que deciden la compra, o \"No se mencionó\""));
    EXPECT_EQ(sales[6].instruction, QStringLiteral("señales explícitas de riesgo, o \"Ninguna\""));

    // The instruction ends by telling the model to choose "la última" when evidence is thin, so
    // the undecided option has to stay last of the three.
    EXPECT_EQ(sections(MeetingTemplate::interview, SummaryWords::english())[5].instruction,
              QStringLiteral("Hire / No hire / Unclear y una frase con la razón; si no hay evidencia suficiente, elige la última"));
    EXPECT_EQ(sections(MeetingTemplate::interview, SummaryWords::spanish())[4].instruction,
              QStringLiteral("viñetas \"pregunta → respuesta resumida\""));
    EXPECT_EQ(sections(MeetingTemplate::standup, SummaryWords::spanish())[1].instruction,
              QStringLiteral("una viñeta por participante con sub-viñetas \"Hecho\", \"En curso\", \"Bloqueado\"; omite las que no mencionó"));
    // The three sub-bullet names are taken from the word set, and the sentence around them is the
    // same as in Spanish.
    EXPECT_EQ(sections(MeetingTemplate::standup, SummaryWords::english())[1].instruction,
              QStringLiteral("una viñeta por participante con sub-viñetas \"Done\", \"Doing\", \"Blocked\"; omite las que no mencionó"));
}

// General summaries have two commitment sections, decisions and then tasks. Taking the last gives
// "Tareas", where taking the first would give "Decisiones". With no type chosen the result is the
// same as for general.
TEST(TemplateSection, TaskSectionIsTheLastCommitmentSection)
{
    SummaryContext c;
    c.words = SummaryWords::spanish();
    const std::pair<std::optional<MeetingTemplate>, QString> cases[] = {
        {std::nullopt, QStringLiteral("Tareas")},
        {MeetingTemplate::general, QStringLiteral("Tareas")},
        {MeetingTemplate::oneOnOne, QStringLiteral("Compromisos")},
        {MeetingTemplate::sales, QStringLiteral("Próximos pasos")},
        {MeetingTemplate::interview, QStringLiteral("Próximos pasos")},
        {MeetingTemplate::standup, QStringLiteral("Bloqueos que requieren acción")},
    };
    for (const auto& [kind, title] : cases) {
        c.templateKind = kind;
        EXPECT_EQ(Summarizer::taskSectionTitle(c), title);
    }
    // The title follows the words held in the context, so replacing them is enough to get the
    // English one.
    c.words = SummaryWords::english();
    c.templateKind = MeetingTemplate::standup;
    EXPECT_EQ(Summarizer::taskSectionTitle(c), QStringLiteral("Blockers needing action"));
}
