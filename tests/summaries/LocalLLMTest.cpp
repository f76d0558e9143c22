// The local model over llama.cpp on small generated models: loading and its
// failures, replies formatted with the model's template and sampled as a
// bare llama.cpp loop would, and requests served on the model's own thread.
#include "summaries/LocalLLMKit/LocalLLM.h"

#include "modelgen/LlamaModelWriter.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace kavu;
using namespace kavu::modelgen;

namespace {

template <class T>
T wait(QFuture<T> future)
{
    const QDeadlineTimer deadline(120'000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(future.isFinished()) << "timed out";
    future.waitForFinished();
    return future.result();
}

constexpr uint32_t kSeed = 42;
// Several spinning threads on a tiny model crawl on a busy machine, and the
// thread count changes the arithmetic, so every run here uses one.
constexpr int kThreads = 1;
const QString kSystem = QStringLiteral("Eres un asistente que resume reuniones.");
const QString kUser = QStringLiteral("Resume: hablamos del presupuesto de 2026 y de las vacaciones.");

// The same request as a plain llama.cpp loop: ChatML by hand, the same
// context, sampler chain and seed. Stops at an end token or after `limit`.
std::string referenceReply(const std::string& path, const std::string& prompt, uint32_t seed, int limit)
{
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    llama_model* model = llama_model_load_from_file(path.c_str(), modelParams);
    if (!model)
        return "<no model>";
    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = 16384;
    contextParams.n_batch = 2048;
    contextParams.n_threads = kThreads;
    contextParams.n_threads_batch = kThreads;
    llama_context* context = llama_init_from_model(model, contextParams);
    const llama_vocab* vocab = llama_model_get_vocab(model);

    std::vector<llama_token> tokens(prompt.size() + 16);
    tokens.resize(static_cast<size_t>(llama_tokenize(vocab, prompt.data(), static_cast<int32_t>(prompt.size()),
                                                     tokens.data(), static_cast<int32_t>(tokens.size()), true, true)));
    llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(chain, llama_sampler_init_top_p(0.8f, 1));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(0.3f));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(seed));

    std::string reply;
    std::vector<llama_token> input = tokens;
    for (int i = 0; i < limit; ++i) {
        if (llama_decode(context, llama_batch_get_one(input.data(), static_cast<int32_t>(input.size()))) != 0)
            break;
        const llama_token next = llama_sampler_sample(chain, context, -1);
        if (llama_vocab_is_eog(vocab, next))
            break;
        char piece[256];
        const int32_t n = llama_token_to_piece(vocab, next, piece, sizeof piece, 0, false);
        reply.append(piece, static_cast<size_t>(std::max(n, 0)));
        input = {next};
    }
    llama_sampler_free(chain);
    llama_free(context);
    llama_model_free(model);
    return reply;
}

LocalLLM::TestHooks hooks(uint32_t seed, std::function<void()> onRequest = {})
{
    LocalLLM::TestHooks hooks;
    hooks.seed = seed;
    hooks.threads = kThreads;
    hooks.onRequest = std::move(onRequest);
    return hooks;
}

std::string chatMl(const QString& system, const QString& user)
{
    return "<|im_start|>system\n" + system.toStdString() + "<|im_end|>\n<|im_start|>user\n" + user.toStdString()
        + "<|im_end|>\n<|im_start|>assistant\n";
}

class LocalLLMTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_model = write(tinySpec(), "tiny.gguf");
        LlamaModelSpec untemplated = tinySpec();
        untemplated.withChatTemplate = false;
        s_untemplated = write(untemplated, "untemplated.gguf");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static LlamaModelSpec tinySpec()
    {
        LlamaModelSpec spec = LlamaModelSpec::tiny();
        spec.nCtx = 16384; // as long as the context we make
        return spec;
    }

    static QString write(const LlamaModelSpec& spec, const char* name)
    {
        const QString path = s_dir->filePath(QString::fromLatin1(name));
        const auto written = writeLlamaModel(path.toStdString(), spec);
        EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
        return path;
    }

    static std::shared_ptr<LocalLLM> loaded(const QString& path)
    {
        LocalLLM::Loaded result = wait(LocalLLM::load(path));
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message().toStdString());
        if (!result)
            return nullptr;
        (*result)->setTestHooks(hooks(kSeed));
        return *result;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_model;
    static inline QString s_untemplated;
};

TEST_F(LocalLLMTest, ReplyIsWhatABareLlamaLoopSamplesWithTheSameSeed)
{
    std::shared_ptr<LocalLLM> llm = loaded(s_model);
    ASSERT_TRUE(llm);
    const LocalLLM::Reply reply = wait(llm->respond(kSystem, kUser, 512));
    ASSERT_TRUE(reply) << reply.error().message().toStdString();

    const std::string expected = referenceReply(s_model.toStdString(), chatMl(kSystem, kUser), kSeed, 512);
    EXPECT_EQ(*reply, QString::fromUtf8(expected).trimmed());
    // A random model still says something with this seed, so the
    // comparison is not between two empty replies.
    EXPECT_FALSE(reply->isEmpty());

    // Nothing carries over between requests: the same seed answers the same
    // again, another seed otherwise.
    EXPECT_EQ(wait(llm->respond(kSystem, kUser, 512)).value_or(QString()), *reply);
    llm->setTestHooks(hooks(7));
    EXPECT_NE(wait(llm->respond(kSystem, kUser, 512)).value_or(QString()), *reply);
}

