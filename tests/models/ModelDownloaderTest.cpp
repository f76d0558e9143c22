/*
 * Runs ModelDownloader and WhisperModel against a loopback server and checks three things: the
 * returned DownloadResult, the files left on disk and the number of requests that arrived.
 * Typically a test scripts an answer, starts a download and passes the future to wait(), which
 * turns the event loop that both the transfer and the server need. The space reader, the file-size
 * limit and the interface language belong to the whole process, so a test that changes one has to
 * have it put back. Messages are compared with Spanish text except where a test switches the
 * language itself.
 */
#include "models/ModelDownloader.h"
#include "models/WhisperModel.h"
#include "models/ModelServer.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "records/MeetingStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace kavu;
using kavu::test::ModelAnswer;
using kavu::test::ModelServer;
using Kind = ModelDownloadError::Kind;

namespace {

// toHex() writes lowercase, which is the form the downloader's exact comparison accepts.
QString hexDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs the event loop until the transfer ends; the deadline only guards
// against a hang.
DownloadResult wait(QFuture<DownloadResult> future)
{
    const QDeadlineTimer deadline(30'000);
    // The server and its timers live in this thread too, so blocking on the future would keep the
    // answer from ever being sent. One pass handles events for at most about 50 ms before the
    // deadline is looked at again.
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // result() blocks until a future has finished, so a timeout must return before reaching it.
    if (!future.isFinished())
        return std::unexpected(ModelDownloadError{Kind::transport, QStringLiteral("test timed out")});
    return future.result();
}

// Sizes as the interface language writes them.
QString size(qint64 bytes)
{
    // SI format counts in powers of 1000 with one decimal here: 1'200'000 becomes 1.2 MB, with the
    // decimal sign of the locale.
    return AppLanguage::locale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// A file that cannot be opened reads as empty, so a comparison with the expected bytes fails
// instead of the helper.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder must exist already. The assertion leaves only this helper, not the calling
// test. The bytes are on disk at return because the QFile destructor flushes and closes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// gtest builds a new fixture for each test, so request counts, scripted answers and the folder
// start out empty.
class ModelDownloaderTest : public ::testing::Test {
protected:
    // The reader is set through a static call and would otherwise go on deciding the space check
    // in later tests.
    void TearDown() override { ModelDownloader::setSpaceReader({}); }

    // The fixture does not create models/. A test that writes there itself needs mkpath first,
    // while a plain download shows that the downloader makes the folder.
    QString dest(const QString& name = QStringLiteral("model.bin")) const { return m_dir.filePath(QStringLiteral("models/") + name); }
    // Hidden files are included because staging names start with a dot and would otherwise go
    // unnoticed. A folder that does not exist gives an empty list.
    QStringList folder() const { return QDir(m_dir.filePath(QStringLiteral("models"))).entryList(QDir::Files | QDir::Hidden); }

    // 300'003 bytes: more than the 64 KiB the full-disk test allows, and not a multiple of four,
    // so a body sent in four pieces has a shorter last one.
    QByteArray m_body = QByteArray(300'000, 'w') + "end";
    ModelServer m_server;
    QTemporaryDir m_dir;
};

TEST_F(ModelDownloaderTest, FetchesVerifiesAndMovesIntoPlace)
{
    // Four pieces 20 ms apart spread the body over about 60 ms, so it cannot arrive in one read.
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body, {}, false, 4, 20});
    std::vector<double> fractions;
    const DownloadResult result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body),
                                                                 1000, [&](double f) { fractions.push_back(f); }));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(readAll(dest()), m_body);
    EXPECT_EQ(folder(), QStringList{QStringLiteral("model.bin")}); // no staging file left
    ASSERT_FALSE(fractions.empty());
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

    // In place now: no second request, whatever the digest.
    EXPECT_TRUE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), QStringLiteral("x"), 1, {})));
    EXPECT_EQ(m_server.requests(QStringLiteral("/m")), 1);
}

