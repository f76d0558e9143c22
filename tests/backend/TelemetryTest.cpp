/*
 * Checks how telemetry records, bounds, saves and sends events, error reports and ratings. Tests
 * build a Telemetry through the fixture, record into its queue, then inspect that queue, the JSON
 * file behind it or the requests that reached a fake backend. Objects made in the same test share
 * one folder, settings store and clock, so a second one behaves like a later run of the app. Saves
 * and sends finish later than the calls that cause them, so tests wait for saves before reading
 * the file and run each flush to its end before checking its effects.
 */
#include "FakeBackend.h"

#include "backend/BearerTokenSource.h"
#include "backend/ReferenceDate.h"
#include "backend/Telemetry.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>

using namespace kavu;
using Request = test::FakeBackend::Request;
using Reply = test::FakeBackend::Reply;

namespace {

// The fixture's clock starts here. The value is in UTC, so the day stored for app_opened and the
// times sent do not depend on the machine's zone.
const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5, 9), QTimeZone::UTC);

// A token source whose answers the test sets. The session flag and the token are separate, so a
// test can have a session that yields no token.
class FakeTokens final : public BearerTokenSource {
public:
    bool hasSession() const override { return signedIn; }
    QCoro::Task<std::optional<QString>> bearerToken() override
    {
        ++asked;
        co_return token;
    }
    bool signedIn = false;
    std::optional<QString> token;
    // Counts requests for a token, which shows whether telemetry asked at all, even when the reply
    // is no token.
    int asked = 0;
};

// Owns everything a Telemetry points to: settings, clock, network and tokens. Objects from make()
// are locals of the test body and so are destroyed before these members.
class TelemetryTest : public ::testing::Test {
protected:
    TelemetryTest()
        : settings(folder.filePath(QStringLiteral("settings.json")))
    {
        // Requests must reach the fake backend directly, whatever proxy the machine has set.
        network.setProxy(QNetworkProxy::NoProxy);
    }

