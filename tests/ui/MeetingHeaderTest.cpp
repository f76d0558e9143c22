// The top of the meeting page without a window: saving a title, the details
// line, the status area and its repair buttons, and the template items.
#include "MeetingPageTestSupport.h"

#include "foundation/AppLanguage.h"
#include "models/WhisperModel.h"
#include "ui/library/MeetingHeaderRules.h"
#include "ui/library/SpeakerPalette.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// Adds nothing to the shared fixture; the tests differ in how they open a page. Actions on a page
// from loggedPage are read back as text lines in calls, while a page from page lets a test read
// the effect from the stored meeting.
class MeetingHeaderTest : public test::MeetingPageModelFixture {};

// Decides when committing a title must send a rename. With no custom title the draft is compared
// with the title already shown, and an equal one sends nothing. With a custom title every draft in
// the table is sent, even an unchanged one.
TEST_F(MeetingHeaderTest, SaveTitleTable)
{
    struct Case {
        const char* name;
        std::optional<QString> customTitle;
        std::optional<QString> autoTitle;
        QString draft;
        // True when commitTitle must log exactly one rename, false when it must log nothing.
        bool renames;
    };
    // Spaces and tabs at the ends don't count in the comparison: " \tPlan de ventas \t" equals the
    // automatic title, so no rename goes out. A line break does count, so "Plan de ventas\n" is a
    // new title. When autoTitle is missing, the comparison falls back to title, which the loop
    // sets to "Zoom", and "  Zoom" matches it.
    const std::vector<Case> cases{
        {"automatic title unchanged", std::nullopt, u"Plan de ventas"_s, u"Plan de ventas"_s, false},
        {"automatic title with spaces and tabs", std::nullopt, u"Plan de ventas"_s, u" \tPlan de ventas \t"_s, false},
        {"stored title when no automatic one", std::nullopt, std::nullopt, u"  Zoom"_s, false},
        {"a new title", std::nullopt, u"Plan de ventas"_s, u"Revisión"_s, true},
        {"a line break is not trimmed here", std::nullopt, u"Plan de ventas"_s, u"Plan de ventas\n"_s, true},
        {"custom title unchanged still renames", u"Semanal"_s, u"Plan de ventas"_s, u"Semanal"_s, true},
        {"custom title back to the automatic one", u"Semanal"_s, u"Plan de ventas"_s, u"Plan de ventas"_s, true},
        {"an empty draft", u"Semanal"_s, std::nullopt, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all cases, so a rename left over from the previous one would break
        // the count of one below.
        calls.clear();
        const QString id = addMeeting([&](Meeting& m) {
            m.title = u"Zoom"_s;
            m.customTitle = c.customTitle;
            m.autoTitle = c.autoTitle;
        });
        auto vm = loggedPage(id);
        // Editing must begin before the draft is set, because beginEditingTitle fills the draft
        // with the current title and would overwrite it.
        vm->beginEditingTitle();
        vm->setTitleDraft(c.draft);
        vm->commitTitle();
        EXPECT_FALSE(vm->isEditingTitle());
        if (c.renames) {
            // An ASSERT rather than an EXPECT, so that an empty log ends the test here and
            // calls[0] is not read out of range.
            ASSERT_EQ(calls.size(), 1u);
            // The draft goes as typed.
            EXPECT_EQ(calls[0], u"rename "_s + id + u" ["_s + c.draft + u']');
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

// Walks down the titles a page can show: the custom one first, then the automatic one, then the
// plain title. Cancelling leaves the stored meeting as it was, while committing a blank draft
// removes the custom title.
TEST_F(MeetingHeaderTest, EmptyDraftClearsTheCustomTitleAndEscapeKeepsIt)
{
    const QString id = addMeeting([](Meeting& m) {
        m.title = u"Zoom"_s;
        m.autoTitle = u"Plan de ventas"_s;
        m.customTitle = u"Semanal"_s;
    });
    auto vm = page(id);

    vm->beginEditingTitle();
    EXPECT_EQ(vm->titleDraft(), u"Semanal"_s);
    vm->setTitleDraft(u"Otra cosa"_s);
    vm->cancelTitle();
    EXPECT_FALSE(vm->isEditingTitle());
    EXPECT_EQ(stored(id).customTitle, u"Semanal"_s);

    vm->beginEditingTitle();
    EXPECT_EQ(vm->titleDraft(), u"Semanal"_s); // refilled each time
    // A draft of spaces only counts as empty. The custom title becomes nullopt rather than a blank
    // string, so the page shows "Plan de ventas" again.
    vm->setTitleDraft(u"  "_s);
    vm->commitTitle();
    EXPECT_EQ(stored(id).customTitle, std::nullopt);
    EXPECT_EQ(vm->shownTitle(), u"Plan de ventas"_s);

    // With the automatic title gone as well, the already open page falls back to the plain title
    // without being reopened.
    change(id, [](Meeting& m) { m.autoTitle.reset(); });
    EXPECT_EQ(vm->shownTitle(), u"Zoom"_s);
}

TEST(MeetingHeaderRules, Duration)
{
    // Both locales are passed in explicitly, so the expected texts don't depend on the language of
    // the machine running the tests.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC);
    struct Case {
        const char* name;
        MeetingStatus status;
        std::optional<qint64> seconds; // to the end; none: still running
        QLocale locale;
        std::optional<QString> text;
    };
    // Whole minutes are kept and the result never goes below one: 119 seconds drop 59 and read "1
    // min", and a span of -30 seconds also reads "1 min". A meeting still recording gives nullopt
    // rather than an empty text.
    const std::vector<Case> cases{
        {"under a minute reads one", MeetingStatus::done, 31, es, u"1 min"_s},
        {"a negative span", MeetingStatus::done, -30, es, u"1 min"_s},
        {"the seconds past a minute are dropped", MeetingStatus::done, 119, es, u"1 min"_s},
        {"hours and minutes of a failed meeting", MeetingStatus::failed, 3600 + 5 * 60, es, u"1 h 5 min"_s},
        {"still transcribing, no end: up to now", MeetingStatus::transcribing, std::nullopt, es, u"20 min"_s},
        {"still transcribing in English", MeetingStatus::transcribing, std::nullopt, en, u"20m"_s},
        {"recording shows none", MeetingStatus::recording, std::nullopt, es, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting meeting;
        meeting.startedAt = start;
        meeting.status = c.status;
        if (c.seconds)
            meeting.endedAt = start.addSecs(*c.seconds);
        // The second argument stands for the current time, fixed at 20 minutes after the start.
        // That is where "20 min" comes from when the meeting has no end; with an end, the end is
        // used instead, so 31 seconds stay "1 min".
        EXPECT_EQ(MeetingHeaderRules::durationText(meeting, start.addSecs(20 * 60), c.locale), c.text);
    }
}

// Abbreviated unit names side by side, with no joining word, in both
// interface languages.
TEST(MeetingHeaderRules, DurationsInBothLanguages)
{
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    struct Case {
        qint64 seconds;
        QString spanish;
        QString english;
    };
    // A part that is zero is left out: 3659 seconds are 1 hour, 0 minutes and 59 seconds, and read
    // "1 h". Hours don't roll over into days, so 25 * 3600 stays "25 h". From a thousand hours the
    // locale's group separator appears: 3600060 seconds read "1.000 h 1 min" in Spanish and
    // "1,000h 1m" in English.
    const std::vector<Case> cases{
        {0, u"1 min"_s, u"1m"_s},
        {45, u"1 min"_s, u"1m"_s},
        {60, u"1 min"_s, u"1m"_s},
        {45 * 60 + 59, u"45 min"_s, u"45m"_s},
        {3600, u"1 h"_s, u"1h"_s},
        {3600 + 59, u"1 h"_s, u"1h"_s},
        {3600 + 5 * 60, u"1 h 5 min"_s, u"1h 5m"_s},
        {2 * 3600 + 30 * 60, u"2 h 30 min"_s, u"2h 30m"_s},
        {25 * 3600, u"25 h"_s, u"25h"_s},
        {25 * 3600 + 59 * 60 + 59, u"25 h 59 min"_s, u"25h 59m"_s},
        {1000 * 3600 + 60, u"1.000 h 1 min"_s, u"1,000h 1m"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MeetingHeaderRules::formatDuration(c.seconds, es), c.spanish);
        EXPECT_EQ(MeetingHeaderRules::formatDuration(c.seconds, en), c.english);
    }
}

// Meetings form a series when their custom titles give the same key. The key ignores case, accents
// and extra spaces, and the link needs at least two meetings, so a single one has neither key nor
// link text.
TEST_F(MeetingHeaderTest, SeriesLinkFromTheSecondMeetingOfTheKey)
{
    const QString first = addMeeting([](Meeting& m) { m.customTitle = u"Revisión semanal"_s; });
    // Meetings without a custom title never count, even with the same words.
    addMeeting([](Meeting& m) { m.autoTitle = u"Revisión semanal"_s; });
    addMeeting([](Meeting& m) { m.title = u"Revisión semanal"_s; });
    // This page stays open while meetings are added below, so the later checks also cover the key
    // and the count following the library.
    auto vm = page(first);
    EXPECT_EQ(vm->seriesKey(), std::nullopt);
    EXPECT_EQ(vm->seriesLinkTitle(), QString());

    // Trimmed, with runs of spaces joined, in lower case and without the accent, both titles give
    // "revision semanal", so the count reaches two.
    addMeeting([](Meeting& m) { m.customTitle = u"  revision   SEMANAL "_s; });
    EXPECT_EQ(vm->seriesKey(), u"revision semanal"_s);
    EXPECT_EQ(vm->seriesLinkTitle(), u"Serie de 2 reuniones"_s);
    addMeeting([](Meeting& m) { m.customTitle = u"Revisión Semanal"_s; });
    EXPECT_EQ(vm->seriesLinkTitle(), u"Serie de 3 reuniones"_s);

    const QString untitled = addMeeting();
    EXPECT_EQ(page(untitled)->seriesKey(), std::nullopt);
    // A custom title of spaces only leaves nothing to build a key from, so it counts like a
    // missing one.
    const QString blank = addMeeting([](Meeting& m) { m.customTitle = u"   "_s; });
    EXPECT_EQ(page(blank)->seriesKey(), std::nullopt);
}

// The cost needs two things at once: the setting turned on and a meeting that carries usage. The
// table runs through all four combinations.
TEST_F(MeetingHeaderTest, CostOnlyWithCostsShownAndUsage)
{
    ClaudeUsage usage;
    usage.calls = 3;
    usage.inputTokens = 12500;
    usage.outputTokens = 830;
    usage.costUSD = 0.0421;
    const QString used = addMeeting([&](Meeting& m) { m.claudeUsage = usage; });
    const QString local = addMeeting();
    struct Case {
        bool showCosts;
        QString id;
        bool shown;
    };
    for (const Case& c : {Case{false, used, false}, Case{true, used, true}, Case{true, local, false}, Case{false, local, false}}) {
        SCOPED_TRACE(u"showCosts %1, %2"_s.arg(c.showCosts).arg(c.id == used ? u"cloud"_s : u"device"_s).toStdString());
        model->setShowCosts(c.showCosts);
        auto vm = page(c.id);
        EXPECT_EQ(!vm->costText().isEmpty(), c.shown);
        if (c.shown) {
            // Either decimal separator is accepted, since this check is about the amount and not
            // the locale. Only the first three decimals of 0.0421 are looked for.
            EXPECT_TRUE(vm->costText().contains(u"0.042"_s) || vm->costText().contains(u"0,042"_s)) << vm->costText().toStdString();
        }
    }
    // The last case of the loop left showCosts off, so this also shows that the tooltip is filled
    // whether or not the cost itself is displayed.
    EXPECT_EQ(page(used)->costTooltip(), u"Nube: 3 solicitudes · 12500 tokens de entrada · 830 de salida"_s);

    // The cost follows the setting on a page already shown.
    model->setShowCosts(false);
    auto vm = page(used);
    model->setShowCosts(true);
    EXPECT_FALSE(vm->costText().isEmpty());
}

// Each case gives one meeting and the single status the page must choose for it, with its text,
// tooltip and repair. It then presses the button and checks that the call sent matches the repair
// offered.
TEST_F(MeetingHeaderTest, StatusAreaTable)
{
    using Kind = MeetingHeaderRules::Status::Kind;
    using MeetingHeaderRules::Repair;
    // With the model present, a failed meeting without a transcript gets the general failure text.
    // If it were absent, the "failed with audio" case would report the missing model instead.
    whisperOnDisk = true;
    const std::vector<TranscriptSegment> transcript{line(0, u"Hola"_s, Speaker::me())};
    struct Case {
        const char* name;
        std::function<void(Meeting&)> fill;
        // Whether the meeting is added with audio. Reprocessing is offered only in cases that have
        // it, while writing the summary again needs just the transcript.
        bool audio;
        Kind kind;
        QString text;
        Repair action;
        QString tooltip;
    };
    // Several conditions can hold at once, and the table fixes which one wins. A missing track
    // with audio comes before the failure, so the failed meeting lacking its system track shows
    // the track warning. A failed meeting without audio falls to its plain detail, unless it has a
    // transcript and a detail, which make it a summary problem. A finished meeting with a
    // transcript but no summary is a problem only when a detail says why; with a summary the same
    // detail is shown as plain text.
    const std::vector<Case> cases{
        {"in work with detail", [](Meeting& m) { m.status = MeetingStatus::transcribing; m.statusDetail = u"En cola"_s; },
         false, Kind::progress, u"En cola"_s, Repair::none, {}},
        {"in work without detail", [](Meeting& m) { m.status = MeetingStatus::summarizing; }, false, Kind::progress,
         u"Generando resumen…"_s, Repair::none, {}},
        {"recording but not the current recording", [](Meeting& m) { m.status = MeetingStatus::recording; }, false,
         Kind::progress, u"Grabando…"_s, Repair::none, {}},
        {"missing mic track with audio", [](Meeting& m) { m.incompleteChannel = u"mic"_s; }, true, Kind::trackWarning,
         u"Falta tu voz en esta transcripción: no se pudo leer el audio de tu micrófono."_s, Repair::reprocess, {}},
        {"missing system track with audio, failed", [](Meeting& m) { m.status = MeetingStatus::failed; m.incompleteChannel = u"system"_s; },
         true, Kind::trackWarning, u"Faltan los demás en esta transcripción: no se pudo leer el audio de la llamada."_s,
         Repair::reprocess, {}},
        {"missing track without audio", [](Meeting& m) { m.incompleteChannel = u"mic"_s; }, false, Kind::none, {},
         Repair::none, {}},
        {"failed with audio", [](Meeting& m) { m.status = MeetingStatus::failed; m.statusDetail = u"Sin modelo"_s; }, true,
         Kind::problem, u"No pudimos procesar esta reunión."_s, Repair::reprocess, u"Sin modelo"_s},
        {"failed without audio: the detail only", [](Meeting& m) { m.status = MeetingStatus::failed; m.statusDetail = u"Sin modelo"_s; },
         false, Kind::detail, u"Sin modelo"_s, Repair::none, {}},
        {"failed without audio, no detail", [](Meeting& m) { m.status = MeetingStatus::failed; }, false, Kind::none, {},
         Repair::none, {}},
        {"failed without audio, summary case", [&](Meeting& m) { m.status = MeetingStatus::failed; m.transcript = transcript; m.statusDetail = u"Tiempo agotado"_s; },
         false, Kind::problem, u"No pudimos escribir el resumen."_s, Repair::resummarize, u"Tiempo agotado"_s},
        {"done without minutes, transcript and detail", [&](Meeting& m) { m.transcript = transcript; m.statusDetail = u"Tiempo agotado"_s; },
         true, Kind::problem, u"No pudimos escribir el resumen."_s, Repair::resummarize, u"Tiempo agotado"_s},
        {"done without minutes, transcript, no detail", [&](Meeting& m) { m.transcript = transcript; }, true, Kind::none,
         {}, Repair::none, {}},
        {"plain status detail", [](Meeting& m) { m.summary = u"Resumen"_s; m.statusDetail = u"Sin audio del sistema"_s; },
         true, Kind::detail, u"Sin audio del sistema"_s, Repair::none, {}},
        {"nothing", [](Meeting& m) { m.summary = u"Resumen"_s; }, true, Kind::none, {}, Repair::none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = addMeeting(c.fill, c.audio);
        auto vm = loggedPage(id);
        const MeetingHeaderRules::Status status = vm->status();
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.action, c.action);
        EXPECT_EQ(status.tooltip, c.tooltip);
        // Cleared after the page is open, so that only what runStatusAction sends is compared.
        calls.clear();
        vm->runStatusAction();
        if (c.action == Repair::none)
            EXPECT_TRUE(calls.empty());
        else
            EXPECT_EQ(calls, std::vector<QString>{(c.action == Repair::reprocess ? u"reprocess "_s : u"resummarize "_s) + id});
    }
}

// When the model file is absent and the failed meeting has no transcript, the message names the
// missing model and its folder, and the stored reason moves to the tooltip.
TEST_F(MeetingHeaderTest, AMissingModelIsSaidAsSuchWithWhereItGoesAndADownload)
{
    using Kind = MeetingHeaderRules::Status::Kind;
    whisperOnDisk = false;
    // The failed download left the network's reason in the record.
    const QString reason = u"Transcripción: No hay conexión a internet o no se encuentra el servidor."_s;
    const QString id = addMeeting(
        [&](Meeting& m) {
            m.status = MeetingStatus::failed;
            m.statusDetail = reason;
        },
        true);
    auto vm = loggedPage(id);
    EXPECT_EQ(vm->status().kind, Kind::problem);
    EXPECT_TRUE(vm->statusMessage().startsWith(u"Falta el modelo de transcripción."_s)) << vm->statusMessage().toStdString();
    // The folder is worked out from the model in use, with largeTurbo standing in when the name in
    // the settings isn't a known one. The file's absolutePath is the directory that holds it.
    const QString folder = QFileInfo(
        WhisperModel::fromRawValue(model->modelName()).value_or(WhisperModel::largeTurbo).fileURL()).absolutePath();
    EXPECT_TRUE(folder.endsWith(u"/Kavu/models"_s)) << folder.toStdString();
    // The message shows the path with the platform's own separators, so the folder is converted
    // before the search; on Windows the slashes would not match otherwise.
    EXPECT_TRUE(vm->statusMessage().contains(QDir::toNativeSeparators(folder))) << vm->statusMessage().toStdString();
    EXPECT_EQ(vm->statusActionTitle(), u"Descargar el modelo"_s);
    EXPECT_EQ(vm->statusTooltip(), reason);
    // The button is titled as a download, but the call it sends is an ordinary reprocess of the
    // meeting.
    vm->runStatusAction();
    EXPECT_EQ(calls, std::vector<QString>{u"reprocess "_s + id});

    // Once the model is there the page says what it says of any failure.
    QSignalSpy header(vm.get(), &MeetingPageViewModel::headerChanged);
    // The flag is set before the model's preparing state changes, so that when the page reads its
    // status again it already finds the model. The two calls must lead to at least one
    // headerChanged, which tells the view to fetch the new message.
    whisperOnDisk = true;
    model->setPreparingModel(false, std::nullopt);
    model->setPreparingModel(true, std::nullopt);
    EXPECT_GE(header.count(), 1);
    EXPECT_EQ(vm->statusMessage(), u"No pudimos procesar esta reunión."_s);

    // A meeting that has its transcript failed elsewhere: not the model's fault.
    whisperOnDisk = false;
    // The transcript is what separates this case from the first: transcription had already worked,
    // so the absent model can't be the cause and the general text is used. It has no detail
    // either, so it isn't the summary case.
    const QString summaryFailed = addMeeting(
        [&](Meeting& m) {
            m.status = MeetingStatus::failed;
            m.transcript = {line(0, u"Hola"_s, Speaker::me())};
        },
        true);
    EXPECT_EQ(loggedPage(summaryFailed)->statusMessage(), u"No pudimos procesar esta reunión."_s);
}

// The elapsed time belongs to the step, not to the page. It restarts when the detail text changes,
// even though the meeting is still transcribing, and disappears when the meeting is done.
TEST_F(MeetingHeaderTest, AStepShowsHowLongItHasRunAndTheDownloadsShare)
{
    const QString id = addMeeting([](Meeting& m) {
        m.status = MeetingStatus::transcribing;
        m.statusDetail = u"Transcribiendo tu voz…"_s;
    });
    auto vm = loggedPage(id);
    EXPECT_EQ(vm->statusKind(), u"progress"_s);
    EXPECT_EQ(vm->statusElapsed(), u"00:00"_s);
    QSignalSpy time(vm.get(), &MeetingPageViewModel::statusTimeChanged);
    // The test clock moves by hand: 72 seconds are 1 minute and 12 seconds, shown as "01:12". The
    // page only picks up the new time when tickStatus runs.
    clock.advance(72);
    vm->tickStatus();
    EXPECT_EQ(vm->statusElapsed(), u"01:12"_s);
    EXPECT_EQ(time.count(), 1);
    // The clock hasn't moved since the last tick, so the text is the same and the signal must not
    // be sent again.
    vm->tickStatus();
    EXPECT_EQ(time.count(), 1) << "nothing changed, nothing to redraw";
    // A page opened later counts from the step's start, not its own.
    auto later = loggedPage(id);
    EXPECT_EQ(later->statusElapsed(), u"01:12"_s);

    // The next step starts its own count; the download's share shows while the model comes.
    change(id, [](Meeting& m) { m.statusDetail = u"Preparando la transcripción (se descarga una sola vez)…"_s; });
    EXPECT_EQ(vm->statusElapsed(), u"00:00"_s);
    // An invalid QVariant means there is no known share, which the view can tell apart from a
    // download at 0. It becomes invalid again once the share is reset to nullopt.
    EXPECT_FALSE(vm->statusProgress().isValid());
    model->setDownloadProgress(0.4);
    EXPECT_DOUBLE_EQ(vm->statusProgress().toDouble(), 0.4);
    model->setDownloadProgress(std::nullopt);
    EXPECT_FALSE(vm->statusProgress().isValid());

    // Finished: no clock.
    change(id, [](Meeting& m) {
        m.status = MeetingStatus::done;
        m.statusDetail.reset();
    });
    EXPECT_EQ(vm->statusElapsed(), QString());
}

// Details are stored in Spanish and translated when shown. The text is matched piece by piece: the
// step before the colon, then the reason, which may itself be a sentence with words or numbers
// inside it.
TEST_F(MeetingHeaderTest, KavusOwnStatusTextsFollowTheLanguageShown)
{
    AppLanguage::setCurrent(AppLanguage::english);
    AppLanguage::installTranslator();
    struct Case {
        const char* name;
        QString stored;
        QString shown;
    };
    // In "Transcripción: pa_context_connect falló (código 3)" the step and the sentence around the
    // outside words are translated, while the function name and the 3 are carried over. A reason
    // that isn't recognised stays as it is behind a translated step, and with an unknown step such
    // as "Algo" the whole text stays.
    const std::vector<Case> cases{
        {"a whole text", u"En cola"_s, u"Queued"_s},
        {"a step and its reason", u"Sin resumen: No hay conexión a internet o no se encuentra el servidor."_s,
         u"No summary: No internet connection, or the server cannot be found."_s},
        {"a reason Kavu did not write stays", u"Transcripción: whisper said no"_s, u"Transcription: whisper said no"_s},
        {"anything else as stored", u"Algo: otra cosa"_s, u"Algo: otra cosa"_s},
        {"a frame and its reason", u"Sin resumen: falta una API key para resumir en la nube (Ajustes › Avanzado) y no "
                                   "se pudo descargar el modelo local. La transcripción está vacía."_s,
         u"No summary: cloud summaries need an API key (Settings › Advanced) and the local model could not be "
         "downloaded. The transcript is empty."_s},
        {"a frame inside a frame", u"Sin resumen: no iniciaste sesión para resumir en la nube (Ajustes › Cuenta) y no "
                                   "se pudo descargar el modelo local. El servidor respondió con el código 503."_s,
         u"No summary: you are not signed in for cloud summaries (Settings › Account) and the local model could not "
         "be downloaded. The server answered with code 503."_s},
        {"a step whose reason is a frame", u"Transcripción: No se pudo cargar el modelo ggml-base.bin."_s,
         u"Transcription: Could not load the model ggml-base.bin."_s},
        {"a frame with two numbers", u"Resumiendo parte 2 de 3…"_s, u"Summarizing part 2 of 3…"_s},
        {"a frame around words Kavu did not write", u"Transcripción: pa_context_connect falló (código 3)"_s,
         u"Transcription: pa_context_connect failed (code 3)"_s},
        {"outside words with a Spanish joint stay", u"Sin resumen: error de red del proxy"_s,
         u"No summary: error de red del proxy"_s},
    };
    // The texts are collected in English and compared only after Spanish is back. The language is
    // shared by the whole process, and the other tests expect Spanish texts.
    std::vector<QString> shown;
    for (const Case& c : cases)
        shown.push_back(MeetingHeaderRules::shownDetail(c.stored));
    AppLanguage::setCurrent(AppLanguage::spanish);
    AppLanguage::installTranslator();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(shown[i], cases[i].shown) << cases[i].name;
    // With Spanish as the language, the stored text comes back unchanged.
    EXPECT_EQ(MeetingHeaderRules::shownDetail(u"En cola"_s), u"En cola"_s);
}

// The recording status alone isn't enough for the banner: until the model names this meeting as
// its current recording, the page shows ordinary progress.
TEST_F(MeetingHeaderTest, TheCurrentRecordingShowsTheBanner)
{
    const QString id = addMeeting([](Meeting& m) {
        m.status = MeetingStatus::recording;
        m.endedAt.reset();
    });
    auto vm = page(id);
    EXPECT_EQ(vm->status().kind, MeetingHeaderRules::Status::Kind::progress);
    EXPECT_EQ(vm->durationText(), QString());
    // The member is written directly, which notifies nobody, so the signal has to be emitted by
    // hand for the open page to learn of the change.
    model->m_recordingID = id;
    emit model->recordingIDChanged();
    EXPECT_EQ(vm->statusKind(), u"banner"_s);
}

// The check marks the template of the existing summary. Without a summary nothing is checked, and
// a summary with no template set counts as "General".
TEST_F(MeetingHeaderTest, TemplateItemsCarryTheCurrentCheck)
{
    const QString none = addMeeting();
    const QString summarised = addMeeting([](Meeting& m) { m.summary = u"Resumen"_s; });
    const QString sales = addMeeting([](Meeting& m) { m.summary = u"Resumen"_s; m.templateKind = MeetingTemplate::sales; });
    // Returns the names of the checked items, so that a second check by mistake would show up in
    // the comparison. On each call it also confirms that the full list keeps its five names in
    // order, whichever one is checked.
    const auto checked = [this](const QString& id) {
        QStringList names;
        QStringList all;
        for (const QVariant& item : page(id)->templateItems()) {
            const QVariantMap map = item.toMap();
            all.append(map[u"name"_s].toString());
            if (map[u"checked"_s].toBool())
                names.append(map[u"name"_s].toString());
        }
        // The extra parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators between macro arguments.
        EXPECT_EQ(all, (QStringList{u"General"_s, u"1:1"_s, u"Ventas / cliente"_s, u"Entrevista"_s, u"Standup"_s}));
        return names;
    };
    EXPECT_EQ(checked(none), QStringList());
    EXPECT_EQ(checked(summarised), QStringList{u"General"_s});
    EXPECT_EQ(checked(sales), QStringList{u"Ventas / cliente"_s});
}

// Colours are reused once the palette runs out, so person 9 comes back to the colour of person 1.
// The second check makes sure that this isn't because everybody has the same one.
TEST(MeetingHeaderPalette, PersonNineSharesPersonOnesColour)
{
    EXPECT_EQ(SpeakerPalette::color(Speaker::person(9)), SpeakerPalette::color(Speaker::person(1)));
    EXPECT_NE(SpeakerPalette::color(Speaker::person(2)), SpeakerPalette::color(Speaker::person(1)));
}

} // namespace
