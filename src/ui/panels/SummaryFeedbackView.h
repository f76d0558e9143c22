#pragma once

#include "foundation/Clock.h"
#include "records/SummaryFeedback.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace kavu {

class MeetingStore;

// The rating line above a meeting's minutes: the thanks or the question, two
// thumbs following the stored rating, and the form of the rating being
// written. It stores nothing itself: "Enviar" hands the draft to the save
// action (the application model's saveFeedback).
class SummaryFeedbackView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(bool goodSelected READ goodSelected NOTIFY changed)
    Q_PROPERTY(bool badSelected READ badSelected NOTIFY changed)
    Q_PROPERTY(QString formRating READ formRating NOTIFY changed)
    Q_PROPERTY(QString formHeading READ formHeading NOTIFY changed)
    Q_PROPERTY(QString commentPlaceholder READ commentPlaceholder NOTIFY changed)
    Q_PROPERTY(QVariantList issueRows READ issueRows NOTIFY changed)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)

public:
    using SaveFeedback = std::function<void(const SummaryFeedback& feedback, const QString& meetingID)>;

    SummaryFeedbackView(MeetingStore& store, QString meetingID, SaveFeedback save,
                        const Clock& clock = Clock::system(), QObject* parent = nullptr);

    QString prompt() const;
    bool goodSelected() const { return selected(SummaryFeedback::Rating::good); }
    bool badSelected() const { return selected(SummaryFeedback::Rating::bad); }
    bool selected(SummaryFeedback::Rating rating) const;

    const std::optional<SummaryFeedback>& draft() const { return m_draft; }
    // "good", "bad", or empty while no form is open.
    QString formRating() const;
    QString formHeading() const;
    QString commentPlaceholder() const;
    // For a bad rating: each problem kind with its title and whether ticked.
    QVariantList issueRows() const;
    QString comment() const { return m_draft ? m_draft->comment : QString(); }
    void setComment(const QString& comment);

    // A thumb: a fresh draft, pre-filled from the stored rating of that kind.
    Q_INVOKABLE void press(const QString& rating);
    void press(SummaryFeedback::Rating rating);
    Q_INVOKABLE void setIssue(int index, bool on);
    void setIssue(SummaryFeedback::Issue issue, bool on);
    // "Cancelar" and a popover dismissed by the user: the edits are dropped.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void send();

signals:
    void changed();

private:
    void readStored();

    QPointer<MeetingStore> m_store;
    QString m_meetingID;
    SaveFeedback m_save;
    const Clock& m_clock;
    std::optional<SummaryFeedback> m_stored;
    std::optional<SummaryFeedback> m_draft;
};

} // namespace kavu
