// The updater against a loopback server: a feed and an archive signed with a
// key the test makes; refused downloads, the wrapper's postponement, a
// whole install that relaunches a stand-in executable, and the update
// window of a user-initiated check.
#include "QmlTestSupport.h"

#include "shell/AppAbout.h"
#include "shell/AppDelegate.h"
#include "shell/Ed25519.h"
#include "shell/UpdateWindowModel.h"
#include "shell/Updates.h"

#include "models/ModelServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavu;
using kavu::test::ModelAnswer;
using kavu::test::ModelServer;

namespace {

// Each instance generates its own Ed25519 pair, so a signature made by one Key does not verify
// under the publicBase64() of another. Tests use that: the fixture's key signs what the updater
// should accept, and a second Key gives a well-formed signature that has to be refused.
class Key {
public:
    Key() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~Key() { EVP_PKEY_free(m_key); }
    // Gives the key in the form the feed configuration takes: the 32 raw bytes in base64, which
    // makes 44 characters. `length` goes in as the size of the buffer and comes back as the number
    // of bytes written, so the array is built from what OpenSSL reported.
    QByteArray publicBase64() const
    {
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &length);
        return QByteArray(reinterpret_cast<char*>(raw), int(length)).toBase64();
    }
    // Returns the 64-byte signature in base64, 88 characters, the form used both for the feed's
    // .sig body and for its archiveSignature field. Ed25519 hashes within the algorithm, so the
    // digest argument of EVP_DigestSignInit stays null, and the message has to be passed whole in
    // one EVP_DigestSign call, not piece by piece.
    QByteArray sign(const QByteArray& data) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<char*>(signature), int(length)).toBase64();
    }

private:
    // Owned: created in the constructor and freed in the destructor. Hand a Key on by reference,
    // as a copy would hold the same pointer.
    EVP_PKEY* m_key;
};

// Replaces whatever the file held, since WriteOnly truncates. ASSERT_TRUE needs a function that
// returns void, and on failure it leaves only this helper: the calling test is marked as failed
// but goes on. The execute bit is added to the permissions the file already has, after it is
// closed.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A file that is missing or cannot be opened reads as empty, the same as an empty file. The waits
// below lean on this: they poll for content without first asking whether the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Global because qInstallMessageHandler takes a plain function, which cannot carry a list of its
// own. Tests clear it before they install keepLog and put the previous handler back afterwards; in
// between, messages are gathered here and not printed.
QStringList logged;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// The object whose life and state the updater follows. It announces nothing when `busy` changes,
// so a test that turns it to false calls installIfIdle() itself and need not wait for the timer.
class BusyModel final : public QObject {
public:
    bool busy = false;
};

// Answers one path with a body that never ends (or that announces 3 GiB),
// as a misbehaving mirror might, and the others with fixed bodies; counts
// what it sent of the endless one.
class EndlessServer final : public QObject {
public:
    EndlessServer(QByteArray endlessPath, bool announced) : m_endless(std::move(endlessPath)), m_announced(announced)
    {
        // Port 0 lets the system pick a free port, so servers do not clash. The number is known
        // once listen() returns, which is why url() can be used straight after construction.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection can stand for several waiting connections, so the loop takes them
            // until there are none.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Bodies by request path, with the leading slash. It is filled after construction because the
    // feed has to contain this server's own port. A path that is not listed gets a 200 with an
    // empty body, and the endless path is tested first, so an entry for it here is not used.
    QHash<QByteArray, QByteArray> fixed;
    // Counts bytes handed to the sockets, not bytes the client read: it runs ahead by what the
    // send buffers on the way still hold. Checks against it need a margin for that.
    qint64 sent = 0;

private:
    void accept(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared with the lambda so that a request arriving in several reads is gathered in one
        // place for as long as the connection's handler lives.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            // Looked at before appending, so the answer goes out once, on the read that completes
            // the headers. If "GET /feed" comes first and the rest later, the first read returns
            // for want of the blank line, the second answers, and further bytes return because
            // `whole` is already true.
            const bool whole = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            if (whole || !request->contains("\r\n\r\n"))
                return;
            // The second word of the request line: "GET /feed.json HTTP/1.1" gives "/feed.json".
            // value() yields an empty path for a line without spaces, where an index would be out
            // of range.
            const QByteArray path = request->left(request->indexOf("\r\n")).split(' ').value(1);
            QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
            if (path != m_endless) {
                const QByteArray body = fixed.value(path);
                socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the pending bytes are written, so the body arrives complete.
                socket->disconnectFromHost();
                return;
            }
            // 3 × 1024³ bytes, more than a 32-bit integer holds. Without this header the body ends
            // only when the connection closes, so the client has no length to judge it by
            // beforehand.
            if (m_announced)
                head += "Content-Length: 3221225472\r\n";
            socket->write(head + "\r\n");
            // From here the connection feeds itself: each time the socket has written something,
            // more() tops the buffer up again. The direct call below fills it the first time.
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { more(socket); });
            more(socket);
        });
    }

    // Adds 64 KiB pieces until at least 256 KiB are waiting, so the buffer stays under 320 KiB.
    // The limit is also what makes the loop return: writes are only queued here, and client and
    // server need the event loop to move them. Once the client drops the connection the state
    // changes and nothing more is counted.
    void more(QTcpSocket* socket)
    {
        static const QByteArray piece(64 * 1024, 'x');
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
            socket->write(piece);
            sent += piece.size();
        }
    }

    QTcpServer m_server;
    QByteArray m_endless;
    bool m_announced;
};

// A folder of stand-in tools put first on PATH for one test.
class ToolsOnPath {
public:
    // Changes the PATH of this process, which the programs it starts inherit. The previous value
    // stays behind the new folder, so tools without a replacement are still found. Create it
    // inside the test body: the fixture's SetUp() has then already packed its archive with the
    // real tar.
    ToolsOnPath() : m_path(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(m_tools.path()) + ':' + m_path); }
    ~ToolsOnPath() { qputenv("PATH", m_path); }
    QString filePath(const QString& name) const { return m_tools.filePath(name); }

private:
    QTemporaryDir m_tools;
    QByteArray m_path;
};

// A stand-in tar that writes its process id to `started`, waits up to about
// 30 s for `go` to exist, then goes on regardless (saying so in `waitedOut`)
// as the real tar.
bool writeWaitingTar(const ToolsOnPath& tools, const QString& started, const QString& go, const QString& waitedOut)
{
    // Has to be looked up before the script is written. Its folder is first on PATH, so afterwards
    // the search would find the script itself, which would then execute itself over and over.
    const QString realTar = QStandardPaths::findExecutable(QStringLiteral("tar"));
    if (realTar.isEmpty())
        return false;
    // exec replaces the shell without changing the process id, so the number in `started` stays
    // right once the real tar runs. The loop counts 3000 turns of 0.01 s, which makes the 30 s.
    // The paths stand in single quotes within the script and must not contain one themselves.
    writeFile(tools.filePath(QStringLiteral("tar")),
              "#!/bin/sh\necho $$ > '" + started.toUtf8() + "'\ni=0\nwhile [ ! -e '" + go.toUtf8() + "' ]; do\n"
              "  i=$((i+1)); if [ $i -gt 3000 ]; then touch '" + waitedOut.toUtf8() + "'; break; fi\n  sleep 0.01\n"
              "done\nexec '" + realTar.toUtf8() + "' \"$@\"\n",
              true);
    return true;
}

