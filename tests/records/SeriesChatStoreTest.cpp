/*
 * Runs the chat store against real files in a temporary folder and checks both what memory returns
 * and what lands on disk. Most tests follow one path: put files in place, open a store, which
 * loads them, change a conversation, flush, then open a second store to prove what was persisted.
 * Files that matter to the load must exist before open(), and obstacles made after it test the
 * writing side instead. Saves can finish off the calling thread, so a test flushes, destroys the
 * store or runs the event loop before it relies on an outcome. All stores of a test share one
 * telemetry recorder and one fixed clock.
 */
#include "records/SeriesChatStore.h"

#include "BlockedFolder.h"
#include "support/SpecialFiles.h"
#include "support/RecordingTelemetry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <optional>

using namespace kavu;

namespace {

// A fixed instant lets a message date that falls back to the clock be compared exactly.
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::UTC);

// The first four bytes of the SHA-256 give eight hex digits. The tests compute them apart from the
// store, so a change to its naming scheme fails here instead of going unnoticed and orphaning
// existing files.
QString digest(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(4).toHex());
}

class SeriesChatStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the path is set here; the folder is not created. Tests that block or prefill it
        // have to make it first.
        root = dir.filePath(QStringLiteral("Kavu"));
        folder = root + QStringLiteral("/series");
    }
    // Each call builds a new store over the same root, so a second open() plays the part of a
    // restart. Errors from every store opened in a test add up in the same recorder.
    std::unique_ptr<SeriesChatStore> open() { return std::make_unique<SeriesChatStore>(telemetry, root, clock); }
    // Replaces any earlier content, and the file is closed by the time this returns, so a store
    // opened next sees all the bytes. A failed ASSERT_TRUE leaves only this helper: the test
    // records the failure and carries on.
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder);
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one both read as an empty array, so a comparison with non-empty
    // bytes also proves that the file exists.
    QByteArray read(const QString& name) const
    {
        QFile f(folder + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are listed so that nothing left behind escapes the exact comparisons below,
    // which also rely on the name order. Folders are not counted.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The identifier and date are constant, so equal arguments give equal bytes. Tests use that to
    // show that a file was not rewritten.
    static QByteArray chatFile(const QString& key, const QString& text)
    {
        const QJsonObject message{{"role", "user"}, {"text", text}, {"id", "0D6A9E0C-1B8E-4C0A-9F4A-3B7E2D1C5A60"},
                                  {"date", "2025-03-01T09:00:00Z"}, {"isError", false}};
        return QJsonDocument(QJsonObject{{"key", key}, {"messages", QJsonArray{message}}}).toJson();
    }

    QTemporaryDir dir;
    QString root;
    QString folder;
    // The stores report into this object, so it has to outlive them. Stores local to a test body
    // are destroyed before the fixture's members.
    test::RecordingTelemetry telemetry;
    FixedClock clock{kNow};
};

// The usage decides the role: a message with one is the assistant's, a message without one is the
// user's.
ChatMessage message(const QString& text, std::optional<ClaudeUsage> usage = std::nullopt)
{
    ChatMessage m;
    m.role = usage ? ChatMessage::Role::assistant : ChatMessage::Role::user;
    m.text = text;
    m.date = kNow;
    m.usage = usage;
    return m;
}

} // namespace

