/*
 * Checks what the user can do to a meeting after it was recorded: process it again, delete it,
 * edit its to-dos, notes, minutes and title, and rate it. The usual path is to save a prepared
 * meeting, call one action on the model, then read the meeting back from the store and compare it
 * with the expected fields. Files in the meeting's folder, the voice library, the processing queue
 * and the recorded telemetry show the side effects. Many tests run a table of cases on one model,
 * so they use new ids or restore the fields between rows.
 */
#include "ModelTestSupport.h"
#include "StoreFixture.h"
#include "speakers/VoiceLibrary.h"
#include "summaries/LanguageGuard.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace kavu;
using namespace kavu::test;

namespace {

// Opens the busy state to the tests.
class ActionsModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::m_processingID;
    using AppModel::m_recordingID;
};

// A unit vector of one direction: distinct speakers get distinct ones.
std::vector<float> direction(int axis)
{
    std::vector<float> v(16, 0.f);
    // The axis must be from 0 to 15, as the vector has 16 values. Person 1 uses axis 1 both when
    // learnt and when recognised, so the two prints are identical.
    v[size_t(axis)] = 1.f;
    return v;
}

// Each test gets its own fixture and model, so ids such as "held" can be used again from one test
// to the next.
class AppModelMeetingActionsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        model = std::make_unique<ActionsModel>(environment());
    }

    // A finished meeting with minutes, a transcript of two persons and the
    // fields the actions reset.
    Meeting addMeeting(const QString& id, bool audio = true)
    {
        Meeting m = makeMeeting(id, utc(2026, 3, 1, 10), QStringLiteral("## Resumen\nTexto."));
        m.transcript = {{Speaker::me(), 0, 3, QStringLiteral("Hola.")}, {Speaker::person(1), 3, 6, QStringLiteral("Buenas.")}};
        m.speakerNames = std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Ana")}};
        m.voiceMatches = std::map<QString, VoiceMatch>{
            {QStringLiteral("person-1"), VoiceMatch{QUuid::createUuid(), QStringLiteral("Ana"), 0.95f, true}}};
        // The template is set without saying that the user chose it. Reprocessing therefore drops
        // it, while a new summary keeps it.
        m.templateKind = MeetingTemplate::sales;
        // The folder has to exist before the files are touched, because opening a QFile for
        // writing does not create missing folders.
        EXPECT_TRUE(QDir().mkpath(model->store().meetingsFolder() + u'/' + id));
        model->store().save(m);
        if (audio)
            touch(id, QStringLiteral("mic.wav"));
        touch(id, QStringLiteral("voices.json"));
        // The returned copy equals what was saved. Tests compare it with the stored meeting to
        // show that nothing changed, or edit it and save it again.
        return m;
    }

    // The result is dereferenced unchecked, so the store must know the meeting. Take the path
    // before deleting one.
    QString folder(const QString& id) const { return *model->store().folderPath(id); }
    void touch(const QString& id, const QString& name)
    {
        QFile file(folder(id) + u'/' + name);
        // A failed assertion here leaves only this helper; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four bytes are no playable track, but the presence of the file is enough for the meeting
        // to count as having audio.
        file.write("RIFF");
    }

    // Learns person 1 of the meeting as Ana.
    void learnVoice(const QString& meetingID)
    {
        model->voices().setEnabled(true);
        // The sample is tied to this meeting and to person 1, the same pair that the tests later
        // ask hasSample about.
        const auto result = model->voices().enroll(SpeakerVoice{1, direction(1), 40, 30}, QStringLiteral("Ana"),
                                                   std::nullopt, std::nullopt, meetingID, Speaker::person(1),
                                                   QStringLiteral("Zoom"), clock.now());
        // The other outcomes of the variant would leave no new sample, and the checks that follow
        // would then prove nothing.
        ASSERT_TRUE(std::holds_alternative<VoiceLibrary::Added>(result));
    }

    // For meetings that must exist. Tests of a missing one ask the store directly and look at the
    // optional.
    Meeting stored(const QString& id) const { return *model->store().meeting(id); }
    std::vector<RecordingTelemetry::Event> eventsNamed(const QString& name) const
    {
        std::vector<RecordingTelemetry::Event> out;
        for (const auto& e : telemetry.events)
            if (e.name == name)
                out.push_back(e);
        return out;
    }

    std::unique_ptr<ActionsModel> model;
};

