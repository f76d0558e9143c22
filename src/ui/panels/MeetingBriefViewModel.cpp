/*
 * Turns the meetings and to-dos of one series into a ready-made snapshot for the brief page.
 * Changes in the model schedule a single rebuild on the event loop, which derives the brief in the
 * background and hands it to take(). From there the brief is stored, a cloud insight is requested
 * if the last meeting is a new one, and present() fills the snapshot and signals the change. The
 * insight arrives later and leads to another present(). A sample, once set, replaces both brief
 * and insight and keeps rebuilds and requests from running.
 */
#include "MeetingBriefViewModel.h"

#include "foundation/AppLanguage.h"
#include "insights/MeetingBriefs.h"
#include "model/AppModel.h"
#include "platform/Pasteboard.h"
#include "records/MeetingSeries.h"
#include "records/MeetingSeriesView.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "summaries/ClaudeClient.h"
#include "ui/library/LibraryDates.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace kavu {

namespace {

// Limits the rows of a section on the page; the copied text lists all of them.
constexpr size_t kRowsShown = 8;

// The getter is held as a member pointer, so the page and the copied text walk one table and keep
// the same sections in the same order.
struct Section {
    const char* title;
    std::vector<ActionItem> (MeetingBrief::*items)() const;
    bool showsOwner;
};

const Section kSections[] = {
    {"Lo que tú debes", &MeetingBrief::mine, false},
    {"Lo que te deben", &MeetingBrief::owed, true},
    {"Sin responsable", &MeetingBrief::unassigned, false},
};

} // namespace

MeetingBriefViewModel::MeetingBriefViewModel(QObject* parent) : QObject(parent) {}

MeetingBriefViewModel::~MeetingBriefViewModel()
{
    cancelInsight();
}

QObject* MeetingBriefViewModel::modelObject() const
{
    return m_model.data();
}

void MeetingBriefViewModel::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void MeetingBriefViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(&model->store(), &MeetingStore::meetingsChanged, this, &MeetingBriefViewModel::refresh);
        connect(&model->tasks(), &TaskStore::changed, this, &MeetingBriefViewModel::refresh);
        connect(model, &AppModel::upcomingBriefChanged, this, &MeetingBriefViewModel::present);
        connect(model, &AppModel::userNameChanged, this, &MeetingBriefViewModel::refresh);
        // A source handed in by a caller outlives a change of model; otherwise the source is built
        // anew for the model just set.
        if (!m_fetchGiven)
            m_fetch = modelInsightFetch(model);
        if (!m_upcomingGiven)
            m_upcoming = modelUpcomingEvent(model);
    }
    refresh();
}

// The application's own sources, used unless a caller hands in others: the
// brief scheduler's cloud insight and the calendar's next event.
MeetingBriefViewModel::InsightFetch MeetingBriefViewModel::modelInsightFetch(AppModel* model)
{
    // The model is held weakly because the function may be called after the model is gone. That
    // case, and a briefs object of another type, give no insight.
    return [model = QPointer<AppModel>(model)](MeetingBrief brief, std::shared_ptr<CloudCancellation> cancellation)
               -> QCoro::Task<std::optional<Insight>> {
        auto* briefs = model ? dynamic_cast<MeetingBriefs*>(model->briefs()) : nullptr;
        if (!briefs)
            co_return std::nullopt;
        const std::optional<BriefInsight> found = co_await briefs->insight(std::move(brief), std::move(cancellation));
        if (!found)
            co_return std::nullopt;
        Insight insight;
        insight.context = found->context;
        insight.overdue = found->overdue;
        for (const BriefInsight::Topic& topic : found->repeating)
            insight.repeating.push_back({topic.topic, topic.sessions});
        co_return insight;
    };
}

MeetingBriefViewModel::UpcomingEvent MeetingBriefViewModel::modelUpcomingEvent(AppModel* model)
{
    return [model = QPointer<AppModel>(model)](const QString& seriesKey) -> std::optional<CalendarEvent> {
        // The model holds one upcoming brief, which may belong to another series, so its event
        // counts only when the keys match.
        if (!model || !model->upcomingBrief() || model->upcomingBrief()->seriesKey != seriesKey)
            return std::nullopt;
        return model->upcomingBrief()->event;
    };
}