TEST_F(SeriesChatStoreTest, FileNames)
{
    // The colon becomes a dash and the separator before the digest adds a second one, hence the
    // double dash.
    EXPECT_EQ(SeriesChatStore::fileName(QStringLiteral("all-meetings:")), QStringLiteral("all-meetings--") + digest("all-meetings:") + ".json");
    EXPECT_EQ(SeriesChatStore::fileName(QStringLiteral("project:ventas q3")),
              QStringLiteral("project-ventas-q3-") + digest("project:ventas q3") + ".json");
    // Letters of any script, accents and capitals stay.
    EXPECT_EQ(SeriesChatStore::fileName(QStringLiteral("#Reunión 東京 e\u0301")),
              QStringLiteral("-Reunión-東京-e\u0301-") + digest("#Reunión 東京 e\u0301") + ".json");
    // Forty characters, then the digest of the whole key tells them apart.
    const QString a = QString(40, u'a') + QStringLiteral("uno");
    const QString b = QString(40, u'a') + QStringLiteral("dos");
    EXPECT_EQ(SeriesChatStore::fileName(a), QString(40, u'a') + u'-' + digest(a) + ".json");
    EXPECT_NE(SeriesChatStore::fileName(a), SeriesChatStore::fileName(b));
    // Characters, not code units: a combined accent counts once.
    const QString accented = QString(45, u'x').replace(u'x', QStringLiteral("e\u0301"));
    // Each accented letter here takes two UTF-16 units, so the key is 90 units long and the kept
    // part is 80. A cut at 40 units would keep only 20 letters.
    EXPECT_EQ(SeriesChatStore::fileName(accented), QString(40, u'x').replace(u'x', QStringLiteral("e\u0301")) + u'-' + digest(accented) + ".json");
}

TEST_F(SeriesChatStoreTest, ConversationsSurviveAReload)
{
    ClaudeUsage usage{100, 20, 0, 0, 1, 0.01};
    ChatMessage answer = message(QStringLiteral("Respuesta"), usage);
    // With usage and sources both set, the equality check after the reload covers the optional
    // members too.
    answer.sources = std::vector<QString>{QStringLiteral("m1")};
    {
        // The block ends without a flush, so destroying the store has to finish its writes before
        // the files are counted.
        auto store = open();
        store->append(message(QStringLiteral("¿Qué se decidió?")), QStringLiteral("comite"));
        store->append(answer, QStringLiteral("comite"));
        store->append(message(QStringLiteral("Hola")), QStringLiteral("all-meetings:"));
        store->setPending({QStringLiteral("comite")});
    }
    EXPECT_EQ(files().size(), 2);
    auto store = open();
    const auto messages = store->messages(QStringLiteral("comite"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], answer);
    // The pending set belongs to the running store only: the mark on "comite" is gone after the
    // reload, while its messages are back.
    EXPECT_TRUE(store->pending().isEmpty());

    // The raw JSON is read because a loaded message could not tell a missing member from a null
    // one. Unset optional members must be left out altogether, while isError is written even when
    // false.
    const QJsonObject first = QJsonDocument::fromJson(read(SeriesChatStore::fileName("comite"))).object()
                                  .value("messages").toArray().at(0).toObject();
    EXPECT_FALSE(first.contains("usage"));
    EXPECT_FALSE(first.contains("sources"));
    EXPECT_EQ(first.value("isError"), QJsonValue(false));
}