    // Builds a new Telemetry over the same queue file and settings on each call. The environment
    // is passed in and empty by default, so variables of the process running the tests do not
    // decide the outcome.
    std::unique_ptr<Telemetry> make(bool configured = true, QProcessEnvironment environment = {})
    {
        Telemetry::Options options;
        if (configured)
            options.config = Account::Config{backend.url(), QStringLiteral("pk-tel")};
        options.dataFolder = folder.filePath(QStringLiteral("data"));
        options.settings = &settings;
        options.clock = &clock;
        options.network = &network;
        options.tokens = [this]() -> BearerTokenSource* { return &tokens; };
        options.environment = environment;
        // Fixed home and user names make the cleaning of reports predictable on any machine.
        options.homePath = QStringLiteral("/home/ana");
        options.userName = QStringLiteral("ana");
        return std::make_unique<Telemetry>(options);
    }
    QString queuePath() const { return folder.filePath(QStringLiteral("data/telemetry-queue.json")); }
    // The file once every save so far has landed.
    QJsonObject fileJson(Telemetry& telemetry) const
    {
        telemetry.waitForSaves();
        QFile file(queuePath());
        // A missing file gives an empty object, in which each array reads as empty. Tests that
        // need the file itself to be absent look for it directly.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Plants a queue file as an earlier run might have left it. The folder is made first, because
    // no Telemetry may have saved anything yet. A failed assertion here ends only this helper, not
    // the calling test.
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(folder.filePath(QStringLiteral("data")));
        QFile file(queuePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QStringList eventNames(const Telemetry& telemetry)
    {
        QStringList names;
        for (const auto& entry : telemetry.queue().events)
            names.append(entry.value.name);
        return names;
    }

    // Must stay ahead of settings, which is constructed from a path inside this folder.
    QTemporaryDir folder;
    Settings settings;
    FixedClock clock{kNow};
    QNetworkAccessManager network;
    test::FakeBackend backend;
    FakeTokens tokens;
};

TEST_F(TelemetryTest, ClosedGateRecordsNothing)
{
    QProcessEnvironment root;
    root.insert(QStringLiteral("KAVU_ROOT"), QString());
    // Two ways to close the gate: no configuration, or a full configuration with KAVU_ROOT present
    // in the environment.
    for (const bool configured : {false, true}) {
        auto telemetry = configured ? make(true, root) : make(false);
        telemetry->start();
        telemetry->track(QStringLiteral("x"));
        telemetry->error(QStringLiteral("app"), QStringLiteral("m"));
        telemetry->rate({QStringLiteral("good"), {}, {}, {}, {}, {}, {}});
        QCoro::waitFor(telemetry->flush());
        telemetry->waitForSaves();
        // A closed gate leaves no trace: no file, no timer and no record of the day it was opened.
        EXPECT_FALSE(QFile::exists(queuePath()));
        EXPECT_EQ(telemetry->timer(), nullptr);
        EXPECT_FALSE(settings.contains(QStringLiteral("telemetryLastOpened")));
    }
    EXPECT_TRUE(backend.requests.empty());
}

TEST_F(TelemetryTest, SharingOffKeepsOnlyRatings)
{
    settings.setBool(QStringLiteral("shareUsageStats"), false);
    auto telemetry = make();
    telemetry->track(QStringLiteral("x"));
    telemetry->error(QStringLiteral("app"), QStringLiteral("m"));
    telemetry->rate({QStringLiteral("bad"), {QStringLiteral("invented")}, QStringLiteral("meh"), {}, {}, {}, {}});
    // Events and errors are turned away when recorded, not just held back when sent. The rating is
    // saved although sharing is off and its issue and comment are made up.
    EXPECT_TRUE(telemetry->queue().events.empty());
    EXPECT_TRUE(telemetry->queue().errors.empty());
    EXPECT_EQ(fileJson(*telemetry).value(QStringLiteral("feedback")).toArray().size(), 1);

    // A value that is not a boolean does not count as switching off; sharing falls back to on.
    settings.setString(QStringLiteral("shareUsageStats"), QStringLiteral("no"));
    EXPECT_TRUE(telemetry->isEnabled());
}

TEST_F(TelemetryTest, BoundsKeepTheNewest)
{
    auto telemetry = make();
    // One more than each bound, so exactly the oldest entry goes: of e0 to e500 the queue keeps e1
    // to e500, and of m0 to m100 it keeps m1 to m100.
    for (int i = 0; i < 501; ++i)
        telemetry->track(QStringLiteral("e%1").arg(i));
    for (int i = 0; i < 101; ++i)
        telemetry->error(QStringLiteral("app"), QStringLiteral("m%1").arg(i));
    const QJsonObject file = fileJson(*telemetry);
    EXPECT_EQ(file.value(QStringLiteral("events")).toArray().size(), 500);
    EXPECT_EQ(file.value(QStringLiteral("events")).toArray().first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("e1"));
    EXPECT_EQ(file.value(QStringLiteral("errors")).toArray().size(), 100);
    EXPECT_EQ(telemetry->queue().errors.front().value.message, QStringLiteral("m1"));
}

TEST_F(TelemetryTest, ReportsAreCleanedAndStoredCompactly)
{
    auto telemetry = make();
    // 2500 characters are cut to the limit of 2000. With no detail given, the key is left out of
    // the JSON.
    telemetry->error(QStringLiteral("summary"), QString(2500, u'x'));
    // The home folder given in make() becomes ~ in both message and detail, so the user's name
    // does not reach the file.
    telemetry->error(QStringLiteral("transcription"), QStringLiteral("no /home/ana/x.wav"), QStringLiteral("at /home/ana/Kavu"));
    telemetry->rate({QStringLiteral("good"), {}, QString(), {}, {}, {}, {}});
    telemetry->rate({QStringLiteral("bad"), {QStringLiteral("tooLong")}, QStringLiteral("c"), QStringLiteral("cloud"),
                     QStringLiteral("m"), QStringLiteral("sales"), 42});
    telemetry->track(QStringLiteral("task_marked"), {{QStringLiteral("status"), QStringLiteral("done")}});

    telemetry->waitForSaves();
    QFile file(queuePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Compact JSON has no line breaks, so one newline would show the indented form.
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    const QJsonArray errors = json.value(QStringLiteral("errors")).toArray();
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("message")).toString().size(), 2000);
    EXPECT_FALSE(errors[0].toObject().contains(QStringLiteral("detail")));
    EXPECT_EQ(errors[1].toObject().value(QStringLiteral("message")).toString(), QStringLiteral("no ~/x.wav"));
    EXPECT_EQ(errors[1].toObject().value(QStringLiteral("detail")).toString(), QStringLiteral("at ~/Kavu"));
    const QJsonArray feedback = json.value(QStringLiteral("feedback")).toArray();
    // Optional answers that were not given, such as template and minutes, get no key; comment and
    // issues are written even so.
    EXPECT_EQ(feedback[0].toObject().keys(), (QStringList{"comment", "issues", "rating"}));
    EXPECT_EQ(feedback[1].toObject().value(QStringLiteral("minutes")).toInt(), 42);
    EXPECT_EQ(feedback[1].toObject().value(QStringLiteral("template")).toString(), QStringLiteral("sales"));
    const QJsonObject event = json.value(QStringLiteral("events")).toArray()[0].toObject();
    // The file holds times as a number of seconds, while a request carries them as ISO text.
    EXPECT_DOUBLE_EQ(event.value(QStringLiteral("at")).toDouble(), toReferenceSeconds(kNow));
    EXPECT_EQ(event.value(QStringLiteral("props")).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));

