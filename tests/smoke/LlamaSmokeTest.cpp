// The packaged llama.cpp loads, tokenizes, formats chats for and samples
// from a model our generator wrote.
#include "smoke/LibrarySetup.h"

#include "modelgen/LlamaModelWriter.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kavu::modelgen;

namespace {

using Model = std::unique_ptr<llama_model, decltype(&llama_model_free)>;
using Context = std::unique_ptr<llama_context, decltype(&llama_free)>;
using Sampler = std::unique_ptr<llama_sampler, decltype(&llama_sampler_free)>;

// A file the library rejects comes back as an empty pointer rather than an exception, so callers
// test the result with ASSERT_TRUE or EXPECT_FALSE. The returned pointer owns the model and frees
// it.
Model load(const std::filesystem::path& path)
{
    kavu::test::loadBackendsOnce();
    llama_model_params params = llama_model_default_params();
    // No layers are offloaded, so the tests do not depend on a GPU being present.
    params.n_gpu_layers = 0;
    return Model(llama_model_load_from_file(path.c_str(), params), &llama_model_free);
}

Context newContext(llama_model* model)
{
    llama_context_params params = llama_context_default_params();
    // The context has to hold the prompt and the tokens fed back after it. The batch is just as
    // large because sample() decodes the whole prompt in one call, and a batch may not exceed
    // n_batch tokens.
    params.n_ctx = 256;
    params.n_batch = 256;
    params.n_threads = 2;
    params.n_threads_batch = 2;
    return Context(llama_init_from_model(model, params), &llama_free);
}

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text, bool parseSpecial)
{
    // Byte-level BPE gives at most one token per byte when no special tokens are added, so the
    // text's size plus a small reserve is enough room.
    std::vector<llama_token> tokens(text.size() + 8);
    const int32_t n = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                                     static_cast<int32_t>(tokens.size()), false, parseSpecial);
    // A negative count means the buffer was too small. It becomes an empty list, which the
    // callers' size checks then report.
    tokens.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return tokens;
}

std::string detokenize(const llama_vocab* vocab, const std::vector<llama_token>& tokens)
{
    // Room for 16 bytes per token plus 16, so two tokens get 48 bytes. Text that does not fit
    // gives a negative count and ends up as an empty string.
    std::string text(tokens.size() * 16 + 16, '\0');
    // The last flag writes special tokens out as text. Without it "<|im_end|>" would vanish from
    // the result and the round trip of a formatted chat would fail.
    const int32_t n = llama_detokenize(vocab, tokens.data(), static_cast<int32_t>(tokens.size()), text.data(),
                                       static_cast<int32_t>(text.size()), false, true);
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return text;
}

std::string applyTemplate(const char* tmpl, const std::vector<llama_chat_message>& chat)
{
    std::string out(1024, '\0');
    // The true argument appends the opening of an assistant turn, which is where generation
    // continues. The buffer is not grown, so a formatted chat has to fit in 1024 bytes.
    const int32_t n = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, out.data(),
                                                static_cast<int32_t>(out.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Decodes the prompt, then samples `count` tokens with a seeded
// top-p / temperature / dist chain, feeding each back in.
std::vector<llama_token> sample(llama_model* model, const std::vector<llama_token>& prompt, uint32_t seed, int count)
{
    // Each call gets a new context and a new sampler chain, so two runs on one model share no
    // cache or random state and can differ only through their arguments.
    Context ctx = newContext(model);
    if (!ctx)
        return {};
    // The chain takes ownership of the samplers added to it, so freeing the chain frees them and
    // they need no pointers of their own.
    Sampler chain(llama_sampler_chain_init(llama_sampler_chain_default_params()), &llama_sampler_free);
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(0.95f, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(0.8f));
    // This one must come last: the samplers before it only narrow and reweight the candidates,
    // while this one draws the token from what they leave.
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(seed));

    std::vector<llama_token> input = prompt;
    std::vector<llama_token> out;
    for (int i = 0; i < count; ++i) {
        // The batch refers to the storage of input without copying it, so input must stay
        // unchanged until decoding returns. The first round decodes the whole prompt and later
        // rounds a single token, with the context keeping track of positions.
        if (llama_decode(ctx.get(), llama_batch_get_one(input.data(), static_cast<int32_t>(input.size()))) != 0)
            return {};
        // Index -1 reads the logits of the last decoded token.
        const llama_token next = llama_sampler_sample(chain.get(), ctx.get(), -1);
        out.push_back(next);
        input = {next};
    }
    return out;
}

// The log callback and backend are set up once per suite, while each test gets a fixture object
// with its own temporary folder.
class LlamaSmokeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        llama_log_set(kavu::test::warningsOnly, nullptr);
        llama_backend_init();
    }
    static void TearDownTestSuite() { llama_backend_free(); }

    std::filesystem::path write(const LlamaModelSpec& spec, const char* name = "model.gguf")
    {
        const std::filesystem::path path = std::filesystem::path(m_dir.path().toStdString()) / name;
        auto written = writeLlamaModel(path, spec);
        // EXPECT is used because ASSERT needs a function returning void. After a failed write the
        // path is still returned, and the load that follows fails as well.
        EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
        return path;
    }

    // Removed with the fixture, after the models held as locals in the test body have been freed.
    QTemporaryDir m_dir;
};