// ------------------------------------------------------------ busy rule

TEST_F(AppModelMeetingActionsTest, ABusyMeetingIsNeitherProcessedNorSummarisedAgain)
{
    enum class Busy { recording, processing };
    enum class Action { reprocess, resummarize, setTemplate };
    // Two busy states by three actions give six rounds, each with a fresh meeting such as "m-1-2",
    // so one round cannot hide a change made by another.
    for (Busy busy : {Busy::recording, Busy::processing}) {
        for (Action action : {Action::reprocess, Action::resummarize, Action::setTemplate}) {
            SCOPED_TRACE(testing::Message() << "busy " << int(busy) << " action " << int(action));
            const QString id = QStringLiteral("m-%1-%2").arg(int(busy)).arg(int(action));
            const Meeting before = addMeeting(id);
            (busy == Busy::recording ? model->m_recordingID : model->m_processingID) = id;
            switch (action) {
            case Action::reprocess: model->reprocess(id); break;
            case Action::resummarize: model->resummarize(id); break;
            case Action::setTemplate: model->setTemplate(MeetingTemplate::standup, id); break;
            }
            // Comparing the whole meeting covers the status, the template, the names and the voice
            // matches at once.
            EXPECT_EQ(stored(id), before);
            EXPECT_TRUE(model->processingQueue().empty());
            // Reprocessing an idle meeting deletes this file, so its presence shows that the
            // refusal comes before the clean-up.
            EXPECT_TRUE(QFile::exists(folder(id) + QStringLiteral("/voices.json")));
            // Both ids are cleared whichever was set, so the next round starts with a model that
            // is not busy.
            model->m_recordingID.reset();
            model->m_processingID.reset();
        }
    }
}

TEST_F(AppModelMeetingActionsTest, AnIdleMeetingIsQueuedWithItsStatus)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> act;
        MeetingStatus status;
        bool summaryOnly;
        std::optional<MeetingTemplate> templateKind;
        std::optional<bool> chosenByUser;
    };
    // Only reprocess asks for the audio again and so waits as transcribing. The other two redo the
    // minutes alone, and setTemplate also marks the template as the user's choice.
    const std::vector<Case> cases{
        {"reprocess", [&](const QString& id) { model->reprocess(id); }, MeetingStatus::transcribing, false, std::nullopt,
         std::nullopt},
        {"resummarize", [&](const QString& id) { model->resummarize(id); }, MeetingStatus::summarizing, true,
         MeetingTemplate::sales, std::nullopt},
        {"setTemplate", [&](const QString& id) { model->setTemplate(MeetingTemplate::interview, id); },
         MeetingStatus::summarizing, true, MeetingTemplate::interview, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        addMeeting(id);
        c.act(id);
        const Meeting after = stored(id);
        EXPECT_EQ(after.status, c.status);
        EXPECT_EQ(after.statusDetail, QStringLiteral("En cola"));
        EXPECT_EQ(after.templateKind, c.templateKind);
        EXPECT_EQ(after.templateChosenByUser, c.chosenByUser);
        ASSERT_FALSE(model->processingQueue().empty());
        // The new entry is looked for at the end, since meetings from earlier cases may still be
        // queued before it.
        EXPECT_EQ(model->processingQueue().back(), (AppModel::QueuedMeeting{id, c.summaryOnly}));
    }
}

TEST_F(AppModelMeetingActionsTest, TheQueuedTextIsInTheInterfaceLanguage)
{
    // The text is written into the meeting when it is queued, so the language has to be set before
    // the action and not just before the check.
    LanguageGuard english(AppLanguage::english);
    addMeeting(QStringLiteral("en"));
    model->resummarize(QStringLiteral("en"));
    EXPECT_EQ(stored(QStringLiteral("en")).statusDetail, QStringLiteral("Queued"));
}

// ------------------------------------------------------------ reprocess