    // A later run reads the same queue back.
    auto again = make();
    // No opening day is stored yet, so start() also adds app_opened. The checks below therefore
    // look at the first event and not at the number of events.
    again->start();
    EXPECT_EQ(again->queue().errors.size(), 2u);
    EXPECT_EQ(again->queue().feedback[1].value.minutes, 42);
    EXPECT_EQ(again->queue().events[0].value.at, kNow);
}

TEST_F(TelemetryTest, LengthCutsKeepWholeCharacters)
{
    // Each case ends in one user-perceived character of several UTF-16
    // units at the limit, then more text.
    const QString skinToneThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    const QString accented = QStringLiteral("e\u0301");
    auto telemetry = make();
    for (const QString& last : {skinToneThumb, accented}) {
        // The thumb with its skin tone takes four units, so 1999 + 4 = 2003 passes the limit of
        // 2000; the accented e takes two and gives 2001. In both cases the character is kept whole
        // and the text after it is dropped. The detail does the same at 40000.
        telemetry->error(QStringLiteral("summary"), QString(1999, u'x') + last + QStringLiteral("cola"),
                         QString(39999, u'y') + last + QStringLiteral("cola"));
    }
    const auto& errors = telemetry->queue().errors;
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].value.message, QString(1999, u'x') + skinToneThumb);
    EXPECT_EQ(errors[0].value.detail, QString(39999, u'y') + skinToneThumb);
    EXPECT_EQ(errors[1].value.message, QString(1999, u'x') + accented);
    EXPECT_EQ(errors[1].value.detail, QString(39999, u'y') + accented);
}

TEST_F(TelemetryTest, EarlierRunsSurviveAReportBeforeStart)
{
    {
        // Leaving this block destroys the first Telemetry. Its two reports must be on disk by
        // then, or the next one finds nothing to load.
        auto earlier = make();
        earlier->track(QStringLiteral("earlier_event"));
        earlier->error(QStringLiteral("app"), QStringLiteral("earlier error"));
    }
    // Marks today as already counted, so start() adds no app_opened to the lists compared below.
    settings.setString(QStringLiteral("telemetryLastOpened"), QStringLiteral("2025-03-07"));
    auto telemetry = make();
    // Reported before start(), as a crash found early would be. The saved reports must still be
    // kept and come ahead of it.
    telemetry->error(QStringLiteral("crash"), QStringLiteral(" signal 11"));
    telemetry->start();
    EXPECT_EQ(eventNames(*telemetry), QStringList{QStringLiteral("earlier_event")});
    ASSERT_EQ(telemetry->queue().errors.size(), 2u);
    EXPECT_EQ(telemetry->queue().errors[0].value.message, QStringLiteral("earlier error"));
    EXPECT_EQ(telemetry->queue().errors[1].value.message, QStringLiteral(" signal 11"));
    EXPECT_EQ(fileJson(*telemetry).value(QStringLiteral("errors")).toArray().size(), 2);
}