TEST_F(ModelDownloaderTest, ConcurrentCallsShareOneTransferAndItsResult)
{
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body, {}, false, 3, 30});
    int firstReports = 0;
    int secondReports = 0;
    auto first = ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1,
                                           [&](double) { ++firstReports; });
    // The server answers only while wait() runs the event loop, so the first transfer is still
    // open here. URL and digest differ; the shared destination alone makes this call join it.
    auto second = ModelDownloader::download(m_server.url(QStringLiteral("/other")), dest(), QStringLiteral("ignored"), 1,
                                            [&](double) { ++secondReports; });
    EXPECT_TRUE(wait(first));
    EXPECT_TRUE(wait(second));
    EXPECT_EQ(m_server.totalRequests(), 1);
    EXPECT_GT(firstReports, 0);
    // The joining caller gets the result but no progress: only the callback of the call that
    // started the transfer is used.
    EXPECT_EQ(secondReports, 0);

    // A shared failure reaches both; a later call starts a new transfer.
    auto a = ModelDownloader::download(m_server.url(QStringLiteral("/missing")), dest(QStringLiteral("b.bin")), hexDigest(m_body), 1, {});
    auto b = ModelDownloader::download(m_server.url(QStringLiteral("/missing")), dest(QStringLiteral("b.bin")), hexDigest(m_body), 1, {});
    const DownloadResult ra = wait(a);
    const DownloadResult rb = wait(b);
    ASSERT_FALSE(ra);
    ASSERT_FALSE(rb);
    // No answer is scripted for /missing, so the server replies 404.
    EXPECT_EQ(ra.error().kind, Kind::badServerResponse);
    EXPECT_EQ(rb.error().message, ra.error().message);
    EXPECT_EQ(m_server.requests(QStringLiteral("/missing")), 1);
    EXPECT_FALSE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/missing")), dest(QStringLiteral("b.bin")), hexDigest(m_body), 1, {})));
    // The failure is not remembered: once the shared transfer has ended, the same call asks the
    // server again.
    EXPECT_EQ(m_server.requests(QStringLiteral("/missing")), 2);
}

TEST_F(ModelDownloaderTest, PresentFileIsTakenAsItIs)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("models")));
    writeFile(dest(), "damaged");
    // "damaged" does not match this digest, yet the call succeeds: a file at the destination is
    // neither hashed nor replaced.
    EXPECT_TRUE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1, {})));
    EXPECT_EQ(m_server.totalRequests(), 0);
    EXPECT_EQ(readAll(dest()), "damaged");
}

TEST_F(ModelDownloaderTest, StaleStagingFilesOfThisDestinationOnlyAreRemoved)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("models")));
    writeFile(dest(QStringLiteral(".a.bin.1234.partial")), "old");
    writeFile(dest(QStringLiteral(".b.bin.5678.partial")), "other");
    m_server.answer(QStringLiteral("/a"), ModelAnswer{200, m_body});
    ASSERT_TRUE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/a")), dest(QStringLiteral("a.bin")), hexDigest(m_body), 1, {})));
    // The leftover is matched by the file name inside it. The one for b.bin has to stay, since it
    // could belong to another transfer.
    EXPECT_EQ(folder(), (QStringList{QStringLiteral(".b.bin.5678.partial"), QStringLiteral("a.bin")}));
}

TEST_F(ModelDownloaderTest, AnythingButStatus200FailsAndLeavesNothing)
{
    // 201 and 206 are in the list because other success codes are refused as well; a 206, for
    // example, stands for only part of a file.
    for (int status : {206, 304, 404, 500, 201}) {
        // Scripting the same path again replaces the previous answer. A 304 has no body by the
        // rules of HTTP.
        m_server.answer(QStringLiteral("/s"), ModelAnswer{status, status == 304 ? QByteArray() : m_body});
        const DownloadResult result =
            wait(ModelDownloader::download(m_server.url(QStringLiteral("/s")), dest(), hexDigest(m_body), 1, {}));
        ASSERT_FALSE(result) << status;
        EXPECT_EQ(result.error().kind, Kind::badServerResponse) << status;
        // A file left behind would also spoil the next round, which would find the destination
        // present and succeed without a request.
        EXPECT_TRUE(folder().isEmpty()) << status << folder().join(u',').toStdString();
    }
}

TEST_F(ModelDownloaderTest, DigestMustMatchExactly)
{
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body});
    // The second digest is the right one in capitals: the comparison is case-sensitive, so callers
    // must pass lowercase hex.
    for (const QString& expected : {hexDigest("something else"), hexDigest(m_body).toUpper()}) {
        const DownloadResult result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), expected, 1, {}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::digestMismatch);
        EXPECT_EQ(result.error().message,
                  QStringLiteral("El modelo model.bin descargado no coincide con el esperado; se descartó."));
        EXPECT_TRUE(folder().isEmpty());
    }
}