TEST_F(AppModelMeetingActionsTest, ReprocessKeepsTheUsersTemplateAndClearsSpeakersAndVoices)
{
    struct Case {
        std::optional<bool> chosenByUser;
        std::optional<MeetingTemplate> expected;
    };
    // Only an explicit true protects the template. False and absent are treated alike, and the
    // next transcription starts without one.
    const std::vector<Case> cases{
        {true, MeetingTemplate::sales},
        {false, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString id = QStringLiteral("r%1").arg(n++);
        Meeting m = addMeeting(id);
        m.templateChosenByUser = c.chosenByUser;
        m.customTitle = QStringLiteral("Ventas semanales");
        m.notes = QStringLiteral("Notas");
        // The edited copy has to be saved before reprocess runs, because the action is given only
        // an id and works on the stored meeting.
        model->store().save(m);
        learnVoice(id);

        model->reprocess(id);
        const Meeting after = stored(id);
        EXPECT_EQ(after.templateKind, c.expected);
        EXPECT_EQ(after.speakerNames, std::nullopt);
        EXPECT_EQ(after.voiceMatches, std::nullopt);
        // The rest waits for the new transcript and minutes.
        EXPECT_EQ(after.summary, m.summary);
        // The old transcript and minutes stay in place while the meeting is queued, so it still
        // has content to show.
        EXPECT_EQ(after.transcript, m.transcript);
        EXPECT_EQ(after.customTitle, m.customTitle);
        EXPECT_EQ(after.notes, m.notes);
        EXPECT_FALSE(QFile::exists(folder(id) + QStringLiteral("/voices.json")));
        // The learnt voice stays with Ana, no longer tied to the old speaker.
        EXPECT_FALSE(model->voices().hasSample(id, Speaker::person(1)));
        // Searches for a sample that still names this meeting but no speaker. The id matters
        // because Ana gathers a sample in each round, and an earlier one would otherwise satisfy
        // the check.
        bool kept = false;
        for (const VoiceProfile& p : model->voices().profiles())
            for (const VoiceSample& s : p.samples)
                kept = kept || (s.meetingID == id && !s.speaker);
        EXPECT_TRUE(kept);
    }
}

TEST_F(AppModelMeetingActionsTest, ReprocessWithoutAudioDoesNothing)
{
    const Meeting before = addMeeting(QStringLiteral("silent"), false);
    learnVoice(before.id);
    EXPECT_FALSE(model->hasAudio(before.id));
    model->reprocess(before.id);
    // The refusal has to come before anything is cleared: without audio the names, voice matches
    // and prints could not be made again.
    EXPECT_EQ(stored(before.id), before);
    EXPECT_TRUE(model->processingQueue().empty());
    EXPECT_TRUE(QFile::exists(folder(before.id) + QStringLiteral("/voices.json")));
    EXPECT_TRUE(model->voices().hasSample(before.id, Speaker::person(1)));

    // The system track alone is audio enough.
    touch(before.id, QStringLiteral("system.wav"));
    EXPECT_TRUE(model->hasAudio(before.id));
    model->reprocess(before.id);
    EXPECT_EQ(stored(before.id).status, MeetingStatus::transcribing);
}

// ------------------------------------------------------------ delete

TEST_F(AppModelMeetingActionsTest, DeletingForgetsVoiceSamplesOnlyWhenTheMeetingLeftTheStore)
{
    // The working Trash goes first. Its round expects no profile to be left, which holds only
    // while Ana has a single sample.
    for (bool trashWorks : {true, false}) {
        SCOPED_TRACE(trashWorks);
        const QString id = trashWorks ? QStringLiteral("gone") : QStringLiteral("kept");
        addMeeting(id);
        learnVoice(id);
        const QString trash = dir.filePath(QStringLiteral("share/Trash"));
        if (!trashWorks) {
            // A plain file where the Trash folder should be.
            ASSERT_TRUE(QDir(trash).removeRecursively());
            // Opening the file for writing creates it empty. With a file at that path the Trash
            // folder cannot be made, so the move fails. The folder left by the first round had to
            // be removed beforehand.
            QFile blocker(trash);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        // Read now, because a successful deletion leaves the store without a folder to give for
        // this id.
        const QString path = folder(id);
        // Prints handed to the voices' writer just before the deletion.
        Diarization diarization;
        diarization.voices = {{1, direction(1), 40, 30}};
        // This puts a write of the voice prints in flight just before the deletion. If it landed
        // later, it could put voices.json back into the folder or leave it in the Trash.
        model->recognizeVoices(diarization, id);
        model->deleteMeeting(id);

        // Both answers follow the outcome of the move: a meeting that could not be moved stays in
        // the store and keeps its learnt sample.
        EXPECT_EQ(model->store().meeting(id).has_value(), !trashWorks);
        EXPECT_EQ(model->voices().hasSample(id, Speaker::person(1)), !trashWorks);
        // The meeting's voice samples are deleted either way, never kept in
        // the Trash.
        if (trashWorks) {
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/") + id));
            EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/files/") + id + QStringLiteral("/voices.json")));
            EXPECT_TRUE(model->voices().profiles().empty()); // Ana had no other sample
        } else {
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/voices.json")));
            ASSERT_TRUE(model->lastError().has_value());
            EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("No se pudo mover la reunión a la Papelera: ")));
        }
    }
}