TEST_F(SeriesChatStoreTest, UsageIsTheSumOfTheMessagesThatHaveOne)
{
    auto store = open();
    // No usage is not the same as zero usage: an unknown key and a conversation whose messages
    // carry none both give nullopt.
    EXPECT_EQ(store->usage(QStringLiteral("nada")), std::nullopt);
    store->append(message(QStringLiteral("p")), QStringLiteral("k"));
    EXPECT_EQ(store->usage(QStringLiteral("k")), std::nullopt);
    // The fifth value is the number of calls and the last is the cost. The costs are 0.5 and 0.25
    // because their sum, 0.75, is exact in binary and can be compared with ==.
    store->append(message(QStringLiteral("a"), ClaudeUsage{100, 10, 1, 2, 1, 0.5}), QStringLiteral("k"));
    store->append(message(QStringLiteral("b"), ClaudeUsage{50, 5, 3, 4, 2, 0.25}), QStringLiteral("k"));
    EXPECT_EQ(store->usage(QStringLiteral("k")), (ClaudeUsage{150, 15, 4, 6, 3, 0.75}));

    // Stored costs near the largest number add up to it, not to infinity;
    // a cost that is no number is left out of the sum.
    for (int i = 0; i < 3; ++i)
        store->append(message(QStringLiteral("caro"), ClaudeUsage{1, 1, 0, 0, 1, 1.7e308}), QStringLiteral("caro"));
    // Two of these costs already pass the largest double, about 1.8e308. The cost stops at that
    // limit while the calls still add up to 3.
    const auto huge = store->usage(QStringLiteral("caro"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->costUSD, std::numeric_limits<double>::max());
    EXPECT_EQ(huge->calls, 3);
    ClaudeUsage sum{0, 0, 0, 0, 1, 0.5};
    // Only the cost of such a usage is skipped. Its call still counts, so three usages give 3
    // calls and a cost of 0.5.
    sum += ClaudeUsage{0, 0, 0, 0, 1, std::numeric_limits<double>::quiet_NaN()};
    sum += ClaudeUsage{0, 0, 0, 0, 1, std::numeric_limits<double>::infinity()};
    EXPECT_EQ(sum.costUSD, 0.5);
    EXPECT_EQ(sum.calls, 3);
}

TEST_F(SeriesChatStoreTest, ClearForgetsAndDeletes)
{
    auto store = open();
    store->append(message(QStringLiteral("p")), QStringLiteral("k"));
    store->append(message(QStringLiteral("q")), QStringLiteral("otra"));
    store->setPending({QStringLiteral("k")});
    // Nothing was flushed since the append, so a write of "k" still under way must not leave its
    // file behind after the clear.
    store->clear(QStringLiteral("k"));
    EXPECT_TRUE(store->messages(QStringLiteral("k")).empty());
    // Clearing removes the messages and the file but not the pending mark, which only setPending
    // changes here.
    EXPECT_EQ(store->pending(), QSet<QString>({QStringLiteral("k")}));
    EXPECT_EQ(files(), QStringList({SeriesChatStore::fileName("otra")}));
    store->clear(QStringLiteral("sin-archivo"));
    EXPECT_EQ(files().size(), 1);
}

TEST_F(SeriesChatStoreTest, LenientMembersTakeDefaults)
{
    // Role and text are valid, and everything else is missing or malformed: no id, a usage with
    // one field, a string for a boolean, numbers as sources, and a date with fractional seconds.
    // The message must still load.
    const QJsonObject bare{{"role", "assistant"}, {"text", "Hola"}, {"usage", QJsonObject{{"inputTokens", 3}}}, {"isError", "sí"},
                           {"sources", QJsonArray{1, 2}}, {"date", "2025-03-01T09:00:00.5Z"}};
    write(SeriesChatStore::fileName("k"), QJsonDocument(QJsonObject{{"key", "k"}, {"messages", QJsonArray{bare}}}).toJson());
    auto store = open();
    const auto messages = store->messages(QStringLiteral("k"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].id.isNull());
    // The fractional seconds make the date unreadable to the store, so the clock's current time
    // takes its place.
    EXPECT_EQ(messages[0].date, kNow);
    EXPECT_EQ(messages[0].usage, std::nullopt);
    EXPECT_FALSE(messages[0].isError);
    EXPECT_EQ(messages[0].sources, std::nullopt);
    // A new identifier at every start until saved again.
    EXPECT_NE(open()->messages(QStringLiteral("k"))[0].id, messages[0].id);
}

TEST_F(SeriesChatStoreTest, UndecodableFilesAreSetAsideAndOthersIgnored)
{
    // An unknown role is not lenient like the members above: it makes the whole file undecodable,
    // not just the one message.
    const QJsonObject badRole{{"role", "system"}, {"text", "x"}};
    write("bad-role.json", QJsonDocument(QJsonObject{{"key", "a"}, {"messages", QJsonArray{badRole}}}).toJson());
    write("no-key.json", R"({"messages": []})");
    // The suffix match is case-sensitive, so this file is neither loaded nor renamed, although its
    // content is valid.
    write("upper.JSON", chatFile("b", "hola"));
    write("old.json.unreadable", chatFile("c", "hola"));
    write(".hidden.json", chatFile("d", "hola"));

    auto store = open();
    EXPECT_TRUE(store->messages("a").empty());
    EXPECT_TRUE(store->messages("b").empty());
    EXPECT_TRUE(store->messages("c").empty());
    // Not the key's own file name: left alone.
    EXPECT_TRUE(store->messages("d").empty());
    // Only the two visible .json files that fail to decode gain the suffix. The one that already
    // had it is not renamed again.
    EXPECT_EQ(files(), QStringList({".hidden.json", "bad-role.json.unreadable", "no-key.json.unreadable", "old.json.unreadable", "upper.JSON"}));

    // A later append writes a fresh file under the freed name.
    store->append(message(QStringLiteral("nuevo")), QStringLiteral("a"));
    store->flush();
    EXPECT_EQ(open()->messages("a").size(), 1u);
}

TEST_F(SeriesChatStoreTest, UndecodableFileThatCannotMoveIsNeverWrittenOver)
{
    const QString name = SeriesChatStore::fileName(QStringLiteral("k"));
    write(name, "{roto");
    // The name the broken file would be moved to is taken, so it has to stay where it is, and from
    // then on the store may not save over it.
    write(name + ".unreadable", "anterior");
    auto store = open();
    store->append(message(QStringLiteral("nuevo")), QStringLiteral("k"));
    EXPECT_EQ(read(name), QByteArray("{roto"));
    // No flush comes first: the refusal is reported by append itself, before any background write.
    // The message still counts in memory.
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("chat_save"));
    EXPECT_EQ(store->messages(QStringLiteral("k")).size(), 1u);
    // Clearing empties the conversation in memory, but the undecodable file is not deleted either.
    store->clear(QStringLiteral("k"));
    EXPECT_EQ(read(name), QByteArray("{roto"));
}