// Whether `pid` runs: gone or a zombie does not.
bool runs(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads "4711 (tar) S 1 ...": id, name in parentheses, state. The name may itself
    // hold spaces or parentheses, so the search is for the last ')'. Here that is position 9, and
    // the state is two further on, at 11. A killed child its parent has not yet collected shows Z
    // there.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

// Gives each test a temporary root holding an application folder "Kavu" at version 1.0, and a
// server with a signed feed offering 2.0.1. The updater works beside the application folder, so
// listing the root shows what it left behind. Both executables are shell scripts, and their text
// tells which version is in place.
class UpdaterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static flag shared by all tests in the process. It is cleared here and again in
        // TearDown(), so a test that ends with it set does not change what the next one sees.
        AppDelegate::allowsQuit = false;
        ASSERT_TRUE(root.isValid());
        app = root.filePath(QStringLiteral("Kavu"));
        QDir().mkpath(app);
        writeFile(app + QStringLiteral("/kavu.relocatable"), {});
        // Run, the old script writes a .ran file next to itself, not the marker. The marker
        // therefore shows that it was the new script that ran.
        writeFile(app + QStringLiteral("/kavu"), "#!/bin/sh\necho old > \"$0.ran\"\n", true);
        marker = root.filePath(QStringLiteral("relaunched"));
        // The marker's path is written into the new script, so `marker` has to be set before the
        // archive is made.
        archive = makeArchive("#!/bin/sh\necho new > '" + marker.toUtf8() + "'\n");
        serve(archive, "2.0.1", "2.0");
    }
    void TearDown() override { AppDelegate::allowsQuit = false; }

    // Packs the folder's contents as ".", so kavu lies at the top of the archive and not inside a
    // folder. The archive is written to the root only for a moment and removed again, as
    // leftovers() would otherwise report it as the updater's.
    QByteArray makeArchive(const QByteArray& script)
    {
        QTemporaryDir content;
        writeFile(content.filePath(QStringLiteral("kavu")), script, true);
        writeFile(content.filePath(QStringLiteral("kavu.relocatable")), {});
        const QString out = root.filePath(QStringLiteral("update.tar.gz"));
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), out, QStringLiteral("-C"), content.path(), QStringLiteral(".")});
        EXPECT_TRUE(tar.waitForFinished());
        const QByteArray bytes = readFile(out);
        QFile::remove(out);
        return bytes;
    }

    // Describes `bytes` by size, SHA-256 and a signature of their own; the feed as a whole is
    // signed separately by whoever serves it. `version` is the number to compare and `display` the
    // one shown to the user, 2.0.1 and 2.0 in most tests. Without `at`, the archive's address is
    // the fixture's server.
    QByteArray feedFor(const QByteArray& bytes, const char* version, const char* display, const QUrl& at = {}) const
    {
        QJsonObject feed{{"version", version},
                         {"displayVersion", display},
                         {"notes", "Arreglos"},
                         {"archive", (at.isEmpty() ? server.url(QStringLiteral("/kavu.tar.gz")) : at).toString()},
                         {"size", double(bytes.size())},
                         {"sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
                         {"archiveSignature", QString::fromLatin1(key.sign(bytes))}};
        return QJsonDocument(feed).toJson();
    }

    // The signature covers the feed byte for byte, so the same array is signed and served;
    // formatting it a second time in another way would break the match. Tests call this again in
    // mid-course to change the offer or to put the good answers back after a bad one.
    void serve(const QByteArray& bytes, const char* version, const char* display)
    {
        const QByteArray feed = feedFor(bytes, version, display);
        server.answer(QStringLiteral("/feed.json"), ModelAnswer(200, feed));
        server.answer(QStringLiteral("/feed.json.sig"), ModelAnswer(200, key.sign(feed)));
        server.answer(QStringLiteral("/kavu.tar.gz"), ModelAnswer(200, bytes));
    }

    UpdateEngine::Config config() const
    {
        // Filled by position: feed address, public key, application folder, executable name,
        // running version. The 1.0 here is what the offered 2.0.1 is measured against and what the
        // window's messages quote.
        return {server.url(QStringLiteral("/feed.json")), key.publicBase64(), app, QStringLiteral("kavu"), QStringLiteral("1.0")};
    }

    // Finds the update in the background and installs it straight away.
    void startAndInstall(Updates& updates, BusyModel& model)
    {
        updates.start(&model, [&model] { return model.busy; }, config());
        ASSERT_TRUE(updates.controller());
        // Takes the place of quitting the application, which would end the test run. Relaunching
        // counts in `quits` and the test goes on.
        updates.controller()->quit = [this] { ++quits; };
        // Created before the check starts, so that the signal cannot be missed. The assertions
        // here leave only this helper, as in writeFile().
        QSignalSpy shown(updates.controller(), &UpdateEngine::showUpdate);
        updates.controller()->checkForUpdates();
        ASSERT_TRUE(shown.wait(30000));
        updates.controller()->install(shown.at(0).at(0).value<UpdateItem>());
    }

    // Names come sorted without regard to case, QDir's default, and tests compare them with lists
    // in that order: "elsewhere" stands before "Kavu". Hidden entries are included because the
    // updater's own files begin with a dot.
    QStringList leftovers() const
    {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    Key key;
    ModelServer server;
    QTemporaryDir root;
    QString app;
    QString marker;
    QByteArray archive;
    // Counted over the whole test, not per updater: a test with several installs expects the
    // running total.
    int quits = 0;
};

} // namespace

// Lets a QVariant hold an UpdateItem, which is how QSignalSpy keeps the argument of showUpdate and
// how value<UpdateItem>() takes it out again. The macro belongs at global scope, outside the
// namespaces.
Q_DECLARE_METATYPE(kavu::UpdateItem)

TEST(Ed25519Keys, EmptyOrMalformedKeysCountAsNone)
{
    Key key;
    EXPECT_TRUE(Ed25519::isValidPublicKey(key.publicBase64()));
    // A key is 32 bytes once decoded. The empty value has none, "any value" holds a space that is
    // not base64, 32 letters decode to 24 bytes, and four letters to 3.
    for (const QByteArray& bad : {QByteArray(), QByteArray("any value"), QByteArray(32, 'A'), QByteArray("AAAA")})
        EXPECT_FALSE(Ed25519::isValidPublicKey(bad)) << bad.constData();
}

