#pragma once

#include "model/MeetingBrief.h"
#include "records/ActionItem.h"
#include "records/MeetingSeries.h"
#include "records/TaskItems.h"
#include "model/SeriesContext.h"
#include "ui/LatestDerivation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

class Account;
class AppModel;
class SeriesChat;

// The page of one series or project: its open to-dos with the archive of
// stale ones, the facts line, the meeting strip, the project's rename and
// the chat about its meetings. What the page shows is derived once per
// change of the stores: the group is copied on the main thread, its to-dos
// are read, grouped and briefed on a worker, and the result is taken in one
// step; until the first one arrives the page shows the group alone.
class SeriesPageViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccountObject NOTIFY changed)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY changed)
    Q_PROPERTY(bool canOpenTasks MEMBER m_canOpenTasks NOTIFY changed)
    Q_PROPERTY(bool canOpenBrief MEMBER m_canOpenBrief NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(bool isProject READ isProject NOTIFY changed)
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsOpenBlock READ showsOpenBlock NOTIFY changed)
    Q_PROPERTY(int openCount READ openCount NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY changed)
    Q_PROPERTY(QString countsLine READ countsLine NOTIFY changed)
    Q_PROPERTY(int archiveCount READ archiveCount NOTIFY changed)
    Q_PROPERTY(QString archiveLabel READ archiveLabel NOTIFY changed)
    Q_PROPERTY(QString archiveAction READ archiveAction NOTIFY changed)
    Q_PROPERTY(bool showsBriefButton READ showsBriefButton NOTIFY changed)
    Q_PROPERTY(QString meetingsFact READ meetingsFact NOTIFY changed)
    Q_PROPERTY(QString sinceFact READ sinceFact NOTIFY changed)
    Q_PROPERTY(QString costFact READ costFact NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(bool hasRunningMeeting READ hasRunningMeeting NOTIFY changed)
    // The card of the meeting being recorded counts its time on its own.
    Q_PROPERTY(QString runningID READ runningID NOTIFY changed)
    Q_PROPERTY(QString runningTime READ runningTime NOTIFY elapsedChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY renameChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY renameChanged)
    Q_PROPERTY(QString renameError READ renameError NOTIFY renameChanged)
    Q_PROPERTY(QObject* chat READ chatObject NOTIFY changed)
    Q_PROPERTY(bool deriving READ deriving NOTIFY changed)

public:
    // Cards made as the page opens, before its derivation brings them all.
    static constexpr qsizetype openingCards = 48;

    explicit SeriesPageViewModel(QObject* parent = nullptr);
    ~SeriesPageViewModel() override;

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QObject* accountObject() const;
    void setAccountObject(QObject* account);
    void setAccount(Account* account);
    // "series:" or "project:" and the key.
    QString selection() const { return m_selection; }
    void setSelection(const QString& selection);
    void setActions(bool openTasks, bool openBrief);

    std::optional<MeetingSeries> series() const;
    bool exists() const { return m_derived.series != nullptr; }
    bool isProject() const;
    QString key() const;
    QString title() const;

    // Every open to-do of the group's meetings, in extraction order.
    std::vector<ActionItem> open() const;
    // Those whose meeting started more than 30 days before now.
    std::vector<ActionItem> oldOpen() const;
    // The model's brief for a series; none for a project.
    std::optional<MeetingBrief> seriesBrief() const;
    // The model's brief, else one built here from the open to-dos merged.
    MeetingBrief shownBrief() const;

    bool showsOpenBlock() const;
    int openCount() const;
    QString openTitle() const;
    QString countsLine() const;
    int archiveCount() const;
    QString archiveLabel() const;
    QString archiveAction() const;
    bool showsBriefButton() const;
    QString meetingsFact() const;
    QString sinceFact() const;
    QString costFact() const;
    QVariantList cards() const { return m_derived.cards; }
    // A meeting of the group is being recorded (a meeting left without an
    // end by a crash is not running).
    bool hasRunningMeeting() const;
    QString runningID() const;
    QString runningTime() const;

    bool editing() const { return m_newName.has_value(); }
    QString newName() const { return m_newName.value_or(QString()); }
    void setNewName(const QString& name);
    QString renameError() const { return m_renameError.value_or(QString()); }

    SeriesChat* chat() const { return m_chat.get(); }
    QObject* chatObject() const;

    Q_INVOKABLE void beginRename();
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void cancelRename();
    // Dismisses every stale open to-do in one write.
    Q_INVOKABLE void archive();
    // Derives everything again (the stores changed): the changes of one
    // turn of the loop make one derivation, and the page changes when it
    // arrives.
    Q_INVOKABLE void refresh();
    // A derivation was asked for and has not arrived yet.
    bool deriving() const { return m_scheduled || m_derivation.running(); }
    // Derivations started since the page was made.
    quint64 derivations() const { return m_derivation.started(); }
    // Times the group was made from the stores since the page was made.
    int groupBuilds() const { return m_groupBuilds; }
    // A second passed: only the running card's time is redrawn.
    Q_INVOKABLE void tick() { emit elapsedChanged(); }

signals:
    void changed();
    // Only when the cards differ: QML turns the whole list into script
    // objects each time, and a long series has thousands.
    void cardsChanged();
    void elapsedChanged();
    void renameChanged();
    // A derivation's result was taken.
    void derived();

private:
    void rebuildChat();

    // With a thousand meetings, reading the group's to-dos and grouping them
    // takes long: it runs on a worker, from copies made here.
    struct Derived {
        // Shared, not copied: a long series holds thousands of meetings,
        // and the page hands its group to every derivation.
        std::shared_ptr<const MeetingSeries> series;
        std::vector<ActionItem> open;
        std::vector<ActionItem> oldOpen;
        std::optional<MeetingBrief> seriesBrief;
        MeetingBrief shown;
        QVariantList cards;
    };
    struct Input {
        std::shared_ptr<const MeetingSeries> series;
        std::vector<TaskItems::Source> sources;
        std::shared_ptr<TaskItems> kept;
        QString userName;
        bool english = false;
        std::map<QString, ActionStatus> closed;
        QSet<QString> notSame;
        QSet<QString> sameAs;
        QDateTime now;
        std::optional<SeriesContext::BriefInput> brief;
    };
    // Any thread.
    static Derived derive(Input input);
    // The strip's cards, newest first; at most `most`.
    static QVariantList makeCards(const MeetingSeries& group, const QDateTime& now,
                                  qsizetype most = std::numeric_limits<qsizetype>::max());
    void launch();
    void take(Derived derived);
    // The selected group as the stores hold it now.
    std::optional<MeetingSeries> groupFromStores() const;
    Derived m_derived;
    mutable int m_groupBuilds = 0;
    bool m_scheduled = false;
    LatestDerivation<Derived> m_derivation;

    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    QString m_selection;
    bool m_canOpenTasks = false;
    bool m_canOpenBrief = false;
    std::optional<QString> m_newName;
    std::optional<QString> m_renameError;
    std::unique_ptr<SeriesChat> m_chat;
};


} // namespace kavu
