// Times the local model wrapper on a generated model of about a billion
// weights (Q8_0, random), then a bare llama.cpp loop with the same context,
// batches, threads and sampler chain, then llama.cpp's llama-bench with the
// same prompt length, reply length, batch and threads on the same file, and
// prints tokens per second of each and the wrapper's ratio to both.
// With a load, the wrapper answers once more beside that many busy cores
// (see support/CpuLoad.h), as during a call, with its time as a ratio to its
// best run on the idle machine.
// With the model "tiny" (a few thousand weights) the model's own work is
// next to nothing, so the per-token work around it shows. With one thread,
// no thread spins waiting on another, so on a busy machine the processor
// time compares the work itself.
//   local_llm [prompt characters, default 1500] [runs, default 2] [load, default none] [model: 1b or tiny, default 1b]
//             [threads, default the wrapper's own choice] [only: wrapper or bare]
// "only" runs that side alone and no llama-bench: two such processes side by
// side, one a core, meet the same load.
#include "modelgen/LlamaModelWriter.h"
#include "models/WhisperFiles.h"
#include "support/CpuLoad.h"
#include "support/Measures.h"
#include "summaries/LocalLLMKit/LocalLLM.h"
#include "summaries/LocalLLMKit/LocalLLMGeneration.h"

#include <llama.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace kavu;

