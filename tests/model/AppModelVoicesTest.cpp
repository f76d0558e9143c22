/*
 * Checks how the model keeps speakers, names and voices in step: naming, merging and reassigning
 * speakers, learning a voice, recognising it in a later meeting and deleting it. Tests store
 * meetings through the fixture, act on the model and read the meeting back from the store, with
 * its voices beside it in voices.json. Two espeak-ng dialogues are diarized once and shared by the
 * suite through static members, so a test that needs them first asks fixturesReady. Voice files
 * are written in the background, which is why helpers flush before they look at the disk. The
 * deletion tests use a second fixture with many long meetings, because deletion runs in steps on
 * the event loop.
 */
#include "ModelTestSupport.h"
#include "StoreFixture.h"
#include "speakers/SpeakerDiarization.h"
#include "foundation/AppLanguage.h"
#include "model/Processing.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "speakers/SpeechFixtures.h"
#include "speakers/VoiceLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <qcorotimer.h>

#include <functional>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// The model with its private steps open to the tests.
class VoicesModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::nameSoleInvitee;
};

// Whisper stand-in: the system track's sentences at their true times.
class ScriptedChannel final : public ChannelTranscriber {
public:
    explicit ScriptedChannel(std::vector<WhisperSegment> system) : m_system(std::move(system)) {}
    WhisperModel model() const override { return WhisperModel::largeTurbo; }
    QCoro::Task<std::vector<WhisperSegment>> transcribe(QString path, QString, QString) override
    {
        // Chosen by file name: a path that does not end in system.wav yields no sentences, so
        // every line of the transcript comes from the system track.
        const bool system = QFileInfo(path).fileName() == QStringLiteral("system.wav");
        co_return system ? m_system : std::vector<WhisperSegment>{};
    }

private:
    std::vector<WhisperSegment> m_system;
};

// Waits, turning the event loop, until `done` holds; false after a minute.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before the clock and before the loop turns, so one that already
    // holds returns true at once. A turn takes events for up to 50 ms; a single slot that runs
    // longer delays the time limit too.
    while (!done()) {
        if (waited.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The voices a model reported deleted, in order.
struct DeletedVoices {
    // Make it before the deletion starts: a voice that no meeting names is reported inside the
    // deleteVoice call. The slot writes through this, so the object must stay where it was made;
    // the connection itself ends with the model.
    explicit DeletedVoices(AppModel& model)
    {
        QObject::connect(&model, &AppModel::voiceDeleted, &model, [this](const QUuid& id) { ids.push_back(id); });
    }
    // Counts from construction, not from the call: wait(2) after one voice was already reported
    // waits for one more.
    bool wait(size_t count = 1) { return waitFor([this, count] { return ids.size() >= count; }); }
    std::vector<QUuid> ids;
};

// Their raw values, person-1 to person-3, are the keys of the name, match and suggestion maps
// below.
const Speaker p1 = Speaker::person(1);
const Speaker p2 = Speaker::person(2);
const Speaker p3 = Speaker::person(3);

// One four-second line per speaker, in the order given: the second starts at 10, ends at 14 and
// reads "Frase 2.", as the size is taken before the line is added.
std::vector<TranscriptSegment> lines(std::initializer_list<Speaker> speakers)
{
    std::vector<TranscriptSegment> out;
    double at = 0;
    for (const Speaker& s : speakers) {
        out.push_back({s, at, at + 4, QStringLiteral("Frase %1.").arg(out.size() + 1)});
        at += 10; // far apart: merging never joins two lines
    }
    return out;
}

// An automatic match names its speaker by itself, one that is not automatic is a suggestion. The
// default profile id is made anew at each call, so two matches share a profile only when the
// caller passes one.
VoiceMatch match(const QString& name, bool automatic, QUuid profile = QUuid::createUuid())
{
    return {profile, name, automatic ? 0.95f : 0.7f, automatic};
}

// Three voices of the espeak-ng fixtures, diarized once for the suite: two
// dialogues of the same two voices in swapped order, and one of a third voice
// with the first.
class AppModelVoicesTest : public ModelFixture {
protected:
    // Runs once, before the first test of the suite. Any step that fails returns early or leaves
    // its result empty; nothing is asserted here, and fixturesReady turns the gap into a failure
    // of the tests that need the fixtures.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        auto made = Diarizer::make(folder->filePath(QStringLiteral("models")));
        if (!made)
            return;
        diarizer = std::shared_ptr<Diarizer>(std::move(*made));
        // The numbers are the voices by turn. The second dialogue opens with voice 1, so its
        // person-1 is the first dialogue's person-2; recognition that went by number instead of by
        // sound would swap the names.
        first = speech::dialogue(folder->path(), {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1});
        second = speech::dialogue(folder->path(), {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}, 5);
        if (!first || !second)
            return;
        // Pairs each dialogue with its file name and with the static member that takes the result,
        // so both go through the same steps.
        for (auto [dialogue, name, out] : {std::tuple{&*first, "first.wav", &firstVoices},
                                           std::tuple{&*second, "second.wav", &secondVoices}}) {
            const QString path = folder->filePath(QString::fromLatin1(name));
            if (!speech::writeWav(path, dialogue->samples))
                return;
            if (auto d = diarizer->diarizeNow(path, std::nullopt, std::nullopt, true))
                *out = *d;
        }
    }
    static void TearDownTestSuite()
    {
        // Let go before the folder, since the diarizer was made from the models directory inside
        // it. The pointer may be null here when the set-up stopped early.
        diarizer.reset();
        delete folder;
    }

    void SetUp() override
    {
        ModelFixture::SetUp();
        // The expected texts hold Spanish default labels such as "Persona 2", so the language is
        // fixed after the base fixture is ready.
        AppLanguage::setCurrent(AppLanguage::spanish);
    }

    // Exactly two voices in each dialogue: tests index both and expect person-1 and person-2, so a
    // diarization that found one or three would break them in confusing ways.
    static bool fixturesReady()
    {
        return diarizer && firstVoices && secondVoices && firstVoices->voices.size() == 2
            && secondVoices->voices.size() == 2;
    }

    // Each model on a data folder of its own.
    AppModel::Environment freshEnvironment()
    {
        AppModel::Environment env = environment();
        // Counts up within a test: fresh-1/Kavu, then fresh-2/Kavu. Rows that reuse the meeting id
        // "m" therefore do not meet in one store, and no voice library carries over.
        env.dataFolder = dir.filePath(QStringLiteral("fresh-%1/Kavu").arg(++fresh));
        QDir().mkpath(env.dataFolder);
        return env;
    }

    // Passing false leaves the library switched off, for tests where learning would only get in
    // the way.
    std::unique_ptr<VoicesModel> makeVoicesModel(bool remember = true)
    {
        auto model = std::make_unique<VoicesModel>(freshEnvironment());
        model->voices().setEnabled(remember);
        return model;
    }

    // A stored meeting with the given transcript and minutes; its voices
    // written beside it when given.
    Meeting add(AppModel& model, const QString& id, std::vector<TranscriptSegment> transcript,
                std::optional<QString> summary = std::nullopt, const std::vector<SpeakerVoice>& voices = {})
    {
        Meeting m;
        m.id = id;
        m.title = id;
        m.appName = QStringLiteral("Zoom");
        m.startedAt = clock.now().addSecs(-3600);
        m.endedAt = clock.now().addSecs(-1800);
        // Stored as done, so the meeting counts as processed; the one test that wants it processed
        // sets another status itself.
        m.status = MeetingStatus::done;
        m.transcript = std::move(transcript);
        m.summary = std::move(summary);
        // As the store makes a new meeting: the folder first.
        EXPECT_TRUE(QDir().mkpath(model.store().meetingsFolder() + u'/' + id));
        model.store().save(m);
        // Without voices no voices.json is written at all, which is a case of its own in the
        // tests. The flush waits for the background write, so the file is there when this returns.
        if (!voices.empty()) {
            model.voices().saveMeetingVoices(voices, *model.store().folderPath(id));
            model.voices().flush();
        }
        // A copy of what was saved. Changes to it reach the model only through another save.
        return m;
    }

    // Returns a copy, so a value read before an action can be compared with one read after it. An
    // id the store does not know makes value() throw and fails the test.
    static Meeting stored(const AppModel& model, const QString& id) { return model.store().meeting(id).value(); }

    bool hasVoicesFile(const AppModel& model, const QString& id) const
    {
        // A write may still be under way; without the flush the answer would depend on timing.
        model.voices().flush();
        return QFile::exists(*model.store().folderPath(id) + QStringLiteral("/voices.json"));
    }

    // GoogleTest makes a new fixture object for each test, so this starts at 0 again, while the
    // static members below last for the suite.
    int fresh = 0;
    static inline QTemporaryDir* folder = nullptr;
    static inline std::shared_ptr<Diarizer> diarizer;
    static inline std::optional<speech::Dialogue> first;
    static inline std::optional<speech::Dialogue> second;
    static inline std::optional<Diarization> firstVoices;
    static inline std::optional<Diarization> secondVoices;
};

} // namespace

