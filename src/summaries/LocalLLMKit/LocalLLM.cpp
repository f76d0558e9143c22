/*
 * Runs a chat model through llama.cpp, from loading the file to answering requests. Loading
 * happens on a pool thread and hands back an object that owns the model, its context and a serial
 * worker. Requests and test hooks are queued on that worker, so the one context is used by one
 * request at a time, in the order they came. Each request applies the chat template, tokenizes,
 * clears the context's memory and generates; failures come back as values in the future.
 */
#include "summaries/LocalLLMKit/LocalLLM.h"

#include "foundation/AppLanguage.h"
#include "foundation/CoreShare.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "models/WhisperFiles.h"
#include "summaries/LocalLLMKit/LocalLLMGeneration.h"
#include "summaries/LocalLLMKit/ModelProbe.h"

#include <llama.h>

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRandomGenerator>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <string>
#include <vector>

namespace kavu {

// The bytes are made from m_message because the parameter has already been moved from; this needs
// m_message to be declared before m_utf8.
LocalLLMError::LocalLLMError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

namespace {

// Every layer goes to the GPU when there is one; a CPU-only build ignores it.
constexpr int32_t allLayers = 999;

void llamaLog(ggml_log_level level, const char* text, void*)
{
    // llama.cpp reports every tensor at load; only its complaints matter.
    static thread_local ggml_log_level last = GGML_LOG_LEVEL_NONE;
    // A continuation carries no severity of its own and takes that of the message before it: after
    // a warning it is logged, after an info line it is dropped. The level is kept per thread so
    // that messages from two threads don't mix.
    if (level != GGML_LOG_LEVEL_CONT)
        last = level;
    if (last >= GGML_LOG_LEVEL_WARN)
        logWarning(QStringLiteral("llama: ") + QString::fromUtf8(text).trimmed());
}

void prepareLlama()
{
    // One backend load per process, shared with whisper: loading twice
    // registers every device twice.
    loadWhisperBackends();
    // The log callback is global to llama.cpp, so installing it once serves every model.
    static std::once_flag once;
    std::call_once(once, [] { llama_log_set(llamaLog, nullptr); });
    llama_backend_init();
}

// The prompt and reply of one request, through llama.cpp.
class LlamaSteps final : public LocalLLMGeneration::Steps {
public:
    // Borrows the context, vocabulary and sampler, which must outlive this object.
    LlamaSteps(llama_context* context, const llama_vocab* vocab, llama_sampler* sampler,
               std::function<void()> beforeDecode)
        : m_context(context)
        , m_vocab(vocab)
        , m_sampler(sampler)
        , m_beforeDecode(std::move(beforeDecode))
    {
    }

    // Returns llama_decode's own code, where 0 means success. The hook runs before every batch,
    // the point between computations at which the thread count can change.
    int decode(std::span<const int32_t> tokens) override
    {
        if (m_beforeDecode)
            m_beforeDecode();
        // llama_batch_get_one takes a mutable pointer but only reads it.
        auto* data = const_cast<llama_token*>(tokens.data());
        // The batch carries no positions, so llama.cpp continues after the tokens already in the
        // context's memory.
        return llama_decode(m_context, llama_batch_get_one(data, static_cast<int32_t>(tokens.size())));
    }

    // Index -1 samples from the last output of the latest decode, so a decode must come first.
    int32_t sample() override { return llama_sampler_sample(m_sampler, m_context, -1); }
    bool isEndOfGeneration(int32_t token) override { return llama_vocab_is_eog(m_vocab, token); }

    QByteArray piece(int32_t token) override
    {
        QByteArray buffer(64, '\0');
        // A negative result is the size needed: -100 means the piece takes 100 bytes, and the
        // second call gets exactly that. A piece may end in the middle of a UTF-8 character, which
        // is why it is returned as bytes and not as a string.
        int32_t n = llama_token_to_piece(m_vocab, token, buffer.data(), static_cast<int32_t>(buffer.size()), 0, false);
        if (n < 0) {
            buffer.resize(-n);
            n = llama_token_to_piece(m_vocab, token, buffer.data(), static_cast<int32_t>(buffer.size()), 0, false);
        }
        buffer.resize(std::max(n, 0));
        return buffer;
    }

private:
    llama_context* m_context;
    const llama_vocab* m_vocab;
    llama_sampler* m_sampler;
    std::function<void()> m_beforeDecode;
};

using SamplerHandle = std::unique_ptr<llama_sampler, decltype(&llama_sampler_free)>;

} // namespace

// Owns the llama.cpp handles and the worker that uses them. The worker must go first, then the
// context, then the model the context was made from.
struct LocalLLM::Impl {
    llama_model* model = nullptr;
    llama_context* context = nullptr;
    const llama_vocab* vocab = nullptr;
    std::optional<std::string> chatTemplate;