namespace {

// Meeting-like Spanish text of about `characters` characters; this model's
// vocabulary spells most of it byte by byte.
QString meetingText(int characters)
{
    const QString sentence = QStringLiteral("María propone revisar el presupuesto del segundo trimestre antes del "
                                            "viernes y Jorge se encarga de enviar el acta al equipo. ");
    QString text;
    while (text.size() < characters)
        text += sentence;
    return text.left(characters);
}

struct Speeds {
    double prompt = 0; // tokens per second
    double reply = 0;
    double cpu = 0;    // the process's processor seconds for the request, every thread
};

// llama-bench's average speeds for one prompt-only and one reply-only test.
std::optional<Speeds> llamaBench(const QString& model, int promptTokens, int replyTokens, int threads, int runs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("llama-bench"));
    if (program.isEmpty()) {
        std::fprintf(stderr, "llama-bench not found (package llama.cpp-tools)\n");
        return std::nullopt;
    }
    QProcess bench;
    bench.setProcessChannelMode(QProcess::SeparateChannels);
    bench.start(program, {QStringLiteral("-m"), model, QStringLiteral("-p"), QString::number(promptTokens),
                          QStringLiteral("-n"), QString::number(replyTokens), QStringLiteral("-b"),
                          QString::number(LocalLLMGeneration::batchSize), QStringLiteral("-t"), QString::number(threads),
                          QStringLiteral("-ngl"), QStringLiteral("999"), QStringLiteral("-r"), QString::number(runs),
                          QStringLiteral("-o"), QStringLiteral("json")});
    if (!bench.waitForFinished(-1) || bench.exitCode() != 0) {
        std::fprintf(stderr, "llama-bench failed:\n%s\n", bench.readAllStandardError().constData());
        return std::nullopt;
    }
    Speeds speeds;
    for (const QJsonValue& test : QJsonDocument::fromJson(bench.readAllStandardOutput()).array()) {
        const QJsonObject o = test.toObject();
        if (o.value(QStringLiteral("n_prompt")).toInt() > 0)
            speeds.prompt = o.value(QStringLiteral("avg_ts")).toDouble();
        else if (o.value(QStringLiteral("n_gen")).toInt() > 0)
            speeds.reply = o.value(QStringLiteral("avg_ts")).toDouble();
    }
    return speeds;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The loop every llama.cpp example runs: the same chat formatted with the
// model's template, the prompt in batches, then one token at a time through
// the same sampler chain.
std::optional<Speeds> bareLoop(const QString& model, const QString& system, const QString& user, int replyTokens,
                               int threads)
{
    // The backends as an example loads them; once a process, as the wrapper does.
    loadWhisperBackends();
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 999;
    llama_model* m = llama_model_load_from_file(model.toLocal8Bit().constData(), modelParams);
    if (!m)
        return std::nullopt;
    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = LocalLLMGeneration::contextLength;
    contextParams.n_batch = LocalLLMGeneration::batchSize;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    llama_context* context = llama_init_from_model(m, contextParams);
    const llama_vocab* vocab = llama_model_get_vocab(m);
    llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(chain, llama_sampler_init_top_p(0.8f, 1));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(0.3f));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(1));

    const QByteArray systemText = system.toUtf8();
    const QByteArray userText = user.toUtf8();
    const llama_chat_message chat[] = {{"system", systemText.constData()}, {"user", userText.constData()}};
    std::string text(static_cast<size_t>(2 * (systemText.size() + userText.size()) + 1024), '\0');
    text.resize(static_cast<size_t>(std::max(0, llama_chat_apply_template(llama_model_chat_template(m, nullptr), chat, 2,
                                                                          true, text.data(),
                                                                          static_cast<int32_t>(text.size())))));
    std::vector<llama_token> prompt(text.size() + 16);
    prompt.resize(static_cast<size_t>(std::max(0, llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()),
                                                                 prompt.data(), static_cast<int32_t>(prompt.size()),
                                                                 true, true))));
    const int promptTokens = static_cast<int>(prompt.size());

    Speeds speeds;
    const double cpu = bench::processSeconds();
    Clock::time_point start = Clock::now();
    for (size_t at = 0; at < prompt.size(); at += LocalLLMGeneration::batchSize) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(LocalLLMGeneration::batchSize, prompt.size() - at));
        llama_decode(context, llama_batch_get_one(prompt.data() + at, n));
    }
    speeds.prompt = promptTokens / secondsSince(start);
    start = Clock::now();
    for (int i = 0; i < replyTokens; ++i) {
        llama_token next = llama_sampler_sample(chain, context, -1);
        if (i + 1 < replyTokens)
            llama_decode(context, llama_batch_get_one(&next, 1));
    }
    speeds.reply = replyTokens / secondsSince(start);
    speeds.cpu = bench::processSeconds() - cpu;
    llama_sampler_free(chain);
    llama_free(context);
    llama_model_free(m);
    return speeds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int characters = argc > 1 ? std::atoi(argv[1]) : 1500;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 2);
    const int load = argc > 3 ? std::atoi(argv[3]) : 0;
    const bool tiny = argc > 4 && QByteArray(argv[4]) == "tiny";
    const QByteArray only = argc > 6 ? QByteArray(argv[6]) : QByteArray();
    const bool wrapperRuns = only != "bare";
    const bool bareRuns = only != "wrapper";
    // Without a count the wrapper picks its own, as in the product: fewer
    // where other programs keep processors busy. The bare loop and
    // llama-bench take the idle machine's count.
    const std::optional<int> chosen = argc > 5 ? std::optional<int>(std::max(1, std::atoi(argv[5]))) : std::nullopt;
    const int threads = chosen.value_or(LocalLLMGeneration::threadCount(QThread::idealThreadCount()));

    QTemporaryDir folder;
    const QString modelPath = folder.filePath(tiny ? QStringLiteral("llama-tiny-random.gguf")
                                                   : QStringLiteral("llama-1b-random-q8_0.gguf"));
    const auto started = std::chrono::steady_clock::now();
    if (auto written = modelgen::writeLlamaModel(
            modelPath.toStdString(), tiny ? modelgen::LlamaModelSpec::tiny() : modelgen::LlamaModelSpec::oneBillion());
        !written) {
        std::fprintf(stderr, "model: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("model generated in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

    // The bare loop alone keeps llama.cpp's log to its complaints, as the
    // wrapper does: its every-tensor report would be timed too.
    if (!wrapperRuns)
        llama_log_set([](ggml_log_level level, const char* text, void*) {
            if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR)
                std::fputs(text, stderr);
        }, nullptr);
    std::shared_ptr<LocalLLM> llm;
    std::mutex lock;
    std::vector<LocalLLM::Timing> timings;
    if (wrapperRuns) {
        LocalLLM::Loaded loaded = LocalLLM::load(modelPath).result();
        if (!loaded) {
            std::fprintf(stderr, "load: %s\n", loaded.error().what());
            return 1;
        }
        llm = *loaded;
        llm->setTestHooks({1, chosen, {}, [&](const LocalLLM::Timing& t) {
                               std::lock_guard guard(lock);
                               timings.push_back(t);
                           }});
    }

    // The wrapper and the bare loop take turns, so that a change in the
    // machine's load falls on both. Each run's processor time (every thread
    // of the process) counts what a busy machine's wall time hides.
    const QString system = QStringLiteral("Eres un asistente que resume reuniones.");
    const QString user = meetingText(characters);
    Speeds ours;
    Speeds bare;
    int promptTokens = 0;
    int replyTokens = 0;
    for (int i = 0; i < runs; ++i) {
        LocalLLM::Timing t;
        t.replyTokens = LocalLLMGeneration::minimumBudget;
        if (wrapperRuns) {
            const double cpu = bench::processSeconds();
            const LocalLLM::Reply reply = llm->respond(system, user, LocalLLMGeneration::minimumBudget).result();
            const double wrapperCpu = bench::processSeconds() - cpu;
            if (!reply) {
                std::fprintf(stderr, "respond: %s\n", reply.error().what());
                return 1;
            }
            {
                std::lock_guard guard(lock);
                t = timings.back();
            }
            std::printf("wrapper run %d:   %d prompt tokens in %.2f s, %d reply tokens in %.2f s, %.2f s processor time, "
                        "%d threads at the end\n",
                        i + 1, t.promptTokens, t.promptSeconds, t.replyTokens, t.replySeconds, wrapperCpu, t.threads);
            // The best of the runs: the first also pages the model in.
            promptTokens = t.promptTokens;
            replyTokens = std::max(replyTokens, t.replyTokens);
            ours.prompt = std::max(ours.prompt, t.promptTokens / t.promptSeconds);
            if (t.replyTokens > 1)
                ours.reply = std::max(ours.reply, t.replyTokens / t.replySeconds);
            ours.cpu = i == 0 ? wrapperCpu : std::min(ours.cpu, wrapperCpu);
        }
        if (!bareRuns)
            continue;

        // The same counts as the wrapper's run.
        const auto run = bareLoop(modelPath, system, user, std::max(t.replyTokens, 1), threads);
        if (!run) {
            std::fprintf(stderr, "bare loop: the model did not load\n");
            return 1;
        }
        bare.prompt = std::max(bare.prompt, run->prompt);
        bare.reply = std::max(bare.reply, run->reply);
        bare.cpu = i == 0 ? run->cpu : std::min(bare.cpu, run->cpu);
        std::printf("bare loop run %d: %.1f and %.1f tokens per second, %.2f s processor time\n", i + 1, run->prompt,
                    run->reply, run->cpu);
    }
    std::printf("wrapper: %d prompt tokens, %d reply tokens, %d threads, best of %d runs\n", promptTokens, replyTokens,
                threads, runs);
    if (!only.isEmpty())
        return 0;
    std::optional<LocalLLM::Timing> underLoad;
    QString loadName;
    if (load > 0) {
        bench::CpuLoad busy(load);
        if (!busy.started()) {
            std::fprintf(stderr, "the load did not start\n");
            return 1;
        }
        loadName = busy.what();
        const LocalLLM::Reply reply = llm->respond(system, user, LocalLLMGeneration::minimumBudget).result();
        if (!reply) {
            std::fprintf(stderr, "respond: %s\n", reply.error().what());
            return 1;
        }
        std::lock_guard guard(lock);
        underLoad = timings.back();
    }
    llm.reset();

    const auto theirs = llamaBench(modelPath, promptTokens, std::max(replyTokens, 1), threads, runs);
    if (!theirs)
        return 1;
    std::printf("%-20s %9s %9s %12s %10s %12s\n", "tokens per second", "wrapper", "bare loop", "llama-bench",
                "÷ bare", "÷ llama-bench");
    auto row = [](const char* label, double ours, double bare, double theirs) {
        std::printf("%-20s %9.1f %9.1f %12.1f %10.2f %12.2f\n", label, ours, bare, theirs, ours / bare, ours / theirs);
    };
    row("prompt processing", ours.prompt, bare.prompt, theirs->prompt);
    row("generation", ours.reply, bare.reply, theirs->reply);
    std::printf("%-20s %8.2fs %8.2fs %12s %10.2f\n", "processor time", ours.cpu, bare.cpu, "", bare.cpu / ours.cpu);
    if (underLoad) {
        // The idle speeds over the same tokens.
        const double idleSeconds = underLoad->promptTokens / ours.prompt + underLoad->replyTokens / std::max(ours.reply, 1e-9);
        const double busySeconds = underLoad->promptSeconds + underLoad->replySeconds;
        std::printf("wrapper beside %s: %.2f s for the reply (prompt %.2f s, reply %.2f s, %d threads at the end), "
                    "%.2f times the idle run\n",
                    qPrintable(loadName), busySeconds, underLoad->promptSeconds, underLoad->replySeconds,
                    underLoad->threads, busySeconds / idleSeconds);
    }
    return 0;
}
