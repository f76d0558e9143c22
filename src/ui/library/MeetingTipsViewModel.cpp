/*
 * Derives the four cards of a meeting page from the model's store, settings and voice library, and
 * carries out the answers given to them. A change of input, a model signal or an answered tip runs
 * derive, which looks the meeting up once, refills the cached cards and emits changed; the drawing
 * properties read only that cache. The voice tip and the summary guide are closed by a global
 * settings key, the continuation and series suggestions by editing the meeting itself. A static
 * list of live instances lets one answered key redraw the others.
 */
#include "MeetingTipsViewModel.h"

#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "speakers/VoiceLibrary.h"
#include "ui/library/MeetingPageRules.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace kavu {

std::function<MeetingTipsViewModel::Actions(AppModel&)> MeetingTipsViewModel::defaultActions =
    &MeetingTipsViewModel::modelActions;

MeetingTipsViewModel::Actions MeetingTipsViewModel::modelActions(AppModel& model)
{
    // The callbacks hold a weak pointer, so one that outlives the model does nothing instead of
    // calling into a destroyed object.
    QPointer<AppModel> guarded(&model);
    Actions actions;
    actions.acceptContinuation = [guarded](const QString& id) {
        if (guarded)
            guarded->acceptContinuation(id);
    };
    actions.setTitle = [guarded](const QString& title, const QString& id) {
        if (guarded)
            guarded->setTitle(title, id);
    };
    return actions;
}

namespace {

QString kavuText(const char* text)
{
    // With no translation installed for the "Kavu" context, translate returns the Spanish source
    // text itself.
    return QCoreApplication::translate("Kavu", text);
}

// Every live tips view model: the two keys are global, so an answer on one
// meeting's page redraws the cards of all (main thread only).
std::vector<MeetingTipsViewModel*>& liveViewModels()
{
    static std::vector<MeetingTipsViewModel*> all;
    return all;
}

} // namespace

MeetingTipsViewModel::MeetingTipsViewModel(QObject* parent)
    : QObject(parent)
{
    // Nothing is derived during construction: the cards stay empty until a setter emits
    // inputChanged.
    connect(this, &MeetingTipsViewModel::inputChanged, this, &MeetingTipsViewModel::derive);
    liveViewModels().push_back(this);
    // destroyed is emitted from the QObject destructor, when this class's own members are already
    // gone, so the lambda may use the pointer only as a value to erase. Without the removal,
    // markSeen would later call derive on a dead object.
    connect(this, &QObject::destroyed, [self = this] { std::erase(liveViewModels(), self); });
}

QObject* MeetingTipsViewModel::modelObject() const
{
    return m_model.data();
}

void MeetingTipsViewModel::setModelObject(QObject* model)
{
    // An object of another type casts to null and so clears the model.
    setModel(qobject_cast<AppModel*>(model));
}

void MeetingTipsViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    if (m_model) {
        // Both senders must be cut off, or changes in the old model would go on triggering derive
        // here.
        disconnect(m_model, nullptr, this, nullptr);
        disconnect(&m_model->voices(), nullptr, this, nullptr);
    }
    m_model = model;
    if (model) {
        connect(model, &AppModel::changed, this, &MeetingTipsViewModel::derive);
        // The voice library tells before it changes: read it once the change is made.
        connect(&model->voices(), &VoiceLibrary::aboutToChange, this, &MeetingTipsViewModel::derive,
                Qt::QueuedConnection);
    }
    // m_model has to be set by now, as derive runs directly from this signal and reads it.
    emit inputChanged();
}

void MeetingTipsViewModel::setMeetingID(const QString& meetingID)
{
    if (meetingID == m_meetingID)
        return;
    m_meetingID = meetingID;
    emit inputChanged();
}

void MeetingTipsViewModel::setCanOpenTasks(bool can)
{
    if (can == m_canOpenTasks)
        return;
    m_canOpenTasks = can;
    emit inputChanged();
}

void MeetingTipsViewModel::setActions(Actions actions)
{
    // Replaces the defaults as a whole: a member left empty makes that answer do nothing, with no
    // fallback to defaultActions. The cards do not depend on the actions, so nothing is redrawn.
    m_actions = std::move(actions);
}

std::optional<Meeting> MeetingTipsViewModel::meeting() const
{
    return m_model ? m_model->store().meeting(m_meetingID) : std::nullopt;
}

bool MeetingTipsViewModel::keySet(const char* key) const
{
    // Without a model the key reads as unset, so callers that go on to use the model must test
    // m_model themselves.
    return m_model && m_model->settings().boolValue(QString::fromLatin1(key), false);
}

