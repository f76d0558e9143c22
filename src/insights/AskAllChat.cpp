/*
 * Derives what the all-meetings chat pane shows from the chat store, the meeting store and a set
 * of callbacks. A change in either store runs update(), which builds a complete snapshot, swaps it
 * in and emits changed(); most property getters only read that snapshot. The callbacks send no
 * signal, so whoever changes what they report must call refresh(). The draft and the clear
 * confirmation live outside the snapshot and have signals of their own.
 */
#include "AskAllChat.h"

#include "foundation/AppLanguage.h"
#include "insights/MeetingSearch.h"
#include "records/MeetingStore.h"
#include "records/SeriesChatStore.h"

#include <QVariantMap>

namespace kavu {

namespace {

// Calling an empty std::function throws, so a callback that was not filled in counts as "no".
bool ask(const std::function<bool()>& f)
{
    return f && f();
}

} // namespace

// Both stores are held by reference and must outlive this object.
AskAllChat::AskAllChat(SeriesChatStore& chats, const MeetingStore& meetings, Environment environment, QObject* parent)
    : QObject(parent), m_chats(chats), m_meetings(meetings), m_environment(std::move(environment))
{
    connect(&m_chats, &SeriesChatStore::changed, this, &AskAllChat::update);
    connect(&m_meetings, &MeetingStore::meetingsChanged, this, &AskAllChat::update);
    // The first snapshot is taken here, after the environment is in place, so the getters hold
    // real values before any store changes.
    update();
}

void AskAllChat::update()
{
    ++m_derivations;
    // Built aside and moved in at the end, so a getter called during the work still sees the
    // previous snapshot whole.
    Shown shown;
    const QString key = chatKey();
    shown.messageCount = int(m_chats.messages(key).size());
    shown.waiting = m_chats.pending().contains(key);
    const bool reachable = ask(m_environment.cloudReachable);
    shown.suggestionsEnabled = !shown.waiting && reachable;
    // At most one of the two rows shows, and neither while the cloud is reachable. Unreachable,
    // signed out and with a backend gives the sign-in row; unreachable but already signed in gives
    // the key hint, as signing in would not help.
    shown.showsSignIn = !reachable && !ask(m_environment.signedIn) && ask(m_environment.backendConfigured);
    shown.showsKeyHint = !reachable && !shown.showsSignIn;
    if (ask(m_environment.showCosts) && m_environment.formattedCost)
        if (const std::optional<ClaudeUsage> usage = m_chats.usage(key))
            shown.costLine = kavu::tr("Chat: ") + m_environment.formattedCost(*usage);
    for (const Bubble& bubble : bubbles()) {
        QVariantList chips;
        for (const Chip& chip : bubble.chips) {
            chips.append(QVariantMap{{"number", chip.number},
                                     {"meetingID", chip.meetingID},
                                     {"at", chip.at ? QVariant(*chip.at) : QVariant()},
                                     {"title", chip.title},
                                     {"detail", chip.detail},
                                     {"tooltip", chip.tooltip}});
        }
        const char* kind = bubble.kind == Bubble::Kind::question ? "question"
            : bubble.kind == Bubble::Kind::warning                ? "warning"
                                                                  : "answer";
        shown.messages.append(QVariantMap{{"kind", QString::fromLatin1(kind)},
                                          {"id", bubble.id.toString(QUuid::WithoutBraces)},
                                          {"text", bubble.text},
                                          {"chips", chips}});
    }
    m_shown = std::move(shown);
    emit changed();
}

void AskAllChat::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
    emit changed(); // the send button follows the draft
}

void AskAllChat::setConfirmClear(bool confirm)
{
    if (confirm == m_confirmClear)
        return;
    m_confirmClear = confirm;
    emit confirmClearChanged();
}

std::vector<AskAllChat::Bubble> AskAllChat::bubbles() const
{
    // Collected once for all messages, because each answer's links are limited to meetings that
    // still exist.
    QSet<QString> known;
    for (const Meeting& meeting : m_meetings.meetings())
        known.insert(meeting.id);
    const QLocale locale = AppLanguage::locale();

    std::vector<Bubble> out;
    for (const ChatMessage& message : m_chats.messages(chatKey())) {
        Bubble bubble;
        bubble.id = message.id;
        if (message.role == ChatMessage::Role::user) {
            bubble.kind = Bubble::Kind::question;
            bubble.text = message.text;
        } else if (message.isError) {
            // Drawn as a warning, never through Markdown.
            bubble.kind = Bubble::Kind::warning;
            bubble.text = message.text;
        } else {
            bubble.kind = Bubble::Kind::answer;
            // A meeting deleted since the answer is never linked.
            QSet<QString> allowed = known;
            // An answer that recorded its sources may link only to those among them that still
            // exist. One without a record may link to any existing meeting, while an empty record
            // allows none.
            if (message.sources)
                allowed = QSet<QString>(message.sources->begin(), message.sources->end()).intersect(known);
            const MeetingSearch::Cited cited = MeetingSearch::citations(message.text, allowed);
            bubble.text = cited.text;
            for (size_t i = 0; i < cited.sources.size(); ++i) {
                const MeetingSearch::Citation& citation = cited.sources[i];
                const std::optional<Meeting> meeting = m_meetings.meeting(citation.meetingID);
                if (!meeting)
                    continue;
                Chip chip;
                // The number is the place in the cited list, not a count of chips. If the second
                // of three sources is skipped, the chips read 1 and 3.
                chip.number = int(i) + 1;
                chip.meetingID = citation.meetingID;
                chip.at = citation.at;
                chip.title = meeting->shownTitle();
                chip.detail = QStringLiteral("· ")
                    + locale.toString(meeting->startedAt.toLocalTime(), QStringLiteral("ddd d MMM"));
                if (citation.at)
                    chip.detail += QStringLiteral(" · ") + Meeting::timestamp(*citation.at);
                chip.tooltip = citation.at ? kavu::tr("Abrir en este momento de la transcripción") : kavu::tr("Abrir esta reunión");
                bubble.chips.push_back(std::move(chip));
            }
        }
        out.push_back(std::move(bubble));
    }
    return out;
}

QStringList AskAllChat::suggestions() const
{
    return {kavu::tr("¿Qué me pidieron esta semana?"), kavu::tr("¿Qué decidimos el mes pasado?"),
            kavu::tr("¿Qué tengo pendiente con cada persona?")};
}

bool AskAllChat::canSend() const
{
    // Blank drafts are refused here; waiting and reachability come through the snapshot's flag.
    return !m_draft.trimmed().isEmpty() && suggestionsEnabled();
}

void AskAllChat::send(const QString& question)
{
    const QString trimmed = question.trimmed();
    // Reachability is asked anew instead of read from the snapshot, since it can change without a
    // signal.
    if (trimmed.isEmpty() || isWaiting() || !ask(m_environment.cloudReachable))
        return;
    // The trimmed copy was taken above, so emptying the draft first does not touch the question
    // passed on.
    setDraft(QString());
    if (m_environment.askAll)
        m_environment.askAll(trimmed);
}

void AskAllChat::openChip(const QString& meetingID, const QVariant& at)
{
    if (!m_environment.openMeeting)
        return;
    std::optional<double> moment;
    if (at.isValid() && !at.isNull())
        moment = at.toDouble();
    m_environment.openMeeting(meetingID, moment);
}

void AskAllChat::clearChat()
{
    m_chats.clear(chatKey());
    // Closes the confirmation too, so it does not stay open over an emptied chat.
    setConfirmClear(false);
}

} // namespace kavu