TEST_F(AppModelVoicesTest, NamingRelabelsTheMinutesKeepsStatusesAndLearnsTheVoice)
{
    ASSERT_TRUE(fixturesReady()) << "espeak-ng and sox make the fixtures";
    // Checked first, so that a fixture that speaks too briefly fails here and not later as a voice
    // that was not learnt.
    for (const SpeakerVoice& v : firstVoices->voices)
        ASSERT_GE(v.soloSeconds, VoiceLibrary::minimumEnrolSeconds) << "the fixture speaks long enough to learn";
    auto model = makeVoicesModel();
    add(*model, QStringLiteral("m1"), lines({p1, p2, p1, p2}),
        QStringLiteral("## Resumen\nPersona 2 presentó el plan.\n\n## Tareas\n- [ ] Llamar a Persona 2 — Yo\n"
                       "- [ ] Revisar el plan — Persona 1"),
        firstVoices->voices);
    // The key is made from the meeting and the task's text. Relabelling the minutes changes that
    // text, so the status must move to the new key or the finished task would look open again.
    const QString key = ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Llamar a Persona 2"));
    model->tasks().set(ActionStatus::done, key);
    // The invitee of the same folded name gives the voice its address.
    Meeting withEvent = stored(*model, QStringLiteral("m1"));
    withEvent.calendarEvent = event(QStringLiteral("Plan"));
    // Written in capitals and with two spaces, to show that the invitee is found by the folded
    // name. The other invitee's address must not be taken.
    withEvent.calendarEvent->invitees = {{QStringLiteral("Luis"), QStringLiteral("luis@x.org")},
                                         {QStringLiteral("MARTA  ruiz"), QStringLiteral("marta@x.org")}};
    model->store().save(withEvent);

    // The spaces around the name are there to be trimmed, and the last argument says that the user
    // gave it. The meeting with its invitees had to be saved first, because the address is looked
    // up during this call.
    model->renameSpeaker(p2, QStringLiteral("  Marta Ruiz "), QStringLiteral("m1"), true);
    const Meeting named = stored(*model, QStringLiteral("m1"));
    EXPECT_EQ(named.speakerNames, (std::map<QString, QString>{{QStringLiteral("person-2"), QStringLiteral("Marta Ruiz")}}));
    // The name replaces the label both in running text and inside a task, while "Persona 1" keeps
    // its own.
    EXPECT_EQ(*named.summary, QStringLiteral("## Resumen\nMarta Ruiz presentó el plan.\n\n## Tareas\n"
                                             "- [ ] Llamar a Marta Ruiz — Yo\n- [ ] Revisar el plan — Persona 1"));
    EXPECT_EQ(model->tasks().status(QStringLiteral("m1"), QStringLiteral("Llamar a Marta Ruiz")), ActionStatus::done);

    // With at least 20 s of solo speech the voice is learnt, under the name.
    ASSERT_EQ(model->voices().profiles().size(), 1u);
    EXPECT_EQ(model->voices().profiles()[0].name, QStringLiteral("Marta Ruiz"));
    EXPECT_EQ(model->voices().profiles()[0].email, QStringLiteral("marta@x.org"));
    EXPECT_TRUE(model->voices().hasSample(QStringLiteral("m1"), p2));
    // What was learnt is the very print kept for this speaker in the meeting.
    EXPECT_EQ(model->voices().profiles()[0].samples[0].embedding, model->voicePrint(p2, QStringLiteral("m1"))->embedding);

    // Clearing the name: the default label is back and the sample is forgotten.
    model->renameSpeaker(p2, QStringLiteral(" "), QStringLiteral("m1"), true);
    const Meeting cleared = stored(*model, QStringLiteral("m1"));
    // The optional itself is empty again, not a map without entries.
    EXPECT_FALSE(cleared.speakerNames);
    EXPECT_TRUE(cleared.summary->contains(QStringLiteral("- [ ] Llamar a Persona 2 — Yo")));
    EXPECT_EQ(model->tasks().status(QStringLiteral("m1"), QStringLiteral("Llamar a Persona 2")), ActionStatus::done);
    EXPECT_FALSE(model->voices().hasSample(QStringLiteral("m1"), p2));
    // The profile had this one sample, so forgetting the sample removes the profile as well.
    EXPECT_TRUE(model->voices().profiles().empty());
}

