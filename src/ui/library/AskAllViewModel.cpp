/*
 * Keeps the pane's message list in step with the chat. Giving a new model discards the chat and
 * builds another, while a new account or a changed cost setting only has the existing chat refresh
 * itself. Whatever the chat announces ends in updateMessages, which copies its items, adds a
 * renderer to each answer and emits only if the list differs. Renderers are kept by message
 * identifier in m_answers, so they outlive single updates.
 */
#include "AskAllViewModel.h"

#include "backend/Account.h"
#include "insights/AskAllChat.h"
#include "model/AppModel.h"
#include "shell/LibraryWindow.h"
#include "summaries/CloudUsage.h"
#include "ui/library/FlowRow.h"
#include "ui/library/MarkdownView.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QSet>
#include <QVariantMap>

namespace kavu {

AskAllViewModel::AskAllViewModel(QObject* parent) : QObject(parent) {}

// Defined here, where AskAllChat and MarkdownView are complete: the header only forward-declares
// them, and unique_ptr needs the full type to delete.
AskAllViewModel::~AskAllViewModel() = default;

QObject* AskAllViewModel::modelObject() const
{
    return m_model.data();
}

void AskAllViewModel::setModelObject(QObject* model)
{
    // An object of another type casts to null, so it clears the model just as null does.
    setModel(qobject_cast<AppModel*>(model));
}

void AskAllViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    // This also removes the destroyed handler below; left in place, the old model's end would
    // reset the chat built for the new one.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &AppModel::showCostsChanged, this, &AskAllViewModel::refresh);
        // The chat reads the model's stores; it goes with them.
        connect(model, &QObject::destroyed, this, [this] {
            m_chat.reset();
            updateMessages();
            emit modelChanged();
        });
    }
    // The chat property shares modelChanged, so the new chat must exist before the signal makes
    // bindings read it again.
    rebuildChat();
    emit modelChanged();
}

QObject* AskAllViewModel::accountObject() const
{
    return m_account.data();
}

void AskAllViewModel::setAccountObject(QObject* account)
{
    setAccount(qobject_cast<Account*>(account));
}

void AskAllViewModel::setAccount(Account* account)
{
    if (account == m_account)
        return;
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    if (account)
        connect(account, &Account::sessionChanged, this, &AskAllViewModel::refresh);
    emit accountChanged();
    // No rebuild is needed: the chat asks for the account through a callback that reads m_account
    // at each call.
    refresh();
}

QObject* AskAllViewModel::chatObject() const
{
    return m_chat.get();
}

void AskAllViewModel::rebuildChat()
{
    m_chat.reset();
    if (m_model) {
        // The closures below hold guarded pointers, so a call made after the model or this object
        // went finds null instead of a dangling address.
        QPointer<AppModel> model(m_model);
        QPointer<AskAllViewModel> self(this);
        AskAllChat::Environment environment;
        // The account the pane was given, else the cloud client's.
        static_cast<ChatAccess&>(environment) =
            ChatAccess::of([self]() -> Account* { return self ? self->m_account.data() : nullptr; });
        environment.showCosts = [model] { return model && model->showCosts(); };
        environment.formattedCost = [](const ClaudeUsage& usage) { return formattedCost(usage); };
        environment.askAll = [model](const QString& question) {
            if (!model)
                return;
            // Awaited on the main thread; what it brings reaches the pane
            // through the chat store.
            [](QPointer<AppModel> model, QString question) -> QCoro::Task<void> {
                // Model and question arrive as parameters because those are copied into the
                // coroutine's frame. Captures would live in the temporary lambda, which is gone
                // once the statement ends, while the coroutine may still be suspended.
                if (model)
                    co_await model->askAll(std::move(question));
            }(model, question);
        };
        environment.openMeeting = [self](const QString& id, std::optional<double> at) {
            // A missing moment becomes an invalid QVariant, so a citation at 0 seconds stays
            // distinct from one without a moment.
            if (self)
                emit self->openCited(id, at ? QVariant(*at) : QVariant());
        };
        m_chat = std::make_unique<AskAllChat>(m_model->seriesChats(), m_model->store(), std::move(environment));
        connect(m_chat.get(), &AskAllChat::changed, this, &AskAllViewModel::updateMessages);
    }
    // Reads the new chat's first state, or empties the list when there is no model.
    updateMessages();
}

void AskAllViewModel::updateMessages()
{
    QVariantList items = m_chat ? m_chat->messageItems() : QVariantList{};
    QSet<QString> answers;
    for (QVariant& item : items) {
        QVariantMap map = item.toMap();
        if (map.value(QStringLiteral("kind")).toString() != u"answer")
            continue;
        const QString id = map.value(QStringLiteral("id")).toString();
        answers.insert(id);
        // Looking up a new identifier inserts an empty entry, filled just below. A known one keeps
        // its renderer, so the pointer in the map stays equal and the comparison with m_messages
        // is not upset by it.
        std::unique_ptr<MarkdownView>& view = m_answers[id];
        if (!view) {
            // Text only: no meeting, no moments, no highlight, no current line.
            view = std::make_unique<MarkdownView>(nullptr, nullptr, nullptr);
            // m_answers owns the renderer; this mark keeps QML's garbage collector from deleting
            // it too.
            QQmlEngine::setObjectOwnership(view.get(), QQmlEngine::CppOwnership);
        }
        view->setMarkdown(map.value(QStringLiteral("text")).toString());
        map.insert(QStringLiteral("markdown"), QVariant::fromValue<QObject*>(view.get()));
        item = map;
    }
    // Renderers of answers that went are deleted only after the pane has
    // dropped the bubbles that draw them.
    std::vector<MarkdownView*> gone;
    for (auto it = m_answers.begin(); it != m_answers.end();) {
        if (answers.contains(it->first)) {
            ++it;
            continue;
        }
        // Released first, since erasing an entry that still owned its renderer would delete it on
        // the spot.
        gone.push_back(it->second.release());
        it = m_answers.erase(it);
    }
    if (items != m_messages) {
        // Stored before the signal, so that a handler calling messages() gets the new list.
        m_messages = std::move(items);
        emit messagesChanged();
    }
    for (MarkdownView* view : gone)
        view->deleteLater();
}

MarkdownView* AskAllViewModel::answerView(const QString& messageID) const
{
    const auto it = m_answers.find(messageID);
    return it == m_answers.end() ? nullptr : it->second.get();
}

void AskAllViewModel::refresh()
{
    if (m_chat)
        m_chat->refresh();
}

void registerAskAllQml()
{
    // The initialiser of a local static runs once, so later calls register nothing again.
    static const bool registered = [] {
        qmlRegisterType<AskAllViewModel>("Kavu.Library", 1, 0, "AskAllViewModel");
        registerFlowRowType();
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/library/AskAllView.qml")), "Kavu.Library", 1, 0, "AskAllView");
        return true;
    }();
    (void)registered;
}

void AskAllViewModel::openCloudSettings()
{
    LibraryWindow::showSettings(QStringLiteral("advanced"));
}

} // namespace kavu