void MeetingBriefViewModel::setSeriesKey(const QString& key)
{
    if (key == m_seriesKey)
        return;
    m_seriesKey = key;
    refresh();
}

void MeetingBriefViewModel::setInsightFetch(InsightFetch fetch)
{
    // The flag keeps a later setModel() from replacing this source. The rebuild reaches
    // requestInsight(), which uses the new source unless an insight was already requested for the
    // same last meeting.
    m_fetchGiven = true;
    m_fetch = std::move(fetch);
    refresh();
}

void MeetingBriefViewModel::setUpcomingEvent(UpcomingEvent upcoming)
{
    m_upcomingGiven = true;
    m_upcoming = std::move(upcoming);
    // The event is read while presenting and is no part of the derived brief, so no rebuild is
    // needed.
    present();
}

void MeetingBriefViewModel::setSample(MeetingBrief brief, Insight insight)
{
    // A fetch still running is dropped first, so that it cannot store its result behind the
    // sample.
    cancelInsight();
    m_sample = std::make_pair(std::move(brief), std::move(insight));
    present();
}

std::optional<MeetingBrief> MeetingBriefViewModel::brief() const
{
    if (const MeetingBrief* shown = shownBrief())
        return *shown;
    return std::nullopt;
}

// The pointer leads into m_sample or m_brief and holds only until that member is assigned again,
// so callers use it at once and do not keep it.
const MeetingBrief* MeetingBriefViewModel::shownBrief() const
{
    if (m_sample)
        return &m_sample->first;
    return m_brief ? &*m_brief : nullptr;
}

std::optional<MeetingBriefViewModel::Insight> MeetingBriefViewModel::shownInsight() const
{
    if (m_sample)
        return m_sample->second;
    return m_insight;
}

std::optional<CalendarEvent> MeetingBriefViewModel::event() const
{
    if (!m_upcoming)
        return std::nullopt;
    return m_upcoming(m_seriesKey);
}

// The calendar's title wins, as it names the coming meeting; without an event the first of the
// earlier meetings lends its own. With neither, the title is empty.
QString MeetingBriefViewModel::title(const MeetingBrief& brief, const std::optional<CalendarEvent>& event)
{
    if (event)
        return event->title;
    if (brief.earlier.empty())
        return {};
    return brief.earlier.front().shownTitle();
}

QString MeetingBriefViewModel::age(int sessions)
{
    if (sessions < 1)
        return {};
    if (sessions == 1)
        return kavu::tr("desde hace 1 sesión");
    return kavu::tr("desde hace %lld sesiones").replace(QStringLiteral("%lld"), QString::number(sessions));
}

QString MeetingBriefViewModel::plainText(const MeetingBrief& brief, const std::optional<Insight>& insight,
                                         const std::optional<CalendarEvent>& event)
{
    // The empty strings put into this list become blank lines when it is joined, so every block
    // brings its own gap before it and an absent block leaves none.
    QStringList lines{title(brief, event)};
    if (insight && insight->context)
        lines << QString() << *insight->context;
    for (const Section& section : kSections) {
        const std::vector<ActionItem> items = (brief.*section.items)();
        if (items.empty())
            continue;
        lines << QString() << kavu::tr(section.title);
        for (const ActionItem& item : items)
            lines << QStringLiteral("- ") + item.text + (item.owner ? QStringLiteral(" \u2014 ") + *item.owner : QString());
    }
    // Collected separately so that the heading is written only when the brief or the insight has
    // something to list.
    QStringList pickUp;
    for (const QString& line : brief.pickUp)
        pickUp << QStringLiteral("- ") + line;
    if (insight)
        for (const Insight::Topic& topic : insight->repeating)
            pickUp << QStringLiteral("- ") + topic.topic;
    if (!pickUp.isEmpty())
        lines << QString() << kavu::tr("Para retomar") << pickUp;
    return lines.join(u'\n');
}

void MeetingBriefViewModel::markDone(const QString& itemID)
{
    const MeetingBrief* current = shownBrief();
    if (!current || !m_model)
        return;
    // The id is looked up again in the brief now shown, so a row that has meanwhile disappeared
    // changes nothing. Store signals raised by these writes only schedule a rebuild, which leaves
    // the brief being walked here in place until the loop is done.
    for (const ActionItem& item : current->open) {
        if (item.id() != itemID)
            continue;
        // One write and one event per copy, the newest first.
        for (const ActionItem& copy : current->copies(item))
            m_model->tasks().set(ActionStatus::done, copy.key);
        return;
    }
}

