/*
 * Serves the chat about one group by looking the group up through the source function and asking
 * the chat store under that group's key. A change in the store runs refresh, which rebuilds the
 * drawn messages and then announces the values computed from them. A question leaves through the
 * environment's ask function, and whatever the store records for it comes back by the same
 * refresh. The draft, the clear confirmation and the answers' renderers are the only page state
 * held here.
 */
#include "SeriesChat.h"

#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "records/SeriesChatStore.h"
#include "ui/library/MarkdownView.h"

#include <QQmlEngine>
#include <QSet>
#include <QUuid>
#include <QVariantMap>

namespace kavu {

namespace {

// An unset function counts as "no"; calling an empty std::function would throw.
bool ask(const std::function<bool()>& f)
{
    return f && f();
}

} // namespace

SeriesChat::SeriesChat(AppModel& model, SeriesSource series, Environment environment, QObject* parent)
    : QObject(parent), m_model(model), m_series(std::move(series)), m_environment(std::move(environment))
{
    connect(&m_model.seriesChats(), &SeriesChatStore::changed, this, &SeriesChat::refresh);
    // Fills the list once by hand, since the connection above reports later changes only.
    updateMessages();
}

// Defined here because the map's unique_ptr needs the complete MarkdownView, which the header only
// declares.
SeriesChat::~SeriesChat() = default;

// The prefix keeps a project and a series with equal keys apart: key "atlas" gives "project:atlas"
// for the project and "atlas" for the series.
QString SeriesChat::chatKey(const MeetingSeries& series)
{
    return series.kind == MeetingSeries::Kind::project ? QStringLiteral("project:") + series.key : series.key;
}

// An empty key means there is no group; callers test for it before they touch the store.
QString SeriesChat::chatKey() const
{
    const MeetingSeries* series = m_series ? m_series() : nullptr;
    return series ? chatKey(*series) : QString();
}

void SeriesChat::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
    emit changed(); // the send button follows the draft
}

void SeriesChat::setConfirmClear(bool confirm)
{
    if (confirm == m_confirmClear)
        return;
    m_confirmClear = confirm;
    emit confirmClearChanged();
}

// Counts what the store holds now, warnings included, so it does not depend on m_messages being up
// to date.
int SeriesChat::messageCount() const
{
    const QString key = chatKey();
    return key.isEmpty() ? 0 : int(m_model.seriesChats().messages(key).size());
}

bool SeriesChat::isWaiting() const
{
    const QString key = chatKey();
    return !key.isEmpty() && m_model.seriesChats().pending().contains(key);
}

QString SeriesChat::intro() const
{
    const MeetingSeries* series = m_series ? m_series() : nullptr;
    if (series && series->kind == MeetingSeries::Kind::project)
        return kavu::tr("Pregunta lo que quieras sobre las reuniones de este proyecto.");
    return kavu::tr("Pregunta lo que quieras sobre las reuniones de esta serie.");
}

QStringList SeriesChat::suggestions() const
{
    return {kavu::tr("¿Qué quedó pendiente y de quién?"), kavu::tr("¿Cómo han cambiado los temas de una reunión a otra?"),
            kavu::tr("¿Qué decidimos hasta ahora?")};
}

bool SeriesChat::suggestionsEnabled() const
{
    return !isWaiting() && ask(m_environment.cloudReachable);
}

bool SeriesChat::canSend() const
{
    return !m_draft.trimmed().isEmpty() && suggestionsEnabled();
}

bool SeriesChat::canClear() const
{
    return messageCount() > 0 && !isWaiting();
}

// Either a session or a reachable cloud route silences the notice. With neither, a configured
// backend leads to "signIn" and an unconfigured one to "backend".
QString SeriesChat::notice() const
{
    if (ask(m_environment.signedIn) || ask(m_environment.cloudReachable))
        return {};
    return ask(m_environment.backendConfigured) ? QStringLiteral("signIn") : QStringLiteral("backend");
}

QString SeriesChat::placeholder() const
{
    const MeetingSeries* series = m_series ? m_series() : nullptr;
    return kavu::tr("Pregunta sobre %1…").arg(series ? series->title : QString());
}

void SeriesChat::send(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isWaiting() || !ask(m_environment.cloudReachable))
        return;
    // The model asks nothing for a group without meetings; the typed text
    // stays rather than vanish unasked.
    const MeetingSeries* series = m_series ? m_series() : nullptr;
    if (!series || series->meetings.empty())
        return;
    // Kept whole: clearing the draft redraws the page, which may derive again.
    const MeetingSeries asked = *series;
    // The whole draft goes, even when the text asked was not taken from it.
    setDraft(QString());
    if (m_environment.ask)
        m_environment.ask(trimmed, asked);
}

void SeriesChat::clearChat()
{
    const QString key = chatKey();
    if (!key.isEmpty())
        m_model.seriesChats().clear(key);
    setConfirmClear(false);
}

// The list is rebuilt before the signal, so whoever reacts to changed already reads the new
// messages.
void SeriesChat::refresh()
{
    updateMessages();
    emit changed();
}

// Builds the list anew but keeps one renderer per answer ID, so an answer that stays keeps its
// object. Without a group the list is empty and every renderer is let go.
void SeriesChat::updateMessages()
{
    const QString key = chatKey();
    QVariantList items;
    QSet<QString> answers;
    if (!key.isEmpty()) {
        for (const ChatMessage& message : m_model.seriesChats().messages(key)) {
            const QString id = message.id.toString(QUuid::WithoutBraces);
            // The role is tested first: isError matters only for messages that are not the user's.
            const char* kind = message.role == ChatMessage::Role::user ? "question"
                : message.isError                                      ? "warning"
                                                                       : "answer";
            QVariantMap item{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("text"), message.text}};
            if (message.role == ChatMessage::Role::assistant && !message.isError) {
                answers.insert(id);
                std::unique_ptr<MarkdownView>& view = m_answers[id];
                if (!view) {
                    // Text only: no meeting, so no to-do boxes and no jumps.
                    view = std::make_unique<MarkdownView>(nullptr, nullptr, nullptr);
                    // The map owns the renderer, so the QML engine must not collect it.
                    QQmlEngine::setObjectOwnership(view.get(), QQmlEngine::CppOwnership);
                }
                view->setMarkdown(message.text);
                item.insert(QStringLiteral("markdown"), QVariant::fromValue<QObject*>(view.get()));
            }
            items.append(item);
        }
    }
    // Renderers of answers that went are deleted after the pane dropped them.
    std::vector<MarkdownView*> gone;
    // Ownership passes from the map to `gone` before the entry is erased; erase gives the next
    // valid iterator.
    for (auto it = m_answers.begin(); it != m_answers.end();) {
        if (answers.contains(it->first)) {
            ++it;
            continue;
        }
        gone.push_back(it->second.release());
        it = m_answers.erase(it);
    }
    // The signal comes before the deletions below, so that the pane can let go of the old
    // renderers while they still exist.
    if (items != m_messages) {
        m_messages = std::move(items);
        emit messagesChanged();
    }
    for (MarkdownView* view : gone)
        view->deleteLater();
}

} // namespace kavu
