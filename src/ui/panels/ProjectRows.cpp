/*
 * Backs the project chips of a meeting and of a series, and the form that adds a project. The two
 * rows derive their chips from the stores on each read and redraw on a store signal, so edits go
 * to the model and nothing is patched locally. The form changes no project itself: it filters the
 * known names by the draft and emits addRequested with a text and the whole-series choice.
 * Projects are identified by key inside, but adding goes by name.
 */
#include "ProjectRows.h"

#include "model/AppModel.h"
#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace kavu {

namespace {

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

// Copies the chips into maps because QML cannot read the plain structs; the map keys are the names
// its delegates use.
QVariantList values(const std::vector<ProjectChipData>& chips)
{
    QVariantList list;
    for (const ProjectChipData& chip : chips)
        list.append(QVariantMap{{QStringLiteral("key"), chip.key},
                                {QStringLiteral("name"), chip.name},
                                {QStringLiteral("removeHelp"), chip.removeHelp}});
    return list;
}

QStringList keysOf(const std::vector<ProjectChipData>& chips)
{
    QStringList keys;
    for (const ProjectChipData& chip : chips)
        keys.append(chip.key);
    return keys;
}

// Gives a row the model it reads and redraws it from every store it reads.
template<typename Row>
void setRowModel(Row* row, QPointer<AppModel>& current, QObject* object)
{
    // An object of another type becomes null here and clears the row's model.
    auto* model = qobject_cast<AppModel*>(object);
    if (model == current)
        return;
    // current refers to the row's own member, so the old stores have to be disconnected before it
    // is overwritten, or they would go on redrawing the row.
    if (current) {
        QObject::disconnect(&current->projects(), nullptr, row, nullptr);
        QObject::disconnect(&current->store(), nullptr, row, nullptr);
    }
    current = model;
    if (model) {
        QObject::connect(&model->projects(), &ProjectStore::changed, row, &Row::changed);
        QObject::connect(&model->store(), &MeetingStore::meetingsChanged, row, &Row::changed);
    }
    // inputChanged tells that something set from outside was replaced; the store connections above
    // raise changed alone.
    emit row->inputChanged();
    emit row->changed();
}

} // namespace

MeetingProjectsRowModel::MeetingProjectsRowModel(QObject* parent) : QObject(parent) {}

QObject* MeetingProjectsRowModel::modelObject() const
{
    return m_model.data();
}

void MeetingProjectsRowModel::setModelObject(QObject* object)
{
    setRowModel(this, m_model, object);
}

void MeetingProjectsRowModel::setMeetingID(const QString& id)
{
    if (id == m_meetingID)
        return;
    m_meetingID = id;
    emit inputChanged();
    emit changed();
}

std::optional<Meeting> MeetingProjectsRowModel::meeting() const
{
    // The other methods rely on this: a found meeting means that m_model is set, so they use it
    // without a check.
    if (!m_model || m_meetingID.isEmpty())
        return std::nullopt;
    return m_model->store().meeting(m_meetingID);
}

std::vector<ProjectChipData> MeetingProjectsRowModel::chips() const
{
    const std::optional<Meeting> found = meeting();
    if (!found)
        return {};
    const ProjectStore& projects = m_model->projects();
    // A meeting whose title gives no series key has no series tags, and its chips all get the
    // plain help text.
    const std::optional<QString> series = MeetingSeries::seriesKey(found->customTitle);
    const std::vector<QString> seriesTags = series ? projects.tags(*series) : std::vector<QString>{};
    std::vector<ProjectChipData> chips;
    for (const QString& key : projects.tags(*found)) {
        // Tells where a tag comes from. If the meeting has tags a and b and its series has a, the
        // help for a says that the other calls keep it, while b gets the plain text. The title is
        // dereferenced just in the first case, where a series key was derived from it.
        const bool fromSeries = std::ranges::find(seriesTags, key) != seriesTags.end();
        chips.push_back({key, projects.name(key),
                         fromSeries ? kavuText("Quitar solo de esta llamada (las demás llamadas «%1» lo conservan)")
                                          .arg(*found->customTitle)
                                    : kavuText("Quitar de esta llamada")});
    }
    return chips;
}

