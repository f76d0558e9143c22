// The local model's request loop over a scripted model: the token budget,
// the prompt's batches, the end of a reply and how its bytes become text.
#include "summaries/LocalLLMKit/LocalLLMGeneration.h"

#include <gtest/gtest.h>

#include <QString>

#include <deque>
#include <numeric>
#include <optional>
#include <vector>

using namespace kavu;
using namespace kavu::LocalLLMGeneration;

namespace {

TEST(LocalLLMBudgetTest, PromptLeavesTheContextMinusSixteenAtMostMaxTokens)
{
    struct Case {
        int promptTokens;
        int maxTokens;
        std::optional<int> budget;
    };
    const Case cases[] = {
        {15857, 3000, std::nullopt}, // 511 left
        {15856, 3000, 512},
        {15856, 512, 512},
        {15856, 511, std::nullopt},
        {100, 3000, 3000},
        {100, 20000, 16268},
        {100, 300, std::nullopt}, // a small cap is refused like a long prompt
        {0, 3000, 3000},
        {16368, 3000, std::nullopt},
        {20000, 3000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(budget(c.promptTokens, c.maxTokens), c.budget) << c.promptTokens << " / " << c.maxTokens;
}

TEST(LocalLLMBudgetTest, PromptIsFedInBatchesOf2048)
{
    EXPECT_EQ(batchSizes(5000), (std::vector<int>{2048, 2048, 904}));
    EXPECT_EQ(batchSizes(4096), (std::vector<int>{2048, 2048}));
    EXPECT_EQ(batchSizes(2049), (std::vector<int>{2048, 1}));
    EXPECT_EQ(batchSizes(7), (std::vector<int>{7}));
    EXPECT_TRUE(batchSizes(0).empty());
}

TEST(LocalLLMBudgetTest, ThreadsLeaveTwoProcessorsWithinTwoToEight)
{
    const std::pair<int, int> cases[] = {{1, 2}, {2, 2}, {4, 2}, {5, 3}, {8, 6}, {10, 8}, {64, 8}};
    for (const auto& [ideal, threads] : cases)
        EXPECT_EQ(threadCount(ideal), threads) << ideal;
}

// A model that answers from a script: the tokens to sample, which of them
// end the reply, their bytes, and the code of a chosen decode call.
class ScriptedModel : public Steps {
public:
    static constexpr int32_t end = 0;

    explicit ScriptedModel(std::vector<QByteArray> pieces)
        : m_pieces(std::move(pieces))
    {
    }

    int decode(std::span<const int32_t> tokens) override
    {
        decodes.emplace_back(tokens.begin(), tokens.end());
        if (failingDecode && static_cast<int>(decodes.size()) == *failingDecode)
            return failingCode;
        return 0;
    }

    int32_t sample() override
    {
        ++samples;
        // Tokens are 1 + the index of their piece; after the script, end.
        return samples <= static_cast<int>(m_pieces.size()) ? samples : end;
    }

    bool isEndOfGeneration(int32_t token) override { return token == end; }
    QByteArray piece(int32_t token) override { return m_pieces.at(static_cast<size_t>(token - 1)); }

    std::vector<std::vector<int32_t>> decodes;
    int samples = 0;
    std::optional<int> failingDecode; // 1-based
    int failingCode = 1;

private:
    std::vector<QByteArray> m_pieces;
};

std::vector<int32_t> promptOf(int count)
{
    std::vector<int32_t> prompt(static_cast<size_t>(count));
    std::iota(prompt.begin(), prompt.end(), 1000);
    return prompt;
}

TEST(LocalLLMGenerationTest, PromptBatchesThenOneDecodePerReplyToken)
{
    ScriptedModel model({"Ho", "la", "."});
    const std::vector<int32_t> prompt = promptOf(5000);
    LocalLLM::Timing timing;
    const LocalLLM::Reply reply = generate(model, prompt, 512, &timing);
    ASSERT_TRUE(reply) << reply.error().message().toStdString();
    EXPECT_EQ(*reply, QStringLiteral("Hola."));

    ASSERT_EQ(model.decodes.size(), 6u);
    EXPECT_EQ(model.decodes[0].size(), 2048u);
    EXPECT_EQ(model.decodes[1].size(), 2048u);
    EXPECT_EQ(model.decodes[2].size(), 904u);
    // The batches are the prompt, in order.
    std::vector<int32_t> fed;
    for (int i = 0; i < 3; ++i)
        fed.insert(fed.end(), model.decodes[static_cast<size_t>(i)].begin(), model.decodes[static_cast<size_t>(i)].end());
    EXPECT_EQ(fed, prompt);
    // Each sampled token is fed back; the end token is not.
    EXPECT_EQ(model.decodes[3], (std::vector<int32_t>{1}));
    EXPECT_EQ(model.decodes[4], (std::vector<int32_t>{2}));
    EXPECT_EQ(model.decodes[5], (std::vector<int32_t>{3}));
    EXPECT_EQ(model.samples, 4);
    // The end token is not part of the reply.
    EXPECT_EQ(timing.promptTokens, 5000);
    EXPECT_EQ(timing.replyTokens, 3);
}

TEST(LocalLLMGenerationTest, ReplyStopsAtTheBudget)
{
    ScriptedModel model(std::vector<QByteArray>(600, "a"));
    LocalLLM::Timing timing;
    const LocalLLM::Reply reply = generate(model, promptOf(10), 512, &timing);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 512);
    EXPECT_EQ(model.samples, 512);
    EXPECT_EQ(timing.promptTokens, 10);
    EXPECT_EQ(timing.replyTokens, 512);
}

TEST(LocalLLMGenerationTest, EndTokenFirstGivesAnEmptyReply)
{
    ScriptedModel model({});
    const LocalLLM::Reply reply = generate(model, promptOf(10), 512);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_EQ(model.decodes.size(), 1u);
}

TEST(LocalLLMGenerationTest, BytesAreJoinedBeforeTheyAreReadAsText)
{
    struct Case {
        const char* label;
        std::vector<QByteArray> pieces;
        QString reply;
    };
    const Case cases[] = {
        // "é" and "ñ" split between two tokens, "€" over three.
        {"split characters", {"caf\xC3", "\xA9 y a\xC3", "\xB1o ", "\xE2\x82", "\xAC"}, QStringLiteral("café y año €")},
        // The budget or the model stopped inside a character.
        {"invalid byte", {"a\xFF", "b"}, QStringLiteral("a\uFFFDb")},
        {"white space trimmed", {"\n  ", "Acta\n", "\t \n"}, QStringLiteral("Acta")},
    };
    for (const Case& c : cases) {
        ScriptedModel model(c.pieces);
        const LocalLLM::Reply reply = generate(model, promptOf(3), 512);
        ASSERT_TRUE(reply) << c.label;
        EXPECT_EQ(*reply, c.reply) << c.label;
    }
}

TEST(LocalLLMGenerationTest, CharacterCutAtTheEndBecomesReplacementCharacters)
{
    // The budget or the model stopped two bytes into "€".
    ScriptedModel model({"adi\xC3\xB3s ", "\xE2\x82"});
    const LocalLLM::Reply reply = generate(model, promptOf(3), 512);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->startsWith(QStringLiteral("adiós \uFFFD"))) << reply->toStdString();
    for (QChar c : reply->mid(6))
        EXPECT_EQ(c, QChar(0xFFFD));
}

TEST(LocalLLMGenerationTest, FailedDecodeFailsTheRequestWithItsCode)
{
    struct Case {
        const char* label;
        int failingDecode;
        int code;
    };
    const Case cases[] = {
        {"first prompt batch", 1, 1},
        {"last prompt batch", 3, -3},
        // While generating: what came so far is not a finished reply.
        {"first reply token", 4, 2},
        {"later reply token", 5, 1},
    };
    for (const Case& c : cases) {
        ScriptedModel model({"uno ", "dos ", "tres"});
        model.failingDecode = c.failingDecode;
        model.failingCode = c.code;
        const LocalLLM::Reply reply = generate(model, promptOf(5000), 512);
        ASSERT_FALSE(reply) << c.label;
        EXPECT_EQ(reply.error().message(), QStringLiteral("llama.cpp no pudo procesar el texto (%1).").arg(c.code))
            << c.label;
        EXPECT_EQ(static_cast<int>(model.decodes.size()), c.failingDecode) << c.label;
    }
}

TEST(LocalLLMGenerationTest, LastTokenOfTheBudgetIsNotFedBack)
{
    // Nothing would read it, so its decode cannot fail a full reply.
    ScriptedModel model(std::vector<QByteArray>(600, "a"));
    model.failingDecode = 1 + 512;
    const LocalLLM::Reply reply = generate(model, promptOf(10), 512);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 512);
    EXPECT_EQ(model.decodes.size(), 1u + 511u);
}

} // namespace
