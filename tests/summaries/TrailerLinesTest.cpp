/*
 * Checks how the labelled lines at the end of a model's reply are split from the minutes, and how
 * the line pairing labels with names is then read. takeTrailers returns the remaining text and a
 * map keyed by label, colon included; parseNames takes such a value plus a context and keeps the
 * pairs it can accept. Which participants count as unnamed depends on the interface language, so
 * the name tests set it first.
 */
#include "summaries/LanguageGuard.h"

#include "summaries/Summarizer.h"

#include <gtest/gtest.h>

using namespace kavu;
using test::LanguageGuard;
using Values = std::map<QString, QString>;

// Lines are consumed from the bottom up, skipping blank ones, until one is not a trailer or
// repeats a label already taken. With "Viejo" above "Nuevo", the lower title is kept and the upper
// one stays in the minutes. Labels must be in capitals, and ordinary text after a trailer leaves
// the whole reply untouched. Values meaning none, or made only of markup such as "##", are removed
// from the text but not stored.
TEST(TrailerLines, TakenFromTheEndOfTheReply)
{
    const QString body = QStringLiteral("## Resumen\nTexto.");
    const struct {
        QString reply;
        QString minutes;
        Values values;
    } cases[] = {
        {body + QStringLiteral("\nTÍTULO: Revisión del deploy con Marta\n\nPROYECTO: ninguno\n"), body,
         {{QStringLiteral("TÍTULO:"), QStringLiteral("Revisión del deploy con Marta")}}},
        // White space goes before the markup, so the space after it stays.
        {body + QStringLiteral("\n**TÍTULO:** Plan de lanzamiento"), body,
         {{QStringLiteral("TÍTULO:"), QStringLiteral(" Plan de lanzamiento")}}},
        {body + QStringLiteral("\nTítulo: Plan"), body + QStringLiteral("\nTítulo: Plan"), {}},
        {body + QStringLiteral("\nTÍTULO: Plan\nGracias."), body + QStringLiteral("\nTÍTULO: Plan\nGracias."), {}},
        {body + QStringLiteral("\nTÍTULO: Viejo\nTÍTULO: Nuevo"), body + QStringLiteral("\nTÍTULO: Viejo"),
         {{QStringLiteral("TÍTULO:"), QStringLiteral("Nuevo")}}},
        {QStringLiteral("TÍTULO: Solo\nSERIE: ninguna"), QString(), {{QStringLiteral("TÍTULO:"), QStringLiteral("Solo")}}},
        {body + QStringLiteral("\nSERIE: «Comité semanal»\r\nPROYECTO: \"Kavu\"\r\n"), body,
         {{QStringLiteral("SERIE:"), QStringLiteral("Comité semanal")}, {QStringLiteral("PROYECTO:"), QStringLiteral("Kavu")}}},
        {body + QStringLiteral("\n  _NOMBRES: Persona 4=Hugo_  \nPROYECTO: None\nSERIE: ##"), body,
         {{QStringLiteral("NOMBRES:"), QStringLiteral("Persona 4=Hugo")}}},
        {QStringLiteral("\n\n"), QString(), {}},
    };
    for (const auto& c : cases) {
        const auto t = Summarizer::takeTrailers(c.reply);
        EXPECT_EQ(t.minutes, c.minutes) << c.reply.toStdString();
        EXPECT_EQ(t.values, c.values) << c.reply.toStdString();
    }
}

TEST(TrailerLines, NamesOnlyForUnnamedParticipants)
{
    LanguageGuard spanish(AppLanguage::spanish);
    SummaryContext c;
    c.participants = {QStringLiteral("Persona 4"), QStringLiteral("Persona 6"), QStringLiteral("Otros")};
    // One character over the longest accepted name; a case below shows that 40 still passes.
    const QString fortyOne(41, u'a');
    const struct {
        std::optional<QString> value;
        QStringList participants;
        Values names;
    } cases[] = {
        {std::nullopt, c.participants, {}},
        {QStringLiteral("Persona 4=Hugo; Persona 6=Bruno"), c.participants,
         {{QStringLiteral("Persona 4"), QStringLiteral("Hugo")}, {QStringLiteral("Persona 6"), QStringLiteral("Bruno")}}},
        {QStringLiteral("Persona 4=Hugo; Persona 6=Bruno"), {QStringLiteral("Persona 4")},
         {{QStringLiteral("Persona 4"), QStringLiteral("Hugo")}}},
        {QStringLiteral("Otros=Hugo; Persona 4=Persona 5; Persona 6=") + fortyOne, c.participants, {}},
        {QStringLiteral("Persona 4=") + QString(40, u'a'), c.participants,
         {{QStringLiteral("Persona 4"), QString(40, u'a')}}},
        {QStringLiteral("Persona 4=Hugo; Persona 6=hugo"), c.participants, {}},
        {QStringLiteral("Persona 4=Hugo; Persona 4=Bruno"), c.participants, {{QStringLiteral("Persona 4"), QStringLiteral("Bruno")}}},
        {QStringLiteral("Persona 4==Hugo"), c.participants, {{QStringLiteral("Persona 4"), QStringLiteral("=Hugo")}}},
        {QStringLiteral(";; Persona 9=Hugo;=Ana; Persona 4 ;  Persona 6 =  Bruno  "), c.participants,
         {{QStringLiteral("Persona 6"), QStringLiteral("Bruno")}}},
        {QStringLiteral("Persona 4=Hugo"), {}, {}},
    };
    // Pairs split at semicolons, then at the first "=", so "Persona 4==Hugo" gives "=Hugo". The
    // label must be a numbered default label among the participants, which rules out "Otros" and
    // "Persona 9". A name that itself looks like a default label is refused. One name for two
    // people, ignoring case, drops both, while a label given twice keeps its last name.
    for (const auto& k : cases) {
        c.participants = k.participants;
        EXPECT_EQ(Summarizer::parseNames(k.value, c), k.names) << k.value.value_or("<none>").toStdString();
    }
}

// Both labels are participants, but under English only "Person 2" counts as a default label.
// "Persona 3" is treated as already named, so Bruno is ignored.
TEST(TrailerLines, EnglishInterfaceNamesEnglishLabelsOnly)
{
    LanguageGuard english(AppLanguage::english);
    SummaryContext c;
    c.participants = {QStringLiteral("Person 2"), QStringLiteral("Persona 3")};
    EXPECT_EQ(Summarizer::parseNames(QStringLiteral("Person 2=Hugo; Persona 3=Bruno"), c),
              (Values{{QStringLiteral("Person 2"), QStringLiteral("Hugo")}}));
}