// ------------------------------------------------------------ typed to-dos

TEST_F(AppModelMeetingActionsTest, AddTaskOnATable)
{
    addMeeting(QStringLiteral("held"));
    struct Case {
        QString text;
        std::optional<QString> meetingID;
        bool added;
        std::optional<QString> owner;
        QString where;
    };
    // Blank text and an unknown meeting are refused. Otherwise the part after a spaced long or
    // short dash becomes the owner: "Revisar precios — Ana" goes to Ana, while "Comprar café" has
    // no owner.
    const std::vector<Case> cases{
        {QStringLiteral("  \n\t"), QStringLiteral("held"), false, {}, {}},
        {QStringLiteral(" "), std::nullopt, false, {}, {}},
        {QStringLiteral("Enviar el contrato"), QStringLiteral("missing"), false, {}, {}},
        {QStringLiteral("Enviar el contrato"), QStringLiteral("held"), true, std::nullopt, QStringLiteral("meeting")},
        {QStringLiteral("Revisar precios — Ana"), QStringLiteral("held"), true, QStringLiteral("Ana"), QStringLiteral("meeting")},
        {QStringLiteral("Llamar al banco – Luis"), std::nullopt, true, QStringLiteral("Luis"), QStringLiteral("pendientes")},
        {QStringLiteral("Comprar café"), std::nullopt, true, std::nullopt, QStringLiteral("pendientes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const size_t eventsBefore = telemetry.events.size();
        const size_t ownBefore = model->tasks().ownTasks().size();
        // A meeting without typed to-dos has no list at all, so an absent list counts as zero.
        const size_t meetingBefore = stored(QStringLiteral("held")).addedTasks.value_or(std::vector<AddedTask>{}).size();
        EXPECT_EQ(model->addTask(c.text, c.meetingID), c.added);
        const std::vector<AddedTask> inMeeting = stored(QStringLiteral("held")).addedTasks.value_or(std::vector<AddedTask>{});
        if (!c.added) {
            // A refused to-do must leave no trace: no event, no own task and none in the meeting.
            EXPECT_EQ(telemetry.events.size(), eventsBefore);
            EXPECT_EQ(model->tasks().ownTasks().size(), ownBefore);
            EXPECT_EQ(inMeeting.size(), meetingBefore);
            continue;
        }
        // With a meeting the to-do is added at the end of that meeting's list, otherwise at the
        // end of the user's own list.
        const AddedTask& task = c.meetingID ? inMeeting.back() : model->tasks().ownTasks().back();
        EXPECT_EQ(c.meetingID ? inMeeting.size() : model->tasks().ownTasks().size(),
                  (c.meetingID ? meetingBefore : ownBefore) + 1);
        EXPECT_EQ(task.owner, c.owner);
        EXPECT_EQ(task.createdAt, clock.now());
        ASSERT_EQ(telemetry.events.size(), eventsBefore + 1);
        EXPECT_EQ(telemetry.events.back().name, QStringLiteral("task_added"));
        // The owner's name is not sent, only whether there is one. "Llamar al banco – Luis"
        // without a meeting gives "pendientes" and "other"; a to-do without an owner counts as
        // "me".
        EXPECT_EQ(telemetry.events.back().properties,
                  (std::map<QString, QString>{{QStringLiteral("where"), c.where},
                                              {QStringLiteral("owner"), c.owner ? QStringLiteral("other") : QStringLiteral("me")}}));
    }
}

TEST_F(AppModelMeetingActionsTest, DeleteAddedTaskOnATable)
{
    Meeting m = addMeeting(QStringLiteral("held"));
    m.summary = QStringLiteral("## Tareas\n- [ ] Enviar el informe — Yo");
    model->store().save(m);
    ASSERT_TRUE(model->addTask(QStringLiteral("Revisar precios"), m.id));
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));

    // Finds a to-do by its text among those of the stored meeting and the user's own. Going
    // through the real extraction gives each item the key under which its status is kept.
    const auto item = [&](const QString& text) {
        std::vector<ActionItem> items = ActionItem::extract({stored(m.id)}, QString());
        std::vector<ActionItem> own = model->tasks().ownItems(QString());
        items.insert(items.end(), own.begin(), own.end());
        for (const ActionItem& i : items)
            if (i.text == text)
                return i;
        // Returns an empty item after recording the failure, since a lambda with a return value
        // cannot use a fatal assertion.
        ADD_FAILURE() << "no item " << text.toStdString();
        return ActionItem{};
    };
    const ActionItem fromMinutes = item(QStringLiteral("Enviar el informe"));
    const ActionItem typed = item(QStringLiteral("Revisar precios"));
    const ActionItem own = item(QStringLiteral("Comprar café"));
    // All three start as done, so that a later open status proves a reset and the one from the
    // minutes can be seen to stay as it was.
    for (const ActionItem& i : {fromMinutes, typed, own})
        model->tasks().set(ActionStatus::done, i.key);

    // From the minutes: nothing happens.
    model->deleteAddedTask(fromMinutes);
    // An item written in the minutes is not a typed one, so the call must change neither its
    // status nor the text.
    EXPECT_EQ(model->tasks().status(fromMinutes.key), ActionStatus::done);
    EXPECT_EQ(stored(m.id).summary, m.summary);

    // The user's own: gone with its status.
    model->deleteAddedTask(own);
    EXPECT_TRUE(model->tasks().ownTasks().empty());
    EXPECT_EQ(model->tasks().status(own.key), ActionStatus::open);

    // The meeting's: gone, the list absent once empty, the status reset.
    model->deleteAddedTask(typed);
    EXPECT_EQ(stored(m.id).addedTasks, std::nullopt);
    EXPECT_EQ(model->tasks().status(typed.key), ActionStatus::open);

    // A meeting that is gone still loses the status of its to-do.
    ActionItem orphan = typed;
    orphan.meetingID = QStringLiteral("missing");
    // The key is built from the meeting and the text, so it has to be computed again after the
    // meeting id changes.
    orphan.key = ActionItem::taskKey(orphan.meetingID, orphan.text);
    model->tasks().set(ActionStatus::dismissed, orphan.key);
    model->deleteAddedTask(orphan);
    EXPECT_EQ(model->tasks().status(orphan.key), ActionStatus::open);
}