    // Touched only on the worker.
    TestHooks hooks;
    CoreShare cores;
    int threads = 0;

    std::unique_ptr<SerialQueue> worker;

    ~Impl()
    {
        // Pending requests finish while the handles still exist.
        worker.reset();
        if (context)
            llama_free(context);
        if (model)
            llama_model_free(model);
    }

    std::expected<std::string, LocalLLMError> applyTemplate(const QString& system, const QString& user) const;
    std::vector<llama_token> tokenize(const std::string& text) const;
    void useThreads(int count);
    Reply respond(const QString& system, const QString& user, int maxTokens);
};

std::expected<std::string, LocalLLMError> LocalLLM::Impl::applyTemplate(const QString& system,
                                                                         const QString& user) const
{
    const QByteArray systemText = system.toUtf8();
    const QByteArray userText = user.toUtf8();
    const llama_chat_message chat[] = {{"system", systemText.constData()}, {"user", userText.constData()}};
    // Leaves room for the template's markers around the texts: 500 bytes of text get a buffer of
    // 2024.
    std::vector<char> buffer(2 * (systemText.size() + userText.size()) + 1024, '\0');
    const int32_t length = llama_chat_apply_template(chatTemplate ? chatTemplate->c_str() : nullptr, chat, 2, true,
                                                     buffer.data(), static_cast<int32_t>(buffer.size()));
    // A length that reaches the buffer's size is treated as a failure too, not retried with a
    // larger buffer.
    if (length < 1 || length >= static_cast<int32_t>(buffer.size()))
        return std::unexpected(LocalLLMError(tr("El modelo local no tiene una plantilla de chat compatible.")));
    // Repaired like any text, then handed on as UTF-8.
    return QString::fromUtf8(buffer.data(), length).toStdString();
}

std::vector<llama_token> LocalLLM::Impl::tokenize(const std::string& text) const
{
    // One slot per byte plus 16 for added special tokens, so 100 bytes get 116. If tokenizing
    // still fails, the result is an empty list.
    std::vector<llama_token> tokens(text.size() + 16);
    // The last argument makes the template's role markers read as control tokens instead of
    // ordinary text.
    const int32_t n = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                                     static_cast<int32_t>(tokens.size()), true, true);
    tokens.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return tokens;
}

// Sets the count for single tokens and for batches alike, and remembers it so that an unchanged
// count costs no call.
void LocalLLM::Impl::useThreads(int count)
{
    if (count == threads)
        return;
    llama_set_n_threads(context, count, count);
    threads = count;
}

// Runs on the worker only. The template and the budget are checked before the context is touched,
// so a request refused there leaves it as it was.
LocalLLM::Reply LocalLLM::Impl::respond(const QString& system, const QString& user, int maxTokens)
{
    if (hooks.onRequest)
        hooks.onRequest();
    const auto prompt = applyTemplate(system, user);
    if (!prompt)
        return std::unexpected(prompt.error());
    const std::vector<llama_token> tokens = tokenize(*prompt);
    const std::optional<int> budget = LocalLLMGeneration::budget(static_cast<int>(tokens.size()), maxTokens);
    if (!budget)
        return std::unexpected(LocalLLMGeneration::promptTooLongError());

    // Each request stands alone; without this the previous prompt and reply would still be in the
    // context, taking up room and influencing the answer.
    llama_memory_clear(llama_get_memory(context), true);

    // The order matters: top-p narrows the candidates, the temperature reshapes what is left, and
    // the last sampler draws the token. The chain owns the samplers added to it, so freeing it
    // frees all three.
    SamplerHandle sampler(llama_sampler_chain_init(llama_sampler_chain_default_params()), &llama_sampler_free);
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_top_p(0.8f, 1));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_temp(0.3f));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_dist(hooks.seed.value_or(QRandomGenerator::system()->generate())));

    // The threads follow the processors other programs leave free, from
    // the request's start and again as it goes.
    std::function<void()> beforeDecode;
    // A count fixed by the hooks was already applied in setTestHooks(), and it stays put because
    // no recheck is installed.
    if (!hooks.threads) {
        const int preferred = LocalLLMGeneration::threadCount(QThread::idealThreadCount());
        useThreads(cores.threads(preferred));
        beforeDecode = [this, preferred] {
            if (const std::optional<int> count = cores.recheck(preferred))
                useThreads(*count);
        };
    }
    LlamaSteps steps(context, vocab, sampler.get(), std::move(beforeDecode));
    if (!hooks.onTiming)
        return LocalLLMGeneration::generate(steps, tokens, *budget);
    Timing timing;
    Reply reply = LocalLLMGeneration::generate(steps, tokens, *budget, &timing);
    // This is the count in use at the end, which may differ from the one the request started with.
    timing.threads = threads;
    if (reply)
        hooks.onTiming(timing);
    return reply;
}