// A folder's kavu.json names its version, feed and key; without it, or when
// it is damaged, the built-in values hold and a damaged one is logged.
TEST(AppAboutFile, AFoldersFileOverridesTheBuildAndADamagedOneIsRefused)
{
    Key key, other;
    const AppAbout builtIn{QStringLiteral("1.0"), QUrl(QStringLiteral("https://updates.example/feed.json")), key.publicBase64()};
    const QByteArray otherKey = other.publicBase64();
    QTemporaryDir folder;
    const QString file = folder.filePath(QString::fromLatin1(AppAbout::fileName));

    // Writes the file (unless null), reads it and keeps what was logged.
    const auto readWith = [&](const QByteArray& json) {
        // A null array means "write nothing"; an empty but non-null one would write an empty file.
        // The file stays in the folder between calls, so the case without a file has to be the
        // first one read.
        if (!json.isNull())
            writeFile(file, json);
        logged.clear();
        // The handler is in place only around the read, so that `logged` holds what reading the
        // file said and nothing from the assertions.
        const auto previous = qInstallMessageHandler(keepLog);
        const AppAbout about = AppAbout::read(folder.path(), builtIn);
        qInstallMessageHandler(previous);
        return about;
    };

    const AppAbout absent = readWith(QByteArray());
    EXPECT_EQ(absent.version, builtIn.version);
    EXPECT_EQ(absent.feed, builtIn.feed);
    EXPECT_EQ(absent.publicKey, builtIn.publicKey);
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();

    struct Taken { const char* name; QByteArray json; const char* version; const char* feed; QByteArray key; };
    // Each value falls back by itself. With only a version named, 2.0.1 is taken while feed and
    // key stay the built-in ones, and an empty object changes nothing and is no error either.
    const Taken taken[] = {
        {"all three", R"({"version": "1.1", "feed": "http://127.0.0.1:8123/feed.json", "publicKey": ")" + otherKey + R"("})",
         "1.1", "http://127.0.0.1:8123/feed.json", otherKey},
        {"the version only", R"({"version": "2.0.1"})", "2.0.1", "https://updates.example/feed.json", builtIn.publicKey},
        {"nothing named", "{}", "1.0", "https://updates.example/feed.json", builtIn.publicKey},
    };
    for (const Taken& c : taken) {
        const AppAbout about = readWith(c.json);
        EXPECT_EQ(about.version, QLatin1String(c.version)) << c.name;
        EXPECT_EQ(about.feed, QUrl(QLatin1String(c.feed))) << c.name;
        EXPECT_EQ(about.publicKey, c.key) << c.name;
        EXPECT_TRUE(logged.isEmpty()) << c.name;
    }

    // A damaged file gives nothing, not even its usable values.
    struct Refused { const char* name; QByteArray json; const char* reason; };
    // Most rows pair one bad value with one usable value that differs from the built-in, such as
    // version 1.1 beside a file address. Taking the good half would show in the comparisons below.
    // "https:feed.json" has an accepted scheme but no host, so looking at the scheme alone would
    // let it through.
    const Refused refused[] = {
        {"cut short", R"({"version": "1.1", "feed": )", "not JSON"},
        {"a list", R"(["1.1"])", "not a JSON object"},
        {"a number as version", R"({"version": 2, "feed": "https://other.example/f"})", "\"version\" is not a string"},
        {"a version with words", R"({"version": "1.1 beta", "feed": "https://other.example/f"})", "not a version number"},
        {"an empty version", R"({"version": "", "feed": "https://other.example/f"})", "not a version number"},
        {"a file address", R"({"version": "1.1", "feed": "file:///tmp/feed.json"})", "not an http(s) address"},
        {"an address without host", R"({"version": "1.1", "feed": "https:feed.json"})", "not an http(s) address"},
        {"a key that is not one", R"({"version": "1.1", "publicKey": "AAAA"})", "not an Ed25519 public key"},
        {"a key as a number", R"({"version": "1.1", "publicKey": 7})", "\"publicKey\" is not a string"},
    };
    for (const Refused& c : refused) {
        const AppAbout about = readWith(c.json);
        EXPECT_EQ(about.version, builtIn.version) << c.name;
        EXPECT_EQ(about.feed, builtIn.feed) << c.name;
        EXPECT_EQ(about.publicKey, builtIn.publicKey) << c.name;
        // An assertion, not an expectation, because first() below must not be called on an empty
        // list. It also holds the reader to a single message per damaged file.
        ASSERT_EQ(logged.size(), 1) << c.name;
        EXPECT_TRUE(logged.first().contains(file)) << c.name << ": " << logged.first().toStdString();
        EXPECT_TRUE(logged.first().contains(QLatin1String(c.reason))) << c.name << ": " << logged.first().toStdString();
    }

    // One byte past the limit. Being all spaces it would not parse either, so the message is
    // checked to tell a refusal for size from one for content.
    writeFile(file, QByteArray(AppAbout::maxFileSize + 1, ' '));
    logged.clear();
    const auto before = qInstallMessageHandler(keepLog);
    EXPECT_EQ(AppAbout::read(folder.path(), builtIn).version, builtIn.version);
    qInstallMessageHandler(before);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QLatin1String("too large")));
}

namespace {

// Runs `code` in a forked child; true when the child returned true within
// 30 s. A child still running then is killed.
bool returnsInChild(const std::function<bool()>& code)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // _exit leaves without running the exit handlers and static destructors copied from the test
    // process. The answer travels back as the exit code, 0 for true; whatever else the child
    // changes in memory is lost with it.
    if (child == 0)
        ::_exit(code() ? 0 : 1);
    int status = 0;
    // Asks without blocking, so the limit holds even when the child is stuck in a read. waitpid
    // returns 0 while the child runs and its id once it has ended.
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    // A child ended by a signal, such as a crash, has not exited normally and counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A kavu.json that is a device or a FIFO is refused at once: reading one
// would never end or never start, before any window shows.
TEST(AppAboutFile, AFileThatIsNotARegularOneIsRefusedWithoutWaiting)
{
    Key key;
    const AppAbout builtIn{QStringLiteral("1.0"), QUrl(QStringLiteral("https://updates.example/feed.json")), key.publicBase64()};
    struct Case { const char* name; std::function<bool(const QString&)> make; };
    const Case cases[] = {
        {"a link to /dev/zero", [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"a FIFO", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString file = folder.filePath(QString::fromLatin1(AppAbout::fileName));
        ASSERT_TRUE(c.make(file)) << c.name;
        // Read in a child because a read that blocks could not be interrupted here. All checks are
        // folded into one bool, as a failed expectation inside the child would not reach this
        // process. The message handler is not put back, since it ends with the child.
        const bool refused = returnsInChild([&] {
            logged.clear();
            qInstallMessageHandler(keepLog);
            const AppAbout about = AppAbout::read(folder.path(), builtIn);
            return about.version == builtIn.version && about.feed == builtIn.feed && logged.size() == 1
                && logged.first().contains(QLatin1String("not a regular file"));
        });
        EXPECT_TRUE(refused) << c.name;
    }
}

// A folder named in the environment that does not hold the running program
// cannot give it a version, a feed or a key.
TEST(AppAboutFile, AFolderThatDoesNotHoldTheRunningProgramIsNotRead)
{
    Key key;
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("kavu.relocatable")), {});
    // Everything in this file is valid, key included, and differs from the built-in values. If
    // they still come back, it is because the folder was turned down and not because its file was
    // damaged.
    writeFile(folder.filePath(QString::fromLatin1(AppAbout::fileName)),
              R"({"version": "99.0", "feed": "http://127.0.0.1:1/feed.json", "publicKey": ")" + key.publicBase64() + R"("})");
    qputenv("KAVU_APP_DIR", folder.path().toLocal8Bit());
    const AppAbout running = AppAbout::running();
    // Removed as soon as the value has been read, so that later tests and the programs they start
    // do not inherit it.
    qunsetenv("KAVU_APP_DIR");
    const AppAbout builtIn = AppAbout::builtIn();
    EXPECT_EQ(running.version, builtIn.version);
    EXPECT_EQ(running.feed, builtIn.feed);
    EXPECT_EQ(running.publicKey, builtIn.publicKey);
}

TEST_F(UpdaterFixture, StartsOnlyWithFeedValidKeyAndAWritableRelocatableFolder)
{
    struct Case { const char* name; UpdateEngine::Config config; bool runs; };
    // Each variant below spoils one field of a configuration that works, so a missing controller
    // can be put down to that field.
    UpdateEngine::Config good = config();
    UpdateEngine::Config noFeed = good;
    noFeed.feed = QUrl();
    UpdateEngine::Config emptyKey = good;
    emptyKey.publicKey.clear();
    UpdateEngine::Config junkKey = good;
    junkKey.publicKey = "not a key";
    UpdateEngine::Config noFolder = good;
    noFolder.appFolder.clear();
    const Case cases[] = {{"configured", good, true},
                          {"no feed", noFeed, false},
                          {"empty key", emptyKey, false},
                          {"invalid key", junkKey, false},
                          {"no relocatable folder", noFolder, false}};
    for (const Case& c : cases) {
        Updates updates;
        BusyModel model;
        updates.start(&model, [] { return false; }, c.config);
        EXPECT_EQ(updates.hasController(), c.runs) << c.name;
    }
}

TEST_F(UpdaterFixture, BackgroundFindIsShownAsThePillUntilTheUserAttends)
{
    Updates updates;
    BusyModel model;
    updates.start(&model, [] { return false; }, config());
    ASSERT_TRUE(updates.controller());
    QSignalSpy shown(updates.controller(), &UpdateEngine::showUpdate);
    QSignalSpy changed(&updates, &Updates::availableVersionChanged);
    // A background check reports through availableVersion and leaves showUpdate alone. The pill
    // carries the display version, 2.0, not the 2.0.1 used for comparing.
    updates.controller()->checkInBackground();
    ASSERT_TRUE(changed.wait(30000));
    EXPECT_EQ(updates.availableVersion(), QStringLiteral("2.0"));
    EXPECT_EQ(shown.size(), 0);

    // The pill's click: the user-initiated check shows the window and the
    // pill goes.
    updates.checkForUpdates();
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(updates.availableVersion(), std::nullopt);

    // Nothing newer than the running version: no pill, no window.
    serve(archive, "1.0", "1.0");
    QSignalSpy upToDate(updates.controller(), &UpdateEngine::upToDate);
    updates.checkForUpdates();
    ASSERT_TRUE(upToDate.wait(30000));
    EXPECT_EQ(updates.availableVersion(), std::nullopt);
}

// The signed size is a whole number of bytes a file can have; anything else
// refuses the feed rather than being cast into some other number.
TEST(UpdateFeed, ASizeThatIsNoByteCountIsRefused)
{
    Key key;
    // Puts the size into the text as written, so that the parser meets forms like 1e3 or a quoted
    // number. The rest is well formed, which leaves the size as the one thing to object to.
    const auto feedWithSize = [](const QByteArray& size) {
        return R"({"version": "2.0", "archive": "https://updates.example/Kavu-2.0.tar.gz", "size": )" + size
            + R"(, "sha256": ")" + QByteArray(64, 'a') + R"(", "archiveSignature": "c2ln"})";
    };
    struct Case { const char* size; qint64 taken; };
    // `taken` is the size expected, or -1 for a refusal. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold: going through one would give a neighbouring number. 9223372036854775808
    // is 2^63, one more than qint64 can hold. 1e3 is accepted because its value is whole, whatever
    // its notation.
    const Case cases[] = {
        {"12", 12},
        {"1e3", 1000},
        {"0", 0},
        {"9007199254740993", 9007199254740993},
        {"1e300", -1},
        {"-1e300", -1},
        {"9223372036854775808", -1},
        {"-1", -1},
        {"1.5", -1},
        {"\"12\"", -1},
        {"null", -1},
    };
    for (const Case& c : cases) {
        const QByteArray feed = feedWithSize(c.size);
        const auto item = UpdateItem::fromSignedFeed(feed, key.sign(feed), key.publicBase64());
        if (c.taken < 0) {
            ASSERT_FALSE(item) << c.size << " was taken as " << item->size;
            EXPECT_TRUE(item.error().contains(QLatin1String("size"))) << c.size << ": " << item.error().toStdString();
        } else {
            ASSERT_TRUE(item) << c.size << ": " << item.error().toStdString();
            EXPECT_EQ(item->size, c.taken) << c.size;
        }
    }
}

TEST_F(UpdaterFixture, BadFeedSignatureIsRefused)
{
    Updates updates;
    BusyModel model;
    updates.start(&model, [] { return false; }, config());
    Key other;
    // A genuine signature of the same feed content by a key the updater was not given. It fails
    // for whose it is, not for its form.
    server.answer(QStringLiteral("/feed.json.sig"), ModelAnswer(200, other.sign(feedFor(archive, "2.0.1", "2.0"))));
    QSignalSpy failed(updates.controller(), &UpdateEngine::checkFailed);
    // Set beforehand so that the check below proves something: the failed cycle has to clear the
    // flag, not merely leave it cleared.
    AppDelegate::allowsQuit = true;
    updates.checkForUpdates();
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("signature")));
    EXPECT_FALSE(AppDelegate::allowsQuit);
    EXPECT_EQ(updates.availableVersion(), std::nullopt);
}

TEST_F(UpdaterFixture, BadDownloadsAreRefusedAndLeaveTheApplicationWhole)
{
    QByteArray tampered = archive;
    // Changes one byte and keeps the length, so the size still matches and the contents have to
    // give it away. The "shorter archive" below is the opposite case, a complete answer 10 bytes
    // short of the signed size.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x5a);
    struct Case { const char* name; ModelAnswer answer; };
    const Case cases[] = {
        {"tampered archive", ModelAnswer(200, tampered)},
        {"404", ModelAnswer(404, "no")},
        {"truncated download", ModelAnswer(200, archive, {}, true)},
        {"shorter archive", ModelAnswer(200, archive.left(archive.size() - 10))},
    };
    for (const Case& c : cases) {
        Updates updates;
        BusyModel model;
        startAndInstall(updates, model);
        server.answer(QStringLiteral("/kavu.tar.gz"), c.answer);
        // startAndInstall asked for the archive already; ask again with the bad answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updates.controller()->busy(); }, 30000));
        AppDelegate::allowsQuit = true;
        QSignalSpy shown(updates.controller(), &UpdateEngine::showUpdate);
        updates.controller()->checkForUpdates();
        ASSERT_TRUE(shown.wait(30000)) << c.name;
        updates.controller()->install(shown.at(0).at(0).value<UpdateItem>());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updates.controller()->busy(); }, 30000));
        EXPECT_FALSE(AppDelegate::allowsQuit) << c.name;
        EXPECT_EQ(readFile(app + QStringLiteral("/kavu")), "#!/bin/sh\necho old > \"$0.ran\"\n") << c.name;
        // Nothing but the application folder may remain: neither the partial download nor a folder
        // begun for unpacking.
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Kavu")}) << c.name;
        EXPECT_EQ(quits, 0) << c.name;
        // Puts the good archive back before the next case starts its first install.
        serve(archive, "2.0.1", "2.0");
    }
}