void MeetingBriefViewModel::copy()
{
    const MeetingBrief* current = shownBrief();
    if (!current)
        return;
    Pasteboard* pasteboard = m_pasteboard ? m_pasteboard : Pasteboard::general();
    if (!pasteboard)
        return;
    pasteboard->clear();
    PasteboardContents contents;
    contents.plainText = plainText(*current, shownInsight(), event());
    pasteboard->write(contents);
}

void MeetingBriefViewModel::refresh()
{
    // The changes of one turn of the loop make one build.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Passing this object as context drops the call if it is destroyed first. Three changes in a
    // row, for example, set one timer: the second and third return at the flag above.
    QTimer::singleShot(0, this, &MeetingBriefViewModel::launch);
}

void MeetingBriefViewModel::launch()
{
    // Cleared before any return, or later changes could never schedule another build.
    m_scheduled = false;
    if (m_sample)
        return;
    if (!m_model || m_seriesKey.isEmpty()) {
        // Without a model or a key the empty result takes the normal path, so an old brief, its
        // insight and its link back are cleared together.
        take({});
        return;
    }
    // Only the copying happens here; the to-dos are read and merged on the worker.
    SeriesContext::BriefInput input = m_model->briefInput(m_seriesKey, m_model->clock().now());
    // Key and title of the series being shown; both stay empty when no series has this key.
    std::pair<QString, QString> back;
    for (const MeetingSeriesView& series : seriesViews(m_model->store().meetings()))
        if (series.key == m_seriesKey) {
            back = {series.key, series.title};
            break;
        }
    // The first function owns its input and touches no member, which lets it run on the worker.
    // Members are changed only in the second one, through take().
    m_derivation.start(
        this,
        [input = std::move(input), back = std::move(back)]() mutable {
            return Built{SeriesContext::brief(std::move(input)), std::move(back)};
        },
        [this](Built built) { take(std::move(built)); });
}

void MeetingBriefViewModel::take(Built built)
{
    m_built = true;
    m_brief = std::move(built.brief);
    m_back = std::move(built.back);
    // This comes before present() so that an insight belonging to the previous last meeting is
    // dropped first and never shown beside the new brief.
    requestInsight();
    present();
    emit derived();
}