TEST_F(TelemetryTest, UnreadableQueueIsIgnoredAndReplaced)
{
    // The errors array is missing, so the file is not accepted as a queue. The start goes on with
    // an empty one, and the next save writes all the arrays.
    writeFile(R"({"events":[],"feedback":[]})");
    auto telemetry = make();
    telemetry->start();
    EXPECT_EQ(eventNames(*telemetry), QStringList{QStringLiteral("app_opened")});
    EXPECT_TRUE(fileJson(*telemetry).contains(QStringLiteral("errors")));

    // Here one error lacks its message. That rejects the whole file, including the event that is
    // complete. No app_opened appears this time, because the first start has already stored the
    // day.
    writeFile(R"({"events":[{"name":"a","props":{},"at":1}],"feedback":[],"errors":[{"stage":"app"}]})");
    auto second = make();
    second->start();
    EXPECT_TRUE(second->queue().events.empty());
    second->track(QStringLiteral("after"));
    EXPECT_EQ(eventNames(*second), QStringList{QStringLiteral("after")});
    EXPECT_EQ(fileJson(*second).value(QStringLiteral("errors")).toArray().size(), 0);
}

TEST_F(TelemetryTest, AQueueThatIsNoRegularFileIsIgnored)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the start for good.
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        // Clears what the previous round left at this path, or the next special file could not be
        // made there.
        QFile::remove(queuePath());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(queuePath()).absolutePath()));
        ASSERT_TRUE(test::makeSpecialFile(kind, queuePath()));
        std::optional<test::FifoWatch> watch;
        // Only the FIFO needs a watch. For the device the optional stays empty and the check below
        // passes without calling stop().
        if (kind == test::SpecialFile::fifo)
            watch.emplace(queuePath());
        auto telemetry = make();
        telemetry->start();
        EXPECT_FALSE(watch && watch->stop()) << "the start waited at the FIFO";
        telemetry->track(QStringLiteral("after"));
        // Only the last name is compared, since the first round's start() puts app_opened ahead of
        // it.
        EXPECT_EQ(eventNames(*telemetry).last(), QStringLiteral("after"));
    }
}

