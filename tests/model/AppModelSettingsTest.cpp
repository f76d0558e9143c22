/*
 * Pins what AppModel reads from the settings store, what its setters write back, and how the login
 * item follows the stored flags and the autostart entry. The model tests share one path: put keys
 * in the fixture's settings, build a model with makeModel(), then compare getters, stored keys and
 * the fakes' records. A "relaunch" is a model.reset() followed by another makeModel() on the same
 * settings, so whatever carries over went through the store or the fake login item. The last two
 * tests leave the model out and drive AutostartLoginItem against a temporary folder.
 */
#include "ModelTestSupport.h"

#include "platform/AutostartLoginItem.h"
#include "support/SpecialFiles.h"

#include <QFile>

#include <optional>

namespace kavu::test {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so what has to be cleaned by hand is the
// state that rows of a loop pass on to each other inside one test.
class AppModelSettingsTest : public ModelFixture {};

// No key is written first, so these are the values of an empty store. systemAudioHeard has three
// states: empty here, and true or false once a check has stored its result.
TEST_F(AppModelSettingsTest, EveryDefault)
{
    auto model = makeModel();
    EXPECT_TRUE(model->autoRecord());
    EXPECT_EQ(model->modelName(), QStringLiteral("large-v3-turbo-q5_0"));
    EXPECT_EQ(model->language(), QStringLiteral("auto"));
    EXPECT_EQ(model->userName(), QString());
    EXPECT_EQ(model->userRole(), QString());
    EXPECT_TRUE(model->liveTranscription());
    EXPECT_EQ(model->claudeModel(), ClaudeModel::automatic);
    EXPECT_EQ(model->userContext(), QString());
    EXPECT_EQ(model->summaryStyle(), QString());
    EXPECT_EQ(model->vocabulary(), QString());
    EXPECT_FALSE(model->showCosts());
    EXPECT_TRUE(model->briefsEnabled());
    EXPECT_EQ(model->briefMinutes(), 10);
    EXPECT_EQ(model->audioRetentionDays(), 7);
    EXPECT_TRUE(model->weeklyDigestEnabled());
    EXPECT_FALSE(model->hasCompletedOnboarding());
    EXPECT_EQ(model->summaryEngine(), SummaryEngine::claude);
    EXPECT_FALSE(model->systemAudioHeard().has_value());
}

TEST_F(AppModelSettingsTest, MistypedOrUnknownValuesReadTheirDefaults)
{
    // The type has to match: the text "15" is not converted to the number 15, so briefMinutes
    // reads its default, 10.
    settings->setString(QStringLiteral("briefMinutes"), QStringLiteral("15"));
    settings->setString(QStringLiteral("autoRecord"), QStringLiteral("true"));
    settings->setInteger(QStringLiteral("whisperModel"), 3);
    settings->setString(QStringLiteral("systemAudioHeard"), QStringLiteral("yes"));
    // Right type but a name the model does not know; it falls back to automatic just as a mistyped
    // value does.
    settings->setString(QStringLiteral("claudeModel"), QStringLiteral("gpt"));
    auto model = makeModel();
    EXPECT_EQ(model->briefMinutes(), 10);
    EXPECT_TRUE(model->autoRecord());
    EXPECT_EQ(model->modelName(), QStringLiteral("large-v3-turbo-q5_0"));
    EXPECT_FALSE(model->systemAudioHeard().has_value());
    EXPECT_EQ(model->claudeModel(), ClaudeModel::automatic);
}

TEST_F(AppModelSettingsTest, SummaryEngineReadsClaudeForAnyOtherText)
{
    // The match is exact and case-sensitive: "local" selects the local engine, while "LOCAL" is
    // unknown text and reads as claude.
    const std::vector<std::pair<QString, SummaryEngine>> table = {
        {QStringLiteral("local"), SummaryEngine::local},
        {QStringLiteral("auto"), SummaryEngine::automatic},
        {QStringLiteral("Claude"), SummaryEngine::claude},
        {QStringLiteral("LOCAL"), SummaryEngine::claude},
        {QStringLiteral("x"), SummaryEngine::claude},
    };
    for (const auto& [stored, expected] : table) {
        SCOPED_TRACE(stored.toStdString());
        settings->setString(QStringLiteral("summaryEngine"), stored);
        auto model = makeModel();
        EXPECT_EQ(model->summaryEngine(), expected);
    }
}

TEST_F(AppModelSettingsTest, EveryAssignmentWritesItsKeyAndRunsItsEffectEvenUnchanged)
{
    auto model = makeModel();
    // Drops the calls recorded while the model was being built, so that the list compared below
    // holds just those made by the setters.
    seams.calls.clear();
    model->setBriefMinutes(10); // its current value
    EXPECT_EQ(settings->integer(QStringLiteral("briefMinutes")), std::optional<qint64>(10));
    model->setBriefsEnabled(true);
    EXPECT_EQ(settings->boolValue(QStringLiteral("briefsEnabled")), std::optional<bool>(true));
    model->setWeeklyDigestEnabled(false);
    EXPECT_EQ(settings->boolValue(QStringLiteral("weeklyDigestEnabled")), std::optional<bool>(false));
    // Two refreshes of the briefs, one per setter, although 10 and true were already the current
    // values: a setter that returned early on an equal value would fail here. The order of the
    // calls is compared too.
    const std::vector<QString> expected = {QStringLiteral("briefs.refresh"), QStringLiteral("briefs.refresh"),
                                           QStringLiteral("digest.refresh")};
    EXPECT_EQ(seams.calls, expected);

    model->setModelName(QStringLiteral("small"));
    model->setClaudeModel(ClaudeModel::sonnet);
    model->setSummaryEngine(SummaryEngine::local);
    model->setAudioRetentionDays(-1); // stored unchanged: keep all audio
    EXPECT_EQ(settings->string(QStringLiteral("whisperModel")), std::optional<QString>(QStringLiteral("small")));
    // The enum is stored as a full model name, not as a number. Changing this text would make
    // values already stored unknown, and those read as automatic.
    EXPECT_EQ(settings->string(QStringLiteral("claudeModel")), std::optional<QString>(QStringLiteral("claude-sonnet-5-5")));
    EXPECT_EQ(settings->string(QStringLiteral("summaryEngine")), std::optional<QString>(QStringLiteral("local")));
    EXPECT_EQ(settings->integer(QStringLiteral("audioRetentionDays")), std::optional<qint64>(-1));

    // A later model reads what was written.
    model.reset();
    auto again = makeModel();
    EXPECT_EQ(again->modelName(), QStringLiteral("small"));
    EXPECT_EQ(again->claudeModel(), ClaudeModel::sonnet);
    EXPECT_EQ(again->summaryEngine(), SummaryEngine::local);
    EXPECT_FALSE(again->weeklyDigestEnabled());
}

// Terms are split at commas, semicolons and line breaks, trimmed, and dropped when empty or when
// they repeat an earlier term in another case.
TEST_F(AppModelSettingsTest, VocabularyTermsOnATableOfSeparators)
{
    struct Row {
        QString vocabulary;
        QStringList terms;
    };
    // In the first row the split gives Kavu, kavu, KAVU and Rosa; the first three are equal apart
    // from case, so the first spelling stays and the result is Kavu, Rosa. "\r\n" yields no empty
    // term between uno and dos. The code points 0x0085, 0x2028 and 0x2029 also break lines, and
    // the no-break space 0x00A0 is trimmed at the ends, while spaces inside "Sync con Rosa" are
    // kept.
    const std::vector<Row> table = {
        {QStringLiteral("Kavu, kavu;KAVU\nRosa"), {QStringLiteral("Kavu"), QStringLiteral("Rosa")}},
        {QStringLiteral("a,,b ; ;c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("uno\r\ndos\rtres"), {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}},
        {QStringLiteral("uno") + QChar(0x0085) + QStringLiteral("dos") + QChar(0x2028) + QStringLiteral("tres")
             + QChar(0x2029) + QStringLiteral("cuatro"),
         {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres"), QStringLiteral("cuatro")}},
        {QStringLiteral("\t Sync con Rosa ") + QChar(0x00A0) + QStringLiteral(",  "), {QStringLiteral("Sync con Rosa")}},
        {QString(), {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.vocabulary.toStdString());
        // The static overload takes the text as its argument, so no model or stored setting takes
        // part.
        EXPECT_EQ(AppModel::vocabularyTerms(row.vocabulary), row.terms);
    }
}

TEST_F(AppModelSettingsTest, VocabularyKeepsTheFirstSixtyTerms)
{
    // Seventy different terms, so removing duplicates takes none away and the limit alone decides:
    // término0 to término59 stay, in their order.
    QStringList seventy;
    for (int i = 0; i < 70; ++i)
        seventy.append(QStringLiteral("término%1").arg(i));
    auto model = makeModel();
    model->setVocabulary(seventy.join(u','));
    EXPECT_EQ(model->vocabularyTerms(), seventy.mid(0, 60));
}

// The user's own name is left out of the invitees by a comparison that ignores case and accents.
// How much of the name is compared depends on whether the user name holds one word or more.
TEST_F(AppModelSettingsTest, InviteesWithoutTheUser)
{
    CalendarEvent event;
    const auto invitee = [](const char* name) { return CalendarEvent::Invitee{QString::fromUtf8(name), std::nullopt}; };
    // The double space in "José  Pérez" and the missing accent in "jose luis" are deliberate test
    // data: the first must still equal "jose perez", and both must match the single word "José".
    event.invitees = {invitee("Rosa Díaz"), invitee("José  Pérez"), invitee("jose luis"), invitee("Ana")};
    struct Row {
        const char* userName;
        std::vector<QString> kept;
    };
    // An empty user name removes nobody. "  José " is trimmed and folds to jose, which is the
    // first word of two invitees, so both go; "jose perez" removes just the one whose whole name
    // folds to it and leaves jose luis.
    const std::vector<Row> table = {
        {"", {"Rosa Díaz", "José  Pérez", "jose luis", "Ana"}},
        {"  José ", {"Rosa Díaz", "Ana"}},              // one word: every first name that folds to it
        {"jose perez", {"Rosa Díaz", "jose luis", "Ana"}}, // two words: the whole name, spacing and accents aside
        {"ROSA\tdiaz", {"Rosa Díaz", "José  Pérez", "jose luis", "Ana"}}, // a tab is not a space between words
        {"rosa  díaz", {"José  Pérez", "jose luis", "Ana"}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.userName);
        auto model = makeModel();
        model->setUserName(QString::fromUtf8(row.userName));
        std::vector<QString> kept;
        // The names kept come back in the event's order and with their original spelling, double
        // space included.
        for (const auto& i : model->invitees(event))
            kept.push_back(i.name);
        EXPECT_EQ(kept, row.kept);
    }
    // When the user is the sole invitee the list comes back empty; there is no fallback to the
    // unfiltered one.
    CalendarEvent onlyMe;
    onlyMe.invitees = {invitee("Ana")};
    auto model = makeModel();
    model->setUserName(QStringLiteral("ana"));
    EXPECT_TRUE(model->invitees(onlyMe).empty());
}

TEST_F(AppModelSettingsTest, LoginItemRegistersOnceAndMirrorsTheStatus)
{
    struct Row {
        const char* name;
        LoginItem::Status after;
        bool on;
        bool needsApproval;
        bool flagSet;
    };
    // An item waiting for approval counts as on and as configured. When the status after
    // registering is still notRegistered or notFound, the flag stays unset even though
    // registerItem was called.
    const std::vector<Row> table = {
        {"enabled", LoginItem::Status::enabled, true, false, true},
        {"requires approval", LoginItem::Status::requiresApproval, true, true, true},
        {"not registered", LoginItem::Status::notRegistered, false, false, false},
        {"not found", LoginItem::Status::notFound, false, false, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Earlier rows may have set this flag, and a model that finds it set does not register
        // again, so the count of 1 below would fail.
        settings->remove(QStringLiteral("didConfigureLoginItem"));
        settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
        // A new fake also puts the registration count back to zero, which makes the expected 1 a
        // count per row.
        loginItem = FakeLoginItem{};
        loginItem.statusAfterRegister = row.after;
        auto model = makeModel();
        EXPECT_EQ(loginItem.registrations, 1);
        EXPECT_EQ(model->launchesAtLogin(), row.on);
        EXPECT_EQ(model->loginItemNeedsApproval(), row.needsApproval);
        EXPECT_EQ(settings->boolValue(QStringLiteral("didConfigureLoginItem")).value_or(false), row.flagSet);
    }
}

TEST_F(AppModelSettingsTest, AFailedRegistrationIsShownAndRetriedButASwitchedOffItemStaysOff)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    loginItem.failure = QStringLiteral("disco lleno");
    auto model = makeModel();
    EXPECT_EQ(model->lastError(), std::optional<QString>(QStringLiteral("No se pudo cambiar el inicio automático: disco lleno")));
    // The flag is written after a successful registration only; leaving it unset is what lets the
    // next start try again.
    EXPECT_FALSE(settings->contains(QStringLiteral("didConfigureLoginItem")));
    model.reset();

    loginItem.failure.reset();
    model = makeModel(); // the next launch tries again
    // The count includes the failed attempt: one from the first model and one from this one.
    EXPECT_EQ(loginItem.registrations, 2);
    EXPECT_TRUE(model->launchesAtLogin());
    model->setLaunchesAtLogin(false);
    EXPECT_FALSE(model->launchesAtLogin());
    model.reset();

    model = makeModel();
    // Still 2: the flag set by the successful registration keeps this start from turning the item
    // back on after the user switched it off.
    EXPECT_EQ(loginItem.registrations, 2);
    EXPECT_FALSE(model->launchesAtLogin());
}

// A settings file that cannot be read stays as it is for the run: the
// window says so once, a change says it was not saved, and nothing that
// only a stored setting would stop is done again at every start.
TEST_F(AppModelSettingsTest, AnUnreadableSettingsFileIsSaidOnceAndChangesAreNotTakenAsSaved)
{
    enum class Kind { fifo, deviceLink, tooLarge };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"FIFO", Kind::fifo},
        {"link to /dev/zero", Kind::deviceLink},
        {"over 4 MB", Kind::tooLarge},
    };
    // Valid settings, a value too long for any real one.
    const QByteArray large = R"({"hasCompletedOnboarding": true, "didConfigureLoginItem": true, "note": ")"
        + QByteArray(4 * 1024 * 1024, 'x') + "\"}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of the kind gives each case its own path, settings-0.json to settings-2.json,
        // so no case meets the file of another.
        const QString path = dir.filePath(QStringLiteral("settings-%1.json").arg(int(c.kind)));
        std::optional<FifoWatch> watch;
        if (c.kind == Kind::tooLarge) {
            // 4,194,304 filler bytes plus the JSON around them put the file just over 4 MB.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(large), large.size());
        } else {
            const auto special = c.kind == Kind::fifo ? SpecialFile::fifo : SpecialFile::deviceLink;
            ASSERT_TRUE(makeSpecialFile(special, path));
            if (c.kind == Kind::fifo)
                watch.emplace(path);
        }
        // Replaces the fixture's store, so makeModel() below works on the unreadable path.
        settings = std::make_unique<Settings>(path);
        // A user who switched the login item off, past the onboarding (held
        // for this run only).
        settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
        loginItem = FakeLoginItem{};
        auto model = makeModel();
        // The watch exists for the FIFO case alone; in the others the left side is false and
        // stop() is not called.
        EXPECT_FALSE(watch && watch->stop()) << "the start waited at the FIFO";
        EXPECT_TRUE(model->lastError() && model->lastError()->contains(path))
            << model->lastError().value_or(QStringLiteral("(nothing said)")).toStdString();
        // With a readable store, a missing didConfigureLoginItem leads to a registration, as the
        // tests above show. Here the flag is absent because the file could not be read, and
        // registering would undo a choice the user may have made.
        EXPECT_EQ(loginItem.registrations, 0) << "the login item came back on";
        EXPECT_FALSE(model->launchesAtLogin());

        // Once: closed, it stays closed through later changes, each told
        // it was not saved.
        model->setLastError(std::nullopt);
        // Toggled rather than set to a fixed value, so that there is a real change to save.
        model->setAutoRecord(!model->autoRecord());
        // Forces the write attempt now; the two checks below depend on its result. The failure
        // shows in the store's own lastError, while the model's message stays closed.
        settings->flush();
        EXPECT_FALSE(model->lastError());
        EXPECT_TRUE(settings->lastError());
        // The model goes before the file is inspected, so a write made while it is torn down would
        // be seen as well.
        model.reset();

        if (c.kind == Kind::tooLarge) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // EXPECT_EQ would print both 4 MB arrays on a failure.
            EXPECT_TRUE(file.readAll() == large) << "the file was written over";
        } else {
            EXPECT_TRUE(isStill(c.kind == Kind::fifo ? SpecialFile::fifo : SpecialFile::deviceLink, path));
        }
    }
}

// There is no state apart from the entry file: status() follows edits made to it behind the
// object's back.
TEST(AutostartLoginItemTest, TheEntryDecidesTheStatus)
{
    QTemporaryDir dir;
    // A space, quotes, a dollar sign and a backslash: characters that the Exec line has to quote
    // or escape.
    const QString launcher = dir.filePath(QStringLiteral("my \"kavu\" $HOME\\run"));
    AutostartLoginItem item(launcher, dir.filePath(QStringLiteral("autostart")));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(item.registerItem().has_value());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Two escapes are stacked, one for the quoted argument and one for the string value of a
    // desktop entry. A quote becomes \" and then \\", the dollar sign becomes \\$, and the single
    // backslash before run ends up as four. The C++ literal doubles each of them once more.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + dir.path() + QStringLiteral("/my \\\\\"kavu\\\\\" \\\\$HOME\\\\\\\\run\"")))
        << text.toStdString();

    // Either line alone switches the item off although the entry exists. Truncate below makes sure
    // that each pass holds just its own line.
    for (const char* off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=kavu\n") + off);
        file.close();
        EXPECT_EQ(item.status(), LoginItem::Status::notRegistered) << off;
    }
    // Removes the file even though its content is no longer what registerItem wrote.
    ASSERT_TRUE(item.unregisterItem().has_value());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
}

TEST(AutostartLoginItemTest, AnUnwritableFolderIsAnError)
{
    QTemporaryDir dir;
    // A file where the folder should be: refused even for root.
    QFile blocker(dir.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartLoginItem item(QStringLiteral("/usr/bin/kavu"), blocker.fileName());
    const auto result = item.registerItem();
    // Has to be an ASSERT: error() on the next line is meant for a failed result only.
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

} // namespace
} // namespace kavu::test