TEST_F(LocalLLMTest, ModelWithoutTemplateIsFormattedByTheLibrarysDefault)
{
    // llama.cpp formats ChatML when given no template, so the same weights
    // answer the same with or without the template in the file.
    std::shared_ptr<LocalLLM> plain = loaded(s_untemplated);
    std::shared_ptr<LocalLLM> templated = loaded(s_model);
    ASSERT_TRUE(plain && templated);
    const LocalLLM::Reply withoutTemplate = wait(plain->respond(kSystem, kUser, 512));
    ASSERT_TRUE(withoutTemplate) << withoutTemplate.error().message().toStdString();
    EXPECT_EQ(*withoutTemplate, wait(templated->respond(kSystem, kUser, 512)).value_or(QString()));
}

TEST_F(LocalLLMTest, RequestsRunOneAfterAnotherOnTheModelsOwnThread)
{
    std::shared_ptr<LocalLLM> llm = loaded(s_model);
    ASSERT_TRUE(llm);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    llm->setTestHooks(hooks(kSeed, [&] {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }));

    std::vector<QFuture<LocalLLM::Reply>> futures;
    for (int i = 0; i < 3; ++i)
        futures.push_back(llm->respond(kSystem, kUser + QString::number(i), 512));
    std::vector<QString> replies;
    for (auto& future : futures) {
        const LocalLLM::Reply reply = wait(future);
        ASSERT_TRUE(reply);
        replies.push_back(*reply);
    }

    std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), 1u);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    // Each request was served as if alone.
    for (int i = 0; i < 3; ++i) {
        const std::string expected =
            referenceReply(s_model.toStdString(), chatMl(kSystem, kUser + QString::number(i)), kSeed, 512);
        EXPECT_EQ(replies[static_cast<size_t>(i)], QString::fromUtf8(expected).trimmed()) << i;
    }
}

TEST_F(LocalLLMTest, RequestsPendingWhenTheModelIsDroppedStillFinish)
{
    std::shared_ptr<LocalLLM> llm = loaded(s_model);
    ASSERT_TRUE(llm);
    QFuture<LocalLLM::Reply> first = llm->respond(kSystem, kUser, 512);
    QFuture<LocalLLM::Reply> second = llm->respond(kSystem, kUser, 512);
    llm.reset();
    EXPECT_TRUE(wait(first).has_value());
    EXPECT_TRUE(wait(second).has_value());
}

TEST_F(LocalLLMTest, PromptThatLeavesTooFewTokensFailsAndTheModelGoesOn)
{
    std::shared_ptr<LocalLLM> llm = loaded(s_model);
    ASSERT_TRUE(llm);
    // One token per character in this vocabulary: 16000 of them with the
    // template's own leave less than 512 of the 16368.
    const QString longUser(16000, QLatin1Char('x'));
    const LocalLLM::Reply tooLong = wait(llm->respond(kSystem, longUser, 3000));
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().message(), QStringLiteral("El fragmento es demasiado largo para el modelo local."));
    // A cap below 512 is refused the same way.
    EXPECT_FALSE(wait(llm->respond(kSystem, kUser, 511)));
    EXPECT_TRUE(wait(llm->respond(kSystem, kUser, 512)));
}

TEST_F(LocalLLMTest, FilesLlamaCannotUseFailToLoadWithoutHarm)
{
    QFile model(s_model);
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray bytes = model.readAll();

    LlamaModelSpec unknownTokenizer = tinySpec();
    unknownTokenizer.tokenizerModel = "no-such-tokenizer";
    // Loads, but its tokenizer aborts the process on the first character
    // it has to spell in bytes: these tokens have no byte tokens of its kind.
    LlamaModelSpec sentencePiece = tinySpec();
    sentencePiece.tokenizerModel = "llama";
    LlamaModelSpec shortTypes = tinySpec();
    shortTypes.tokenTypeCount = 10;
    LlamaModelSpec noTypes = tinySpec();
    noTypes.tokenTypeCount = 0;

    struct Case {
        QString name;
        std::optional<QByteArray> content; // none: write `spec`
        LlamaModelSpec spec;
    };
    const Case cases[] = {
        {QStringLiteral("text.gguf"), QByteArray("not a model\n"), {}},
        {QStringLiteral("empty.gguf"), QByteArray(), {}},
        {QStringLiteral("cut-header.gguf"), bytes.left(300), {}},
        {QStringLiteral("cut-weights.gguf"), bytes.left(bytes.size() * 2 / 3), {}},
        {QStringLiteral("unknown-tokenizer.gguf"), std::nullopt, unknownTokenizer},
        {QStringLiteral("sentencepiece-without-bytes.gguf"), std::nullopt, sentencePiece},
        {QStringLiteral("short-token-types.gguf"), std::nullopt, shortTypes},
        {QStringLiteral("empty-token-types.gguf"), std::nullopt, noTypes},
    };
    for (const Case& c : cases) {
        const QString path = s_dir->filePath(c.name);
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        } else {
            write(c.spec, c.name.toLatin1().constData());
        }
        const LocalLLM::Loaded result = wait(LocalLLM::load(path));
        ASSERT_FALSE(result) << c.name.toStdString();
        EXPECT_EQ(result.error().message(), QStringLiteral("No se pudo cargar el modelo local %1.").arg(c.name));
    }

    const LocalLLM::Loaded missing = wait(LocalLLM::load(s_dir->filePath(QStringLiteral("missing.gguf"))));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), QStringLiteral("No se pudo cargar el modelo local missing.gguf."));
    EXPECT_STREQ(missing.error().what(), "No se pudo cargar el modelo local missing.gguf.");

    // This process is still here, and a good file still loads.
    EXPECT_TRUE(loaded(s_model));
}

} // namespace