TEST_F(TelemetryTest, DropOptionalKeepsRatings)
{
    auto telemetry = make();
    telemetry->track(QStringLiteral("x"));
    telemetry->error(QStringLiteral("app"), QStringLiteral("m"));
    telemetry->rate({QStringLiteral("good"), {}, {}, {}, {}, {}, {}});
    // Clears events and errors from memory and file in one call while sharing is still on; ratings
    // do not count as optional.
    telemetry->dropOptional();
    const QJsonObject file = fileJson(*telemetry);
    EXPECT_TRUE(file.value(QStringLiteral("events")).toArray().isEmpty());
    EXPECT_TRUE(file.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_EQ(file.value(QStringLiteral("feedback")).toArray().size(), 1);
}

TEST_F(TelemetryTest, OneAppOpenedPerUtcDay)
{
    // The temporary is gone at the end of this statement, so the second start reads its app_opened
    // from the file. Finding the same day in the settings, it adds no other.
    make()->start();
    auto second = make();
    second->start();
    EXPECT_EQ(fileJson(*second).value(QStringLiteral("events")).toArray().size(), 1);
    EXPECT_EQ(settings.string(QStringLiteral("telemetryLastOpened")), QStringLiteral("2025-03-07"));

    clock.advance(24 * 3600);
    settings.setBool(QStringLiteral("shareUsageStats"), false);
    // With sharing off the start stores the new day but records no event.
    make()->start();
    EXPECT_EQ(settings.string(QStringLiteral("telemetryLastOpened")), QStringLiteral("2025-03-08"));
    settings.setBool(QStringLiteral("shareUsageStats"), true);
    auto telemetry = make();
    telemetry->start();
    // This is the first day's event, still in the file. Turning sharing on later in a day that is
    // already stored does not count that day again.
    EXPECT_EQ(eventNames(*telemetry), QStringList{QStringLiteral("app_opened")});
    ASSERT_NE(telemetry->timer(), nullptr);
    // Milliseconds, so the timer fires once a minute.
    EXPECT_EQ(telemetry->timer()->interval(), 60000);
    EXPECT_TRUE(telemetry->timer()->isActive());
}

TEST_F(TelemetryTest, InstallIdentifierIsMadeOnce)
{
    const QString id = make()->installID();
    // A UUID without braces: 32 hexadecimal digits and 4 hyphens, in lower case.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    // A new object gives the same identifier, because it is kept in the settings and not in the
    // queue.
    EXPECT_EQ(make()->installID(), id);
    EXPECT_EQ(settings.string(QStringLiteral("telemetryInstallID")), id);
}

TEST_F(TelemetryTest, FlushSendsBatchesOf200Events)
{
    auto telemetry = make();
    for (int i = 0; i < 450; ++i)
        telemetry->track(QStringLiteral("e%1").arg(i), {{QStringLiteral("n"), QString::number(i)}});
    // Each flush sends one batch at most, so 450 events need three: 200, 200 and 50.
    for (int round = 0; round < 3; ++round)
        QCoro::waitFor(telemetry->flush());
    ASSERT_EQ(backend.requests.size(), 3u);
    EXPECT_EQ(backend.requests[0].json().value(QStringLiteral("events")).toArray().size(), 200);
    EXPECT_EQ(backend.requests[2].json().value(QStringLiteral("events")).toArray().size(), 50);
    EXPECT_TRUE(telemetry->queue().events.empty());

    const Request& first = backend.requests[0];
    EXPECT_EQ(first.path, QStringLiteral("/functions/v1/telemetry"));
    EXPECT_EQ(first.header("apikey"), "pk-tel");
    EXPECT_EQ(first.header("content-type"), "application/json");
    EXPECT_FALSE(first.hasHeader("authorization"));
    // Without a session the token source is not even asked, and the request carries only the API
    // key.
    EXPECT_EQ(tokens.asked, 0);
    const QJsonObject body = first.json();
    EXPECT_EQ(body.value(QStringLiteral("installId")).toString(), telemetry->installID());
    // The project's version and the build's number, as the build set them.
    const QRegularExpression version(QStringLiteral("^%1 \\((\\d{12})\\)$").arg(QRegularExpression::escape(QStringLiteral(KAVU_TEST_PROJECT_VERSION))));
    const auto match = version.match(body.value(QStringLiteral("appVersion")).toString());
    ASSERT_TRUE(match.hasMatch()) << body.value(QStringLiteral("appVersion")).toString().toStdString();
    EXPECT_FALSE(body.value(QStringLiteral("osVersion")).toString().isEmpty());
    const QJsonObject event = body.value(QStringLiteral("events")).toArray()[0].toObject();
    EXPECT_EQ(event.value(QStringLiteral("at")).toString(), QStringLiteral("2025-03-07T14:05:09Z"));
    EXPECT_EQ(event.value(QStringLiteral("props")).toObject().value(QStringLiteral("n")).toString(), QStringLiteral("0"));
}

TEST_F(TelemetryTest, SharingOffSendsOnlyRatingsAndBatchesAreBounded)
{
    auto telemetry = make();
    for (int i = 0; i < 10; ++i)
        telemetry->track(QStringLiteral("e"));
    for (int i = 0; i < 6; ++i)
        telemetry->error(QStringLiteral("app"), QStringLiteral("m%1").arg(i));
    for (int i = 0; i < 23; ++i)
        telemetry->rate({QStringLiteral("good"), {}, QString::number(i), {}, {}, {}, {}});
    // Switched off after recording, so events and errors are already queued. They must stay there
    // unsent, while 20 of the 23 ratings go out and 3 remain.
    settings.setBool(QStringLiteral("shareUsageStats"), false);
    QCoro::waitFor(telemetry->flush());
    ASSERT_EQ(backend.requests.size(), 1u);
    const QJsonObject body = backend.requests[0].json();
    EXPECT_EQ(body.value(QStringLiteral("feedback")).toArray().size(), 20);
    EXPECT_TRUE(body.value(QStringLiteral("events")).toArray().isEmpty());
    EXPECT_TRUE(body.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_EQ(telemetry->queue().feedback.size(), 3u);
    EXPECT_EQ(telemetry->queue().events.size(), 10u);

    settings.setBool(QStringLiteral("shareUsageStats"), true);
    QCoro::waitFor(telemetry->flush());
    // Once sharing is back on, the held reports go out. A batch takes 4 of the 6 errors, m0 to m3,
    // which leaves m4 at the front.
    EXPECT_EQ(backend.requests[1].json().value(QStringLiteral("errors")).toArray().size(), 4);
    EXPECT_EQ(telemetry->queue().errors.size(), 2u);
    EXPECT_EQ(telemetry->queue().errors[0].value.message, QStringLiteral("m4"));
}

TEST_F(TelemetryTest, OversizedBodySendsOneErrorReport)
{
    auto telemetry = make();
    // Each é takes two bytes in UTF-8, so one detail is 80000 bytes and three come to 240000.
    // Three errors are within the count for a batch, so it is the size that cuts this one down to
    // the oldest report.
    for (int i = 0; i < 3; ++i)
        telemetry->error(QStringLiteral("app"), QStringLiteral("big%1").arg(i), QString(40000, QChar(0x00E9)));
    QCoro::waitFor(telemetry->flush());
    ASSERT_EQ(backend.requests.size(), 1u);
    const QJsonArray errors = backend.requests[0].json().value(QStringLiteral("errors")).toArray();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("message")).toString(), QStringLiteral("big0"));
    ASSERT_EQ(telemetry->queue().errors.size(), 2u);
    EXPECT_EQ(telemetry->queue().errors[0].value.message, QStringLiteral("big1"));
}

