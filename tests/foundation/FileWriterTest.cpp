#include "foundation/FileWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace kavu;

namespace {

// A write that waits for its gate and says where it ran.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

struct Seen {
    std::mutex mutex;
    std::map<QString, int> runs;
    std::vector<std::thread::id> threads;

    FileWriter::Write write(const QString& key, std::optional<QString> error = {},
                            std::shared_future<void> gate = {})
    {
        return [this, key, error, gate]() -> std::expected<void, FileError> {
            if (gate.valid())
                gate.wait();
            const std::scoped_lock lock(mutex);
            ++runs[key];
            threads.push_back(std::this_thread::get_id());
            if (error)
                return std::unexpected(FileError{*error});
            return {};
        };
    }
};

bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(30'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

TEST(FileWriter, WritesRunOffTheCallersThreadAndTheNewestWriteOfAKeyDecides)
{
    Seen seen;
    std::vector<FileWriter::Outcome> landed;
    FileWriter writer(QStringLiteral("las pruebas"), [&](std::vector<FileWriter::Outcome> outcomes) {
        for (auto& outcome : outcomes)
            landed.push_back(std::move(outcome));
    });

    // The first write of "a" holds the thread; the caller goes on.
    Gate gate;
    std::promise<void> started;
    writer.add(QStringLiteral("a"), [&, held = seen.write(QStringLiteral("a"), QStringLiteral("disco lleno"), gate.opened)] {
        started.set_value();
        return held();
    }, true);
    started.get_future().wait();
    // Both wait behind it; the second of "a" takes the first's place.
    writer.add(QStringLiteral("a"), seen.write(QStringLiteral("a"), QStringLiteral("tampoco")), true);
    writer.add(QStringLiteral("b"), seen.write(QStringLiteral("b")), false);
    writer.add(QStringLiteral("a"), seen.write(QStringLiteral("a")), false);
    EXPECT_TRUE(writer.writing(QStringLiteral("a")));
    EXPECT_TRUE(writer.writing(QStringLiteral("b")));
    EXPECT_TRUE(landed.empty());
    gate.open.set_value();

    writer.flush();
    EXPECT_FALSE(writer.writing());
    // The held write ran and failed, the replaced one never ran, and only the
    // newest of "a" has its say.
    EXPECT_EQ(seen.runs[QStringLiteral("a")], 2);
    EXPECT_EQ(seen.runs[QStringLiteral("b")], 1);
    // The newest of "a" took the waiting one's place in the line.
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[0].key, "a");
    EXPECT_FALSE(landed[0].report);
    EXPECT_FALSE(landed[0].error.has_value());
    EXPECT_EQ(landed[1].key, "b");
    EXPECT_FALSE(landed[1].error.has_value());
    for (const std::thread::id thread : seen.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(FileWriter, OutcomesComeBackWithTheEventLoopAndAForgottenWriteDecidesNothing)
{
    Seen seen;
    std::vector<FileWriter::Outcome> landed;
    std::vector<std::thread::id> landedOn;
    FileWriter writer(QStringLiteral("las pruebas"), [&](std::vector<FileWriter::Outcome> outcomes) {
        landedOn.push_back(std::this_thread::get_id());
        for (auto& outcome : outcomes)
            landed.push_back(std::move(outcome));
    });

    writer.add(QStringLiteral("x"), seen.write(QStringLiteral("x"), QStringLiteral("sin permiso")), true);
    ASSERT_TRUE(waitFor([&] { return !landed.empty(); }));
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].key, "x");
    EXPECT_TRUE(landed[0].report);
    EXPECT_EQ(landed[0].error, QStringLiteral("sin permiso"));
    EXPECT_FALSE(writer.writing());
    EXPECT_EQ(landedOn, std::vector<std::thread::id>{std::this_thread::get_id()});

    // Forgotten: it still runs, and its failure reaches nobody.
    writer.add(QStringLiteral("y"), seen.write(QStringLiteral("y"), QStringLiteral("perdida")), true);
    writer.forget(QStringLiteral("y"));
    EXPECT_FALSE(writer.writing());
    writer.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.runs[QStringLiteral("y")], 1);
    EXPECT_EQ(landed.size(), 1u);
}

// The owner's end: what was handed over is written before the writer goes,
// and a failure left is logged without calling back into an owner going away.
TEST(FileWriter, ItsEndWaitsForEveryWriteAndLogsTheFailuresLeft)
{
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) { lines << line; });
    Seen seen;
    int calls = 0;
    auto writer = std::make_unique<FileWriter>(QStringLiteral("las pruebas"), [&](std::vector<FileWriter::Outcome>) { ++calls; });
    writer->add(QStringLiteral("a"), seen.write(QStringLiteral("a"), QStringLiteral("lleno")), true);
    Gate gate;
    std::atomic<bool> written = false;
    writer->add(QStringLiteral("b"), [&]() -> std::expected<void, FileError> {
        gate.opened.wait();
        written = true;
        return {};
    }, false);
    std::thread opener([&] { gate.open.set_value(); });
    writer.reset();
    opener.join();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(written);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(lines.filter(QStringLiteral("no se pudo guardar las pruebas (a) al salir: lleno")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("(b)")).isEmpty());
}
