#include "transcription/WhisperText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace kavu;
using namespace kavu::WhisperText;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(WhisperText, WordsFromTokens)
{
    EXPECT_EQ(words({{" Hol", 1.0, 1.2}, {"a", 1.2, 1.4}, {" mundo", 1.5, 2.0}}),
              (std::vector<WhisperWord>{{1.0, 1.4, u8(" Hola")}, {1.5, 2.0, u8(" mundo")}}));
    // "ñ" split across two tokens is decoded whole.
    EXPECT_EQ(words({{" Espa\xC3", 0, 1}, {"\xB1" "a", 1, 2}}), (std::vector<WhisperWord>{{0, 2, u8(" España")}}));
    // Bytes that end inside a character: a replacement character, kept.
    EXPECT_EQ(words({{" caf\xC3", 0, 1}}), (std::vector<WhisperWord>{{0, 1, u8(" caf\xEF\xBF\xBD")}}));
    // Blank words go; a line break is no blank; an end before its start is
    // raised to it; a first token without a space starts the word.
    EXPECT_EQ(words({{"Ya", 3, 2}, {" ", 4, 5}, {" \t", 5, 6}, {" \n", 6, 7}}),
              (std::vector<WhisperWord>{{3, 3, u8("Ya")}, {6, 7, u8(" \n")}}));
    EXPECT_TRUE(words({}).empty());
}

std::vector<float> constant(size_t count, float value)
{
    return std::vector<float>(count, value);
}

TEST(WhisperText, SpeechEnergy)
{
    EXPECT_FALSE(hasSpeechEnergy(constant(16000, 0.0039f), 0, 1));
    EXPECT_TRUE(hasSpeechEnergy(constant(16000, 0.0041f), 0, 1));

    // A short segment is measured over 0.5 s from its start: silence for
    // 0.1 s, then loud.
    std::vector<float> samples = constant(1600, 0);
    samples.resize(16000, 0.1f);
    EXPECT_TRUE(hasSpeechEnergy(samples, 0, 0.1));
    // …but never past the track's end.
    std::vector<float> quietEnd = constant(16000, 0.1f);
    std::fill(quietEnd.end() - 1600, quietEnd.end(), 0.0f);
    EXPECT_FALSE(hasSpeechEnergy(quietEnd, 0.9, 0.95));
    // Starting after the track: nothing to measure.
    EXPECT_FALSE(hasSpeechEnergy(samples, 2, 3));
    EXPECT_FALSE(hasSpeechEnergy({}, 0, 1));
}

TEST(WhisperText, KnownHallucinations)
{
    struct Case {
        const char* text;
        bool hallucination;
    } cases[] = {
        {"[Música]", true},
        {"*", true},
        {"()", true},
        {"  (Aplausos)  ", true},
        {"*risas]", true},
        {"(risas) y luego (aplausos)", false},
        {"Gracias por ver el video", true},
        {"Gracias por ver.", true},
        {"Gracias por verlo", false},
        {"Bueno, quería decir gracias por ver esto con calma hoy mismo", false}, // 60 characters
        {"Subtítulos realizados por Amara.org", true},
        {"Subtítulos realizados por la comunidad de Amara.org", false}, // 26 longer than its phrases
        {"Thanks for watching!", true},
        {"suscri\xCC\x81" "bete al canal", true}, // decomposed accent
        {"Hola a todos", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isKnownHallucination(u8(c.text)), c.hallucination) << c.text;
}

TEST(WhisperText, SegmentFilterDropsSilenceHallucinationsAndRepeats)
{
    std::vector<float> samples = constant(16000 * 20, 0.1f);
    std::fill(samples.begin() + 16000 * 18, samples.end(), 0.0f); // last 2 s silent
    SegmentFilter filter(samples);
    auto keep = [&](double start, const char* text) {
        return filter.keep(WhisperSegment{start, start + 1, u8(text), {}});
    };
    // Short texts repeat freely.
    EXPECT_TRUE(keep(0, "Sí."));
    EXPECT_TRUE(keep(1, "Sí."));
    EXPECT_TRUE(keep(2, "Sí."));
    // 13 characters or more: not within the last three kept.
    EXPECT_TRUE(keep(3, "Muchas gracias a todos."));
    EXPECT_FALSE(keep(4, "Muchas gracias a todos."));
    EXPECT_TRUE(keep(5, "Primera frase distinta."));
    EXPECT_TRUE(keep(6, "Segunda frase distinta."));
    EXPECT_TRUE(keep(7, "Tercera frase distinta."));
    EXPECT_TRUE(keep(8, "Muchas gracias a todos."));
    // Dropped segments do not count among the last three.
    EXPECT_FALSE(keep(9, "[Música]"));
    EXPECT_FALSE(keep(18.5, "Texto en pleno silencio."));
    EXPECT_FALSE(keep(10, ""));
    EXPECT_EQ(graphemeCount(u8("cancio\xCC\x81n")), 7); // c a n c i ó n
}

} // namespace
