#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kavu {

class AppModel;
struct Meeting;

// One project chip: its key, the "#name" shown and the remove button's help.
struct ProjectChipData {
    QString key;
    QString name;
    QString removeHelp;
    friend bool operator==(const ProjectChipData&, const ProjectChipData&) = default;
};

// The projects of one meeting: its own and its series' tags, the add form's
// inputs, and the project the summary suggested.
class MeetingProjectsRowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY inputChanged)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY inputChanged)
    Q_PROPERTY(QVariantList chips READ chipValues NOTIFY changed)
    Q_PROPERTY(QStringList chipKeys READ chipKeys NOTIFY changed)
    Q_PROPERTY(QString seriesTitle READ seriesTitle NOTIFY changed)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY changed)

public:
    explicit MeetingProjectsRowModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& id);

    std::vector<ProjectChipData> chips() const;
    QVariantList chipValues() const;
    QStringList chipKeys() const;
    // The custom title when it gives a series key: the form's toggle names it.
    QString seriesTitle() const;
    // "#name" of the suggested project when it is not on the row yet.
    QString suggestedName() const;

    Q_INVOKABLE void remove(const QString& key);
    Q_INVOKABLE void add(const QString& name, bool wholeSeries);
    // "Sí": on this call only, even in a series.
    Q_INVOKABLE void acceptSuggestion();
    Q_INVOKABLE void dismissSuggestion();

signals:
    void inputChanged();
    void changed();

private:
    std::optional<Meeting> meeting() const;

    QPointer<AppModel> m_model;
    QString m_meetingID;
};

// The projects of a whole series.
class SeriesProjectsRowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY inputChanged)
    Q_PROPERTY(QString seriesKey READ seriesKey WRITE setSeriesKey NOTIFY inputChanged)
    Q_PROPERTY(QString seriesTitle READ seriesTitle WRITE setSeriesTitle NOTIFY inputChanged)
    Q_PROPERTY(QVariantList chips READ chipValues NOTIFY changed)
    Q_PROPERTY(QStringList chipKeys READ chipKeys NOTIFY changed)
    Q_PROPERTY(QString addHelp READ addHelp NOTIFY inputChanged)

public:
    explicit SeriesProjectsRowModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    QString seriesKey() const { return m_seriesKey; }
    void setSeriesKey(const QString& key);
    QString seriesTitle() const { return m_seriesTitle; }
    void setSeriesTitle(const QString& title);

    std::vector<ProjectChipData> chips() const;
    QVariantList chipValues() const;
    QStringList chipKeys() const;
    QString addHelp() const;

    // Untags the chip's own project, found by its current name.
    Q_INVOKABLE void remove(const QString& key);
    Q_INVOKABLE void add(const QString& name);

signals:
    void inputChanged();
    void changed();

private:
    QPointer<AppModel> m_model;
    QString m_seriesKey;
    QString m_seriesTitle;
};

// The add-project form: matches for what is typed and whether it can add.
class AddProjectFormModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString seriesTitle READ seriesTitle WRITE setSeriesTitle NOTIFY changed)
    Q_PROPERTY(QStringList exclude READ exclude WRITE setExclude NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool wholeSeries READ wholeSeries WRITE setWholeSeries NOTIFY changed)
    Q_PROPERTY(QStringList matches READ shownMatches NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString toggleTitle READ toggleTitle NOTIFY changed)

public:
    static constexpr qsizetype shownMatchCount = 6;

    explicit AddProjectFormModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    QString seriesTitle() const { return m_seriesTitle; }
    void setSeriesTitle(const QString& title);
    QStringList exclude() const { return m_exclude; }
    void setExclude(const QStringList& keys);
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool wholeSeries() const { return m_wholeSeries; }
    void setWholeSeries(bool on);

    // Every offered "#name", in the store's name order.
    QStringList matches() const;
    QStringList shownMatches() const { return matches().mid(0, shownMatchCount); }
    bool canAdd() const;
    QString toggleTitle() const;
    // The whole-series flag handed to the row: the toggle only with a series.
    bool whole() const { return !m_seriesTitle.isEmpty() && m_wholeSeries; }

signals:
    void changed();
    // The row's action: (name as typed or chosen, whole series).
    void addRequested(const QString& name, bool wholeSeries);

public:
    // Return or "Agregar".
    Q_INVOKABLE void submit();
    Q_INVOKABLE void choose(const QString& entry);

private:
    QPointer<AppModel> m_model;
    QString m_seriesTitle;
    QStringList m_exclude;
    QString m_draft;
    bool m_wholeSeries = true;
};

void registerProjectRowTypes();

} // namespace kavu
