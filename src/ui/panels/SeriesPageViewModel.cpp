/*
 * Derives what the page of one series or project shows and hands it over in one step. Changes of
 * the stores, the account or the selection call refresh, which queues one launch for the next turn
 * of the event loop. launch gathers the inputs from the model, derive computes a result from them
 * alone, and take swaps it into m_derived, which the getters and the chat's group source read.
 * Before the first launch, refresh fills m_derived itself with the group and its first cards.
 * Renaming keeps its own state outside this path.
 */
#include "SeriesPageViewModel.h"

#include "records/MeetingSeriesView.h"
#include "backend/Account.h"
#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/MeetingLength.h"
#include "records/ProjectStore.h"
#include "records/SeriesChatStore.h"
#include "records/TaskItems.h"
#include "records/TaskStore.h"
#include "summaries/CloudUsage.h"
#include "ui/library/LibraryDates.h"
#include "ui/panels/SeriesChat.h"

#include <QCoroTask>
#include <algorithm>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantMap>

namespace kavu {

namespace {

// Moves the group into shared, read-only storage, so the page and a running derivation can hold
// the same one. No group becomes a null pointer, which is how the rest of the class tests for it.
std::shared_ptr<const MeetingSeries> shared(std::optional<MeetingSeries> group)
{
    return group ? std::make_shared<const MeetingSeries>(std::move(*group)) : nullptr;
}

// The prefix of a selection picks the kind of group and the remainder is its key: "series:weekly"
// selects the series "weekly".
const QString kSeries = QStringLiteral("series:");
const QString kProject = QStringLiteral("project:");
// Older than this, an open to-do may be archived.
constexpr qint64 kStaleSeconds = 2'592'000;

// Only exactly 1 takes the singular, so 0 reads as "0 reuniones". The marker is replaced as text
// because QString::arg understands %1, not %lld.
QString counted(const char* singular, const char* plural, qsizetype n)
{
    if (n == 1)
        return kavu::tr(singular);
    return kavu::tr(plural).replace(QStringLiteral("%lld"), QString::number(n));
}

} // namespace

SeriesPageViewModel::SeriesPageViewModel(QObject* parent) : QObject(parent) {}

// Defined here because the unique_ptr needs the complete SeriesChat, which the header only
// declares.
SeriesPageViewModel::~SeriesPageViewModel() = default;

QObject* SeriesPageViewModel::modelObject() const
{
    return m_model.data();
}

void SeriesPageViewModel::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void SeriesPageViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(&model->store(), &MeetingStore::meetingsChanged, this, &SeriesPageViewModel::refresh);
        connect(&model->tasks(), &TaskStore::changed, this, &SeriesPageViewModel::refresh);
        connect(&model->projects(), &ProjectStore::changed, this, &SeriesPageViewModel::refresh);
        connect(&model->seriesChats(), &SeriesChatStore::changed, this, &SeriesPageViewModel::refresh);
        connect(model, &AppModel::showCostsChanged, this, &SeriesPageViewModel::refresh);
        connect(model, &AppModel::recordingIDChanged, this, &SeriesPageViewModel::refresh);
        connect(model, &AppModel::userNameChanged, this, &SeriesPageViewModel::refresh);
        // The chat holds a plain reference to the model, so it must not stay usable once the model
        // is gone.
        connect(model, &QObject::destroyed, this, [this] { m_chat.reset(); });
    }
    // The chat is made before refresh, which passes the change on to it. With a null model this
    // step just drops the old chat.
    rebuildChat();
    refresh();
}

QObject* SeriesPageViewModel::accountObject() const
{
    return m_account.data();
}

void SeriesPageViewModel::setAccountObject(QObject* account)
{
    setAccount(qobject_cast<Account*>(account));
}

// The chat is not rebuilt for a new account: its environment was given a function that reads
// m_account, not the account itself.
void SeriesPageViewModel::setAccount(Account* account)
{
    if (account == m_account)
        return;
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    if (account)
        connect(account, &Account::sessionChanged, this, &SeriesPageViewModel::refresh);
    refresh();
}

// A half-typed name and its error belong to the former group, so both are dropped. Once a
// derivation has been started, the page goes on showing the former group until the new result is
// taken.
void SeriesPageViewModel::setSelection(const QString& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    m_newName.reset();
    m_renameError.reset();
    refresh();
    emit renameChanged();
}

