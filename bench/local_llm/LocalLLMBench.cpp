// Times the local model wrapper on a generated model of about a billion
// weights (Q8_0, random), then runs llama.cpp's llama-bench with the same
// prompt length, reply length, batch and threads on the same file, and
// prints tokens per second of both and their ratio.
//   local_llm [prompt characters, default 1500] [runs, default 2]
#include "modelgen/LlamaModelWriter.h"
#include "summaries/LocalLLMKit/LocalLLM.h"
#include "summaries/LocalLLMKit/LocalLLMGeneration.h"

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int characters = argc > 1 ? std::atoi(argv[1]) : 1500;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 2);
    const int threads = LocalLLMGeneration::threadCount(QThread::idealThreadCount());

    QTemporaryDir folder;
    const QString modelPath = folder.filePath(QStringLiteral("llama-1b-random-q8_0.gguf"));
    const auto started = std::chrono::steady_clock::now();
    if (auto written = modelgen::writeLlamaModel(modelPath.toStdString(), modelgen::LlamaModelSpec::oneBillion());
        !written) {
        std::fprintf(stderr, "model: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("model generated in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

    LocalLLM::Loaded loaded = LocalLLM::load(modelPath).result();
    if (!loaded) {
        std::fprintf(stderr, "load: %s\n", loaded.error().what());
        return 1;
    }
    std::shared_ptr<LocalLLM> llm = *loaded;
    std::mutex lock;
    std::vector<LocalLLM::Timing> timings;
    llm->setTestHooks({1, std::nullopt, {}, [&](const LocalLLM::Timing& t) {
                           std::lock_guard guard(lock);
                           timings.push_back(t);
                       }});

    const QString user = meetingText(characters);
    for (int i = 0; i < runs; ++i) {
        const LocalLLM::Reply reply =
            llm->respond(QStringLiteral("Eres un asistente que resume reuniones."), user, LocalLLMGeneration::minimumBudget)
                .result();
        if (!reply) {
            std::fprintf(stderr, "respond: %s\n", reply.error().what());
            return 1;
        }
        std::lock_guard guard(lock);
        const LocalLLM::Timing& t = timings.back();
        std::printf("wrapper run %d: %d prompt tokens in %.2f s, %d reply tokens in %.2f s\n", i + 1, t.promptTokens,
                    t.promptSeconds, t.replyTokens, t.replySeconds);
    }
    llm.reset();

    // The best of the runs: the first also pages the model in.
    Speeds ours;
    int promptTokens = 0;
    int replyTokens = 0;
    for (const LocalLLM::Timing& t : timings) {
        promptTokens = t.promptTokens;
        replyTokens = std::max(replyTokens, t.replyTokens);
        ours.prompt = std::max(ours.prompt, t.promptTokens / t.promptSeconds);
        if (t.replyTokens > 1)
            ours.reply = std::max(ours.reply, t.replyTokens / t.replySeconds);
    }
    std::printf("wrapper: %d prompt tokens, %d reply tokens, %d threads, best of %d runs\n", promptTokens, replyTokens,
                threads, runs);

    const auto theirs = llamaBench(modelPath, promptTokens, std::max(replyTokens, 1), threads, runs);
    if (!theirs)
        return 1;
    std::printf("%-22s %12s %12s %8s\n", "tokens per second", "wrapper", "llama-bench", "ratio");
    std::printf("%-22s %12.1f %12.1f %8.2f\n", "prompt processing", ours.prompt, theirs->prompt,
                ours.prompt / theirs->prompt);
    std::printf("%-22s %12.1f %12.1f %8.2f\n", "generation", ours.reply, theirs->reply, ours.reply / theirs->reply);
    return 0;
}