TEST_F(LlamaSmokeTest, ModelCarriesItsShapesVocabularyAndTemplate)
{
    LlamaModelSpec spec = LlamaModelSpec::tiny();
    spec.nLayer = 3;
    Model model = load(write(spec));
    ASSERT_TRUE(model);

    EXPECT_EQ(llama_model_n_embd(model.get()), spec.nEmbd);
    EXPECT_EQ(llama_model_n_layer(model.get()), 3);
    EXPECT_EQ(llama_model_n_head(model.get()), spec.nHead);
    EXPECT_EQ(llama_model_n_head_kv(model.get()), spec.nHeadKv);
    EXPECT_EQ(llama_model_n_ctx_train(model.get()), spec.nCtx);

    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    EXPECT_EQ(llama_vocab_n_tokens(vocab), llamaBaseVocabularySize());
    EXPECT_EQ(llama_vocab_type(vocab), LLAMA_VOCAB_TYPE_BPE);
    // The string comparison below needs a pointer that is not null, hence ASSERT here. A null name
    // asks for the model's default template.
    ASSERT_NE(llama_model_chat_template(model.get(), nullptr), nullptr);
    EXPECT_STREQ(llama_model_chat_template(model.get(), nullptr), kChatMlTemplate);
    // The ChatML end of turn ends generation.
    EXPECT_TRUE(llama_vocab_is_eog(vocab, llama_vocab_eos(vocab)));
    EXPECT_EQ(detokenize(vocab, {llama_vocab_eos(vocab)}), "<|im_end|>");
}

TEST_F(LlamaSmokeTest, AnyUtf8TextSurvivesTokenizeAndDetokenize)
{
    Model model = load(write(LlamaModelSpec::tiny()));
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    // The last entry spells its accented letters as raw UTF-8 bytes. A hex escape runs on as long
    // as hex digits follow, and the "t" and the space after the escapes end them.
    for (const std::string text : {"the end", "¿Qué tal, Begoña? Sí.", "会议 📅 ok", "  two spaces\n\ttab",
                                   "\xC3\xA9t\xC3\xA9 de 1999"}) {
        const std::vector<llama_token> tokens = tokenize(vocab, text, false);
        ASSERT_FALSE(tokens.empty()) << text;
        EXPECT_EQ(detokenize(vocab, tokens), text);
    }
    // Merges apply: " the" is one token, not four bytes.
    EXPECT_EQ(tokenize(vocab, " the", false).size(), 1u);
}

TEST_F(LlamaSmokeTest, ChatTemplateFormatsChatMlWithSpecialTokens)
{
    Model model = load(write(LlamaModelSpec::tiny()));
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    const std::vector<llama_chat_message> chat = {{"system", "Resume la reunión."}, {"user", "Hola"}};
    const std::string prompt = applyTemplate(llama_model_chat_template(model.get(), nullptr), chat);
    EXPECT_EQ(prompt, "<|im_start|>system\nResume la reunión.<|im_end|>\n"
                      "<|im_start|>user\nHola<|im_end|>\n"
                      "<|im_start|>assistant\n");

    // With special parsing each marker becomes a single token. Without it the same characters are
    // split as ordinary text, so the plain list must come out longer.
    const std::vector<llama_token> special = tokenize(vocab, prompt, true);
    const std::vector<llama_token> plain = tokenize(vocab, prompt, false);
    const std::vector<llama_token> imStart = tokenize(vocab, "<|im_start|>", true);
    ASSERT_EQ(imStart.size(), 1u);
    EXPECT_EQ(special.front(), imStart.front());
    EXPECT_LT(special.size(), plain.size());
    EXPECT_EQ(detokenize(vocab, special), prompt);
}