QVariantList MeetingProjectsRowModel::chipValues() const
{
    return values(chips());
}

QStringList MeetingProjectsRowModel::chipKeys() const
{
    return keysOf(chips());
}

QString MeetingProjectsRowModel::seriesTitle() const
{
    const std::optional<Meeting> found = meeting();
    // The test is on the derived key, not the title alone: a title that gives no key counts as no
    // series.
    if (!found || !MeetingSeries::seriesKey(found->customTitle))
        return {};
    return *found->customTitle;
}

QString MeetingProjectsRowModel::suggestedName() const
{
    const std::optional<Meeting> found = meeting();
    // A suggestion that is already among the chips is hidden, so it disappears once its project
    // has been added by any route.
    if (!found || !found->suggestedProject || chipKeys().contains(*found->suggestedProject))
        return {};
    return m_model->projects().name(*found->suggestedProject);
}

void MeetingProjectsRowModel::remove(const QString& key)
{
    if (m_model)
        m_model->removeProject(key, m_meetingID);
}

void MeetingProjectsRowModel::add(const QString& name, bool wholeSeries)
{
    if (m_model)
        m_model->addProject(name, m_meetingID, wholeSeries);
}

void MeetingProjectsRowModel::acceptSuggestion()
{
    // Goes through suggestedName() so that a suggestion no longer on offer adds nothing. The false
    // limits the project to this meeting, leaving its series alone.
    const QString name = suggestedName();
    if (m_model && !name.isEmpty())
        m_model->addProject(name, m_meetingID, false);
}

void MeetingProjectsRowModel::dismissSuggestion()
{
    if (m_model)
        m_model->dismissSuggestedProject(m_meetingID);
}

SeriesProjectsRowModel::SeriesProjectsRowModel(QObject* parent) : QObject(parent) {}

QObject* SeriesProjectsRowModel::modelObject() const
{
    return m_model.data();
}

void SeriesProjectsRowModel::setModelObject(QObject* object)
{
    setRowModel(this, m_model, object);
}

void SeriesProjectsRowModel::setSeriesKey(const QString& key)
{
    if (key == m_seriesKey)
        return;
    m_seriesKey = key;
    emit inputChanged();
    emit changed();
}

void SeriesProjectsRowModel::setSeriesTitle(const QString& title)
{
    if (title == m_seriesTitle)
        return;
    m_seriesTitle = title;
    emit inputChanged();
    emit changed();
}

std::vector<ProjectChipData> SeriesProjectsRowModel::chips() const
{
    // An empty key stands for no series and gives no chips.
    if (!m_model || m_seriesKey.isEmpty())
        return {};
    const ProjectStore& projects = m_model->projects();
    std::vector<ProjectChipData> chips;
    // These are the series' own tags, read without looking at a meeting. The title in the help
    // text is the one set on this row, so a new title has to raise changed too.
    for (const QString& key : projects.tags(m_seriesKey))
        chips.push_back({key, projects.name(key), kavuText("Quitar de todas las llamadas «%1»").arg(m_seriesTitle)});
    return chips;
}

QVariantList SeriesProjectsRowModel::chipValues() const
{
    return values(chips());
}

QStringList SeriesProjectsRowModel::chipKeys() const
{
    return keysOf(chips());
}

QString SeriesProjectsRowModel::addHelp() const
{
    return kavuText("Agrega un proyecto a todas las llamadas «%1», también las futuras").arg(m_seriesTitle);
}

void SeriesProjectsRowModel::remove(const QString& key)
{
    if (!m_model || m_seriesKey.isEmpty())
        return;
    // By the chip's own text: its current name finds exactly its project.
    m_model->setProject(m_model->projects().name(key), m_seriesKey, false);
}