// ------------------------------------------------------------ notes

TEST_F(AppModelMeetingActionsTest, NotesAreTrimmedAndTheirFirstWritingRecordedOnce)
{
    addMeeting(QStringLiteral("held"));
    struct Step {
        QString text;
        std::optional<QString> notes;
        size_t events; // "notes_written" so far
    };
    // The event marks the step from no notes to some notes. Editing existing notes adds none, and
    // clearing them adds none either, but writing again after clearing counts once more: 0, 1, 1,
    // 1, 2.
    const std::vector<Step> steps{
        {QStringLiteral("  \n "), std::nullopt, 0},
        {QStringLiteral("\n  Llamar a Ana \n"), QStringLiteral("Llamar a Ana"), 1},
        {QStringLiteral("Llamar a Ana y Luis"), QStringLiteral("Llamar a Ana y Luis"), 1},
        {QStringLiteral("   "), std::nullopt, 1},
        {QStringLiteral("Otra vez"), QStringLiteral("Otra vez"), 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text.toStdString());
        model->setNotes(s.text, QStringLiteral("held"));
        EXPECT_EQ(stored(QStringLiteral("held")).notes, s.notes);
        EXPECT_EQ(eventsNamed(QStringLiteral("notes_written")).size(), s.events);
    }
    // The event carries no properties, so nothing of what the user wrote goes out with it.
    EXPECT_TRUE(eventsNamed(QStringLiteral("notes_written")).front().properties.empty());
    // Notes for an unknown meeting are dropped, and the count stays at 2.
    model->setNotes(QStringLiteral("Nada"), QStringLiteral("missing"));
    EXPECT_EQ(eventsNamed(QStringLiteral("notes_written")).size(), 2u);
}