TEST_F(AppModelVoicesTest, LearningNeedsTheLibraryAPersonAVoiceAndTwentySecondsAlone)
{
    const std::vector<float> embedding{0.6f, 0.8f};
    const struct {
        const char* name;
        bool remember;
        Speaker speaker;
        // The last number of a voice is its seconds of speech alone, the one that decides. 20 is
        // enough and 19.5 is not, although both rows have 30 before it.
        std::vector<SpeakerVoice> voices;
        bool learnt;
    } cases[] = {
        {"learnt", true, p1, {{1, embedding, 30, 20}}, true},
        {"too short", true, p1, {{1, embedding, 30, 19.5}}, false},
        {"no voice of that person", true, p1, {{2, embedding, 30, 25}}, false},
        {"no voices file", true, p1, {}, false},
        {"library off", false, p1, {{1, embedding, 30, 25}}, false},
        {"the other side is no person", true, Speaker::others(), {{1, embedding, 30, 25}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeVoicesModel(c.remember);
        add(*model, QStringLiteral("m"), lines({Speaker::me(), c.speaker, Speaker::me()}), std::nullopt, c.voices);
        model->renameSpeaker(c.speaker, QStringLiteral("Ana"), QStringLiteral("m"), true);
        // The name is stored in each row, learnt or not: learning is an extra step that may not
        // hold back the naming.
        EXPECT_EQ(stored(*model, QStringLiteral("m")).speakerNames->at(c.speaker.rawValue()), QStringLiteral("Ana"));
        EXPECT_EQ(model->voices().hasSample(QStringLiteral("m"), c.speaker), c.learnt);
        EXPECT_EQ(model->voices().profiles().size(), c.learnt ? 1u : 0u);
    }
}

TEST_F(AppModelVoicesTest, ANameDropsMatchesAndSuggestionsOfTheSameFoldedNameOnlyWhenTheUserGaveIt)
{
    const struct {
        const char* name;
        bool byUser;
        // Both lists are in the order of the map's keys, so they can be compared as they stand.
        std::vector<QString> matchesLeft;
        std::vector<QString> suggestionsLeft;
    } cases[] = {
        // By the user: the speaker's own and every same-name match and suggestion go.
        {"by user", true, {QStringLiteral("person-3")}, {QStringLiteral("person-3")}},
        // Automatic: only the suggestions.
        {"automatic", false,
         {QStringLiteral("person-1"), QStringLiteral("person-2"), QStringLiteral("person-3")},
         {QStringLiteral("person-3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeVoicesModel(false);
        Meeting m = add(*model, QStringLiteral("m"), lines({p1, p2, p3}));
        // "Jose", "JOSÉ" and, among the suggestions, "josé " with a space all fold to the name
        // given below. Person 1 is also suggested another name, which must go too because that
        // speaker is now named.
        m.voiceMatches = std::map<QString, VoiceMatch>{{QStringLiteral("person-1"), match(QStringLiteral("Jose"), false)},
                                                       {QStringLiteral("person-2"), match(QStringLiteral("JOSÉ"), false)},
                                                       {QStringLiteral("person-3"), match(QStringLiteral("Ana"), false)}};
        m.nameSuggestions = std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Luis")},
                                                       {QStringLiteral("person-2"), QStringLiteral("josé ")},
                                                       {QStringLiteral("person-3"), QStringLiteral("Eva")}};
        model->store().save(m);
        // The flag alone decides about the matches. Given automatically, the name leaves all three
        // in place, the speaker's own among them, since that match may be where the name came
        // from.
        model->renameSpeaker(p1, QStringLiteral("José"), QStringLiteral("m"), c.byUser);
        const Meeting after = stored(*model, QStringLiteral("m"));
        std::vector<QString> matches, suggestions;
        // A missing map reads as an empty one, so a case in which everything went would compare as
        // an empty list.
        for (const auto& [raw, _] : after.voiceMatches.value_or(std::map<QString, VoiceMatch>{}))
            matches.push_back(raw);
        for (const auto& [raw, _] : after.nameSuggestions.value_or(std::map<QString, QString>{}))
            suggestions.push_back(raw);
        EXPECT_EQ(matches, c.matchesLeft);
        EXPECT_EQ(suggestions, c.suggestionsLeft);
    }
}

TEST_F(AppModelVoicesTest, RejectingAMatchClearsOnlyTheNameItGave)
{
    const struct {
        const char* name;
        bool automatic;
        std::optional<QString> nameBefore;
        std::optional<std::map<QString, QString>> namesAfter;
    } cases[] = {
        {"automatic match", true, QStringLiteral("Ana"), std::nullopt},
        {"suggested match", false, QStringLiteral("Eva"),
         std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Eva")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeVoicesModel();
        // The minutes carry the name as well, as they would after a speaker was named.
        Meeting m = add(*model, QStringLiteral("m"), lines({p1, p2}), QStringLiteral("- [ ] Algo — ") + *c.nameBefore);
        m.speakerNames = std::map<QString, QString>{{QStringLiteral("person-1"), *c.nameBefore}};
        m.voiceMatches = std::map<QString, VoiceMatch>{{QStringLiteral("person-1"), match(QStringLiteral("Ana"), c.automatic)},
                                                       {QStringLiteral("person-2"), match(QStringLiteral("Luis"), false)}};
        model->store().save(m);
        model->rejectVoiceMatch(p1, QStringLiteral("m"));
        const Meeting after = stored(*model, QStringLiteral("m"));
        // The automatic match had given the name, so both go and the optional is empty. With a
        // mere suggestion the name came from elsewhere and stays.
        EXPECT_EQ(after.speakerNames, c.namesAfter);
        ASSERT_TRUE(after.voiceMatches);
        EXPECT_EQ(after.voiceMatches->size(), 1u);
        EXPECT_TRUE(after.voiceMatches->contains(QStringLiteral("person-2")));
        EXPECT_TRUE(model->voices().profiles().empty()); // the library is not touched
    }
    // Without a match, or without the meeting, nothing happens.
    auto model = makeVoicesModel();
    // Kept whole, so that the comparison below covers every field that takes part in equality and
    // not just the matches.
    const Meeting plain = add(*model, QStringLiteral("plain"), lines({p1}));
    model->rejectVoiceMatch(p1, QStringLiteral("plain"));
    model->rejectVoiceMatch(p1, QStringLiteral("gone"));
    EXPECT_EQ(stored(*model, QStringLiteral("plain")), plain);
}

TEST_F(AppModelVoicesTest, ReassigningALine)
{
    const struct {
        const char* name;
        int index;
        Speaker to;
        bool withMinutes;
        bool changes;
    } cases[] = {
        {"to another speaker, with minutes", 1, p3, true, true},
        {"to another speaker, before the minutes", 0, Speaker::me(), false, true},
        {"to its own speaker", 1, p2, true, false},
        {"negative index", -1, p3, true, false},
        {"past the end", 3, p3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        telemetry.events.clear();
        auto model = makeVoicesModel(false);
        // The row's position in the table: the first row makes m-0, the last m-4. It works because
        // c refers to the array's own element, not to a copy.
        const QString id = QStringLiteral("m-%1").arg(&c - cases);
        const Meeting before =
            add(*model, id, lines({p1, p2, p1}), c.withMinutes ? std::optional(QStringLiteral("## Resumen\nx")) : std::nullopt);
        model->reassignLine(c.index, c.to, id);
        const Meeting after = stored(*model, id);
        // Counted by name, as other events may be recorded too; the list is emptied at the start
        // of each row.
        const size_t events = std::ranges::count_if(telemetry.events, [](const auto& e) { return e.name == u"line_reassigned"; });
        // The line's own speaker, -1, and 3 in a transcript of three lines are all turned away
        // before anything is saved or recorded. Skipping the rest also keeps the cast below to
        // indexes that exist.
        if (!c.changes) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(events, 0u);
            continue;
        }
        EXPECT_EQ(after.transcript[static_cast<size_t>(c.index)].speaker, c.to);
        // The mark means that the minutes are older than the change, so it is set only when there
        // are minutes. They are not rewritten here, as the next line checks.
        EXPECT_EQ(after.linesReassigned, c.withMinutes ? std::optional(true) : std::nullopt);
        EXPECT_EQ(after.summary, before.summary);
        EXPECT_EQ(events, 1u);
    }
}

TEST_F(AppModelVoicesTest, NewPersonFollowsTheHighestNumber)
{
    const struct {
        std::vector<TranscriptSegment> transcript;
        Speaker expected;
    } cases[] = {
        {{}, p1},
        {lines({Speaker::me(), Speaker::others()}), p1},
        {lines({Speaker::person(5), Speaker::me(), p2}), Speaker::person(6)},
    };
    for (const auto& c : cases) {
        Meeting m;
        m.transcript = c.transcript;
        EXPECT_EQ(AppModel::newPerson(m), c.expected);
    }
}

TEST_F(AppModelVoicesTest, MergingSpeakersMergesTheirVoices)
{
    ASSERT_TRUE(fixturesReady()) << "espeak-ng and sox make the fixtures";
    const SpeakerVoice one = firstVoices->voices[0];
    const SpeakerVoice two = firstVoices->voices[1];
    // The second voice under number 3, so that a merge of person 3 can be followed in voices.json.
    SpeakerVoice three = two;
    three.speaker = 3;
    auto model = makeVoicesModel();

    // Into the user: the transcript merges, voices.json stays as it was.
    add(*model, QStringLiteral("to-me"), lines({Speaker::me(), p3, p1}),
        QStringLiteral("- [ ] Llamar a Persona 3 — Yo"), {one, three});
    model->tasks().set(ActionStatus::done, ActionItem::taskKey(QStringLiteral("to-me"), QStringLiteral("Llamar a Persona 3")));
    model->mergeSpeaker(p3, Speaker::me(), QStringLiteral("to-me"));
    const Meeting toMe = stored(*model, QStringLiteral("to-me"));
    EXPECT_EQ(toMe.speakers(), (std::vector<Speaker>{Speaker::me(), p1}));
    // The label in the task's text changes to the user's, and with it the task's key; the next
    // line shows that the status went along.
    EXPECT_EQ(*toMe.summary, QStringLiteral("- [ ] Llamar a Yo — Yo"));
    EXPECT_EQ(model->tasks().status(QStringLiteral("to-me"), QStringLiteral("Llamar a Yo")), ActionStatus::done);
    EXPECT_EQ(model->voicePrint(p3, QStringLiteral("to-me")), three);

    // Into a person without a voice: the merged voice leaves and none comes.
    add(*model, QStringLiteral("no-voice"), lines({p1, p3}), std::nullopt, {three});
    model->mergeSpeaker(p3, p1, QStringLiteral("no-voice"));
    // The file goes altogether, since the voice that left was the last one in it. The target had
    // no voice to begin with and is not given this one.
    EXPECT_FALSE(hasVoicesFile(*model, QStringLiteral("no-voice")));
    EXPECT_EQ(stored(*model, QStringLiteral("no-voice")).speakers(), std::vector<Speaker>{p1});

    // Two named persons with voices, the target remembered: the target's
    // voice takes in the other's and is learnt again; the other is forgotten.
    add(*model, QStringLiteral("both"), lines({p1, p2, p1, p2}), std::nullopt, {one, two});
    model->renameSpeaker(p1, QStringLiteral("Ana"), QStringLiteral("both"), true);
    model->renameSpeaker(p2, QStringLiteral("Luis"), QStringLiteral("both"), true);
    ASSERT_EQ(model->voices().profiles().size(), 2u);
    model->mergeSpeaker(p2, p1, QStringLiteral("both"));
    // Built from the target's side, in the order the model is expected to use: the target takes in
    // the other voice.
    const SpeakerVoice merged = one.merged(two);
    EXPECT_EQ(model->voicePrint(p1, QStringLiteral("both")), merged);
    EXPECT_EQ(model->voicePrint(p2, QStringLiteral("both")), std::nullopt);
    EXPECT_FALSE(model->voices().hasSample(QStringLiteral("both"), p2));
    ASSERT_EQ(model->voices().profiles().size(), 1u);
    EXPECT_EQ(model->voices().profiles()[0].name, QStringLiteral("Ana"));
    // The old sample of this meeting is replaced, so the library holds the merged print and not
    // the one from before the merge.
    EXPECT_EQ(model->voices().profiles()[0].samples[0].embedding, merged.embedding);
    const Meeting both = stored(*model, QStringLiteral("both"));
    // The merged speaker's name leaves with the speaker; the target keeps its own.
    EXPECT_EQ(both.speakerNames, (std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Ana")}}));
}

TEST_F(AppModelVoicesTest, AVoiceLearntInOneMeetingIsRecognisedInTheNext)
{
    ASSERT_TRUE(fixturesReady()) << "espeak-ng and sox make the fixtures";
    auto model = makeVoicesModel();
    // The first meeting names both voices by hand.
    add(*model, QStringLiteral("m1"), lines({p1, p2, p1, p2}));
    // Recognition stores the meeting's voices even when it knows nobody. The renaming below needs
    // them, because it learns from that file.
    model->recognizeVoices(*firstVoices, QStringLiteral("m1"));
    EXPECT_TRUE(hasVoicesFile(*model, QStringLiteral("m1")));
    EXPECT_FALSE(stored(*model, QStringLiteral("m1")).voiceMatches); // nobody known yet
    model->renameSpeaker(p1, QStringLiteral("Ana"), QStringLiteral("m1"), true);
    model->renameSpeaker(p2, QStringLiteral("Luis"), QStringLiteral("m1"), true);
    ASSERT_EQ(model->voices().profiles().size(), 2u);

    // The second dialogue has the voices in swapped order: person-1 is Luis.
    add(*model, QStringLiteral("m2"), lines({p1, p2, p1, p2}), QStringLiteral("Persona 1 y Persona 2 hablaron."));
    // Run on minutes that already hold both default labels, with a library that now knows two
    // voices.
    model->recognizeVoices(*secondVoices, QStringLiteral("m2"));
    const Meeting recognised = stored(*model, QStringLiteral("m2"));
    ASSERT_TRUE(recognised.voiceMatches);
    ASSERT_EQ(recognised.voiceMatches->size(), 2u);
    EXPECT_EQ(recognised.voiceMatches->at(QStringLiteral("person-1")).name, QStringLiteral("Luis"));
    EXPECT_EQ(recognised.voiceMatches->at(QStringLiteral("person-2")).name, QStringLiteral("Ana"));
    // Sure matches name their speakers without learning again; the matches stay.
    for (const auto& [raw, m] : *recognised.voiceMatches) {
        SCOPED_TRACE(raw.toStdString());
        // Three outcomes are kept apart: no names at all gives an empty optional, names without
        // this speaker give an empty string, and otherwise the name itself is compared.
        const std::optional<QString> name = recognised.speakerNames
            ? std::optional(recognised.speakerNames->contains(raw) ? recognised.speakerNames->at(raw) : QString())
            : std::nullopt;
        // Whether a match is sure depends on the synthetic voices, so suggestions are let through
        // and only sure matches must have named their speaker.
        if (m.isAutomatic) {
            EXPECT_EQ(name, m.name);
        }
        // A voice named by recognition must not feed its own profile, or a wrong match would
        // strengthen itself.
        EXPECT_FALSE(model->voices().hasSample(QStringLiteral("m2"), *Speaker::fromRawValue(raw)));
    }

    // Deleting one voice keeps the names it gave and drops its matches everywhere.
    const QUuid luis = recognised.voiceMatches->at(QStringLiteral("person-1")).profileID;
    // The meetings are rewritten while the profile is still there: stopped
    // half-way, no meeting would name a voice that is gone.
    std::vector<size_t> profilesWhileSaving;
    // Notes the number of profiles at each save. Both must still be there every time, so the
    // expected value is 2 throughout.
    const QMetaObject::Connection saving = QObject::connect(
        &model->store(), &MeetingStore::meetingChanged, [&] { profilesWhileSaving.push_back(model->voices().profiles().size()); });
    DeletedVoices deleted(*model);
    model->deleteVoice(luis);
    ASSERT_TRUE(deleted.wait());
    // The deletion of all voices further down saves meetings too, at a time when no profile is
    // left; those saves must not enter the list.
    QObject::disconnect(saving);
    EXPECT_FALSE(profilesWhileSaving.empty());
    EXPECT_TRUE(std::ranges::all_of(profilesWhileSaving, [](size_t n) { return n == 2; }));
    const Meeting afterOne = stored(*model, QStringLiteral("m2"));
    // Names are the meeting's own once given, so deleting the voice behind one takes the match but
    // not the name.
    EXPECT_EQ(afterOne.speakerNames, recognised.speakerNames);
    ASSERT_TRUE(afterOne.voiceMatches);
    EXPECT_EQ(afterOne.voiceMatches->size(), 1u);
    EXPECT_TRUE(afterOne.voiceMatches->contains(QStringLiteral("person-2")));
    EXPECT_EQ(model->voices().profiles().size(), 1u);
    EXPECT_TRUE(model->hasVoiceData());

    // Deleting all: no profile, no voices.json, no match; names stay.
    model->deleteAllVoices();
    // Deleting everything continues on the event loop after the call, so the files and matches can
    // be judged only when the flag has dropped.
    ASSERT_TRUE(waitFor([&] { return !model->isDeletingAllVoices(); }));
    EXPECT_TRUE(model->voices().profiles().empty());
    for (const QString& id : {QStringLiteral("m1"), QStringLiteral("m2")}) {
        EXPECT_FALSE(hasVoicesFile(*model, id));
        EXPECT_FALSE(stored(*model, id).voiceMatches);
    }
    EXPECT_EQ(stored(*model, QStringLiteral("m2")).speakerNames, recognised.speakerNames);
    EXPECT_EQ(stored(*model, QStringLiteral("m1")).speakerNames->size(), 2u);
    EXPECT_FALSE(model->hasVoiceData());
}

TEST_F(AppModelVoicesTest, VoiceDataIsTheLibraryOrAnyMeetingsVoicesFile)
{
    auto model = makeVoicesModel();
    add(*model, QStringLiteral("plain"), lines({p1}));
    EXPECT_FALSE(model->hasVoiceData());
    add(*model, QStringLiteral("voiced"), lines({p1}), std::nullopt, {{1, {1.0f, 0.0f}, 30, 25}});
    EXPECT_TRUE(model->hasVoiceData());
    // An unreadable voices.json is no voice print, and learning forgets.
    QFile broken(*model->store().folderPath(QStringLiteral("voiced")) + QStringLiteral("/voices.json"));
    // Opening for writing empties the file first, so the good voice stored above is gone. What
    // follows lacks its closing bracket and cannot be parsed.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{\"speaker\": 1}");
    broken.close();
    EXPECT_EQ(model->voicePrint(p1, QStringLiteral("voiced")), std::nullopt);
    model->renameSpeaker(p1, QStringLiteral("Ana"), QStringLiteral("voiced"), true);
    // The stored voice had 25 seconds alone and would have been learnt; with the file unreadable
    // there is no print to learn from.
    EXPECT_TRUE(model->voices().profiles().empty());
}

TEST_F(AppModelVoicesTest, TheSoleOtherInviteeNamesTheOtherSpeaker)
{
    // Shorter than the invitee's full name in the table, yet the first two rows expect that
    // invitee to be taken for the user.
    settings->setString(QStringLiteral("userName"), QStringLiteral("Carla"));
    const CalendarEvent::Invitee carla{QStringLiteral("Carla Pérez"), QStringLiteral("carla@x.org")};
    const CalendarEvent::Invitee marta{QStringLiteral("Marta Ruiz"), std::nullopt};
    const CalendarEvent::Invitee luis{QStringLiteral("Luis"), std::nullopt};
    const struct {
        const char* name;
        std::vector<CalendarEvent::Invitee> invitees;
        std::vector<TranscriptSegment> transcript;
        // Set before the step runs. The last row shows that a name already present is not
        // replaced.
        std::optional<std::map<QString, QString>> namesBefore;
        std::optional<QString> named; // the other speaker's name afterwards
    } cases[] = {
        {"user and one other, one other speaker", {carla, marta}, lines({Speaker::me(), Speaker::others()}), std::nullopt,
         QStringLiteral("Marta Ruiz")},
        {"one diarized person", {carla, marta}, lines({Speaker::me(), p2, Speaker::me()}), std::nullopt,
         QStringLiteral("Marta Ruiz")},
        {"three invitees", {carla, marta, luis}, lines({Speaker::me(), p1}), std::nullopt, std::nullopt},
        {"two others invited", {marta, luis}, lines({Speaker::me(), p1}), std::nullopt, std::nullopt},
        {"two other speakers", {carla, marta}, lines({p1, p2}), std::nullopt, std::nullopt},
        {"already named", {carla, marta}, lines({Speaker::me(), p1}),
         std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Eva")}}, QStringLiteral("Eva")},
    };
    // One model serves all rows, which is why the ids differ and why the check for learnt voices
    // holds across them.
    auto model = makeVoicesModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("m-%1").arg(&c - cases);
        // The same minutes for each row: they hold the labels of persons 1 and 2 but none for an
        // undiarized other side.
        Meeting m = add(*model, id, c.transcript, QStringLiteral("Persona 1 y Persona 2."));
        m.calendarEvent = event(QStringLiteral("Uno a uno"));
        m.calendarEvent->invitees = c.invitees;
        m.speakerNames = c.namesBefore;
        model->store().save(m);
        // Called directly, through the using declaration above, so that neither transcription nor
        // recognition has a part in the result.
        model->nameSoleInvitee(id);
        const Meeting after = stored(*model, id);
        std::optional<QString> name;
        // The user is passed over, so a name given to the wrong side would show up as a missing
        // one.
        for (const Speaker& s : after.speakers())
            if (s != Speaker::me() && after.speakerNames && after.speakerNames->contains(s.rawValue()))
                name = after.speakerNames->at(s.rawValue());
        EXPECT_EQ(name, c.named);
        // The minutes can change only when the name is new and belongs to a numbered person. In
        // the second row person 2 is renamed, so the text becomes "Persona 1 y" followed by the
        // invitee's name.
        if (c.named && !c.namesBefore && after.speakers().back().isPerson()) {
            EXPECT_TRUE(after.summary->contains(*c.named));
        }
        EXPECT_TRUE(model->voices().profiles().empty()); // no voice is learnt
    }
}

// The processing queue ends transcription with recognition and the sole
// invitee's name, on the real diarizer.
TEST_F(AppModelVoicesTest, RecognitionAfterTranscriptionFollowsTheLibrarySetting)
{
    ASSERT_TRUE(fixturesReady()) << "espeak-ng and sox make the fixtures";
    // The sentences take the times of the turns as they were really spoken, so the diarizer's
    // voices can be laid over them. The text itself does not matter.
    std::vector<WhisperSegment> said;
    for (const speech::Turn& t : second->truth)
        said.push_back({t.start, t.end, QStringLiteral("Frase."), {}});

    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembering" : "not remembering");
        AppModel::Environment env = freshEnvironment();
        // Counts as downloaded, so that transcription goes straight to the load step, which hands
        // out the scripted channel.
        env.transcriptionParts.isDownloaded = [](WhisperModel) { return true; };
        env.transcriptionParts.load = [said](WhisperModel) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            co_return std::make_shared<ScriptedChannel>(said);
        };
        env.transcriptionParts.makeDiarizer = [] { return diarizer; };
        // Without a cloud route the minutes come from the local model, which is replaced below
        // too, so the run needs neither a network nor a real model.
        env.hasCloudRoute = [] { return false; };
        env.summaryEngines.localModelPath = [this] {
            const QString path = dir.filePath(QStringLiteral("model.gguf"));
            // An empty file is enough: the path must exist, while loading is replaced and does not
            // read it.
            EXPECT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << "could not make the model file";
            return path;
        };
        env.summaryEngines.downloadLocalModel = [](ModelDownloader::Progress) {
            return QtFuture::makeReadyValueFuture(DownloadResult{});
        };
        env.summaryEngines.loadLocalModel = [](QString) -> QCoro::Task<Summarizer::LocalRespond> {
            co_return [](QString, QString, int) -> QCoro::Task<QString> { co_return QStringLiteral("## Resumen\nTexto."); };
        };
        auto model = std::make_unique<VoicesModel>(std::move(env));
        // The library has to be on while the two voices are learnt, also in the round that tests
        // it switched off. The setting under test is applied just before the second meeting.
        model->voices().setEnabled(true);

        // Both voices learnt from the first dialogue's meeting.
        add(*model, QStringLiteral("m1"), lines({p1, p2}), std::nullopt, firstVoices->voices);
        model->renameSpeaker(p1, QStringLiteral("Ana"), QStringLiteral("m1"), true);
        model->renameSpeaker(p2, QStringLiteral("Luis"), QStringLiteral("m1"), true);
        ASSERT_EQ(model->voices().profiles().size(), 2u);
        model->voices().setEnabled(remember);

        Meeting m = add(*model, QStringLiteral("m2"), {});
        // The status of a meeting whose transcription is still to come; it starts with an empty
        // transcript and gets its audio as system.wav in its folder.
        m.status = MeetingStatus::transcribing;
        model->store().save(m);
        ASSERT_TRUE(speech::writeWav(*model->store().folderPath(QStringLiteral("m2")) + QStringLiteral("/system.wav"),
                                     second->samples));
        QEventLoop loop;
        // Ends the wait after a minute if the queue does not drain. The status check after the
        // loop then fails with the meeting's own detail.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // Connected before the meeting is queued, so the signal cannot be missed.
        QObject::connect(&model->processing().queue(), &ProcessingQueue::drained, &loop, &QEventLoop::quit);
        model->enqueue(QStringLiteral("m2"), false);
        loop.exec();

        const Meeting done = stored(*model, QStringLiteral("m2"));
        ASSERT_EQ(done.status, MeetingStatus::done) << done.statusDetail.value_or(QString()).toStdString();
        EXPECT_EQ(done.speakers(), (std::vector<Speaker>{p1, p2}));
        // With the library off, the voices of the meeting are not kept either, although the
        // diarizer found both: the speakers are still told apart, but no print is stored.
        EXPECT_EQ(hasVoicesFile(*model, QStringLiteral("m2")), remember);
        EXPECT_EQ(model->voicePrint(p1, QStringLiteral("m2")).has_value(), remember);
        if (remember) {
            ASSERT_TRUE(done.voiceMatches);
            EXPECT_EQ(done.voiceMatches->at(QStringLiteral("person-1")).name, QStringLiteral("Luis"));
            EXPECT_EQ(done.voiceMatches->at(QStringLiteral("person-2")).name, QStringLiteral("Ana"));
            for (const auto& [raw, m] : *done.voiceMatches) {
                if (m.isAutomatic) {
                    // Works on a temporary copy of the names. A speaker without a name reads as an
                    // empty string and fails the comparison.
                    EXPECT_EQ(done.speakerNames.value_or(std::map<QString, QString>{})[raw], m.name);
                }
            }
        } else {
            EXPECT_FALSE(done.voiceMatches);
            EXPECT_FALSE(done.speakerNames);
        }
    }
}

// A meeting's voices live in the folder the store read it from, whatever
// its id says: an id is never a path.
TEST_F(AppModelVoicesTest, VoicesLiveInTheFolderTheStoreKeeps)
{
    const QString data = dir.filePath(QStringLiteral("escape/Kavu"));
    Meeting m;
    // Joined to the meetings folder as a path, this id would lead one level up, to fuera beside
    // meetings. The folder on disk is called dentro, so the two cannot be confused.
    m.id = QStringLiteral("../fuera");
    m.title = QStringLiteral("Fuera");
    m.startedAt = clock.now().addSecs(-3600);
    m.status = MeetingStatus::done;
    m.transcript = lines({p1, p2});
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/meetings/dentro")));
    QFile file(data + QStringLiteral("/meetings/dentro/meeting.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written by hand before the model opens, because the store must find a folder whose name
    // differs from the id inside.
    file.write(*m.encode());
    file.close();

    AppModel::Environment env = environment();
    env.dataFolder = data;
    VoicesModel model(std::move(env));
    model.voices().setEnabled(true);
    ASSERT_TRUE(model.store().meeting(m.id));
    Diarization diarization;
    // Made up by hand, so this test does not depend on the speech fixtures.
    diarization.voices = {{1, {1.0f, 0.0f}, 30, 25}, {2, {0.0f, 1.0f}, 30, 25}};
    model.recognizeVoices(diarization, m.id);

    const QString inside = data + QStringLiteral("/meetings/dentro/voices.json");
    // A voice just handed over can be read before it is on disk. Code that looked at the file
    // alone would find nothing at this moment.
    EXPECT_EQ(model.voicePrint(p2, m.id), diarization.voices[1]) << "read back before the write landed";
    EXPECT_TRUE(model.hasVoiceData());
    model.voices().flush();
    EXPECT_TRUE(QFile::exists(inside));
    // Where the file would be if the id had been used as a path.
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/fuera/voices.json")));
    EXPECT_EQ(model.voicePrint(p2, m.id), diarization.voices[1]);
    EXPECT_TRUE(model.hasVoiceData());
    model.deleteAllVoices();
    ASSERT_TRUE(waitFor([&] { return !model.isDeletingAllVoices(); }));
    // Deletion has to find the file through the store's folder as well; going by the id it would
    // leave the voice behind.
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_FALSE(model.hasVoiceData());
}

namespace {

// Has neither an address nor samples: the deletion tests write their matches by hand and follow
// the profile's id, so no voice needs to be compared.
VoiceProfile namedProfile(const QString& name, const QDateTime& at)
{
    return {QUuid::createUuid(), name, std::nullopt, {}, at};
}

// Meetings long enough that rewriting them all takes many turns of the loop.
std::vector<TranscriptSegment> longTranscript(int count)
{
    std::vector<TranscriptSegment> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back({Speaker::person(1 + i % 2), i * 5.0, i * 5.0 + 4,
                       QStringLiteral("Frase %1 de una reunión larga con bastante texto.").arg(i)});
    return out;
}

// Goes by the profile's id, not by its name: the names given to speakers outlive the voice, and
// two profiles could share one.
bool namesProfile(const Meeting& meeting, const QUuid& id)
{
    return meeting.voiceMatches
        && std::ranges::any_of(*meeting.voiceMatches, [&](const auto& entry) { return entry.second.profileID == id; });
}

// Counts meetings, not matches, and asks the open store, which answers from memory. To see what
// reached the disk, a test opens a new model first.
qsizetype countNaming(const AppModel& model, const QUuid& id)
{
    return std::ranges::count_if(model.store().meetings(), [&](const Meeting& m) { return namesProfile(m, id); });
}

} // namespace

// Deleting a remembered voice: forty long meetings name Irene (every other
// one Tomás too), ten name nobody.
class VoiceDeletionTest : public AppModelVoicesTest {
protected:
    // No speech fixtures: the voices here are never heard.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}

    void SetUp() override
    {
        AppModelVoicesTest::SetUp();
        data = dir.filePath(QStringLiteral("deletion/Kavu"));
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/voices")));
        QFile file(data + QStringLiteral("/voices/voices.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both profiles are on disk before the model opens, so the library loads them as it would
        // after an earlier run.
        file.write(*encodeVoiceProfiles({irene, tomas}));
        file.close();
        model = open();
        ASSERT_EQ(model->voices().profiles().size(), 2u);
        for (int i = 0; i < 50; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            Meeting m = add(*model, id, longTranscript(1500));
            std::map<QString, VoiceMatch> matches;
            // Irene is in m0 to m39. Tomás is in the even ones, 25 of 50, five of them from m40
            // up. So 45 meetings hold at least one match, and m41, m43, m45, m47 and m49 hold
            // none; those are left without a map.
            if (i < 40)
                matches.emplace(QStringLiteral("person-1"), VoiceMatch{irene.id, irene.name, 0.93f, true});
            if (i % 2 == 0)
                matches.emplace(QStringLiteral("person-2"), VoiceMatch{tomas.id, tomas.name, 0.91f, true});
            if (!matches.empty()) {
                m.voiceMatches = std::move(matches);
                model->store().save(m);
            }
        }
        // The later counts build on this one, so a set-up that went wrong stops here.
        ASSERT_EQ(countNaming(*model, irene.id), 40);
    }

    // Opens the same data folder each time, unlike makeVoicesModel. Drop the model at hand first:
    // the new one should read what the old one left on disk.
    std::unique_ptr<VoicesModel> open()
    {
        AppModel::Environment env = environment();
        env.dataFolder = data;
        auto made = std::make_unique<VoicesModel>(std::move(env));
        made->voices().setEnabled(true);
        return made;
    }

    bool hasProfile(const AppModel& m, const QUuid& id) const
    {
        return std::ranges::any_of(m.voices().profiles(), [&](const VoiceProfile& p) { return p.id == id; });
    }

    // Members, made once per test: the ids written in the set-up stay the same when the folder is
    // opened again.
    const VoiceProfile irene = namedProfile(QStringLiteral("Irene"), clock.now());
    const VoiceProfile tomas = namedProfile(QStringLiteral("Tomás"), clock.now());
    QString data;
    std::unique_ptr<VoicesModel> model;
};

TEST_F(VoiceDeletionTest, TheCallReturnsAtOnceTheLoopTurnsBetweenSavesAndASignalEndsIt)
{
    // A timer that fires on every free turn of the loop stands for the window.
    int turns = 0;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] { ++turns; });
    // With an interval of 0 it fires whenever the loop has nothing else waiting, so turns grows
    // only while the loop gets free time.
    window.start(0);
    // Taken at the moment of a save: the turn it fell in, whether the profile still existed, and
    // whether the stored meeting still named it.
    struct Save {
        int turn;
        bool profileThere;
        bool stillNamed;
    };
    std::vector<Save> saves;
    // Each save takes a millisecond at least, as on a slow machine: forty
    // cannot fit in one turn.
    QObject::connect(&model->store(), &MeetingStore::meetingChanged, model.get(), [&](const QString& id) {
        saves.push_back({turns, hasProfile(*model, irene.id), namesProfile(*model->store().meeting(id), irene.id)});
        QThread::msleep(1);
    });
    DeletedVoices deleted(*model);

    model->deleteVoice(irene.id);
    // The loop has not turned since the call, so any entry here would mean work done inside
    // deleteVoice.
    EXPECT_TRUE(saves.empty()) << "nothing is rewritten before the call returns";
    EXPECT_TRUE(model->isDeletingVoice(irene.id));
    EXPECT_EQ(countNaming(*model, irene.id), 40);
    model->deleteVoice(irene.id); // asked again while under way: nothing more

    ASSERT_TRUE(deleted.wait());
    // One id, although the deletion was asked for twice.
    EXPECT_EQ(deleted.ids, std::vector<QUuid>{irene.id});
    EXPECT_FALSE(model->isDeletingVoice(irene.id));
    ASSERT_EQ(saves.size(), 40u) << "only the meetings naming the voice, each once";
    EXPECT_TRUE(std::ranges::all_of(saves, &Save::profileThere)) << "the profile goes after every meeting";
    EXPECT_TRUE(std::ranges::none_of(saves, &Save::stillNamed)) << "memory holds what was saved";
    // Had all forty saves been made in one go, both numbers would be equal and the window would
    // have stood still meanwhile.
    EXPECT_GT(saves.back().turn, saves.front().turn) << "the loop ran between the first and the last save";

    EXPECT_FALSE(hasProfile(*model, irene.id));
    EXPECT_TRUE(hasProfile(*model, tomas.id));
    EXPECT_EQ(countNaming(*model, irene.id), 0);
    EXPECT_EQ(countNaming(*model, tomas.id), 25) << "other voices' matches stay";
    // And on disk.
    model.reset();
    model = open();
    EXPECT_FALSE(hasProfile(*model, irene.id));
    EXPECT_EQ(countNaming(*model, irene.id), 0);
    EXPECT_EQ(countNaming(*model, tomas.id), 25);
}

TEST_F(VoiceDeletionTest, DeletingAllForgetsTheVoicesAtOnceAndClearsTheMeetingsInTurnsOfTheLoop)
{
    for (const Meeting& m : model->store().meetings()) {
        QFile file(*model->store().folderPath(m.id) + QStringLiteral("/voices.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A list without voices is enough: the file's presence makes the meeting count as holding
        // voice data, also in the five meetings without a match.
        file.write("[]");
    }
    int turns = 0;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] { ++turns; });
    window.start(0);
    std::vector<int> saveTurns;
    QObject::connect(&model->store(), &MeetingStore::meetingChanged, model.get(), [&] {
        saveTurns.push_back(turns);
        QThread::msleep(1);
    });
    int done = 0;
    QObject::connect(model.get(), &AppModel::allVoicesDeleted, model.get(), [&] { ++done; });

    model->deleteAllVoices();
    EXPECT_TRUE(model->voices().profiles().empty()) << "the remembered voices go at once";
    EXPECT_TRUE(saveTurns.empty()) << "nothing is rewritten before the call returns";
    EXPECT_TRUE(model->isDeletingAllVoices());
    // The library is already empty at this point, so this answer can come only from the files
    // beside the meetings.
    EXPECT_TRUE(model->hasVoiceData()) << "the meetings' files are still there";

    ASSERT_TRUE(waitFor([&] { return done > 0; }));
    // The signal comes once for the whole deletion, not once per meeting or voice.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(model->isDeletingAllVoices());
    // 40 meetings with Irene and 5 with Tomás alone. The others have a voices.json to lose, but
    // nothing in the meeting itself to rewrite.
    ASSERT_EQ(saveTurns.size(), 45u) << "only the meetings holding matches, each once";
    EXPECT_GT(saveTurns.back(), saveTurns.front()) << "the loop ran between the first and the last save";
    EXPECT_FALSE(model->hasVoiceData());
    EXPECT_EQ(countNaming(*model, irene.id) + countNaming(*model, tomas.id), 0);
    model.reset();
    model = open();
    EXPECT_TRUE(model->voices().profiles().empty());
    EXPECT_TRUE(std::ranges::none_of(model->store().meetings(), [](const Meeting& m) { return m.voiceMatches.has_value(); }));
    EXPECT_FALSE(model->hasVoiceData());
}

TEST_F(VoiceDeletionTest, StoppedHalfWayTheProfileStaysAndDeletingAgainFinishes)
{
    int saved = 0;
    // A save slower than a turn: the first turn ends after one meeting.
    QObject::connect(&model->store(), &MeetingStore::meetingChanged, model.get(), [&] {
        ++saved;
        QThread::msleep(20);
    });
    model->deleteVoice(irene.id);
    // Stops at the first turn that saved something, with the rest still to come.
    ASSERT_TRUE(waitFor([&] { return saved > 0; }));
    model.reset(); // the application quits after the first turn

    model = open();
    // Read from the files the first model left. Between 1 and 39 is expected; the exact number
    // depends on how much fitted into the turns that ran.
    const qsizetype left = countNaming(*model, irene.id);
    EXPECT_GT(left, 0) << "quit half-way";
    EXPECT_LT(left, 40);
    EXPECT_TRUE(hasProfile(*model, irene.id)) << "no meeting names a voice that is gone";

    DeletedVoices deleted(*model);
    // Nothing is kept about the broken-off deletion; the meetings that still name the voice are
    // simply found again.
    model->deleteVoice(irene.id);
    ASSERT_TRUE(deleted.wait());
    EXPECT_EQ(countNaming(*model, irene.id), 0);
    EXPECT_FALSE(hasProfile(*model, irene.id));
}

TEST_F(VoiceDeletionTest, AFailedSaveKeepsTheProfileUntilTheStoreWritesItAgain)
{
    // The folder of one meeting is gone: the store never makes it again by itself.
    const QString folder = *model->store().folderPath(QStringLiteral("m7"));
    // m7 is odd and below 40, so it names Irene and no one else, and its save will fail during the
    // deletion.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    DeletedVoices deleted(*model);
    model->deleteVoice(irene.id);
    // In memory the match is already gone from every meeting, while m7 waits as unsaved. Both must
    // hold before the state below means anything.
    ASSERT_TRUE(waitFor([&] { return countNaming(*model, irene.id) == 0 && model->store().unsaved().contains(QStringLiteral("m7")); }));
    EXPECT_TRUE(model->store().unsaved().contains(QStringLiteral("m7")));
    EXPECT_TRUE(model->store().saveError().has_value());
    // If the profile went now, the next start would read m7 from its old file and find a match to
    // a voice that no longer exists. The deletion therefore stays open and sends no signal.
    EXPECT_TRUE(hasProfile(*model, irene.id));
    EXPECT_TRUE(model->isDeletingVoice(irene.id));
    EXPECT_TRUE(deleted.ids.empty());

    ASSERT_TRUE(QDir().mkpath(folder));
    // deleteVoice is not called again: the successful retry alone lets the waiting deletion
    // finish.
    model->store().retryFailedSaves();
    ASSERT_TRUE(deleted.wait());
    EXPECT_FALSE(hasProfile(*model, irene.id));
    model.reset();
    model = open();
    EXPECT_EQ(countNaming(*model, irene.id), 0);
}

TEST_F(VoiceDeletionTest, AVoiceNoMeetingNamesGoesAtOnceAndAMeetingNamingItMeanwhileIsRewrittenToo)
{
    const VoiceProfile& nobody = tomas;
    // Takes each meeting as a copy, edits it and saves it back, so that no meeting names this
    // voice before it is deleted.
    for (Meeting m : model->store().meetings()) {
        if (!namesProfile(m, nobody.id))
            continue;
        std::erase_if(*m.voiceMatches, [&](const auto& entry) { return entry.second.profileID == nobody.id; });
        model->store().save(m);
    }
    DeletedVoices deleted(*model);
    model->deleteVoice(nobody.id);
    // Checked without turning the loop: with no meeting to rewrite, the profile goes and the
    // signal is sent within the call.
    EXPECT_EQ(deleted.ids, std::vector<QUuid>{nobody.id});
    EXPECT_FALSE(hasProfile(*model, nobody.id));

    // Irene is recognised in one more meeting after the deletion began.
    model->deleteVoice(irene.id);
    // Stored after the deletion began but before the loop turned, so a list of meetings fixed at
    // the start would miss it.
    Meeting late = add(*model, QStringLiteral("late"), longTranscript(10));
    late.voiceMatches = std::map<QString, VoiceMatch>{{QStringLiteral("person-1"), {irene.id, irene.name, 0.9f, true}}};
    model->store().save(late);
    // The first id is already in the list, so two are needed to wait for Irene's.
    ASSERT_TRUE(deleted.wait(2));
    EXPECT_EQ(deleted.ids.back(), irene.id);
    EXPECT_EQ(countNaming(*model, irene.id), 0);
    EXPECT_FALSE(namesProfile(*model->store().meeting(QStringLiteral("late")), irene.id));
}