TEST_F(UpdaterFixture, PostponedWhileBusyThenInstalledWhenIdle)
{
    Updates updates;
    BusyModel model;
    model.busy = true;
    int first = 0;
    int second = 0;
    // An empty configuration yields no controller. Postponing is the work of Updates itself, so
    // the test calls its methods directly and needs no download.
    updates.start(&model, [&model] { return model.busy; }, {});
    EXPECT_TRUE(updates.shouldPostponeRelaunch({}, [&] { ++first; }));
    ASSERT_TRUE(updates.idleTimer());
    // A QPointer turns null when its object is destroyed. The check further down comes before the
    // event loop runs again, so the first timer has to be gone by the time the second postponement
    // returns.
    QPointer<QTimer> firstTimer = updates.idleTimer();
    EXPECT_EQ(firstTimer->interval(), 30000);
    EXPECT_TRUE(firstTimer->isActive());

    // A second postponement drops the first handler; one timer runs.
    EXPECT_TRUE(updates.shouldPostponeRelaunch({}, [&] { ++second; }));
    EXPECT_TRUE(updates.idleTimer()->isActive());
    EXPECT_TRUE(firstTimer.isNull());

    // The tick while busy does nothing; the first idle tick installs once.
    updates.installIfIdle();
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(AppDelegate::allowsQuit);
    model.busy = false;
    // Called twice while idle: the first call runs the handler, the second must find nothing left
    // to do. That is why `second` ends at 1 and not 2.
    updates.installIfIdle();
    updates.installIfIdle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(AppDelegate::allowsQuit);
    EXPECT_EQ(updates.idleTimer(), nullptr);
    EXPECT_FALSE(updates.hasPostponedInstall());
}

TEST_F(UpdaterFixture, IdleOrGoneModelRelaunchesAtOnceAndCallbacksSetTheQuitFlag)
{
    Updates updates;
    auto model = std::make_unique<BusyModel>();
    model->busy = true;
    // The callback goes on saying busy after the model is gone. The relaunch goes ahead all the
    // same, so the life of the object counts before the callback's answer.
    updates.start(model.get(), [&] { return true; }, {});
    model.reset();
    EXPECT_FALSE(updates.shouldPostponeRelaunch({}, [] {}));
    EXPECT_TRUE(AppDelegate::allowsQuit);

    // A cycle that ends without an error leaves the flag as it was, here true. One with an error
    // clears it, willRelaunch() sets it and didAbort() clears it again, so an update that fails
    // does not leave the application free to quit.
    updates.didFinishCycle(std::nullopt);
    EXPECT_TRUE(AppDelegate::allowsQuit);
    updates.didFinishCycle(QStringLiteral("failed"));
    EXPECT_FALSE(AppDelegate::allowsQuit);
    updates.willRelaunch();
    EXPECT_TRUE(AppDelegate::allowsQuit);
    updates.didAbort(QStringLiteral("aborted"));
    EXPECT_FALSE(AppDelegate::allowsQuit);
}