TEST_F(SeriesChatStoreTest, FormerProjectKeysAreConverted)
{
    // "#Ventas" has no successor and gets converted, while "#Legal" meets an existing
    // "project:Legal" and must not replace it.
    write(SeriesChatStore::fileName("#Ventas"), chatFile("#Ventas", "viejo"));
    write(SeriesChatStore::fileName("#Legal"), chatFile("#Legal", "viejo legal"));
    write(SeriesChatStore::fileName("project:Legal"), chatFile("project:Legal", "nuevo legal"));

    auto store = open();
    ASSERT_EQ(store->messages("project:Ventas").size(), 1u);
    EXPECT_EQ(store->messages("project:Ventas")[0].text, QStringLiteral("viejo"));
    EXPECT_TRUE(store->messages("#Ventas").empty());
    // No change or flush was made since the load, so the conversion itself has already written the
    // new file and removed the former one.
    EXPECT_TRUE(QFile::exists(folder + u'/' + SeriesChatStore::fileName("project:Ventas")));
    EXPECT_FALSE(QFile::exists(folder + u'/' + SeriesChatStore::fileName("#Ventas")));
    EXPECT_EQ(open()->messages("project:Ventas").size(), 1u);
    // With a conversation under the new key, the former one stays as it was.
    EXPECT_EQ(store->messages("project:Legal")[0].text, QStringLiteral("nuevo legal"));
    EXPECT_EQ(store->messages("#Legal")[0].text, QStringLiteral("viejo legal"));
    EXPECT_TRUE(QFile::exists(folder + u'/' + SeriesChatStore::fileName("#Legal")));
}

TEST_F(SeriesChatStoreTest, FailedSaveIsReportedAndKeptInMemory)
{
    // BlockedFolder needs a folder that exists, and opening a store is not relied on to create it.
    QDir().mkpath(root);
    auto store = open();
    {
        test::BlockedFolder blocked(root);
        ASSERT_TRUE(blocked.ok());
        store->append(message(QStringLiteral("uno")), QStringLiteral("k"));
        store->flush();
        ASSERT_EQ(telemetry.errors.size(), 1u);
        EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("chat_save"));
        EXPECT_EQ(store->messages(QStringLiteral("k")).size(), 1u);
    }
    // The block has been lifted by now. A save writes the whole conversation, so this one also
    // brings "uno" to disk, whose own save failed.
    store->append(message(QStringLiteral("dos")), QStringLiteral("k"));
    store->flush();
    EXPECT_EQ(open()->messages(QStringLiteral("k")).size(), 2u);
}

