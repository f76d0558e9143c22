/*
 * Pins the foundation text helpers with exact outputs: name normalizing, whitespace collapsing,
 * timestamps, character counting and trimming. Each test stands alone and shares no state with the
 * others.
 */
#include "foundation/NormalizedName.h"
#include "foundation/Timestamp.h"

#include <gtest/gtest.h>

using namespace kavu;

TEST(NormalizedName, PinnedOutputs)
{
    // Stored keys depend on these exact outputs.
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {"  Reunión   Semanal ", "reunion semanal"},
        {"ÁRBOL\tDE\nNAVIDAD", "arbol de navidad"},
        {QString::fromUtf8("Cafe\u0301 con leche"), "cafe con leche"},      // combining accent
        {QString::fromUtf8("Café con leche"), "cafe con leche"},            // precomposed
        {"Straße", "straße"},                                              // simple case folding
        {"Niño #1", "nino #1"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizedName(c.in), c.out) << c.in.toStdString();
}

TEST(NormalizedName, CollapseKeepsCaseAndAccents)
{
    EXPECT_EQ(collapseWhitespace("  Él\n\n dijo   sí "), QString::fromUtf8("Él dijo sí"));
}

TEST(Timestamp, FormatsBelowAndAboveOneHour)
{
    struct Case { double seconds; const char* text; };
    // Fractions are cut, not rounded: 3599.9 stays 59:59. Hours appear from 3600 on and are not
    // padded, while minutes and seconds keep two digits: 3725.4 gives 1:02:05.
    const Case cases[] = {
        {0, "00:00"}, {65.9, "01:05"}, {3599.9, "59:59"}, {3600, "1:00:00"},
        {37230, "10:20:30"}, {3725.4, "1:02:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTimestamp(c.seconds), c.text) << c.seconds;
}

#include "foundation/TextUnits.h"

TEST(TextUnits, CountsAndCutsUserPerceivedCharacters)
{
    // Eight UTF-16 units but four characters: the accent joins its e and the skin tone its thumb,
    // so a cut at 2 must split neither pair.
    const QString text = QString::fromUtf8("e\u0301👍🏽ab"); // é as two code points, a skin-toned emoji
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(firstGraphemes(text, 2), QString::fromUtf8("e\u0301👍🏽"));
    EXPECT_EQ(firstGraphemes(text, 10), text);
    EXPECT_EQ(firstGraphemes(text, 0), "");
    EXPECT_EQ(graphemeCount(""), 0);
}

TEST(TextUnits, TrimCharactersOnlyAtTheEnds)
{
    // The second argument is a set of single characters, not a prefix: mixed runs go from both
    // ends up to the first character outside it.
    EXPECT_EQ(trimCharacters("**_Irene._**", u"*_."), "Irene");
    EXPECT_EQ(trimCharacters("a*b", u"*"), "a*b");
    EXPECT_EQ(trimCharacters("***", u"*"), "");
}