TEST_F(UpdaterFixture, InstallSwapsTheFolderAndRelaunchesTheNewExecutable)
{
    Updates updates;
    BusyModel model;
    startAndInstall(updates, model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 30000));
    EXPECT_TRUE(AppDelegate::allowsQuit);
    EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo new"));
    // The replaced folder, which the quitting version still runs from, stays
    // beside it, out of the Trash...
    const QStringList beside = leftovers();
    ASSERT_EQ(beside.size(), 2) << beside.join(u' ').toStdString();
    EXPECT_TRUE(beside.contains(QStringLiteral("Kavu")));
    // With two entries, the one that is not "Kavu" is the replaced folder: if Kavu is at index 0
    // take 1, otherwise 0.
    const QString old = root.filePath(beside.value(beside.indexOf(QStringLiteral("Kavu")) == 0 ? 1 : 0));
    EXPECT_TRUE(old.endsWith(QLatin1String(".old"))) << old.toStdString();
    EXPECT_TRUE(readFile(old + QStringLiteral("/kavu")).contains("echo old"));
    EXPECT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The relaunch comes about a second later. The shell creates the file
    // before it writes, so wait for the whole line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(marker) == "new\n"; }, 30000)) << readFile(marker).toStdString();

    // ...until the new version starts and removes it.
    Updates next;
    // Starting an updater is what triggers the cleanup; no check is made here. The marker stays,
    // since it does not belong to the updater, and appears in the list below.
    next.start(&model, [] { return false; }, config());
    ASSERT_TRUE(next.controller());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(old); }, 30000)) << leftovers().join(u' ').toStdString();
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("Kavu"), QStringLiteral("relaunched")}));
}

namespace {

class UpdaterModeTest : public UpdaterFixture, public ::testing::WithParamInterface<mode_t> {};

} // namespace

// The new version is unpacked into a folder made for its owner alone; once
// in place it has the mode the application folder had, so that whoever
// could run Kavu before still can.
TEST_P(UpdaterModeTest, TheInstalledFolderKeepsTheOldFoldersMode)
{
    const mode_t mode = GetParam();
    // chmod sets the mode exactly, where the mode given when creating a folder is cut down by the
    // umask. It is done before the install, which has to read it from the old folder.
    ASSERT_EQ(::chmod(QFile::encodeName(app).constData(), mode), 0);
    Updates updates;
    BusyModel model;
    startAndInstall(updates, model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 30000));
    ASSERT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo new"));
    struct stat installed {};
    ASSERT_EQ(::stat(QFile::encodeName(app).constData(), &installed), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 040755 becomes 0755.
    EXPECT_EQ(installed.st_mode & 07777, mode) << std::oct << (installed.st_mode & 07777) << " against " << mode;
    // Shows that the new executable can be started under this mode, and lets its script finish
    // writing into the root before the fixture removes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(marker) == "new\n"; }, 30000)) << readFile(marker).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdaterModeTest, ::testing::Values(mode_t(0755), mode_t(0750)),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             // Writes the mode in octal, four wide and padded with zeros: 0750
                             // gives "Mode0750". GoogleTest accepts only letters, digits and
                             // underscores in these names.
                             return QStringLiteral("Mode%1").arg(info.param, 4, 8, QLatin1Char('0')).toStdString();
                         });

TEST_F(UpdaterFixture, InstallWaitsWhileBusy)
{
    Updates updates;
    BusyModel model;
    model.busy = true;
    startAndInstall(updates, model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.hasPostponedInstall(); }, 30000));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo old"));
    model.busy = false;
    // With the model idle, this call swaps the folders and quits before it returns, so the two
    // checks after it need no waiting. Up to here the old version was still in place although the
    // new one had been fetched.
    updates.installIfIdle();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo new"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(marker) == "new\n"; }, 30000)) << readFile(marker).toStdString();
}

// A feed, a signature or an archive longer than it may be is refused as it
// comes, past its limit (the archive's is its signed size), whether the
// server announces its length or not; what was read stays bounded.
TEST_F(UpdaterFixture, ABodyPastItsLimitIsRefusedAsItComes)
{
    struct Case { const char* name; QByteArray endless; bool announced; qint64 limit; };
    const Case cases[] = {
        {"an endless feed", "/feed.json", false, UpdateEngine::maxFeedSize},
        {"a feed that announces 3 GiB", "/feed.json", true, UpdateEngine::maxFeedSize},
        {"an endless signature", "/feed.json.sig", false, UpdateEngine::maxSignatureSize},
        {"an archive past its signed size", "/kavu.tar.gz", false, archive.size()},
    };
    for (const Case& c : cases) {
        EndlessServer endless(c.endless, c.announced);
        // The feed names this server for the archive, so that the last case downloads its endless
        // body. Size and signature are those of the real archive, which makes its length the
        // limit.
        const QByteArray feed = feedFor(archive, "2.0.1", "2.0", endless.url(QStringLiteral("/kavu.tar.gz")));
        endless.fixed.insert("/feed.json", feed);
        endless.fixed.insert("/feed.json.sig", key.sign(feed));
        UpdateEngine::Config endlessConfig = config();
        endlessConfig.feed = endless.url(QStringLiteral("/feed.json"));
        Updates updates;
        BusyModel model;
        updates.start(&model, [] { return false; }, endlessConfig);
        ASSERT_TRUE(updates.controller());
        updates.controller()->quit = [this] { ++quits; };
        QSignalSpy checkFailed(updates.controller(), &UpdateEngine::checkFailed);
        QSignalSpy installFailed(updates.controller(), &UpdateEngine::installFailed);
        QSignalSpy shown(updates.controller(), &UpdateEngine::showUpdate);
        updates.controller()->checkForUpdates();
        if (c.endless == "/kavu.tar.gz") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000)) << c.name;
            updates.controller()->install(shown.at(0).at(0).value<UpdateItem>());
        }
        // Feed and signature are read during the check, the archive during the install, so the
        // refusal arrives on a different signal.
        QSignalSpy& failed = c.endless == "/kavu.tar.gz" ? installFailed : checkFailed;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 30000)) << c.name << ": still reading";
        const QString error = failed.at(0).at(0).toString();
        EXPECT_TRUE(error.contains(QStringLiteral("larger than %1 bytes").arg(c.limit))) << c.name << ": " << error.toStdString();
        // What the sockets on both sides hold at most, beyond the limit.
        EXPECT_LT(endless.sent, c.limit + 32 * 1024 * 1024) << c.name;
        EXPECT_FALSE(updates.controller()->busy()) << c.name;
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Kavu")}) << c.name;
        EXPECT_EQ(quits, 0) << c.name;
    }
}

// Checking and unpacking run aside: the interface thread turns while tar
// works (here it gives a stand-in tar its word to go on), only then is the
// application asked whether it is busy; an unpacking under way ends with
// the updater, and what it left goes at the next start.
TEST_F(UpdaterFixture, UnpackingRunsAsideAndEndsWithTheUpdater)
{
    ToolsOnPath tools;
    const QString started = root.filePath(QStringLiteral("tar-started"));
    const QString go = root.filePath(QStringLiteral("tar-go"));
    const QString waitedOut = root.filePath(QStringLiteral("tar-waited-out"));
    ASSERT_TRUE(writeWaitingTar(tools, started, go, waitedOut));
    // What the updater itself left: everything in the root except the application folder and the
    // three files the waiting tar and the test use to signal each other.
    const auto hidden = [this] {
        QStringList names = leftovers();
        names.removeAll(QStringLiteral("Kavu"));
        for (const char* mine : {"tar-started", "tar-go", "tar-waited-out"})
            names.removeAll(QLatin1String(mine));
        return names;
    };

    {
        Updates updates;
        BusyModel model;
        model.busy = true;
        startAndInstall(updates, model);
        QTimer turn;
        turn.setInterval(10);
        // Runs on the interface thread, so `go` can appear only while that thread's event loop
        // turns. If unpacking blocked it, the script would run out its 30 s and leave `waitedOut`.
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (QFile::exists(started) && !QFile::exists(go))
                writeFile(go, {});
        });
        turn.start();
        // Twice the time the script waits by itself. A blocked interface thread then shows up as
        // the message below and not as a mere timeout here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates.hasPostponedInstall(); }, 60000));
        EXPECT_FALSE(QFile::exists(waitedOut)) << "the interface thread stood still while tar ran";
        EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo old"));
    }

    // Ended while tar runs: the updater goes at once and tar with it.
    for (const char* mine : {"tar-started", "tar-go", "tar-waited-out"})
        QFile::remove(root.filePath(QLatin1String(mine)));
    {
        auto updates = std::make_unique<Updates>();
        BusyModel model;
        startAndInstall(*updates, model);
        // Waits for content and not for the file, which the shell creates before it writes the
        // number. No `go` is made in this block, so tar is still waiting when the updater is
        // destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(started).trimmed().isEmpty(); }, 30000));
        const pid_t tar = pid_t(readFile(started).trimmed().toLongLong());
        ASSERT_GT(tar, 0);
        // Destroys the updater in the middle of unpacking. It must return without waiting for the
        // script; if it did wait, `waitedOut` would exist by the next line.
        updates.reset();
        EXPECT_FALSE(QFile::exists(waitedOut)) << "the updater waited for tar to finish";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !runs(tar); }, 30000)) << "tar still runs";
    }

    // The postponed install that never ran and the interrupted unpacking
    // left their folders; the next start removes them.
    ASSERT_FALSE(hidden().isEmpty());
    Updates next;
    BusyModel model;
    next.start(&model, [] { return false; }, config());
    EXPECT_TRUE(QTest::qWaitFor([&] { return hidden().isEmpty(); }, 30000)) << hidden().join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo(app).isDir());
}