void MeetingTipsViewModel::markSeen(const char* key)
{
    if (!m_model)
        return;
    // Only ever written true.
    m_model->settings().setBool(QString::fromLatin1(key), true);
    // A redraw may remove pages: walk a copy and skip the ones gone meanwhile.
    const std::vector<MeetingTipsViewModel*> all = liveViewModels();
    for (MeetingTipsViewModel* viewModel : all) {
        if (std::ranges::find(liveViewModels(), viewModel) != liveViewModels().end())
            viewModel->derive();
    }
}

void MeetingTipsViewModel::derive()
{
    ++m_derivations;
    // The meeting read in place, not copied with its transcript.
    const Meeting* meeting = nullptr;
    if (m_model) {
        // The pointer taken below leads into the store's own vector, so it holds only while the
        // store is unchanged. It is used up before changed is emitted, whose receivers may alter
        // the library.
        const std::vector<Meeting>& all = m_model->store().meetings();
        const auto found = std::ranges::find(all, m_meetingID, &Meeting::id);
        meeting = found == all.end() ? nullptr : &*found;
    }
    m_voiceTip = deriveVoiceTip(meeting);
    m_continuation = deriveContinuation(meeting);
    m_series = deriveSeries(meeting);
    m_summaryGuide = deriveSummaryGuide(meeting);
    emit changed();
}

std::optional<MeetingTipsViewModel::Card> MeetingTipsViewModel::deriveVoiceTip(const Meeting* meeting) const
{
    // Once voices are on there is nothing left to offer, even if the key was never set.
    if (keySet(voiceTipKey) || !m_model || m_model->voices().isEnabled())
        return std::nullopt;
    if (!meeting || !MeetingPageRules::isFinished(meeting->status) || !meeting->speakerNames)
        return std::nullopt;
    // The first person with an entry in speakerNames supplies the name shown in the text; if no
    // person has one, there is no tip.
    for (const Speaker& speaker : meeting->speakers()) {
        if (!speaker.isPerson() || !meeting->speakerNames->contains(speaker.rawValue()))
            continue;
        return Card{QStringLiteral("person.wave.2"),
                    kavuText("¿Quieres que Kavu reconozca la voz de %1 y de quien nombres, a partir de tus próximas "
                             "reuniones? Las voces se guardan solo en este equipo y las puedes borrar cuando quieras. "
                             "Pide permiso a quien vayas a reconocer.")
                        .arg(meeting->displayLabel(speaker)),
                    kavuText("Recordar voces"), kavuText("Ahora no")};
    }
    return std::nullopt;
}

QString MeetingTipsViewModel::gapText(const Meeting& earlier, const Meeting& meeting)
{
    // A meeting with no recorded end counts as ending when it started.
    const QDateTime earlierEnd = earlier.endedAt.value_or(earlier.startedAt);
    // Truncated toward zero: an overlap gives a negative or zero count.
    const qint64 minutes = earlierEnd.msecsTo(meeting.startedAt) / 60000;
    // An end at 10:00:00 and a start at 10:02:50 give 170000 ms, so 2 and "2 min antes"; a gap of
    // 50 s gives 0 and "justo antes".
    if (minutes < 1)
        return kavuText("justo antes");
    // QString::arg does not know the placeholder %lld, hence the plain replace.
    return kavuText("%lld min antes").replace(QStringLiteral("%lld"), QString::number(minutes));
}

std::optional<MeetingTipsViewModel::Card> MeetingTipsViewModel::deriveContinuation(const Meeting* meeting) const
{
    if (!meeting || !meeting->continuationOf)
        return std::nullopt;
    // A non-null meeting implies a live m_model, since derive finds one only through it, so the
    // store is read without another check.
    const std::optional<Meeting> earlier = m_model->store().meeting(*meeting->continuationOf);
    // The question is dropped when the earlier meeting cannot be found, and held back while this
    // one has a calendar event, a pending event choice or an unfinished status.
    if (!earlier || meeting->calendarEvent || meeting->eventChoicePending.value_or(false)
        || !MeetingPageRules::isFinished(meeting->status))
        return std::nullopt;
    // Both values go into one arg call, so a title that itself contains %2 is left as typed.
    return Card{QStringLiteral("arrow.triangle.turn.up.right.circle"),
                kavuText("¿Es la continuación de «%1»? Terminó %2 de que empezara esta.")
                    .arg(earlier->shownTitle(), gapText(*earlier, *meeting)),
                kavuText("Sí, ponerle el mismo nombre"), kavuText("No")};
}