TEST_F(TelemetryTest, RefusedAndFailedReplies)
{
    auto telemetry = make();
    telemetry->track(QStringLiteral("e1"));
    telemetry->track(QStringLiteral("e2"));
    telemetry->error(QStringLiteral("app"), QStringLiteral("m1"));
    telemetry->error(QStringLiteral("app"), QStringLiteral("m2"));
    telemetry->rate({QStringLiteral("good"), {}, {}, {}, {}, {}, {}});

    // After either status the batch may still succeed later, so nothing is removed and the file
    // stays the same byte for byte.
    for (const int status : {500, 401}) {
        backend.handler = [status](const Request&) { return Reply{status, "{}"}; };
        // A save still pending from the lines above could land after the first read and look like
        // a change made by the flush.
        telemetry->waitForSaves();
        QFile file(queuePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        QCoro::waitFor(telemetry->flush());
        telemetry->waitForSaves();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << status;
        file.close();
    }
    EXPECT_EQ(telemetry->queue().errors.size(), 2u);

    // A body refused as too large costs one report, the oldest error. The events stay, although
    // they were part of the same queue.
    backend.handler = [](const Request&) { return Reply{413, "{}"}; };
    QCoro::waitFor(telemetry->flush());
    EXPECT_EQ(telemetry->queue().errors.size(), 1u);
    EXPECT_EQ(telemetry->queue().errors[0].value.message, QStringLiteral("m2"));
    EXPECT_EQ(telemetry->queue().events.size(), 2u);

    backend.handler = [](const Request&) { return Reply{400, "{}"}; };
    QCoro::waitFor(telemetry->flush());
    // Each 400 drops a single entry, errors before events: the first takes m2, the second e1. One
    // bad entry therefore cannot cost the whole queue.
    QCoro::waitFor(telemetry->flush());
    EXPECT_TRUE(telemetry->queue().errors.empty());
    EXPECT_EQ(eventNames(*telemetry), QStringList{QStringLiteral("e2")});
    EXPECT_EQ(telemetry->queue().feedback.size(), 1u);

    // Once only ratings are left, a refused batch of them is dropped rather
    // than sent again for ever.
    QCoro::waitFor(telemetry->flush());
    EXPECT_TRUE(telemetry->queue().events.empty());
    // The third 400 took e2, the last optional entry, and still spared the rating. Only the fourth
    // removes it.
    EXPECT_EQ(telemetry->queue().feedback.size(), 1u);
    QCoro::waitFor(telemetry->flush());
    EXPECT_TRUE(telemetry->queue().feedback.empty());
    EXPECT_TRUE(fileJson(*telemetry).value(QStringLiteral("feedback")).toArray().isEmpty());
}

TEST_F(TelemetryTest, ReplyRemovesExactlyWhatWasSent)
{
    auto telemetry = make();
    for (int i = 0; i < 500; ++i)
        telemetry->track(QStringLiteral("old%1").arg(i));
    // Not awaited, so the batch of old0 to old199 stays on its way while the queue changes below.
    auto inFlight = telemetry->flush();
    EXPECT_TRUE(telemetry->isSending());
    QCoro::waitFor(telemetry->flush()); // returns at once
    for (int i = 0; i < 10; ++i)
        telemetry->track(QStringLiteral("new%1").arg(i)); // pushes old0..old9 out at the bound
    QCoro::waitFor(inFlight);
    EXPECT_EQ(backend.requests.size(), 1u);
    const QStringList names = eventNames(*telemetry);
    // The ten new events pushed out old0 to old9, which were also in the batch. The reply then
    // removes the 190 sent entries still queued, old10 to old199, and 500 - 190 = 310 remain.
    // Removing the first 200 by count would also have lost old200 to old209, which were never
    // sent.
    ASSERT_EQ(names.size(), 310);
    EXPECT_EQ(names.first(), QStringLiteral("old200"));
    EXPECT_EQ(names.last(), QStringLiteral("new9"));
}

// A telemetry destroyed while its batch is on the way ends the send with it:
// nothing of it is left suspended or resumed later on freed memory.
TEST_F(TelemetryTest, ASendUnderWayEndsWithTheTelemetry)
{
    auto telemetry = make();
    telemetry->track(QStringLiteral("e"));
    // The task is kept here so that its state can still be checked once the Telemetry is gone.
    auto inFlight = telemetry->flush();
    ASSERT_TRUE(telemetry->isSending());
    telemetry.reset();
    // Ready at once, before any event is processed: the destructor itself ends the send.
    EXPECT_TRUE(inFlight.isReady());
    // Whatever the abort queued runs now, on no telemetry.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(inFlight.isReady());
}

TEST_F(TelemetryTest, BearerTokenOnlyWhenItCanBeHad)
{
    auto telemetry = make();
    telemetry->track(QStringLiteral("e"));
    // A session exists but the token is still unset, so the source is asked and has none to give.
    tokens.signedIn = true;
    QCoro::waitFor(telemetry->flush()); // token refused: sent anyway
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_FALSE(backend.requests[0].hasHeader("authorization"));
    EXPECT_EQ(backend.requests[0].header("apikey"), "pk-tel");

    telemetry->track(QStringLiteral("e"));
    tokens.token = QStringLiteral("tok");
    QCoro::waitFor(telemetry->flush());
    EXPECT_EQ(backend.requests[1].header("authorization"), "Bearer tok");
    // Once for each flush: the token is requested anew and the earlier refusal is not remembered.
    EXPECT_EQ(tokens.asked, 2);
}

TEST_F(TelemetryTest, DetailIsEmbeddedOnlyWhenJsonObjectOrArray)
{
    auto telemetry = make();
    // Valid JSON, but 40018 characters long. The cut to 40000 removes the closing quote and brace,
    // so it no longer parses and is sent as text.
    const QString longJson = QStringLiteral("{\"a\":\"") + QString(40010, u'y') + QStringLiteral("\"}");
    telemetry->error(QStringLiteral("hang"), QStringLiteral("1"), QStringLiteral(R"({"k":[1,2]})"));
    telemetry->error(QStringLiteral("hang"), QStringLiteral("2"), QStringLiteral("plain text"));
    telemetry->error(QStringLiteral("hang"), QStringLiteral("3"), longJson);
    // This parses as JSON too, but a bare number is neither object nor array and so stays a
    // string.
    telemetry->error(QStringLiteral("hang"), QStringLiteral("4"), QStringLiteral("42"));
    QCoro::waitFor(telemetry->flush());
    const QJsonArray errors = backend.requests.at(0).json().value(QStringLiteral("errors")).toArray();
    ASSERT_EQ(errors.size(), 4);
    EXPECT_TRUE(errors[0].toObject().value(QStringLiteral("detail")).isObject());
    EXPECT_EQ(errors[1].toObject().value(QStringLiteral("detail")).toString(), QStringLiteral("plain text"));
    EXPECT_EQ(errors[2].toObject().value(QStringLiteral("detail")).toString().size(), 40000);
    EXPECT_EQ(errors[3].toObject().value(QStringLiteral("detail")).toString(), QStringLiteral("42"));
}

TEST_F(TelemetryTest, DiagnosticsBecomeReportsInOrder)
{
    auto telemetry = make();
    DiagnosticPayload payload;
    // The second crash has no codes, and its data is not valid UTF-8. It still becomes a report of
    // its own and keeps its place between the other two.
    payload.crashes = std::vector<CrashDiagnostic>{{6, 11, R"({"signal":11})"}, {std::nullopt, std::nullopt, QByteArray("\xff", 1)}};
    payload.hangs = std::vector<HangDiagnostic>{{2.5, R"({"duration":2.5})"}};
    int recordedCount = 0;
    QObject::connect(telemetry.get(), &Telemetry::diagnosticsRecorded, [&] { ++recordedCount; });
    // Recording finishes through the event loop, not inside didReceive(). This runs the loop in
    // short turns until the signal has come often enough, or gives up after 30 seconds so that a
    // lost signal fails the test and does not hang it.
    const auto recorded = [&](int count) {
        QDeadlineTimer deadline(30000);
        while (recordedCount < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return recordedCount >= count;
    };
    // The second payload has neither crashes nor hangs and adds no report, so the three below all
    // come from the first: its crashes, then its hang.
    telemetry->didReceive({payload, DiagnosticPayload{}});
    ASSERT_TRUE(recorded(1));
    const auto& errors = telemetry->queue().errors;
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].value.stage, QStringLiteral("crash"));
    EXPECT_EQ(errors[0].value.message, QStringLiteral("exception 6 signal 11"));
    EXPECT_EQ(errors[0].value.detail, QStringLiteral(R"({"signal":11})"));
    EXPECT_EQ(errors[1].value.message, QString());
    EXPECT_EQ(errors[1].value.detail, QString());
    EXPECT_EQ(errors[2].value.stage, QStringLiteral("hang"));
    EXPECT_TRUE(errors[2].value.message.startsWith(QStringLiteral("Hang 2")));

    // A missing exception drops its part but not the space before the signal part, so the text
    // begins with a blank.
    EXPECT_EQ(Telemetry::crashMessage({std::nullopt, 11, {}}), QStringLiteral(" signal 11"));

    settings.setBool(QStringLiteral("shareUsageStats"), false);
    telemetry->didReceive({payload});
    // The signal comes even when sharing is off and nothing was added. Waiting for it proves the
    // payload was handled before the count is checked.
    ASSERT_TRUE(recorded(2));
    EXPECT_EQ(telemetry->queue().errors.size(), 3u);
}

} // namespace