// A Kavu killed while tar unpacks leaves no tar writing on.
TEST_F(UpdaterFixture, AKilledKavuLeavesNoTarRunning)
{
    ToolsOnPath tools;
    const QString started = root.filePath(QStringLiteral("tar-started"));
    ASSERT_TRUE(writeWaitingTar(tools, started, root.filePath(QStringLiteral("tar-go")), root.filePath(QStringLiteral("tar-waited-out"))));
    // A separate program, because the process holding the updater has to be killed outright. It
    // inherits the changed PATH and so starts the waiting tar.
    QProcess kavu;
    kavu.setProcessChannelMode(QProcess::ForwardedChannels);
    // Three arguments, four with the program's name, which is what the child insists on; it exits
    // with 2 otherwise, and with 3 if its updater does not start.
    kavu.start(QStringLiteral(KAVU_UPDATER_CHILD), {config().feed.toString(), QString::fromLatin1(key.publicBase64()), app});
    ASSERT_TRUE(kavu.waitForStarted(30000));
    // Also stops when the child ends early, so that its exit code is reported at once and not
    // after the whole wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(started).trimmed().isEmpty() || kavu.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(kavu.state(), QProcess::Running) << "the updater ended by itself: " << kavu.exitCode();
    const pid_t tar = pid_t(readFile(started).trimmed().toLongLong());
    // Tar has to be seen running before the kill, or its absence afterwards would prove nothing.
    // SIGKILL gives the child no chance to run a destructor, so unlike the test above, tar's end
    // cannot come from the updater's own cleanup.
    ASSERT_TRUE(runs(tar));
    ::kill(pid_t(kavu.processId()), SIGKILL);
    ASSERT_TRUE(kavu.waitForFinished(30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runs(tar); }, 30000)) << "tar still runs";
}