LocalLLM::LocalLLM()
    : m_impl(std::make_unique<Impl>())
{
}

LocalLLM::~LocalLLM() = default;

// The work blocks, so it runs on a pool thread. Until the object exists, each failing step must
// free by hand what the earlier ones made.
QFuture<LocalLLM::Loaded> LocalLLM::load(const QString& modelPath)
{
    return QtConcurrent::run([modelPath]() -> Loaded {
        const QString fileName = QFileInfo(modelPath).fileName();
        auto loadFailed = [&] {
            return std::unexpected(LocalLLMError(tr("No se pudo cargar el modelo local %1.").arg(fileName)));
        };
        prepareLlama();
        // The file is probed first, and one that fails is never given to the loader.
        if (!probeLlamaModel(modelPath))
            return loadFailed();

        llama_model_params modelParams = llama_model_default_params();
        modelParams.n_gpu_layers = allLayers;
        llama_model* model = llama_model_load_from_file(QFile::encodeName(modelPath).constData(), modelParams);
        if (!model)
            return loadFailed();

        llama_context_params contextParams = llama_context_default_params();
        contextParams.n_ctx = LocalLLMGeneration::contextLength;
        contextParams.n_batch = LocalLLMGeneration::batchSize;
        const int threads = LocalLLMGeneration::threadCount(QThread::idealThreadCount());
        contextParams.n_threads = threads;
        contextParams.n_threads_batch = threads;
        llama_context* context = llama_init_from_model(model, contextParams);
        if (!context) {
            llama_model_free(model);
            return std::unexpected(LocalLLMError(tr("No se pudo crear el contexto del modelo local.")));
        }

        const llama_vocab* vocab = llama_model_get_vocab(model);
        if (!vocab) {
            llama_free(context);
            llama_model_free(model);
            return std::unexpected(LocalLLMError(tr("El modelo local no tiene vocabulario.")));
        }

        // From here the Impl's destructor frees the context and the model.
        std::shared_ptr<LocalLLM> llm(new LocalLLM);
        Impl& impl = *llm->m_impl;
        impl.model = model;
        impl.context = context;
        impl.vocab = vocab;
        impl.threads = threads;
        // Copied into a string of our own; a model without a template leaves it unset.
        if (const char* chatTemplate = llama_model_chat_template(model, nullptr))
            impl.chatTemplate = std::string(chatTemplate);
        impl.worker = std::make_unique<SerialQueue>(QStringLiteral("kavu.localllm"));
        return llm;
    });
}

// Returns at once; the reply arrives through the future when the worker reaches it. The raw Impl
// pointer stays valid because the destructor waits for queued requests before freeing anything.
QFuture<LocalLLM::Reply> LocalLLM::respond(const QString& system, const QString& user, int maxTokens)
{
    auto promise = std::make_shared<QPromise<Reply>>();
    QFuture<Reply> future = promise->future();
    promise->start();
    Impl* impl = m_impl.get();
    impl->worker->async([impl, promise, system, user, maxTokens] {
        promise->addResult(impl->respond(system, user, maxTokens));
        promise->finish();
    });
    return future;
}

void LocalLLM::setTestHooks(TestHooks hooks)
{
    Impl* impl = m_impl.get();
    // Queued like a request, so the hooks apply to requests made after this call and not to those
    // already waiting. Hooks without a thread count restore the default one.
    impl->worker->async([impl, hooks = std::move(hooks)] {
        impl->hooks = hooks;
        impl->useThreads(hooks.threads.value_or(LocalLLMGeneration::threadCount(QThread::idealThreadCount())));
    });
}

} // namespace kavu