TEST_F(ModelDownloaderTest, FreeSpaceIsCheckedBeforeTheTransfer)
{
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body});
    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(1'200'000); });
    // The body is only 300'003 bytes and would fit in 1'200'000. What counts is the space the
    // caller asks for, 1'500'000, not the size of the answer.
    DownloadResult result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1'500'000, {}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::noSpace);
    EXPECT_EQ(result.error().message,
              QStringLiteral("No hay espacio suficiente para descargar el modelo (quedan %1, se necesitan unos %2).")
                  .arg(size(1'200'000), size(1'500'000)));
    EXPECT_EQ(m_server.totalRequests(), 0);

    // The reader has three outcomes: a number is compared, an empty optional means unknown and
    // lets the transfer run, and an error ends the call.
    ModelDownloader::setSpaceReader([](const QString&) { return std::unexpected(QStringLiteral("no volume")); });
    result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1, {}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::fileSystem);

    // Exactly enough, or a volume that says nothing: the transfer runs.
    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(); });
    // A destination of its own keeps model.bin absent for the two boundary checks below.
    EXPECT_TRUE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(QStringLiteral("a")), hexDigest(m_body), 1'500'000, {})));
    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(1'500'000); });
    // One byte short is refused and an equal amount is enough. The refusal has to come first: once
    // model.bin is in place, a call for it no longer starts a transfer.
    EXPECT_FALSE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1'500'001, {})));
    EXPECT_TRUE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1'500'000, {})));
}

TEST_F(ModelDownloaderTest, DroppedConnectionFailsAndLeavesNothing)
{
    // The header announces 300'003 bytes, 150'001 follow and the connection closes. The short body
    // counts as a transport failure, not as a digest mismatch.
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body, {}, true});
    const DownloadResult result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1, {}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::transport);
    EXPECT_FALSE(result.error().message.contains(QStringLiteral("closed"), Qt::CaseInsensitive))
        << "Qt's own text is for the log: " << result.error().message.toStdString();
    EXPECT_TRUE(folder().isEmpty());
}

// What the user reads names the cause in a few words of the interface
// language, never Qt's English text.
TEST_F(ModelDownloaderTest, AServerThatRefusesIsSaidSo)
{
    // Listening and closing again yields a port number that nothing listens on, so the connection
    // is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/m").arg(port));
    const DownloadResult result = wait(ModelDownloader::download(url, dest(), hexDigest(m_body), 1, {}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::transport);
    EXPECT_EQ(result.error().message, QStringLiteral("El servidor rechazó la conexión."));
    EXPECT_TRUE(folder().isEmpty());
}

TEST_F(ModelDownloaderTest, FullDiskFailsAndLeavesNothing)
{
    // A file-size limit makes writes past 64 KiB fail as a full disk would.
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body, {}, false, 4, 10});
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // downloader can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const DownloadResult result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1, {}));
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // limit on the tests that follow.
    setrlimit(RLIMIT_FSIZE, &previous);
    ASSERT_FALSE(result);
    // noSpace is the answer of the check made before a transfer; running out while writing is a
    // fileSystem error.
    EXPECT_EQ(result.error().kind, Kind::fileSystem);
    EXPECT_EQ(result.error().message, QStringLiteral("No queda espacio en el disco."));
    EXPECT_TRUE(folder().isEmpty());
}