// What earlier updates left beside the folder goes when the updater starts,
// read-only folders too; what is not the updater's stays.
TEST_F(UpdaterFixture, LeftoversOfEarlierUpdatesAreRemovedAtStart)
{
    const QStringList left{QStringLiteral(".Kavu.update-a1B2c3"), QStringLiteral(".Kavu.update-a1B2c3.old"),
                           QStringLiteral(".Kavu.update-x9Y8z7.tar.gz"), QStringLiteral(".kavu-update-Q1w2E3.tar.gz")};
    // The first two names are folders, the other two plain files of an interrupted download. A
    // file in a folder without write permission cannot be deleted by an ordinary user until the
    // permission is restored, so simply removing the tree would stop at lib/locked.
    for (const QString& name : left.mid(0, 2)) {
        QDir().mkpath(root.filePath(name + QStringLiteral("/lib/locked")));
        writeFile(root.filePath(name + QStringLiteral("/lib/locked/libx.so")), "x");
        QFile::setPermissions(root.filePath(name + QStringLiteral("/lib/locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    for (const QString& name : left.mid(2))
        writeFile(root.filePath(name), "partial");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    writeFile(elsewhere + QStringLiteral("/keep"), "keep");
    // A link is removed, never what it points to.
    QFile::link(elsewhere, root.filePath(QStringLiteral(".Kavu.update-link")));
    // Two near misses: one has the pattern but another application's name, the other the right
    // name without the leading dot. Both must stay.
    QDir().mkpath(root.filePath(QStringLiteral(".Other.update-a1B2c3")));
    QDir().mkpath(root.filePath(QStringLiteral("Kavu.update-notours")));

    Updates updates;
    BusyModel model;
    updates.start(&model, [] { return false; }, config());
    ASSERT_TRUE(updates.controller());
    const QStringList kept{QStringLiteral(".Other.update-a1B2c3"), QStringLiteral("elsewhere"), QStringLiteral("Kavu"),
                           QStringLiteral("Kavu.update-notours")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers() == kept; }, 30000)) << leftovers().join(u' ').toStdString();
    EXPECT_EQ(readFile(elsewhere + QStringLiteral("/keep")), "keep");
    EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo old"));
}

// A signed archive that cannot be unpacked, or that holds no Kavu, fails the
// install with an error of the updater's own words (tar's go to the log)
// and leaves nothing beside the folder, also when it made a folder read-only.
TEST_F(UpdaterFixture, AFailedUnpackingIsReportedInItsOwnWordsAndLeavesNothing)
{
    QTemporaryDir content;
    QDir().mkpath(content.filePath(QStringLiteral("lib/locked")));
    writeFile(content.filePath(QStringLiteral("lib/locked/libx.so")), "x");
    QFile::setPermissions(content.filePath(QStringLiteral("lib/locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const QString noKavuPath = root.filePath(QStringLiteral("nokavu.tar.gz"));
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), noKavuPath, QStringLiteral("-C"), content.path(), QStringLiteral(".")});
    ASSERT_TRUE(tar.waitForFinished(60000));
    const QByteArray noKavu = readFile(noKavuPath);
    QFile::remove(noKavuPath);
    // Makes the folder writable again, so that the temporary directory can delete it at the end.
    // The archive already holds the read-only mode.
    QFile::setPermissions(content.filePath(QStringLiteral("lib/locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    struct Case { const char* name; QByteArray archive; const char* error; const char* logged; };
    // Both are served with a matching size, hash and signature, so they pass the checks on the
    // download and fail only when unpacked or looked into. A null `logged` means that no message
    // is looked for.
    const Case cases[] = {
        {"not a gzip archive", QByteArray("this is no archive at all, though it is signed"), "the archive cannot be unpacked",
         "tar could not unpack the update"},
        {"a read-only folder and no kavu", noKavu, "the archive holds no kavu", nullptr},
    };
    for (const Case& c : cases) {
        serve(c.archive, "2.0.1", "2.0");
        Updates updates;
        BusyModel model;
        logged.clear();
        const auto previous = qInstallMessageHandler(keepLog);
        updates.start(&model, [] { return false; }, config());
        ASSERT_TRUE(updates.controller());
        // Attached before startAndInstall() calls start() a second time on the same Updates. The
        // signal is seen only because the controller is kept, not replaced, by that call.
        QSignalSpy installFailed(updates.controller(), &UpdateEngine::installFailed);
        startAndInstall(updates, model);
        const bool ended = QTest::qWaitFor([&] { return !installFailed.isEmpty(); }, 30000);
        // Put back before the assertions, which may leave the test, so that the handler does not
        // stay installed for the tests that follow.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(ended) << c.name;
        EXPECT_EQ(installFailed.at(0).at(0).toString(), QLatin1String(c.error)) << c.name;
        if (c.logged) {
            EXPECT_TRUE(logged.join(u'\n').contains(QLatin1String(c.logged))) << c.name << ": " << logged.join(u'\n').toStdString();
        }
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Kavu")}) << c.name;
        EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo old")) << c.name;
        EXPECT_EQ(quits, 0) << c.name;
    }
}

namespace {

// The model is set before loading because the QML reads `vm` as it is created. The context keeps a
// plain pointer, so declare the model before the QmlHarness and it outlives the engine. Returns
// null when the QML does not load.
QQuickItem* loadUpdateView(QmlHarness& qml, UpdateWindowModel& window)
{
    qml.engine.rootContext()->setContextProperty(QStringLiteral("vm"), &window);
    QQuickItem* root = qml.load("import Kavu\nUpdateView { viewModel: vm }");
    if (root)
        qml.window->resize(int(root->width()), int(root->implicitHeight()));
    return root;
}

// An item that is not found counts as not shown, and so does one inside a hidden parent. Checks
// that something is absent therefore pass for a misspelt name too.
bool shown(QQuickItem* root, const char* name)
{
    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
    return item && item->isVisible();
}

} // namespace

TEST_F(UpdaterFixture, UserCheckWindowOffersTheUpdateWithItsNotes)
{
    Updates updates;
    BusyModel model;
    updates.start(&model, [] { return false; }, config());
    UpdateWindowModel window(updates);
    QSignalSpy showRequests(&window, &UpdateWindowModel::showRequested);
    QSignalSpy closeRequests(&window, &UpdateWindowModel::closeRequested);
    QmlHarness qml;
    QQuickItem* root = loadUpdateView(qml, window);
    ASSERT_TRUE(root);

    updates.checkForUpdates();
    // Read without turning the event loop: the window goes to "checking" and asks to be shown
    // during the call itself. It asks a second time when the offer arrives.
    EXPECT_EQ(window.state(), QStringLiteral("checking"));
    EXPECT_EQ(showRequests.size(), 1);
    EXPECT_TRUE(shown(root, "updateProgress"));
    EXPECT_TRUE(shown(root, "updateCancel"));
    EXPECT_FALSE(shown(root, "updateInstall"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("available"); }, 30000));
    EXPECT_EQ(showRequests.size(), 2);
    EXPECT_EQ(window.title(), QStringLiteral("Hay una versión nueva de Kavu"));
    EXPECT_EQ(window.message(), QStringLiteral("Kavu 2.0 está disponible. Tienes la versión 1.0."));
    EXPECT_EQ(window.notes(), QStringLiteral("Arreglos"));
    EXPECT_TRUE(window.canInstall());
    // The user attended to it: no pill beside the window.
    EXPECT_EQ(updates.availableVersion(), std::nullopt);
    qml.window->resize(int(root->width()), int(root->implicitHeight()));
    EXPECT_TRUE(shown(root, "updateInstall"));
    EXPECT_TRUE(shown(root, "updateLater"));
    EXPECT_TRUE(shown(root, "updateNotes"));
    EXPECT_FALSE(shown(root, "updateDone"));
    EXPECT_FALSE(shown(root, "updateProgress"));
    qml.save(QStringLiteral("update-available"));

    // "Más tarde": nothing installs, the window goes, a later check asks again.
    window.close();
    EXPECT_EQ(closeRequests.size(), 1);
    // Closing on an offer puts the window back to no state at all. The updater is free again, so
    // the next check starts afresh and reaches the offer once more.
    EXPECT_EQ(window.state(), QString());
    EXPECT_FALSE(updates.controller()->busy());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo old"));
    updates.checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("available"); }, 30000));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

// The window takes its content's height in every state (checking, then the
// offer with its notes), without a binding loop on its size limits.
TEST_F(UpdaterFixture, TheUpdateWindowTakesItsContentsHeight)
{
    Updates updates;
    BusyModel model;
    updates.start(&model, [] { return false; }, config());
    UpdateWindowModel windowModel(updates);
    QmlHarness qml;
    qml.engine.rootContext()->setContextProperty(QStringLiteral("updateWindow"), &windowModel);
    QQmlComponent component(&qml.engine, QUrl(QStringLiteral("qrc:/kavu/qml/UpdateWindow.qml")));
    // create() hands the object to the caller. As it is declared after the harness, the window is
    // destroyed before the engine it belongs to.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* content = window->findChild<QQuickItem*>(QStringLiteral("updateView"));
    ASSERT_TRUE(content);

    // Equal minimum and maximum mean the user cannot resize the window. The content's height may
    // be fractional and is rounded up, so 210.4 needs 211 and nothing is cut off.
    const auto fits = [&] {
        const int height = int(std::ceil(content->implicitHeight()));
        return window->height() == height && window->minimumHeight() == height && window->maximumHeight() == height
            && window->width() == 420;
    };
    updates.checkForUpdates();
    ASSERT_EQ(windowModel.state(), QStringLiteral("checking"));
    EXPECT_TRUE(QTest::qWaitFor(fits, 30000)) << window->height() << " for " << content->implicitHeight();
    const int checking = window->height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowModel.state() == QStringLiteral("available"); }, 30000));
    // The offer shows its notes and buttons under the title. The window can
    // fit the old contents for a moment, until the layout is redone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fits() && window->height() > checking + 40; }, 30000))
        << window->height() << " for " << content->implicitHeight() << ", " << checking << " while checking";
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST_F(UpdaterFixture, UserCheckWindowSaysUpToDateOrFailed)
{
    Key other;
    struct Case {
        const char* name;
        // Runs after the good feed has been served, so each case changes just what it is about and
        // inherits nothing from the one before.
        std::function<void()> serveIt;
        const char* state;
        const char* title;
    };
    const Case cases[] = {
        {"same version", [&] { serve(archive, "1.0", "1.0"); }, "upToDate", "Kavu está al día"},
        {"feed 404", [&] { server.answer(QStringLiteral("/feed.json"), ModelAnswer(404, "no")); }, "checkFailed",
         "No se pudo buscar actualizaciones"},
        {"bad feed signature",
         [&] {
             server.answer(QStringLiteral("/feed.json.sig"), ModelAnswer(200, other.sign(feedFor(archive, "2.0.1", "2.0"))));
         },
         "checkFailed", "No se pudo buscar actualizaciones"},
    };
    for (const Case& c : cases) {
        serve(archive, "2.0.1", "2.0");
        c.serveIt();
        Updates updates;
        BusyModel model;
        updates.start(&model, [] { return false; }, config());
        UpdateWindowModel window(updates);
        QmlHarness qml;
        QQuickItem* root = loadUpdateView(qml, window);
        ASSERT_TRUE(root);
        updates.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QString::fromLatin1(c.state); }, 30000));
        EXPECT_EQ(window.title(), QString::fromUtf8(c.title)) << c.name;
        if (QString::fromLatin1(c.state) == QStringLiteral("upToDate")) {
            EXPECT_EQ(window.message(), QStringLiteral("Tienes la versión más reciente (1.0)."));
        }
        EXPECT_FALSE(window.canInstall()) << c.name;
        EXPECT_EQ(window.notes(), QString()) << c.name;
        qml.window->resize(int(root->width()), int(root->implicitHeight()));
        EXPECT_TRUE(shown(root, "updateDone")) << c.name;
        EXPECT_FALSE(shown(root, "updateInstall")) << c.name;
        EXPECT_FALSE(shown(root, "updateNotes")) << c.name;
        EXPECT_FALSE(shown(root, "updateProgress")) << c.name;
        if (QString::fromLatin1(c.state) == QStringLiteral("upToDate"))
            qml.save(QStringLiteral("update-up-to-date"));
        EXPECT_TRUE(qml.warnings.isEmpty()) << c.name << qml.warnings.join('\n').toStdString();
    }
}