// The file is written off the interface thread: a write that fails there
// is reported when its outcome comes back, and the conversation stays in
// memory until a later write lands.
TEST_F(SeriesChatStoreTest, AWriteThatFailsOnItsWayIsReportedWhenItComesBack)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    auto store = open();
    const QString key = QStringLiteral("k");
    // Made after the load, so the store tries: a file cannot replace a folder.
    const QString path = folder + u'/' + SeriesChatStore::fileName(key);
    ASSERT_TRUE(QDir().mkpath(path));

    store->append(message(QStringLiteral("uno")), key);
    // append returns before the outcome of the write is known, and the message is readable at
    // once.
    EXPECT_EQ(store->messages(key).size(), 1u);
    // The outcome arrives through the event loop, so the test has to run it. The deadline turns an
    // outcome that never arrives into a failed check instead of a hang.
    QDeadlineTimer deadline(30'000);
    while (store->unsaved().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(store->unsaved(), QSet<QString>({key}));
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("chat_save"));
    EXPECT_TRUE(store->retryTimer().isActive());

    // A newer write decides: an older failure still on its way does not.
    store->append(message(QStringLiteral("dos")), key);
    ASSERT_TRUE(QDir(path).removeRecursively());
    store->append(message(QStringLiteral("tres")), key);
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    // Whether the write of "dos" met the folder or not depends on timing. Either way it adds no
    // second error, because "tres" was appended after it.
    EXPECT_EQ(telemetry.errors.size(), 1u);
    EXPECT_FALSE(store->retryTimer().isActive());
    EXPECT_EQ(open()->messages(key).size(), 3u);

    // Gone at once after a change: the file still takes it.
    store->append(message(QStringLiteral("cuatro")), key);
    store.reset();
    EXPECT_EQ(open()->messages(key).size(), 4u);
}

TEST_F(SeriesChatStoreTest, OnlyTheKeysOwnFileIsItsChat)
{
    const QString own = SeriesChatStore::fileName(QStringLiteral("comite"));
    // The copy holds the same key inside, so only its file name shows that it is not the
    // conversation's own file.
    const QString copy = QStringLiteral("comite.sync-conflict-20250309-101010-ABCDEFG.json");
    // The copy sorts after the own file, so it used to win.
    ASSERT_LT(own, copy);
    // A dash (U+002D) sorts before a full stop (U+002E), so the store's own name comes first and a
    // load where the last file wins would return the copy.
    write(own, chatFile("comite", "la buena"));
    write(copy, chatFile("comite", "la copia"));

    auto store = open();
    ASSERT_EQ(store->messages("comite").size(), 1u);
    EXPECT_EQ(store->messages("comite")[0].text, QStringLiteral("la buena"));

    store->append(message(QStringLiteral("nueva")), QStringLiteral("comite"));
    store->flush();
    EXPECT_EQ(read(copy), chatFile("comite", "la copia"));
    const auto reread = open()->messages("comite");
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[0].text, QStringLiteral("la buena"));
    EXPECT_EQ(reread[1].text, QStringLiteral("nueva"));

    // Clearing the conversation deletes only its own file.
    store->clear(QStringLiteral("comite"));
    EXPECT_EQ(files(), QStringList({copy}));
    EXPECT_TRUE(open()->messages("comite").empty());
}

TEST_F(SeriesChatStoreTest, AFileThatCannotBeOpenedIsLeftAloneAndSavesFail)
{
    const QString name = SeriesChatStore::fileName(QStringLiteral("k"));
    // A folder under the file's name: it exists but does not open (the
    // tests run as root, where permission bits stop nothing).
    ASSERT_TRUE(QDir().mkpath(folder + u'/' + name));
    auto store = open();
    // The folder was there at load time, so each append fails straight away and no flush is needed
    // before the errors are counted.
    store->append(message(QStringLiteral("uno")), QStringLiteral("k"));
    store->append(message(QStringLiteral("dos")), QStringLiteral("k"));
    // Each change reports its own failed save; the retry before it is quiet.
    ASSERT_EQ(telemetry.errors.size(), 2u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("chat_save"));
    EXPECT_TRUE(QFileInfo(folder + u'/' + name).isDir());
    // The listing includes folders and hidden entries, so a leftover temporary file or a renamed
    // original would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({name}));
    EXPECT_EQ(store->unsaved(), QSet<QString>({QStringLiteral("k")}));

    ASSERT_TRUE(QDir(folder + u'/' + name).removeRecursively());
    // The store looks at the path again on each retry, so once the obstacle is gone both messages
    // are saved without a new append.
    store->retryFailedSaves();
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_EQ(open()->messages(QStringLiteral("k")).size(), 2u);
}