// Builds the whole snapshot in a local value and swaps it in before the signal, so a reader never
// meets a half-filled one. Without a brief the snapshot keeps its default values.
void MeetingBriefViewModel::present()
{
    Shown shown;
    const MeetingBrief* current = shownBrief();
    if (current) {
        const auto insight = shownInsight();
        const auto upcoming = event();
        shown.hasBrief = true;
        shown.title = title(*current, upcoming);
        shown.lastMeetingID = current->lastMeetingID;

        const QLocale locale = AppLanguage::locale();
        QStringList parts;
        if (upcoming)
            parts << LibraryDates::shortTime(upcoming->start, locale);
        // The coming session is counted on top of the earlier ones: three earlier meetings give
        // "Sesión 4".
        parts << kavu::tr("Sesión %lld").replace(QStringLiteral("%lld"), QString::number(current->earlier.size() + 1));
        // Both dates are converted to local time before comparing, since the same moment can fall
        // on different days in UTC and for the user.
        const QDate today = (m_model ? m_model->clock().now() : QDateTime::currentDateTimeUtc()).toLocalTime().date();
        if (current->lastDate.toLocalTime().date() == today)
            parts << kavu::tr("La última fue hoy");
        else
            parts << kavu::tr("La última fue el %1")
                         .arg(LibraryDates::format(current->lastDate, locale, QStringLiteral("EEEEdMMM")));
        shown.subtitle = parts.join(QStringLiteral(" · "));

        if (insight && insight->context)
            shown.insightContext = *insight->context;

        for (const Section& section : kSections) {
            const std::vector<ActionItem> items = ((*current).*section.items)();
            if (items.empty())
                continue;
            QVariantList rows;
            // With 11 items the loop adds 8 rows, and the line built below reads "…y 3 más en
            // Pendientes".
            for (size_t i = 0; i < items.size() && i < kRowsShown; ++i) {
                const ActionItem& item = items[i];
                // The owner is put in front only in the section that asks for it, and only when
                // the item has one.
                const QString text =
                    section.showsOwner && item.owner ? *item.owner + QStringLiteral(": ") + item.text : item.text;
                rows.append(QVariantMap{{QStringLiteral("id"), item.id()},
                                        {QStringLiteral("text"), text},
                                        {QStringLiteral("overdue"), insight && insight->overdue.contains(item.id())},
                                        {QStringLiteral("age"), age(current->sessionsOpen(item))}});
            }
            QString more;
            if (items.size() > kRowsShown)
                more = QStringLiteral("\u2026")
                    + kavu::tr("y %lld más en Pendientes")
                          .replace(QStringLiteral("%lld"), QString::number(items.size() - kRowsShown));
            shown.sections.append(QVariantMap{{QStringLiteral("title"), kavu::tr(section.title)},
                                              {QStringLiteral("rows"), rows},
                                              {QStringLiteral("more"), more}});
        }

        shown.pickUpLines = current->pickUp;
        if (insight)
            for (const Insight::Topic& topic : insight->repeating)
                shown.pickUpLines << kavu::tr("%1: se ha tocado en %2 reuniones sin decidirse")
                                         .arg(topic.topic, QString::number(topic.sessions));
        if (current->notes)
            shown.notesLine = kavu::tr("Tus notas: ") + *current->notes;
        // Notes alone are enough to show the block, even with no lines to pick up.
        shown.showsPickUp = !shown.pickUpLines.isEmpty() || current->notes;
        const bool topics = insight && !insight->repeating.empty();
        // The page counts as empty only if to-dos, lines to pick up, notes and repeating topics
        // are all missing. Context text from the insight does not count here.
        shown.showsEmpty = current->open.empty() && current->pickUp.isEmpty() && !current->notes && !topics;
    }
    m_shown = std::move(shown);
    emit changed();
}

// Raising the number makes a fetch under way fail its check on return, whether or not it reacts to
// the token.
void MeetingBriefViewModel::cancelInsight()
{
    ++m_run;
    if (m_cancellation)
        m_cancellation->cancel();
    m_cancellation.reset();
}

void MeetingBriefViewModel::requestInsight()
{
    if (m_sample)
        return;
    const MeetingBrief* current = shownBrief();
    if (!current) {
        // Back to the placeholder: nothing runs and nothing is kept.
        if (m_requestedFor) {
            // m_requestedFor is cleared too, so the same last meeting is asked about again if its
            // brief comes back.
            cancelInsight();
            m_requestedFor.reset();
            m_insight.reset();
            m_loadingInsight = false;
        }
        return;
    }
    // One request is made per last meeting. Ticking off a to-do rebuilds the brief but leaves the
    // last meeting as it was, so the insight already fetched, or the request still running, is
    // kept. A request that returned nothing is not repeated either.
    if (!m_fetch || m_requestedFor == current->lastMeetingID)
        return;
    // Cancelling raises m_run, so it must happen before the number is passed to the new fetch.
    cancelInsight();
    m_requestedFor = current->lastMeetingID;
    m_insight.reset();
    m_loadingInsight = true;
    m_cancellation = std::make_shared<CloudCancellation>();
    // Everything the coroutine changes at its end is set up before this call, because it starts at
    // once and may finish without suspending. It receives its own copy of the brief, as a rebuild
    // can replace m_brief during the wait.
    fetchInsight(m_run, *current, m_cancellation);
}

QCoro::Task<> MeetingBriefViewModel::fetchInsight(quint64 run, MeetingBrief brief,
                                                  std::shared_ptr<CloudCancellation> cancellation)
{
    // After the wait this object may be gone, so the weak pointer is tested before m_run is read.
    // A replaced run returns without touching the flag or the token, which by then belong to the
    // newer one.
    QPointer<MeetingBriefViewModel> self(this);
    std::optional<Insight> result = co_await m_fetch(std::move(brief), cancellation);
    if (!self || run != m_run || cancellation->isCancelled())
        co_return;
    // An empty result is stored as well: loading ends and the page shows the brief without an
    // insight.
    m_insight = std::move(result);
    m_loadingInsight = false;
    m_cancellation.reset();
    present();
}

} // namespace kavu
