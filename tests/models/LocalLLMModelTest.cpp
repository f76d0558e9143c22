// Where the local model's file lives, where it comes from, and when it is
// fetched: never when a file is in place, never without a digest to check.
#include "models/LocalLLMModel.h"

#include "foundation/Settings.h"
#include "records/MeetingStore.h"
#include "models/ModelServer.h"
#include "models/WhisperModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kavu;
using namespace kavu::test;
using Kind = ModelDownloadError::Kind;

namespace {

// Names a commit instead of a branch, so the file behind the path stays the one whose size and
// digest are expected below.
const QString kPath = QStringLiteral("/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/"
                                     "a06e946bb6b655725eafa393f4a9745d460374c9/Qwen3-4B-Instruct-2507-Q4_K_M.gguf");

// Keeps handling events while it waits, since the download may need this thread's event loop and
// blocking in result() could then hang. After 30 seconds it returns a transport error, so the test
// fails on an expectation instead of standing still.
DownloadResult wait(QFuture<DownloadResult> future)
{
    const QDeadlineTimer deadline(30'000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!future.isFinished())
        return std::unexpected(ModelDownloadError{Kind::transport, QStringLiteral("test timed out")});
    return future.result();
}

class LocalLLMModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A file left by an earlier test would count as being in place and stop the next download.
        QDir(MeetingStore::rootURL() + QStringLiteral("/models")).removeRecursively();
        m_repository = WhisperModel::repository();
        // The old repository is saved first so that TearDown can put it back. Just the host is
        // replaced, by the local server's; the owner is kept.
        WhisperModel::setRepository({m_server.host(), m_repository.whisperOwner});
        // Exactly the free space a download asks for, so the tests do not depend on the real disk.
        // The last test shows that one byte less is refused.
        ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(4'000'000'000); });
    }
    void TearDown() override
    {
        ModelDownloader::setSpaceReader({});
        WhisperModel::setRepository(m_repository);
        // The settings object is shared, so a digest left here would replace the pinned one in the
        // next test.
        Settings::shared().remove(QStringLiteral("localModelSha256"));
    }

    // A missing file reads as empty, which is enough here because the tests compare with non-empty
    // contents.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ModelServer m_server;
    WhisperModel::Repository m_repository;
};

TEST_F(LocalLLMModelTest, FileLivesInTheModelsFolderAndComesFromThePinnedCommit)
{
    EXPECT_EQ(LocalLLMModel::fileURL(),
              MeetingStore::rootURL() + QStringLiteral("/models/Qwen3-4B-Instruct-2507-Q4_K_M.gguf"));
    EXPECT_EQ(LocalLLMModel::downloadURL(), m_server.url(kPath));
    WhisperModel::setRepository({QUrl(QStringLiteral("https://models.example")), QStringLiteral("o")});
    // The new host shows at once, so the URL is worked out on each call. The owner "o" leaves no
    // trace in it, because the path brings its own.
    EXPECT_EQ(LocalLLMModel::downloadURL().toString(), QStringLiteral("https://models.example") + kPath);
}

TEST_F(LocalLLMModelTest, FileInPlaceIsUsedWithoutFetchingOrChecking)
{
    // SetUp removed the folder, and opening a file for writing does not create one.
    QDir().mkpath(QFileInfo(LocalLLMModel::fileURL()).absolutePath());
    QFile file(LocalLLMModel::fileURL());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes match neither the pinned size nor the pinned digest, so success shows that a
    // file in place is taken as it is.
    file.write("whatever is there");
    file.close();

    // Counts progress reports; with nothing to fetch, the callback is not called even once.
    int reports = 0;
    const DownloadResult result = wait(LocalLLMModel::ensureDownloaded([&](double) { ++reports; }));
    EXPECT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(m_server.totalRequests(), 0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(contents(LocalLLMModel::fileURL()), "whatever is there");
}

TEST_F(LocalLLMModelTest, ThePinnedFileIsExpectedUnlessASettingNamesAnother)
{
    Settings::shared().remove(QStringLiteral("localModelSha256"));
    EXPECT_EQ(LocalLLMModel::sha256(), QStringLiteral("3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597"));
    EXPECT_EQ(LocalLLMModel::expectedSize(), 2'497'281'120);

    // With no setting a download is made and checked against the pinned file:
    // a file of another size is refused before its digest is worked out.
    m_server.answer(kPath, ModelAnswer{200, "model bytes"});
    // The answer is 11 bytes long against the 2,497,281,120 expected.
    DownloadResult result = wait(LocalLLMModel::ensureDownloaded({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::digestMismatch);
    EXPECT_EQ(result.error().message,
              QStringLiteral("El modelo Qwen3-4B-Instruct-2507-Q4_K_M.gguf descargado no coincide con el esperado; "
                             "se descartó."));
    // One request was made, so the refusal came after the answer and not before asking; the
    // refused bytes leave no file behind.
    EXPECT_EQ(m_server.requests(kPath), 1);
    EXPECT_FALSE(QFileInfo::exists(LocalLLMModel::fileURL()));

    const QString own = QString::fromLatin1(QCryptographicHash::hash("model bytes", QCryptographicHash::Sha256).toHex());
    Settings::shared().setString(QStringLiteral("localModelSha256"), own);
    EXPECT_EQ(LocalLLMModel::sha256(), own);
    // The pinned size belongs to the pinned file. With a digest from the setting the size is
    // unknown, and the digest alone decides.
    EXPECT_EQ(LocalLLMModel::expectedSize(), std::nullopt);
}

TEST_F(LocalLLMModelTest, ASettingThatIsNoDigestMeansNoDownload)
{
    // The server could answer, and the second digest below is the right one for these bytes but in
    // upper case. No request at all therefore shows that the setting is judged before anything is
    // fetched.
    m_server.answer(kPath, ModelAnswer{200, "model bytes"});
    // Not a lowercase SHA-256.
    for (const QString& digest : {QStringLiteral("abc"),
                                  QString(QCryptographicHash::hash("model bytes", QCryptographicHash::Sha256)
                                              .toHex()
                                              .toUpper())}) {
        Settings::shared().setString(QStringLiteral("localModelSha256"), digest);
        const DownloadResult result = wait(LocalLLMModel::ensureDownloaded({}));
        ASSERT_FALSE(result) << digest.toStdString();
        // The same kind as for a file that fails its check; the message is what tells the two
        // apart.
        EXPECT_EQ(result.error().kind, Kind::digestMismatch);
        EXPECT_EQ(result.error().message,
                  QStringLiteral("No se conoce la huella SHA-256 del modelo local, así que no se puede descargar de "
                                 "forma segura."));
    }
    EXPECT_EQ(m_server.totalRequests(), 0);
    EXPECT_FALSE(QFileInfo::exists(LocalLLMModel::fileURL()));
}

TEST_F(LocalLLMModelTest, DownloadIsCheckedAgainstTheDigestAndAsksForFourGigabytes)
{
    const QByteArray body("the local model, in bytes");
    m_server.answer(kPath, ModelAnswer{200, body});
    // Setting any digest also lifts the size check, so this short body gets as far as having its
    // digest compared.
    Settings::shared().setString(QStringLiteral("localModelSha256"),
                                 QString::fromLatin1(QCryptographicHash::hash("other bytes", QCryptographicHash::Sha256).toHex()));
    DownloadResult result = wait(LocalLLMModel::ensureDownloaded({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::digestMismatch);
    EXPECT_FALSE(QFileInfo::exists(LocalLLMModel::fileURL()));

    Settings::shared().setString(QStringLiteral("localModelSha256"),
                                 QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    // One byte short of the space needed.
    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(3'999'999'999); });
    result = wait(LocalLLMModel::ensureDownloaded({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::noSpace);
    // Still the single request of the first attempt: space is checked before the server is asked.
    EXPECT_EQ(m_server.requests(kPath), 1);

    ModelDownloader::setSpaceReader([](const QString&) { return std::optional<qint64>(4'000'000'000); });
    double last = 0;
    result = wait(LocalLLMModel::ensureDownloaded([&](double fraction) { last = fraction; }));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(contents(LocalLLMModel::fileURL()), body);
    // The last report has to be the full fraction, so a progress display ends at the end.
    EXPECT_DOUBLE_EQ(last, 1.0);
    // The refused first download and this one; the attempt without space added none.
    EXPECT_EQ(m_server.requests(kPath), 2);
}

} // namespace