void SeriesPageViewModel::setActions(bool openTasks, bool openBrief)
{
    m_canOpenTasks = openTasks;
    m_canOpenBrief = openBrief;
    emit changed();
}

// Works only on the input it was given and reads no member, which is what lets it run off the main
// thread. Without a group the result holds no cards and no to-dos; without `kept` it has cards but
// no to-dos.
SeriesPageViewModel::Derived SeriesPageViewModel::derive(Input input)
{
    Derived d;
    d.series = std::move(input.series);
    if (d.series)
        d.cards = makeCards(*d.series, input.now);
    if (d.series && input.kept) {
        // Items whose key has a closed status are left out; the others keep their extraction
        // order.
        for (ActionItem& item : input.kept->items(input.sources, input.userName, input.english))
            if (!input.closed.contains(item.key))
                d.open.push_back(std::move(item));
        // The limit is 2,592,000 s, or 30 days of 86,400 s: at 10:00 UTC on 31 March it is 10:00
        // UTC on 1 March. A meeting exactly at the limit is not stale yet. Stale items are copied,
        // so they stay in `open` as well.
        const QDateTime limit = input.now.addSecs(-kStaleSeconds);
        for (const ActionItem& item : d.open)
            if (item.meetingDate < limit)
                d.oldOpen.push_back(item);
        // launch fills this input only for groups that are not projects, so a project goes on to
        // the brief built below.
        if (input.brief)
            d.seriesBrief = SeriesContext::brief(std::move(*input.brief));
    }
    if (d.seriesBrief) {
        d.shown = *d.seriesBrief;
    } else {
        // The page reads `shown` whichever way it was made, so without a brief of its own the
        // group still gets its key here, and its merged to-dos where they could be read.
        d.shown.seriesKey = d.series ? d.series->key : QString();
        if (input.kept) {
            d.shown.lastDate = input.now;
            d.shown.open = MeetingBrief::merged(d.open, input.notSame, input.sameAs).open;
        }
    }
    return d;
}

void SeriesPageViewModel::launch()
{
    // Cleared before the stores are read, so a change that comes after this point queues another
    // launch instead of being taken as covered.
    m_scheduled = false;
    Input input;
    // The first derivation takes the group the opening made and shows:
    // every change until now went through it (15 ms at 3,000 meetings).
    input.series = m_derivation.started() == 0 ? m_derived.series : shared(groupFromStores());
    // Without a model the input stays nearly empty and the derivation still runs, so the page gets
    // an empty result through the same path.
    if (m_model) {
        const AppModel& model = *m_model;
        input.now = model.clock().now();
        // A shared pointer, so the extraction object lives as long as the derivation that uses it.
        input.kept = model.sharedTaskItems();
        input.userName = model.userName();
        input.english = AppLanguage::isEnglish();
        if (input.series) {
            // Only what extraction reads: the meetings themselves stay with the group.
            input.sources.reserve(input.series->meetings.size());
            for (const Meeting& meeting : input.series->meetings)
                input.sources.push_back(TaskItems::sourceOf(meeting));
            // Copied here, because the worker must not read the task store while the main thread
            // may change it.
            input.closed = model.tasks().closedStatuses();
            if (input.series->kind != MeetingSeries::Kind::project)
                input.brief = model.briefInput(input.series->key, input.now);
        }
        input.notSame = model.tasks().notSame();
        input.sameAs = model.tasks().sameAs();
    }
    // The work captures the input but not `this`, so it touches no page state. It is mutable
    // because the input is moved out of it, which also means that it can run only once.
    m_derivation.start(
        this, [input = std::move(input)]() mutable { return derive(std::move(input)); },
        [this](Derived result) { take(std::move(result)); });
}

// Both comparisons with the old state come before the swap, and the signals after it, so that
// listeners read the new result.
void SeriesPageViewModel::take(Derived result)
{
    const QString chatKey = m_derived.series ? SeriesChat::chatKey(*m_derived.series) : QString();
    const bool cardsDiffer = result.cards != m_derived.cards;
    m_derived = std::move(result);
    // The chat drew its messages under the old group's key. When the key changes, the chat store
    // has nothing to report, so the chat must be told to read again.
    if (m_chat && chatKey != (m_derived.series ? SeriesChat::chatKey(*m_derived.series) : QString()))
        m_chat->refresh();
    emit changed();
    if (cardsDiffer)
        emit cardsChanged();
    emit derived();
}