// ------------------------------------------------------------ to-confirm lines

TEST_F(AppModelMeetingActionsTest, ResolveTentativeOnATable)
{
    struct Case {
        const char* name;
        QString minutes;
        QString line;
        bool accept;
        QString expected; // the minutes afterwards
    };
    // The same line stands under the to-confirm heading and under the notes, to show that only the
    // first of these is touched. The second item is indented, yet it is found by its text without
    // the indent.
    const QString spanish = QStringLiteral(
        "## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar el informe — Yo\n\n## Por confirmar\n"
        "- Fecha de entrega — Ana\n  - Precio final\n\n## Notas\n- Fecha de entrega — Ana");
    // Resolving removes the line from the first to-confirm section, and accepting also adds it as
    // an open to-do. "- Precio final" becomes "- [ ] Precio final" at the end of the existing
    // Tareas section, although the interface is English. When no item is left, the heading goes
    // with whatever else the section held.
    const std::vector<Case> cases{
        {"dropping one of two items keeps the heading", spanish, QStringLiteral("- Fecha de entrega — Ana"), false,
         QStringLiteral("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar el informe — Yo\n\n## Por confirmar\n"
                        "  - Precio final\n\n## Notas\n- Fecha de entrega — Ana")},
        {"accepting Spanish minutes in an English interface", spanish, QStringLiteral("- Precio final"), true,
         QStringLiteral("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar el informe — Yo\n- [ ] Precio final\n\n"
                        "## Por confirmar\n- Fecha de entrega — Ana\n\n## Notas\n- Fecha de entrega — Ana")},
        {"a line outside the first to-confirm section",
         QStringLiteral("## Summary\nText.\n\n## To confirm\n- A\n\n## Por confirmar\n- B"), QStringLiteral("- B"), true,
         QStringLiteral("## Summary\nText.\n\n## To confirm\n- A\n\n## Por confirmar\n- B")},
        {"the last item takes the heading and its blank lines",
         QStringLiteral("## Summary\nText.\n\n## To confirm\n- Budget — Bob\n\n## Notes\nMore."),
         QStringLiteral("- Budget — Bob"), false, QStringLiteral("## Summary\nText.\n\n## Notes\nMore.")},
        {"plain text left alone goes too",
         QStringLiteral("## Resumen\nTexto.\n\n## Por confirmar\nSin fecha.\n- Sala"), QStringLiteral("- Sala"), false,
         QStringLiteral("## Resumen\nTexto.\n")},
        {"accepting the last item of English minutes makes a to-do section",
         QStringLiteral("## Summary\nText.\n\n## To confirm\n- Budget — Bob"), QStringLiteral("- Budget — Bob"), true,
         QStringLiteral("## Summary\nText.\n\n\n## Action items\n- [ ] Budget — Bob")},
        {"no to-confirm section", QStringLiteral("## Resumen\n- Sala"), QStringLiteral("- Sala"), false,
         QStringLiteral("## Resumen\n- Sala")},
    };
    LanguageGuard english(AppLanguage::english);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("t%1").arg(n++);
        Meeting m = addMeeting(id);
        m.summary = c.minutes;
        // The helper sets the sales template; these cases run without one.
        m.templateKind.reset();
        model->store().save(m);
        const size_t before = telemetry.events.size();
        model->resolveTentative(c.line, id, c.accept);
        EXPECT_EQ(stored(id).summary, c.expected);
        // One event is expected in each case, also where the line was not found and the minutes
        // stayed the same.
        ASSERT_EQ(telemetry.events.size(), before + 1);
        EXPECT_EQ(telemetry.events.back().name, QStringLiteral("tentative_resolved"));
        EXPECT_EQ(telemetry.events.back().properties.at(QStringLiteral("accepted")),
                  c.accept ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Recorded even for a meeting that is gone.
    model->resolveTentative(QStringLiteral("- X"), QStringLiteral("missing"), true);
    EXPECT_EQ(telemetry.events.back().name, QStringLiteral("tentative_resolved"));
}

// ------------------------------------------------------------ ratings

TEST_F(AppModelMeetingActionsTest, SaveFeedbackStoresAndSendsTheRating)
{
    // One rating is used for all the meetings, so the differences between the sent ratings come
    // from the meeting alone.
    SummaryFeedback feedback;
    feedback.rating = SummaryFeedback::Rating::bad;
    feedback.issues = {SummaryFeedback::Issue::wrongOwner, SummaryFeedback::Issue::tooLong};
    feedback.comment = QStringLiteral("Demasiado largo");
    feedback.date = clock.now();
    feedback.model = QStringLiteral("claude-sonnet-5-5");

    Meeting cloud = addMeeting(QStringLiteral("cloud"));
    cloud.summaryModel = QStringLiteral("claude-sonnet-5-5");
    // That is 2759 seconds; the rating sends 45, as the started minute is cut off and not rounded
    // up.
    cloud.endedAt = cloud.startedAt.addSecs(45 * 60 + 59);
    model->store().save(cloud);
    Meeting running = addMeeting(QStringLiteral("running"));
    running.templateKind.reset();
    // Without an end the length is measured up to now: a start 750 seconds ago gives 12 whole
    // minutes.
    running.endedAt.reset();
    running.startedAt = clock.now().addSecs(-(12 * 60 + 30));
    model->store().save(running);

    struct Case {
        QString id;
        TelemetryRating expected;
    };
    const QStringList issues{QStringLiteral("wrongOwner"), QStringLiteral("tooLong")};
    // A meeting with a cloud model as its summary model is sent as "cloud", the others as
    // "device". For a missing meeting the rating still goes out, without a template or a length.
    const std::vector<Case> cases{
        {QStringLiteral("cloud"),
         {QStringLiteral("bad"), issues, feedback.comment, QStringLiteral("cloud"), feedback.model, QStringLiteral("sales"), 45}},
        {QStringLiteral("running"),
         {QStringLiteral("bad"), issues, feedback.comment, QStringLiteral("device"), feedback.model, std::nullopt, 12}},
        {QStringLiteral("missing"),
         {QStringLiteral("bad"), issues, feedback.comment, QStringLiteral("device"), feedback.model, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        model->saveFeedback(feedback, c.id);
        ASSERT_FALSE(telemetry.ratings.empty());
        EXPECT_EQ(telemetry.ratings.back(), c.expected);
        // The missing meeting has nowhere to store the rating, so only its telemetry is checked.
        if (const auto m = model->store().meeting(c.id)) {
            EXPECT_EQ(m->summaryFeedback, feedback);
        }
    }
    EXPECT_EQ(telemetry.ratings.size(), 3u);
}

// ------------------------------------------------------------ titles

TEST_F(AppModelMeetingActionsTest, SetTitleOnATable)
{
    struct Case {
        QString typed;
        std::optional<QString> customTitle;
    };
    // The text is trimmed first. A blank title, or one equal to the meeting's own, is stored as no
    // custom title, so the meeting falls back to its own.
    const std::vector<Case> cases{
        {QStringLiteral("  Revisión semanal \n"), QStringLiteral("Revisión semanal")},
        {QStringLiteral("Reunión held"), std::nullopt}, // the meeting's own title
        {QStringLiteral(" \n "), std::nullopt},
        {QStringLiteral("reunión held"), QStringLiteral("reunión held")}, // exact comparison
    };
    addMeeting(QStringLiteral("held"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Meeting m = stored(QStringLiteral("held"));
        // Both fields are set again before each row, so an absent value afterwards shows that the
        // call cleared it.
        m.customTitle = QStringLiteral("Antes");
        m.suggestedSeries = QStringLiteral("Serie");
        model->store().save(m);
        model->setTitle(c.typed, m.id);
        EXPECT_EQ(stored(m.id).customTitle, c.customTitle);
        // Setting the title drops the suggested series in each row, also where no custom title is
        // left.
        EXPECT_EQ(stored(m.id).suggestedSeries, std::nullopt);
    }
    model->setTitle(QStringLiteral("Nada"), QStringLiteral("missing"));
    // Naming an unknown meeting must not create it.
    EXPECT_FALSE(model->store().meeting(QStringLiteral("missing")));
}

TEST_F(AppModelMeetingActionsTest, RenameKeepsThePairingOnlyWhileTheTitleNamesTheEvent)
{
    struct Case {
        QString typed;
        bool paired;
    };
    // The new title and the event's are compared without regard to case, and either may contain
    // the other: "producto" lies inside "revisión de producto". "Planificación" shares nothing
    // with it, so the pairing ends.
    const std::vector<Case> cases{
        {QStringLiteral("Revisión de PRODUCTO con Ana"), true}, // contains the event's title
        {QStringLiteral("Producto"), true},                    // contained in it
        {QStringLiteral("Planificación"), false},
        {QStringLiteral("Reunión held"), true}, // no custom title left: nothing to compare
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Meeting m = addMeeting(QStringLiteral("held"));
        m.calendarEvent = event(QStringLiteral("Revisión de producto"));
        m.eventChoicePending = true;
        m.continuationOf = QStringLiteral("earlier");
        // Left unset, so that a true value afterwards can only come from the rename.
        m.calendarResolved.reset();
        model->store().save(m);
        model->rename(c.typed, m.id);
        const Meeting after = stored(m.id);
        EXPECT_EQ(after.calendarEvent.has_value(), c.paired);
        // Ending the pairing also marks the calendar question as resolved and clears the pending
        // choice and the continuation, which came with the old event. While the pairing holds, all
        // three stay as they were.
        EXPECT_EQ(after.calendarResolved, c.paired ? std::nullopt : std::optional<bool>(true));
        EXPECT_EQ(after.eventChoicePending, c.paired ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(after.continuationOf, c.paired ? std::optional<QString>(QStringLiteral("earlier")) : std::nullopt);
    }
}

TEST(SameMeetingName, OnATable)
{
    struct Case {
        QString first;
        QString second;
        bool same;
    };
    // Names match when one contains the other after trimming and ignoring case and accents:
    // "planificacion" is found in "Planificación del trimestre". A name of blanks alone must be
    // refused separately, since once trimmed it would be contained in any other.
    const std::vector<Case> cases{
        {QStringLiteral("Revisión"), QStringLiteral("REVISION"), true},
        {QStringLiteral("  Planificación del trimestre\n"), QStringLiteral("planificacion"), true},
        {QStringLiteral("Ventas"), QStringLiteral("Reunión de ventas"), true},
        {QStringLiteral("Ventas"), QStringLiteral("Compras"), false},
        {QStringLiteral("Ventas"), QStringLiteral(""), false},
        {QStringLiteral("Ventas"), QStringLiteral(" \n\t"), false},
        {QStringLiteral(""), QStringLiteral(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.first + u'|' + c.second).toStdString());
        EXPECT_EQ(AppModel::sameMeetingName(c.first, c.second), c.same);
    }
}

} // namespace

// ------------------------------------------------------------ quick exit

// The exit after the move into ~/Applications skips every store's end: what
// each store handed to its writer is on disk once flushWrites returns.
TEST_F(AppModelMeetingActionsTest, FlushWritesLeavesEveryStoresChangesOnDisk)
{
    // The changes below go to separate stores, each with its own file, so one left out of the
    // flush would show up in its own check.
    addMeeting(QStringLiteral("m1"));
    learnVoice(QStringLiteral("m1"));
    model->tasks().set(ActionStatus::done, QStringLiteral("m1|enviar la propuesta"));
    ASSERT_TRUE(model->projects().registerName(QStringLiteral("Lanzamiento")));
    model->settings().setBool(QStringLiteral("flushProbe"), true);

    // No event loop ran: only the flush takes the writes' outcomes in.
    model->flushWrites();
    // Asked right after the flush, with no events processed in between. A store that still waited
    // for its writer's answer would report unsaved changes here.
    EXPECT_FALSE(model->voices().hasUnsavedChanges());
    EXPECT_FALSE(model->tasks().hasUnsavedChanges());
    EXPECT_FALSE(model->projects().hasUnsavedChanges());
    // Reads the raw bytes instead of asking the store, which would answer from memory. A file that
    // cannot be opened counts as not containing the text.
    const auto contains = [](const QString& path, const char* text) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    EXPECT_TRUE(contains(model->voices().filePath(), "Ana"));
    EXPECT_TRUE(contains(model->tasks().url(), "m1|enviar la propuesta"));
    EXPECT_TRUE(contains(model->projects().url(), "Lanzamiento"));
    EXPECT_TRUE(contains(model->settings().path(), "flushProbe"));
}
