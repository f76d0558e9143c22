#pragma once

#include "insights/ChatAccess.h"
#include "records/MeetingSeries.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kavu {

class Account;
class AppModel;
class MarkdownView;

// The chat about one series or project: it keeps no copy of the
// conversation; every read goes to the chat store, whose pending mark
// outlives the page so a question runs on after it goes.
class SeriesChat : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool confirmClear READ confirmClear WRITE setConfirmClear NOTIFY confirmClearChanged)
    Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions CONSTANT)
    Q_PROPERTY(bool suggestionsEnabled READ suggestionsEnabled NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)

public:
    struct Environment : ChatAccess {
        std::function<void(const QString&, const MeetingSeries&)> ask;
    };

    // `series` is read again on every use: the page's group as it stands,
    // none when there is no group. The group is only read during the call:
    // with a thousand meetings, a copy per read was most of the page's work.
    using SeriesSource = std::function<const MeetingSeries*()>;
    SeriesChat(AppModel& model, SeriesSource series, Environment environment, QObject* parent = nullptr);
    ~SeriesChat() override;

    // "project:" and the key for a project, the series key for a series.
    static QString chatKey(const MeetingSeries& series);
    QString chatKey() const;

    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool confirmClear() const { return m_confirmClear; }
    void setConfirmClear(bool confirm);

    // Each message as drawn: "kind" (question, warning, answer), "id",
    // "text" and, for an answer, "markdown" (its renderer).
    QVariantList messages() const { return m_messages; }
    int messageCount() const;
    bool isWaiting() const;
    QString intro() const;
    QStringList suggestions() const;
    bool suggestionsEnabled() const;
    bool canSend() const;
    bool canClear() const;
    // "" (no notice), "backend" (no backend configured) or "signIn".
    QString notice() const;
    QString placeholder() const;

    // Asks the trimmed text unless it is blank, the chat waits, there is no
    // cloud route or the group has no meetings; empties the draft only when
    // it asks.
    Q_INVOKABLE void send(const QString& text);
    Q_INVOKABLE void clearChat();
    Q_INVOKABLE void refresh();

signals:
    void changed();
    void messagesChanged();
    void draftChanged();
    void confirmClearChanged();

private:
    void updateMessages();

    AppModel& m_model;
    SeriesSource m_series;
    Environment m_environment;
    QString m_draft;
    bool m_confirmClear = false;
    std::map<QString, std::unique_ptr<MarkdownView>> m_answers;
    QVariantList m_messages;
};

} // namespace kavu