std::optional<MeetingSeries> SeriesPageViewModel::series() const
{
    return m_derived.series ? std::optional(*m_derived.series) : std::nullopt;
}

// Finds the group by the selection's prefix and key. A selection with neither prefix, or a project
// key the store does not know, gives none, and the page then counts as not existing.
std::optional<MeetingSeries> SeriesPageViewModel::groupFromStores() const
{
    if (!m_model)
        return std::nullopt;
    ++m_groupBuilds;
    const std::vector<Meeting>& meetings = m_model->store().meetings();
    if (m_selection.startsWith(kSeries))
        return MeetingSeries::named(m_selection.mid(kSeries.size()), meetings);
    if (m_selection.startsWith(kProject)) {
        const QString key = m_selection.mid(kProject.size());
        // The projects are compared as views, and only the matching one is copied into a full
        // group.
        for (const MeetingSeriesView& group : projectViews(m_model->projects(), meetings))
            if (group.key == key)
                return group.copy();
        // A project whose meetings all went keeps its page, empty.
        if (m_model->projects().allKeys().contains(key)) {
            MeetingSeries empty;
            empty.kind = MeetingSeries::Kind::project;
            empty.key = key;
            empty.title = m_model->projects().name(key);
            return empty;
        }
    }
    return std::nullopt;
}

bool SeriesPageViewModel::isProject() const
{
    const auto& group = m_derived.series;
    return group && group->kind == MeetingSeries::Kind::project;
}

QString SeriesPageViewModel::key() const
{
    const auto& group = m_derived.series;
    return group ? group->key : QString();
}

QString SeriesPageViewModel::title() const
{
    const auto& group = m_derived.series;
    return group ? group->title : QString();
}

std::vector<ActionItem> SeriesPageViewModel::open() const
{
    return m_derived.open;
}

std::vector<ActionItem> SeriesPageViewModel::oldOpen() const
{
    return m_derived.oldOpen;
}

std::optional<MeetingBrief> SeriesPageViewModel::seriesBrief() const
{
    return m_derived.seriesBrief;
}

MeetingBrief SeriesPageViewModel::shownBrief() const
{
    return m_derived.shown;
}

// A series with a brief keeps the block even at zero to-dos, and openTitle then says that none are
// open. A project has no such brief, so its block goes with its last to-do.
bool SeriesPageViewModel::showsOpenBlock() const
{
    return openCount() > 0 || m_derived.seriesBrief.has_value();
}

// Counts the entries of the shown brief, while archiveCount counts single stale items before any
// merging, so the two numbers need not agree.
int SeriesPageViewModel::openCount() const
{
    return int(m_derived.shown.open.size());
}

QString SeriesPageViewModel::openTitle() const
{
    const int n = openCount();
    if (n == 0)
        return kavu::tr("Sin pendientes abiertos");
    return counted("1 pendiente abierto", "%lld pendientes abiertos", n);
}

QString SeriesPageViewModel::countsLine() const
{
    return m_derived.shown.countsLine();
}

int SeriesPageViewModel::archiveCount() const
{
    return int(m_derived.oldOpen.size());
}

QString SeriesPageViewModel::archiveLabel() const
{
    return kavu::tr("Archivar los de hace más de un mes (%lld)")
        .replace(QStringLiteral("%lld"), QString::number(archiveCount()));
}

QString SeriesPageViewModel::archiveAction() const
{
    return kavu::tr("Archivar %lld").replace(QStringLiteral("%lld"), QString::number(archiveCount()));
}

bool SeriesPageViewModel::showsBriefButton() const
{
    return m_canOpenBrief && m_derived.seriesBrief.has_value();
}

// No group counts as zero meetings.
QString SeriesPageViewModel::meetingsFact() const
{
    const auto& group = m_derived.series;
    return counted("1 reunión", "%lld reuniones", group ? qsizetype(group->meetings.size()) : 0);
}

// Takes the first meeting as the earliest: the group's list runs from oldest to newest, the order
// that makeCards reverses.
QString SeriesPageViewModel::sinceFact() const
{
    const auto& group = m_derived.series;
    if (!group || group->meetings.empty())
        return {};
    return kavu::tr("Desde %1").arg(LibraryDates::format(group->meetings.front().startedAt, AppLanguage::locale(),
                                                         QStringLiteral("yMMMd")));
}