TEST_F(ModelDownloaderTest, FolderThatCannotBeMadeFails)
{
    writeFile(m_dir.filePath(QStringLiteral("plain")), "a file, not a folder");
    const DownloadResult result = wait(ModelDownloader::download(
        m_server.url(QStringLiteral("/m")), m_dir.filePath(QStringLiteral("plain/model.bin")), hexDigest(m_body), 1, {}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::fileSystem);
    // The folder is made before the server is asked, so this failure costs no request.
    EXPECT_EQ(m_server.totalRequests(), 0);
}

TEST_F(ModelDownloaderTest, DigestOfFiles)
{
    writeFile(m_dir.filePath(QStringLiteral("empty")), {});
    EXPECT_EQ(ModelDownloader::sha256Hex(m_dir.filePath(QStringLiteral("empty"))).value(),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Larger than one 8 MiB chunk.
    const QByteArray big(9 * 1024 * 1024 + 7, 'k');
    // 9 MiB and 7 bytes take a full chunk and a shorter one, so the digest is right only if both
    // feed one hash and the second counts just the bytes read.
    writeFile(m_dir.filePath(QStringLiteral("big")), big);
    EXPECT_EQ(ModelDownloader::sha256Hex(m_dir.filePath(QStringLiteral("big"))).value(), hexDigest(big));
    EXPECT_FALSE(ModelDownloader::sha256Hex(m_dir.filePath(QStringLiteral("missing"))));
}

// Works in the folder under MeetingStore::rootURL(), which, unlike a QTemporaryDir, is not new for
// each test.
class WhisperModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files placed by an earlier test would count as downloaded in this one.
        QDir(MeetingStore::rootURL() + QStringLiteral("/models")).removeRecursively();
        // The server and its port are made anew with each fixture, so the repository has to be
        // pointed at it every time.
        WhisperModel::setRepository({m_server.host(), QStringLiteral("owner")});
    }
    void TearDown() override { ModelDownloader::setSpaceReader({}); }

    // The content is arbitrary: a present file is accepted without a look at its digest.
    static void place(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, "present");
    }

    ModelServer m_server;
};

TEST_F(WhisperModelTest, ChoicesAndTheirFiles)
{
    QStringList raw;
    for (const WhisperModel& m : WhisperModel::allCases())
        raw << m.rawValue();
    EXPECT_EQ(raw, (QStringList{QStringLiteral("base"), QStringLiteral("small"), QStringLiteral("large-v3-turbo-q5_0")}));
    EXPECT_EQ(WhisperModel::fromRawValue(QStringLiteral("small")), WhisperModel(WhisperModel::small));
    EXPECT_FALSE(WhisperModel::fromRawValue(QStringLiteral("Base")));
    EXPECT_EQ(WhisperModel(WhisperModel::base).displayName(), QStringLiteral("Base (148 MB, rápido)"));

    const WhisperModel turbo(WhisperModel::largeTurbo);
    EXPECT_EQ(turbo.fileURL(), MeetingStore::rootURL() + QStringLiteral("/models/ggml-large-v3-turbo-q5_0.bin"));
    // Only the path is compared, since the host is the loopback server. The configured owner
    // appears in the model's path, while the voice-activity path keeps ggml-org.
    EXPECT_EQ(turbo.downloadURL().path(),
              QStringLiteral("/owner/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-large-v3-turbo-q5_0.bin"));
    EXPECT_EQ(WhisperModel::vadFileURL(), MeetingStore::rootURL() + QStringLiteral("/models/ggml-silero-v5.1.2.bin"));
    EXPECT_EQ(WhisperModel::vadDownloadURL().path(),
              QStringLiteral("/ggml-org/whisper-vad/resolve/9ffd54a1e1ee413ddf265af9913beaf518d1639b/ggml-silero-v5.1.2.bin"));
    // Lowercase matters here: the downloader compares digests exactly, so a capital letter would
    // make each download of that model fail.
    for (const WhisperModel& m : WhisperModel::allCases())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(m.sha256()).hasMatch());
}

TEST_F(WhisperModelTest, DownloadedNeedsBothFiles)
{
    const WhisperModel base(WhisperModel::base);
    EXPECT_FALSE(base.isDownloaded());
    place(base.fileURL());
    EXPECT_FALSE(base.isDownloaded());
    place(WhisperModel::vadFileURL());
    EXPECT_TRUE(base.isDownloaded());
    // The voice-activity file is shared; another choice needs its own file.
    EXPECT_FALSE(WhisperModel(WhisperModel::small).isDownloaded());

    int reports = 0;
    // With both files present nothing is transferred, so there is neither a request nor a progress
    // report.
    EXPECT_TRUE(wait(base.ensureDownloaded([&](double) { ++reports; })));
    EXPECT_EQ(m_server.totalRequests(), 0);
    EXPECT_EQ(reports, 0);
}