TEST_F(SeriesChatStoreTest, AFileThatIsNoRegularFileIsLeftAloneAndSavesFail)
{
    const QString name = SeriesChatStore::fileName(QStringLiteral("k"));
    const QString file = folder + u'/' + name;
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(test::makeSpecialFile(kind, file));
        // A second, ordinary conversation shows that the load goes on past the special file.
        write(SeriesChatStore::fileName(QStringLiteral("other")), chatFile(QStringLiteral("other"), QStringLiteral("hola")));
        // The recorder outlives each round of the loop, and the count below expects this round's
        // error alone.
        telemetry.errors.clear();
        // Opening a FIFO for reading normally blocks until a writer comes, which would hang the
        // load. The watch detects that; for the device link it stays empty and the check below is
        // skipped.
        std::optional<test::FifoWatch> watch;
        if (kind == test::SpecialFile::fifo)
            watch.emplace(file);
        auto store = open();
        EXPECT_FALSE(watch && watch->stop()) << "the load waited at the FIFO";
        EXPECT_EQ(store->messages(QStringLiteral("other")).size(), 1u);
        EXPECT_TRUE(store->messages(QStringLiteral("k")).empty());

        store->append(message(QStringLiteral("uno")), QStringLiteral("k"));
        store->flush();
        ASSERT_EQ(telemetry.errors.size(), 1u);
        EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("chat_save"));
        EXPECT_TRUE(test::isStill(kind, file));
        EXPECT_EQ(store->unsaved(), QSet<QString>({QStringLiteral("k")}));
        // The store goes first because its destructor can still write, which could bring back the
        // folder that the next round needs empty.
        store.reset();
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}

TEST_F(SeriesChatStoreTest, AFailedSaveIsRetriedOnTouchOnATimerAndBeforeQuit)
{
    QDir().mkpath(root);
    // Leaves one conversation unsaved with the folder writable again, since the block ends with
    // the lambda. It expects the key to be the only unsaved one, so every earlier conversation
    // must have been saved before it is called.
    const auto failOnce = [&](SeriesChatStore& store, const QString& key) {
        test::BlockedFolder blocked(root);
        EXPECT_TRUE(blocked.ok());
        store.append(message(QStringLiteral("uno")), key);
        store.flush();
        EXPECT_EQ(store.unsaved(), QSet<QString>({key}));
        EXPECT_TRUE(store.retryTimer().isActive());
        // Still failing: the retry keeps it unsaved.
        store.retryFailedSaves();
        store.flush();
        EXPECT_EQ(store.unsaved(), QSet<QString>({key}));
    };

    // Touched: any later change, even to another conversation's state.
    auto store = open();
    failOnce(*store, QStringLiteral("a"));
    // "b" has no messages and nothing to save; the call matters only because any change makes the
    // store try "a" again.
    store->setPending({QStringLiteral("b")});
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_FALSE(store->retryTimer().isActive());
    EXPECT_EQ(open()->messages(QStringLiteral("a")).size(), 1u);

    // The timer: it calls the retry once its interval passes.
    failOnce(*store, QStringLiteral("c"));
    EXPECT_EQ(store->retryTimer().interval(), std::chrono::milliseconds(SeriesChatStore::kRetryInterval).count());
    // The signal is fired by name instead of waiting out the interval. The accessor returns a
    // const timer, hence the cast.
    EXPECT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&store->retryTimer()), "timeout"));
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_EQ(open()->messages(QStringLiteral("c")).size(), 1u);

    // Before quit: nothing else happens, the application's loop ends.
    failOnce(*store, QStringLiteral("d"));
    // The quit is queued before exec(), which blocks until it is handled. With no delay it comes
    // as soon as the loop runs, and the store is not changed in between.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_EQ(open()->messages(QStringLiteral("d")).size(), 1u);
}