void SeriesProjectsRowModel::add(const QString& name)
{
    // The last argument is the state wanted: true tags the series, while remove() passes false
    // through the same call.
    if (m_model && !m_seriesKey.isEmpty())
        m_model->setProject(name, m_seriesKey, true);
}

AddProjectFormModel::AddProjectFormModel(QObject* parent) : QObject(parent) {}

QObject* AddProjectFormModel::modelObject() const
{
    return m_model.data();
}

void AddProjectFormModel::setModelObject(QObject* object)
{
    auto* model = qobject_cast<AppModel*>(object);
    if (model == m_model)
        return;
    // The form listens to the projects alone, since its list of matches does not depend on
    // meetings.
    if (m_model)
        disconnect(&m_model->projects(), nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(&m_model->projects(), &ProjectStore::changed, this, &AddProjectFormModel::changed);
    emit changed();
}

void AddProjectFormModel::setSeriesTitle(const QString& title)
{
    if (title == m_seriesTitle)
        return;
    m_seriesTitle = title;
    emit changed();
}

void AddProjectFormModel::setExclude(const QStringList& keys)
{
    if (keys == m_exclude)
        return;
    m_exclude = keys;
    emit changed();
}

void AddProjectFormModel::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    // The matches and canAdd() both derive from the draft, so each edit has to announce them
    // again.
    emit changed();
}

void AddProjectFormModel::setWholeSeries(bool on)
{
    if (on == m_wholeSeries)
        return;
    m_wholeSeries = on;
    emit changed();
}

QStringList AddProjectFormModel::matches() const
{
    QStringList found;
    if (!m_model)
        return found;
    const ProjectStore& projects = m_model->projects();
    // Draft and names go through the same normalization, so the comparison ignores whatever
    // differences it removes.
    const QString query = ProjectStore::normalize(m_draft);
    for (const QString& key : projects.allKeys()) {
        // Exclusion is by key, before the name is looked up, so it holds whatever the draft says.
        if (m_exclude.contains(key))
            continue;
        const QString name = projects.name(key);
        const QString normalized = ProjectStore::normalize(name);
        // An empty query lists all projects not excluded. Otherwise the match may fall anywhere in
        // the name: a normalized query "al" finds a normalized name "portal".
        if (query.isEmpty() || (!normalized.isEmpty() && normalized.contains(query)))
            found.append(name);
    }
    return found;
}

bool AddProjectFormModel::canAdd() const
{
    // Tests the normalized draft, so text that normalizes to nothing counts as empty although
    // characters were typed.
    return !ProjectStore::normalize(m_draft).isEmpty();
}

QString AddProjectFormModel::toggleTitle() const
{
    return kavuText("Todas las llamadas «%1», también las futuras").arg(m_seriesTitle);
}

void AddProjectFormModel::submit()
{
    // The text goes as typed; the model strips and resolves it.
    if (canAdd())
        emit addRequested(m_draft, whole());
}

void AddProjectFormModel::choose(const QString& entry)
{
    // Sends the picked entry and leaves the draft as it is, so what was typed plays no part. The
    // same emptiness test as in canAdd() applies, here to the entry.
    if (!ProjectStore::normalize(entry).isEmpty())
        emit addRequested(entry, whole());
}

void registerProjectRowTypes()
{
    // A static local is initialized once, so later calls register nothing again.
    static const bool done = [] {
        qmlRegisterType<MeetingProjectsRowModel>("Kavu.Panels", 1, 0, "MeetingProjectsRowModel");
        qmlRegisterType<SeriesProjectsRowModel>("Kavu.Panels", 1, 0, "SeriesProjectsRowModel");
        qmlRegisterType<AddProjectFormModel>("Kavu.Panels", 1, 0, "AddProjectFormModel");
        return true;
    }();
    (void)done;
}

} // namespace kavu