// Empty when costs are hidden or the store has no usage for this chat, so the page shows no fact
// instead of a zero cost.
QString SeriesPageViewModel::costFact() const
{
    const auto& group = m_derived.series;
    if (!group || !m_model || !m_model->showCosts())
        return {};
    const std::optional<ClaudeUsage> usage = m_model->seriesChats().usage(SeriesChat::chatKey(*group));
    if (!usage)
        return {};
    return kavu::tr("Chat: ") + formattedCost(*usage);
}

// Walks the meetings from the back, which puts the newest first and makes a limit keep the most
// recent ones. With 3,000 meetings and a limit of 48, it reserves and makes 48 cards.
QVariantList SeriesPageViewModel::makeCards(const MeetingSeries& group, const QDateTime& now, qsizetype most)
{
    const QLocale locale = AppLanguage::locale();
    const bool project = group.kind == MeetingSeries::Kind::project;
    QVariantList out;
    out.reserve(std::min(qsizetype(group.meetings.size()), most));
    for (auto it = group.meetings.rbegin(); it != group.meetings.rend() && out.size() < most; ++it) {
        const Meeting& meeting = *it;
        // Only a project's cards carry a name; on a series' cards it stays empty. These maps are
        // also what take compares to decide whether the strip has to be redrawn.
        out.append(QVariantMap{
            {QStringLiteral("id"), meeting.id},
            {QStringLiteral("name"), project ? meeting.shownTitle() : QString()},
            {QStringLiteral("date"), LibraryDates::format(meeting.startedAt, locale, QStringLiteral("EEEdMMM"))},
            {QStringLiteral("time"), LibraryDates::shortTime(meeting.startedAt, locale) + QStringLiteral(" · ")
                                         + lengthTimestamp(meeting, now)},
            {QStringLiteral("help"), meeting.summary ? kavu::tr("Abrir esta reunión") : kavu::tr("Sin resumen todavía")}});
    }
    return out;
}

bool SeriesPageViewModel::hasRunningMeeting() const
{
    return !runningID().isEmpty();
}

// The recording counts only when its meeting is in the shown group; a recording elsewhere gives an
// empty ID here.
QString SeriesPageViewModel::runningID() const
{
    const auto& group = m_derived.series;
    if (!group || !m_model || !m_model->recordingID())
        return {};
    const QString& id = *m_model->recordingID();
    const bool inGroup = std::ranges::any_of(group->meetings, [&](const Meeting& meeting) { return meeting.id == id; });
    return inGroup ? id : QString();
}

QString SeriesPageViewModel::runningTime() const
{
    const QString id = runningID();
    const auto& group = m_derived.series;
    // An ID that is not empty also means that m_model is set, since runningID gives none without
    // it; the clock read below relies on that.
    if (id.isEmpty() || !group)
        return {};
    const auto meeting = std::ranges::find(group->meetings, id, &Meeting::id);
    if (meeting == group->meetings.end())
        return {};
    // The start comes from the derived group but the length from the clock at this moment, so each
    // tick can move the time without a new derivation.
    return LibraryDates::shortTime(meeting->startedAt, AppLanguage::locale()) + QStringLiteral(" · ")
        + lengthTimestamp(*meeting, m_model->clock().now());
}

void SeriesPageViewModel::setNewName(const QString& name)
{
    // Having a value in m_newName is what "editing" means, so a write that comes after the rename
    // was closed is ignored and cannot open it again.
    if (!m_newName || *m_newName == name)
        return;
    m_newName = name;
    emit renameChanged();
}

void SeriesPageViewModel::beginRename()
{
    // Only projects can be renamed; for a series, or without a group, the call does nothing.
    if (!isProject())
        return;
    QString name = title();
    qsizetype start = 0;
    qsizetype end = name.size();
    // Strips "#" and spaces from both ends, so the field starts with the bare name: in "# Atlas #"
    // start stops at 2 and end at 7, which leaves "Atlas". A title of nothing but such marks gives
    // an empty name, as the two bounds stop where they meet.
    while (start < end && (name[start] == u'#' || name[start] == u' '))
        ++start;
    while (end > start && (name[end - 1] == u'#' || name[end - 1] == u' '))
        --end;
    m_newName = name.mid(start, end - start);
    m_renameError.reset();
    emit renameChanged();
}

