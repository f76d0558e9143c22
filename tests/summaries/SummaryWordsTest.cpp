/*
 * Checks the fixed wording and identifiers the summary code relies on: the word sets for both
 * interface languages, the error type, and the engines with their stored strings and display
 * names. Word sets and display names are looked up when called, so a test can switch the language
 * halfway and expect the next call to follow. Stored strings are separate from display names and
 * have to survive a round trip.
 */
#include "summaries/LanguageGuard.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "summaries/SummaryEngine.h"
#include "summaries/SummaryError.h"
#include "summaries/SummaryWords.h"
#include "summaries/Summarizer.h"

#include <gtest/gtest.h>

using namespace kavu;

using test::LanguageGuard;

TEST(SummaryWords, CurrentFollowsTheInterfaceLanguageOnEveryCall)
{
    LanguageGuard guard(AppLanguage::spanish);
    EXPECT_EQ(SummaryWords::current(), SummaryWords::spanish());
    EXPECT_EQ(SummaryWords::current().tasks, QStringLiteral("Tareas"));
    EXPECT_FALSE(SummaryWords::current().isEnglish);

    AppLanguage::setCurrent(AppLanguage::english);
    // Fetched again after the switch, because the point is that a new call sees the new language.
    const SummaryWords& en = SummaryWords::current();
    EXPECT_TRUE(en.isEnglish);
    EXPECT_EQ(en.tasks, QStringLiteral("Action items"));
    // The prompts are Spanish: the output language is named in Spanish.
    EXPECT_EQ(en.languageName, QStringLiteral("inglés"));
    EXPECT_EQ(en.personPrefix(), QStringLiteral("Person "));
}

TEST(SummaryWords, BothSetsAreComplete)
{
    // Both sets are returned by reference, so the loop can hold their addresses and copies
    // nothing.
    for (const SummaryWords* w : {&SummaryWords::spanish(), &SummaryWords::english()}) {
        // The fields are listed by hand. A text field added to SummaryWords is covered here only
        // once it is added to this list too.
        for (const QString* field : {&w->languageName, &w->summary, &w->keyPoints, &w->decisions, &w->tasks, &w->none,
                                     &w->unassigned, &w->nothingInParticular, &w->notMentioned, &w->followUpPrefix,
                                     &w->truncated, &w->previousFollowUp, &w->toConfirm})
            EXPECT_FALSE(field->isEmpty());
    }
    EXPECT_EQ(SummaryWords::spanish().toConfirm, QStringLiteral("Por confirmar"));
    EXPECT_EQ(SummaryWords::english().truncated, QStringLiteral("Summary cut short for length"));
}

TEST(SummaryError, DescriptionIsTheMessageUnchanged)
{
    const SummaryError plain(QStringLiteral("La transcripción está vacía."));
    EXPECT_EQ(plain.localizedDescription(), QStringLiteral("La transcripción está vacía."));
    // what() is compared byte by byte, so the accented letters must come out in the same encoding
    // as this literal.
    EXPECT_STREQ(plain.what(), "La transcripción está vacía.");
    // Usage is optional: an error built from a message alone carries none.
    EXPECT_EQ(plain.usage(), std::nullopt);
    const SummaryError spent(QStringLiteral("x"), ClaudeUsage{1, 1, 0, 0, 1, 0.1});
    EXPECT_EQ(spent.usage()->calls, 1);
}

TEST(SummaryEngine, StoredStringsAndOfferedEngines)
{
    // Vectors compare in order, so this fixes the sequence of the engines as well as which ones
    // exist.
    EXPECT_EQ(allSummaryEngines(),
              (std::vector{SummaryEngine::automatic, SummaryEngine::apple, SummaryEngine::local, SummaryEngine::claude}));
    // Each engine's stored string must parse back to the same engine, or a saved choice would be
    // lost on reading.
    for (SummaryEngine e : allSummaryEngines())
        EXPECT_EQ(summaryEngineFromRawValue(rawValue(e)), e);
    EXPECT_EQ(rawValue(SummaryEngine::automatic), QStringLiteral("auto"));
    // Parsing is exact and case-sensitive. "automatic" is refused because the stored form is
    // "auto", and an unknown string gives no value instead of a default engine.
    for (const char* bad : {"Claude", "LOCAL", "", "automatic"})
        EXPECT_EQ(summaryEngineFromRawValue(QString::fromUtf8(bad)), std::nullopt) << bad;

    // The system's own model does not exist here: never offered, always a reason.
    EXPECT_EQ(offeredSummaryEngines(), (std::vector{SummaryEngine::automatic, SummaryEngine::local, SummaryEngine::claude}));
    EXPECT_EQ(Summarizer::appleUnavailableReason(), QStringLiteral("El modelo del sistema no está disponible en Linux."));
}

TEST(SummaryEngine, DisplayNamesInBothLanguages)
{
    LanguageGuard guard(AppLanguage::spanish);
    EXPECT_EQ(displayName(SummaryEngine::local), QStringLiteral("Modelo local · Qwen3 4B Instruct (2.5 GB)"));
    EXPECT_EQ(displayName(SummaryEngine::claude), QStringLiteral("En la nube (recomendado)"));
    EXPECT_EQ(displayName(SummaryEngine::automatic), QStringLiteral("Automático (modelo local)"));
    // Only the descriptive words change with the language; the model name and size read the same
    // in both.
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_EQ(displayName(SummaryEngine::local), QStringLiteral("Local model · Qwen3 4B Instruct (2.5 GB)"));
    EXPECT_EQ(displayName(SummaryEngine::claude), QStringLiteral("In the cloud (recommended)"));
}