std::optional<MeetingTipsViewModel::Card> MeetingTipsViewModel::deriveSeries(const Meeting* meeting) const
{
    // continuationOf must be empty here and set in deriveContinuation, so the two suggestions
    // never show together. A custom title also rules this one out.
    if (!meeting || !meeting->suggestedSeries || meeting->customTitle || !MeetingPageRules::isFinished(meeting->status)
        || meeting->eventChoicePending.value_or(false) || meeting->continuationOf)
        return std::nullopt;
    return Card{QStringLiteral("folder.badge.plus"),
                kavuText("Parece otra sesión de «%1». ¿La agrego a esa serie?").arg(*meeting->suggestedSeries),
                kavuText("Sí, agregar"), kavuText("No")};
}

std::optional<MeetingTipsViewModel::Card> MeetingTipsViewModel::deriveSummaryGuide(const Meeting* meeting) const
{
    if (!m_model || keySet(summaryGuideKey))
        return std::nullopt;
    // Only an unticked box brings the guide up; a summary whose boxes are all ticked does not.
    if (!meeting || !meeting->summary || !meeting->summary->contains(QStringLiteral("- [ ]")))
        return std::nullopt;
    const std::vector<Meeting>& all = m_model->store().meetings();
    // The count includes this meeting, so the guide shows with one to three summarised meetings
    // and stops at the fourth.
    const auto summarised = std::count_if(all.begin(), all.end(), [](const Meeting& m) { return m.summary.has_value(); });
    if (summarised >= 4)
        return std::nullopt;
    return Card{QStringLiteral("checklist"),
                kavuText("Las tareas tienen casilla para marcarlas cuando estén hechas. Las de todas tus reuniones se "
                         "juntan en Pendientes, en la barra lateral."),
                m_canOpenTasks ? kavuText("Ver Pendientes") : QString(), kavuText("Entendido")};
}

QVariantMap MeetingTipsViewModel::forDrawing(const std::optional<Card>& card)
{
    if (!card)
        return {};
    return {{QStringLiteral("icon"), card->icon},
            {QStringLiteral("text"), card->text},
            {QStringLiteral("primary"), card->primary},
            {QStringLiteral("dismissTitle"), card->dismissTitle}};
}

void MeetingTipsViewModel::acceptVoiceTip()
{
    if (!m_model)
        return;
    m_model->voices().setEnabled(true);
    // Written last, because markSeen redraws all live view models at once.
    markSeen(voiceTipKey);
}

void MeetingTipsViewModel::dismissVoiceTip()
{
    markSeen(voiceTipKey);
}

void MeetingTipsViewModel::acceptContinuation()
{
    if (!m_model)
        return;
    // Actions set on this instance come first, then the shared defaults; with defaultActions
    // emptied the answer does nothing.
    const Actions actions = m_actions ? *m_actions : defaultActions ? defaultActions(*m_model) : Actions{};
    if (actions.acceptContinuation)
        actions.acceptContinuation(m_meetingID);
}

void MeetingTipsViewModel::dismissContinuation()
{
    std::optional<Meeting> meeting = this->meeting();
    if (!meeting)
        return;
    // Clearing the link is what closes the card, and it also lifts the block on the series
    // suggestion. derive is not called here: the redraw hangs on AppModel::changed.
    meeting->continuationOf.reset();
    m_model->store().save(*meeting);
}

void MeetingTipsViewModel::acceptSeries()
{
    const std::optional<Meeting> meeting = this->meeting();
    // The suggestion is read again from the store at the moment of the answer, so one withdrawn
    // since the card was drawn is ignored.
    if (!meeting || !meeting->suggestedSeries)
        return;
    const Actions actions = m_actions ? *m_actions : defaultActions ? defaultActions(*m_model) : Actions{};
    if (actions.setTitle)
        actions.setTitle(*meeting->suggestedSeries, m_meetingID);
}

void MeetingTipsViewModel::dismissSeries()
{
    std::optional<Meeting> meeting = this->meeting();
    if (!meeting)
        return;
    meeting->suggestedSeries.reset();
    // deriveSeries looks only at suggestedSeries; the flag keeps the refusal on record with the
    // meeting.
    meeting->seriesSuggestionDismissed = true;
    m_model->store().save(*meeting);
}

void MeetingTipsViewModel::acceptSummaryGuide()
{
    markSeen(summaryGuideKey);
    emit openTasksRequested();
}

void MeetingTipsViewModel::dismissSummaryGuide()
{
    markSeen(summaryGuideKey);
}

} // namespace kavu