struct SampleCase {
    const char* label;
    WeightType weights;
    // A lower limit rather than an exact size: the model ends up with the larger of this and the
    // base vocabulary, so 0 means no padding.
    int32_t vocab;
};

// Inherits the fixture's helpers and suite set-up and adds GetParam().
class LlamaSampleTest : public LlamaSmokeTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(LlamaSampleTest, SameSeedSamplesTheSameTokens)
{
    LlamaModelSpec spec = LlamaModelSpec::tiny();
    spec.weights = GetParam().weights;
    spec.nVocab = GetParam().vocab;
    Model model = load(write(spec));
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    EXPECT_EQ(llama_vocab_n_tokens(vocab), std::max(spec.nVocab, llamaBaseVocabularySize()));

    const std::vector<llama_chat_message> chat = {{"user", "¿Qué se decidió en la reunión?"}};
    const std::vector<llama_token> prompt =
        tokenize(vocab, applyTemplate(llama_model_chat_template(model.get(), nullptr), chat), true);
    ASSERT_FALSE(prompt.empty());

    const std::vector<llama_token> first = sample(model.get(), prompt, 42, 12);
    const std::vector<llama_token> again = sample(model.get(), prompt, 42, 12);
    const std::vector<llama_token> other = sample(model.get(), prompt, 7, 12);
    // A failed run returns an empty list, and two empty lists are equal, so the length is checked
    // before the comparison.
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    for (llama_token t : first) {
        EXPECT_GE(t, 0);
        EXPECT_LT(t, llama_vocab_n_tokens(vocab));
    }
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Models, LlamaSampleTest,
                         ::testing::Values(SampleCase{"F32", WeightType::F32, 0},
                                           SampleCase{"F16", WeightType::F16, 0},
                                           SampleCase{"Q8PaddedVocabulary", WeightType::Q8_0, 2048}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LlamaSmokeTest, FilesThatAreNotModelsLoadAsNull)
{
    const std::filesystem::path dir = m_dir.path().toStdString();
    const std::string model = [&] {
        const auto path = write(LlamaModelSpec::tiny());
        std::string bytes(std::filesystem::file_size(path), '\0');
        std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }();
    // The content is an owned string because the cut models are temporaries and contain zero
    // bytes.
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"empty.gguf", ""},
        {"text.gguf", "not a model\n"},
        {"cut-in-header.gguf", model.substr(0, 200)},
        {"cut-in-data.gguf", model.substr(0, model.size() / 2)},
    };
    for (const Case& c : cases) {
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // load() below sees the complete file.
        std::ofstream(dir / c.name, std::ios::binary).write(c.content.data(), static_cast<std::streamsize>(c.content.size()));
        EXPECT_FALSE(load(dir / c.name)) << c.name;
    }
    EXPECT_FALSE(load(dir / "missing.gguf"));
}

TEST_F(LlamaSmokeTest, GeneratorRefusesShapesThatDoNotDivide)
{
    const std::filesystem::path path = std::filesystem::path(m_dir.path().toStdString()) / "bad.gguf";
    LlamaModelSpec heads = LlamaModelSpec::tiny();
    heads.nHead = 3;
    LlamaModelSpec kvHeads = LlamaModelSpec::tiny();
    kvHeads.nHeadKv = 3;
    LlamaModelSpec quantized = LlamaModelSpec::tiny();
    // Q8_0 stores rows in blocks of 32 values, and a feed-forward size of 100 leaves 4 over after
    // three blocks.
    quantized.weights = WeightType::Q8_0;
    quantized.nFf = 100;
    for (const LlamaModelSpec& spec : {heads, kvHeads, quantized})
        EXPECT_FALSE(writeLlamaModel(path, spec).has_value());
}

} // namespace
