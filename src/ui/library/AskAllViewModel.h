#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <memory>

namespace kavu {

class Account;
class AppModel;
class AskAllChat;
class MarkdownView;

// Binds the chat over all meetings to the application model and the
// account for its pane: the chat's rules live in AskAllChat, which reads the
// chat store, the pending set, the cloud route and the account on every
// change; this adds the Markdown renderer of each answer.
class AskAllViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccountObject NOTIFY accountChanged)
    Q_PROPERTY(QObject* chat READ chatObject NOTIFY modelChanged)
    Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)

public:
    explicit AskAllViewModel(QObject* parent = nullptr);
    ~AskAllViewModel() override;

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QObject* accountObject() const;
    void setAccountObject(QObject* account);
    void setAccount(Account* account);

    AskAllChat* chat() const { return m_chat.get(); }
    QObject* chatObject() const;

    // The chat's messages as the pane draws them; an answer also carries
    // "markdown", its renderer's view model. Announced only when something
    // drawn changed, so typing in the field rebuilds no bubble.
    QVariantList messages() const { return m_messages; }
    // The renderer of the answer with this message identifier, or null.
    MarkdownView* answerView(const QString& messageID) const;

    // Reads the route and the account again (the pane calls it on showing).
    Q_INVOKABLE void refresh();
    // Kavu's settings at the cloud model's rows, where the own key goes.
    Q_INVOKABLE void openCloudSettings();

signals:
    void modelChanged();
    void accountChanged();
    void messagesChanged();
    // A chip was clicked: the meeting, and the moment in seconds or nothing.
    void openCited(const QString& meetingID, const QVariant& seconds);

private:
    void rebuildChat();
    void updateMessages();

    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    std::unique_ptr<AskAllChat> m_chat;
    std::map<QString, std::unique_ptr<MarkdownView>> m_answers;
    QVariantList m_messages;
};

void registerAskAllQml();

} // namespace kavu