TEST_F(WhisperModelTest, VoiceActivityFileComesFirstAndItsFailureStopsTheCall)
{
    const WhisperModel base(WhisperModel::base);
    // With the model in place, the voice-activity file is the only one left to fetch.
    place(base.fileURL());
    const QString vadPath = WhisperModel::vadDownloadURL().path();
    // A file that is not the published one: refused by its digest.
    m_server.answer(vadPath, ModelAnswer{200, "not the voice model"});
    int reports = 0;
    DownloadResult result = wait(base.ensureDownloaded([&](double) { ++reports; }));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::digestMismatch);
    EXPECT_EQ(m_server.requests(vadPath), 1);
    EXPECT_EQ(m_server.totalRequests(), 1);
    // The file was requested, yet nothing was reported: the caller's progress does not cover the
    // voice-activity transfer.
    EXPECT_EQ(reports, 0);

    // Both missing: the model file waits for the voice-activity file.
    QFile::remove(base.fileURL());
    result = wait(base.ensureDownloaded({}));
    EXPECT_FALSE(result);
    // The refused voice-activity file was not kept, so the second call tries it again, fails again
    // and never gets to the model.
    EXPECT_EQ(m_server.requests(base.downloadURL().path()), 0);
}

TEST_F(WhisperModelTest, TransfersAskForTheirFreeSpace)
{
    const WhisperModel base(WhisperModel::base);
    // Nothing is present, so the voice-activity file is checked first, and this is one byte less
    // than the 100'000'000 it asks for.
    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(99'999'999); });
    DownloadResult result = wait(base.ensureDownloaded({}));
    ASSERT_FALSE(result);
    // Rounded to one decimal, 99'999'999 also reads as 100.0 MB. The words before the number make
    // sure that the needed amount is matched and not the free one.
    EXPECT_THAT(result.error().message.toStdString(), ::testing::HasSubstr(("se necesitan unos " + size(100'000'000)).toStdString()));

    // Even the base model asks for 2 GB.
    place(WhisperModel::vadFileURL());
    // The voice-activity file is in place, so the model's own requirement applies, and this is one
    // byte below it.
    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(1'999'999'999); });
    result = wait(base.ensureDownloaded({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::noSpace);
    EXPECT_THAT(result.error().message.toStdString(), ::testing::HasSubstr(("se necesitan unos " + size(2'000'000'000)).toStdString()));
    EXPECT_EQ(m_server.totalRequests(), 0);
}

} // namespace

TEST_F(ModelDownloaderTest, FailuresOfItsOwnSpeakTheInterfaceLanguage)
{
    // A folder that cannot be made: its parent is a file.
    writeFile(m_dir.filePath(QStringLiteral("blocker")), "a file");
    const QString to = m_dir.filePath(QStringLiteral("blocker/models/model.bin"));
    // The message names the folder that could not be made, not the file meant to go into it.
    const QString folderPath = QFileInfo(to).absolutePath();
    for (const auto& [language, expected] :
         {std::pair{AppLanguage::spanish, QStringLiteral("No se pudo crear la carpeta %1.")},
          std::pair{AppLanguage::english, QStringLiteral("Could not create the folder %1.")}}) {
        AppLanguage::setCurrent(language);
        const DownloadResult result =
            wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), to, hexDigest(m_body), 1, {}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::fileSystem);
        EXPECT_EQ(result.error().message, expected.arg(folderPath));
    }
    // Removing the stored choice and installing the translator again undoes setCurrent(), so later
    // tests do not run in English.
    Settings::shared().remove(QStringLiteral("appLanguage"));
    AppLanguage::installTranslator();
}

TEST_F(ModelDownloaderTest, AFileOfAnotherSizeIsRefusedLikeAnotherDigest)
{
    m_server.answer(QStringLiteral("/m"), ModelAnswer{200, m_body});
    // The last argument is the expected size. The digest is right, but 300'004 is expected and
    // 300'003 bytes arrive, which is enough to refuse the file.
    const DownloadResult result = wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(),
                                                                 hexDigest(m_body), 1, {}, m_body.size() + 1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::digestMismatch);
    EXPECT_TRUE(folder().isEmpty());
    EXPECT_TRUE(wait(ModelDownloader::download(m_server.url(QStringLiteral("/m")), dest(), hexDigest(m_body), 1, {},
                                               m_body.size())));
}