TEST_F(UpdaterFixture, InstallFromTheWindowRelaunchesWaitsOrReportsItsFailure)
{
    {
        Updates updates;
        BusyModel model;
        updates.start(&model, [] { return false; }, config());
        updates.controller()->quit = [this] { ++quits; };
        UpdateWindowModel window(updates);
        updates.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("available"); }, 30000));
        window.install();
        EXPECT_EQ(window.state(), QStringLiteral("installing"));
        EXPECT_FALSE(window.canInstall());
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 30000));
        EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo new"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(marker) == "new\n"; }, 30000)) << readFile(marker).toStdString();
    }
    {
        // Busy: the install waits for idle, and closing the window keeps it waiting.
        QFile::remove(marker);
        // The first block left the new version in the folder. The old script goes back so that
        // this install starts from the same state.
        writeFile(app + QStringLiteral("/kavu"), "#!/bin/sh\necho old > \"$0.ran\"\n", true);
        Updates updates;
        BusyModel model;
        model.busy = true;
        updates.start(&model, [&model] { return model.busy; }, config());
        updates.controller()->quit = [this] { ++quits; };
        UpdateWindowModel window(updates);
        updates.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("available"); }, 30000));
        window.install();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("waiting"); }, 30000));
        EXPECT_TRUE(window.message().contains(QStringLiteral("2.0")));
        window.close();
        EXPECT_TRUE(updates.hasPostponedInstall());
        // Asking again while it waits shows the waiting install, not a new check.
        QSignalSpy showRequests(&window, &UpdateWindowModel::showRequested);
        updates.checkForUpdates();
        EXPECT_EQ(window.state(), QStringLiteral("waiting"));
        EXPECT_EQ(showRequests.size(), 1);
        // A window that did not see the install start is told the same, not
        // left checking.
        UpdateWindowModel later(updates);
        updates.checkForUpdates();
        EXPECT_EQ(later.state(), QStringLiteral("waiting"));
        EXPECT_EQ(later.message(), QStringLiteral("Kavu 2.0 se instalará en cuanto termine la grabación o el resumen en curso."));
        model.busy = false;
        updates.installIfIdle();
        // The second quit of this test, counting the one in the first block. The third block
        // expects the total to stay at 2.
        EXPECT_EQ(quits, 2);
    }
    {
        // A tampered download: the window says so and reopens itself.
        writeFile(app + QStringLiteral("/kavu"), "#!/bin/sh\necho old > \"$0.ran\"\n", true);
        Updates updates;
        BusyModel model;
        updates.start(&model, [] { return false; }, config());
        updates.controller()->quit = [this] { ++quits; };
        UpdateWindowModel window(updates);
        updates.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("available"); }, 30000));
        QByteArray tampered = archive;
        // Same length, one byte changed, and served only once the offer is on screen: the failure
        // belongs to the install, not to the check.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x5a);
        server.answer(QStringLiteral("/kavu.tar.gz"), ModelAnswer(200, tampered));
        window.install();
        window.close();
        // Created after the close, so the single request it counts is the window coming back by
        // itself to report the failure.
        QSignalSpy showRequests(&window, &UpdateWindowModel::showRequested);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("installFailed"); }, 30000));
        EXPECT_EQ(showRequests.size(), 1);
        EXPECT_EQ(window.title(), QStringLiteral("No se pudo instalar la actualización"));
        EXPECT_EQ(quits, 2);
        EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo old"));
    }
}

TEST_F(UpdaterFixture, UserCheckDuringABackgroundCheckGetsItsAnswer)
{
    Updates updates;
    BusyModel model;
    updates.start(&model, [] { return false; }, config());
    UpdateWindowModel window(updates);
    QSignalSpy shownUpdates(updates.controller(), &UpdateEngine::showUpdate);
    updates.controller()->checkInBackground();
    // Asked before the background check has had any answer. The user's request joins it:
    // showUpdate comes once, and the result goes to the window instead of the pill.
    updates.checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == QStringLiteral("available"); }, 30000));
    EXPECT_EQ(shownUpdates.size(), 1);
    // Shown in the window, so no pill as well.
    EXPECT_EQ(updates.availableVersion(), std::nullopt);
}

// A release made by the project's own tool, with a key of the caller's:
// the archive installs; the same archive tampered with is refused.
TEST_F(UpdaterFixture, TheReleaseToolsArchiveAndFeedInstall)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "the openssl command is not installed";
    QTemporaryDir work;
    const QString pem = work.filePath(QStringLiteral("release.pem"));
    QProcess keygen;
    keygen.start(openssl, {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"), QStringLiteral("-out"), pem});
    ASSERT_TRUE(keygen.waitForFinished(60000));
    ASSERT_EQ(keygen.exitCode(), 0);

    const QString next = work.filePath(QStringLiteral("Kavu"));
    QDir().mkpath(next);
    writeFile(next + QStringLiteral("/kavu"), "#!/bin/sh\necho new > '" + marker.toUtf8() + "'\n", true);
    writeFile(next + QStringLiteral("/kavu.relocatable"), {});
    const QString out = work.filePath(QStringLiteral("out"));
    // Application folder, version, archive address, private key, output folder, notes. The address
    // is where this test will serve the archive, whatever name the tool gives the file.
    const QStringList arguments{next, QStringLiteral("2.0.1"), server.url(QStringLiteral("/kavu.tar.gz")).toString(), pem, out,
                                QStringLiteral("Arreglos")};
    // A folder that says it is another version would be offered again after
    // every install: no release is made of it.
    writeFile(next + QStringLiteral("/kavu.json"), R"({"version": "2.0.0"})");
    QProcess mismatched;
    mismatched.start(QStringLiteral(KAVU_SOURCE_DIR "/scripts/release"), arguments);
    ASSERT_TRUE(mismatched.waitForFinished(120000));
    EXPECT_NE(mismatched.exitCode(), 0);
    EXPECT_TRUE(mismatched.readAllStandardError().contains("says version 2.0.0, not 2.0.1"));
    // The refusal has to come before anything is published, so there must be no feed in the output
    // folder.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/feed.json")));
    writeFile(next + QStringLiteral("/kavu.json"), R"({"version": "2.0.1"})");

    QProcess release;
    release.start(QStringLiteral(KAVU_SOURCE_DIR "/scripts/release"), arguments);
    ASSERT_TRUE(release.waitForFinished(120000));
    const QByteArray said = release.readAllStandardOutput();
    ASSERT_EQ(release.exitCode(), 0) << release.readAllStandardError().toStdString();
    const qsizetype at = said.indexOf("public key ");
    ASSERT_GE(at, 0) << said.toStdString();
    // The tool prints the public key that goes with the private one. "public key " is 11
    // characters long, so the key starts at `at` + 11 and runs to the end of the line.
    const QByteArray publicKey = said.mid(at + 11).split('\n').first().trimmed();

    const QByteArray built = readFile(out + QStringLiteral("/Kavu-2.0.1.tar.gz"));
    QByteArray tampered = built;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x5a);
    // Served exactly as the tool wrote them; the signature covers these bytes, so parsing and
    // writing the feed again could invalidate it.
    server.answer(QStringLiteral("/feed.json"), ModelAnswer(200, readFile(out + QStringLiteral("/feed.json"))));
    server.answer(QStringLiteral("/feed.json.sig"), ModelAnswer(200, readFile(out + QStringLiteral("/feed.json.sig"))));
    UpdateEngine::Config released = config();
    released.publicKey = publicKey;

    // The tampered archive goes first, while the old version is still in place to be compared
    // with. The good one replaces the folder, after which that comparison would mean nothing.
    for (const bool tamper : {true, false}) {
        server.answer(QStringLiteral("/kavu.tar.gz"), ModelAnswer(200, tamper ? tampered : built));
        Updates updates;
        BusyModel model;
        updates.start(&model, [&model] { return model.busy; }, released);
        ASSERT_TRUE(updates.controller());
        updates.controller()->quit = [this] { ++quits; };
        QSignalSpy shown(updates.controller(), &UpdateEngine::showUpdate);
        updates.controller()->checkForUpdates();
        ASSERT_TRUE(shown.wait(30000)) << "the released feed was not accepted";
        EXPECT_EQ(shown.at(0).at(0).value<UpdateItem>().notes, QStringLiteral("Arreglos"));
        updates.controller()->install(shown.at(0).at(0).value<UpdateItem>());
        if (tamper) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !updates.controller()->busy(); }, 30000));
            EXPECT_EQ(readFile(app + QStringLiteral("/kavu")), "#!/bin/sh\necho old > \"$0.ran\"\n");
            EXPECT_EQ(quits, 0);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 30000));
            EXPECT_TRUE(readFile(app + QStringLiteral("/kavu")).contains("echo new"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(marker) == "new\n"; }, 30000)) << readFile(marker).toStdString();
        }
    }
}