void SeriesPageViewModel::saveRename()
{
    if (!m_newName || !m_model)
        return;
    // The result is an error text or nothing. On an error the field stays open with the typed
    // name; on success it closes, and an earlier error is gone too.
    m_renameError = m_model->renameProject(key(), *m_newName);
    if (!m_renameError)
        m_newName.reset();
    emit renameChanged();
}

void SeriesPageViewModel::cancelRename()
{
    m_newName.reset();
    m_renameError.reset();
    emit renameChanged();
}

// Takes the stale items of the last result taken, the same ones archiveCount counts, and passes
// all their keys in a single call. With none, the task store is not touched.
void SeriesPageViewModel::archive()
{
    if (!m_model)
        return;
    std::vector<QString> keys;
    for (const ActionItem& item : m_derived.oldOpen)
        keys.push_back(item.key);
    if (!keys.empty())
        m_model->tasks().set(ActionStatus::dismissed, keys);
}

QObject* SeriesPageViewModel::chatObject() const
{
    return m_chat.get();
}

void SeriesPageViewModel::rebuildChat()
{
    // The old chat goes first because it refers to the model it was made with; without a new model
    // there is then no chat at all.
    m_chat.reset();
    if (!m_model)
        return;
    // Guarded pointers, because the functions made below can be called when the page or the model
    // no longer exists.
    QPointer<AppModel> model(m_model);
    QPointer<SeriesPageViewModel> self(this);
    SeriesChat::Environment environment;
    // Assigns only the ChatAccess base of the environment; its own member, ask, is set next.
    static_cast<ChatAccess&>(environment) =
        ChatAccess::of([self]() -> Account* { return self ? self->m_account.data() : nullptr; });
    environment.ask = [model](const QString& question, const MeetingSeries& series) {
        if (!model)
            return;
        // Runs to its end after the page goes; the chat store carries the
        // pending mark and the answer.
        [](QPointer<AppModel> model, QString question, MeetingSeries series) -> QCoro::Task<void> {
            // The model, question and group are parameters, not captures: a coroutine copies its
            // parameters into its frame, while the captures would die with this temporary lambda
            // at the first suspension. The model is tested here again because the pointer clears
            // itself when the model goes.
            if (model)
                co_await model->ask(std::move(question), std::move(series));
        }(model, question, series);
    };
    // The source lends the group that m_derived holds now. The pointer is good only until the next
    // result replaces it, so a caller that needs the group longer has to copy it.
    m_chat = std::make_unique<SeriesChat>(*m_model,
                                          [self]() -> const MeetingSeries* {
                                              if (!self)
                                                  return nullptr;
                                              return self->m_derived.series.get();
                                          },
                                          std::move(environment));
    // The page owns the chat through m_chat, so the QML engine must not collect it.
    QQmlEngine::setObjectOwnership(m_chat.get(), QQmlEngine::CppOwnership);
}

void SeriesPageViewModel::refresh()
{
    // Opening the page: the group and its chat show at once, the to-dos
    // when they arrive.
    if (m_derivation.started() == 0) {
        // Runs on each refresh until the first launch, so a page given its model first and its
        // selection later shows the right group at once. launch then reuses this group instead of
        // building it again.
        m_derived = Derived{};
        m_derived.series = shared(groupFromStores());
        m_derived.shown.seriesKey = m_derived.series ? m_derived.series->key : QString();
        // The strip's first screenful, the widest screen's; the rest come
        // with the derivation (all of them took 35 ms at 3,000 meetings).
        if (m_derived.series && m_model)
            m_derived.cards = makeCards(*m_derived.series, m_model->clock().now(), openingCards);
        emit changed();
        emit cardsChanged();
    }
    // The chat reads only its own messages: it follows at once.
    if (m_chat)
        m_chat->refresh();
    // Three store changes in one turn queue a single launch: the first sets the flag and the other
    // two return here.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // A zero timer fires once control is back in the event loop, after the changes of this turn.
    // With `this` as its receiver, it does not fire for a page that was deleted meanwhile.
    QTimer::singleShot(0, this, &SeriesPageViewModel::launch);
}

} // namespace kavu
