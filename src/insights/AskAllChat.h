#pragma once

#include "insights/ChatAccess.h"
#include "records/ClaudeUsage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

class MeetingStore;
class SeriesChatStore;

// View model of the pane that asks about all meetings at once. What it
// shows is derived from the chat store, the meeting store and the
// environment it was given once per change of any of them, never on a read.
class AskAllChat : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool confirmClear READ confirmClear WRITE setConfirmClear NOTIFY confirmClearChanged)
    Q_PROPERTY(QVariantList messages READ messageItems NOTIFY changed)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions CONSTANT)
    Q_PROPERTY(bool suggestionsEnabled READ suggestionsEnabled NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool showsSignIn READ showsSignIn NOTIFY changed)
    // No way to the cloud and no sign-in to offer: the row that says why
    // and leads to the own key in the settings.
    Q_PROPERTY(bool showsKeyHint READ showsKeyHint NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(QString costLine READ costLine NOTIFY changed)

public:
    // The one conversation over all meetings in the chat store.
    static QString chatKey() { return QStringLiteral("all-meetings:"); }

    // What the pane reads and calls outside the stores; the application
    // model and the account fill it in.
    struct Environment : ChatAccess {
        std::function<bool()> showCosts;
        std::function<QString(const ClaudeUsage&)> formattedCost;
        std::function<void(const QString&)> askAll;
        std::function<void(const QString&, std::optional<double>)> openMeeting;
    };

    struct Chip {
        int number = 0;
        QString meetingID;
        std::optional<double> at;
        QString title;
        QString detail; // "· " date, and " · " moment when there is one
        QString tooltip;
    };

    struct Bubble {
        enum class Kind { question, warning, answer };
        Kind kind = Kind::question;
        QUuid id;
        QString text;
        std::vector<Chip> chips;
    };

    AskAllChat(SeriesChatStore& chats, const MeetingStore& meetings, Environment environment,
               QObject* parent = nullptr);

    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool confirmClear() const { return m_confirmClear; }
    void setConfirmClear(bool confirm);

    std::vector<Bubble> bubbles() const;
    QVariantList messageItems() const { return m_shown.messages; }
    int messageCount() const { return m_shown.messageCount; }
    bool isWaiting() const { return m_shown.waiting; }
    QStringList suggestions() const;
    bool suggestionsEnabled() const { return m_shown.suggestionsEnabled; }
    bool canSend() const;
    bool showsSignIn() const { return m_shown.showsSignIn; }
    bool showsKeyHint() const { return m_shown.showsKeyHint; }
    bool canClear() const { return m_shown.messageCount > 0 && !m_shown.waiting; }
    QString costLine() const { return m_shown.costLine; }
    // Times what is shown was derived.
    int derivations() const { return m_derivations; }

    // Asks the trimmed question unless it is blank, one is in flight or no
    // cloud model can be reached; empties the draft when it asks.
    Q_INVOKABLE void send(const QString& question);
    Q_INVOKABLE void openChip(const QString& meetingID, const QVariant& at);
    // The confirmation's destructive button: only the conversation goes.
    Q_INVOKABLE void clearChat();
    // Called when something outside the stores changed (route, session, settings).
    Q_INVOKABLE void refresh() { update(); }

signals:
    void changed();
    void draftChanged();
    void confirmClearChanged();

private:
    struct Shown {
        QVariantList messages;
        int messageCount = 0;
        bool waiting = false;
        bool suggestionsEnabled = false;
        bool showsSignIn = false;
        bool showsKeyHint = false;
        QString costLine;
    };
    // Derives what is shown again and says so.
    void update();

    Shown m_shown;
    int m_derivations = 0;
    SeriesChatStore& m_chats;
    const MeetingStore& m_meetings;
    Environment m_environment;
    QString m_draft;
    bool m_confirmClear = false;
};

} // namespace kavu
