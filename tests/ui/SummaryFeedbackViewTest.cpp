// The summary rating line: thumbs follow the stored rating, the form's draft
// keeps the order of ticked kinds, and only "Enviar" hands a rating on.
#include "QmlHarness.h"
#include "ui/panels/SummaryFeedbackView.h"

#include "records/MeetingStore.h"

#include <QQuickItem>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;
using Issue = SummaryFeedback::Issue;
using Rating = SummaryFeedback::Rating;

namespace {

// Drives a SummaryFeedbackView over a real MeetingStore in a temporary folder, first by its
// methods and at the end through its QML. A press opens a draft, setIssue and setComment change
// it, and send hands the finished feedback to the fixture's callback. That callback notes it in
// `sent` and saves it on the meeting, so a later press or prompt finds a stored rating. The store
// and the view share one clock that moves only when a test advances it, so dates can be compared
// exactly.
class SummaryFeedbackViewTest : public ::testing::Test {
protected:
    SummaryFeedbackViewTest()
        : clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::UTC)), store(dir.path(), clock)
    {
        auto created = store.create(u"Meet"_s);
        EXPECT_TRUE(created.has_value());
        meeting = *created;
        meeting.summary = u"## Resumen\n- algo\n"_s;
        meeting.summaryModel = u"model-a"_s;
        store.save(meeting);
        view = std::make_unique<SummaryFeedbackView>(store, meeting.id,
            [this](const SummaryFeedback& feedback, const QString& id) {
                sent.push_back({feedback, id});
                // What the application model's save does to the meeting.
                if (auto m = store.meeting(id)) {
                    // The meeting is read afresh from the store, not taken from the fixture's
                    // `meeting`, so a change saved while the form was open, such as a reset
                    // summaryModel, is not written over.
                    m->summaryFeedback = feedback;
                    store.save(*m);
                }
            }, clock);
    }

    // The order of these members matters: the store is built from dir and clock, and the view,
    // declared last, is destroyed first, while the store it was given still exists.
    QTemporaryDir dir;
    FixedClock clock;
    MeetingStore store;
    Meeting meeting;
    std::vector<std::pair<SummaryFeedback, QString>> sent;
    std::unique_ptr<SummaryFeedbackView> view;
};

} // namespace

TEST_F(SummaryFeedbackViewTest, IssuesAreSentInTheOrderLastTicked)
{
    EXPECT_EQ(view->prompt(), u"¿Te sirvió este resumen?"_s);
    view->press(Rating::bad);
    EXPECT_EQ(view->formHeading(), u"¿Qué falló?"_s);
    EXPECT_EQ(view->issueRows().size(), 6);
    // The draft's list goes [tooLong], [tooLong, missingItem], [missingItem], [missingItem,
    // tooLong]: unticking removes a kind and ticking it again puts it at the end.
    view->setIssue(Issue::tooLong, true);
    view->setIssue(Issue::missingItem, true);
    view->setIssue(Issue::tooLong, false);
    view->setIssue(Issue::tooLong, true);
    view->setComment(u"Muy largo"_s);
    // The press was at 10:00:00 and the sending is at 10:01:30, so a date taken when the form
    // opened would fail below.
    clock.advance(90);
    view->send();

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, meeting.id);
    const SummaryFeedback& feedback = sent[0].first;
    EXPECT_EQ(feedback.rating, Rating::bad);
    EXPECT_EQ(feedback.issues, (std::vector<Issue>{Issue::missingItem, Issue::tooLong}));
    EXPECT_EQ(feedback.comment, u"Muy largo"_s);
    EXPECT_EQ(feedback.date, clock.now()); // the moment of sending, not of opening
    EXPECT_EQ(feedback.model, std::optional<QString>(u"model-a"_s));
    EXPECT_FALSE(view->draft().has_value());
    EXPECT_EQ(view->prompt(), u"Gracias, lo revisaremos"_s);
    EXPECT_TRUE(view->badSelected());
    EXPECT_FALSE(view->goodSelected());
}

TEST_F(SummaryFeedbackViewTest, CancelAndDismissSendNothing)
{
    view->press(Rating::good);
    EXPECT_TRUE(view->issueRows().isEmpty()); // a good form has no kinds
    EXPECT_EQ(view->formHeading(), u"¿Qué estuvo bien?"_s);
    EXPECT_EQ(view->commentPlaceholder(), u"Comentario (opcional)"_s);
    view->setComment(u"bien"_s);
    view->cancel();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(store.meeting(meeting.id)->summaryFeedback.has_value());
    EXPECT_EQ(view->prompt(), u"¿Te sirvió este resumen?"_s);
    // With the draft gone, send must return without calling the callback.
    view->send(); // no form open
    EXPECT_TRUE(sent.empty());
}

TEST_F(SummaryFeedbackViewTest, ThumbsPrefillOnlyTheirOwnStoredRating)
{
    view->press(Rating::good);
    view->setComment(u"útil"_s);
    view->send();
    EXPECT_EQ(view->prompt(), u"Gracias, te sirvió"_s);

    // The other thumb opens an empty form; cancelling keeps the thanks.
    view->press(Rating::bad);
    EXPECT_EQ(view->formHeading(), u"¿Qué falló?"_s);
    EXPECT_EQ(view->commentPlaceholder(), u"Cuéntanos qué pasó (opcional)"_s);
    // The stored "útil" belongs to the good rating and must not show up in the form for a bad one.
    EXPECT_TRUE(view->comment().isEmpty());
    EXPECT_TRUE(view->draft()->issues.empty());
    view->cancel();
    EXPECT_EQ(view->prompt(), u"Gracias, te sirvió"_s);
    EXPECT_TRUE(view->goodSelected());

    // The same thumb pre-fills; sending replaces with a new date.
    clock.advance(60);
    view->press(Rating::good);
    EXPECT_EQ(view->comment(), u"útil"_s);
    // The clock moves once before the press and once after it, so a date kept from the first
    // sending would be 65 seconds behind and one taken at the press 5 seconds behind.
    clock.advance(5);
    view->send();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(store.meeting(meeting.id)->summaryFeedback->date, clock.now());
}

TEST_F(SummaryFeedbackViewTest, ModelIsTheOneAtThePressAndNoneWithoutOne)
{
    view->press(Rating::bad);
    // The model is removed from the stored meeting while the form is open; the draft must still
    // carry the "model-a" it took at the press.
    Meeting changed = *store.meeting(meeting.id);
    changed.summaryModel.reset();
    store.save(changed);
    view->send();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first.model, std::optional<QString>(u"model-a"_s));
    // By now the meeting has a stored bad rating with "model-a" but no summaryModel. The form is
    // pre-filled from that rating, yet the model has to come from the meeting, so it is none.
    view->press(Rating::bad);
    view->send();
    EXPECT_FALSE(sent[1].first.model.has_value());
}

TEST_F(SummaryFeedbackViewTest, QmlFormOpensTicksAndSends)
{
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(u"qrc:/kavu/panels/SummaryFeedbackView.qml"_s,
                             {{u"view"_s, QVariant::fromValue<QObject*>(view.get())}}, 420))
        << harness.warnings().join(u'\n').toStdString();
    harness.grab(u"feedback-line"_s);
    harness.click(harness.find(u"thumb-bad"_s));
    EXPECT_EQ(view->formRating(), u"bad"_s);
    // The larger window gives the popover room before its items are clicked, and settle lets the
    // new layout take effect before the grab.
    harness.window()->resize(420, 520);
    harness.settle();
    harness.grab(u"feedback-bad-form"_s);

    // The popover lives in the window's overlay, outside the line's items.
    QQuickItem* overlay = harness.window()->contentItem();
    // These clicks repeat the first test's ticking: tooLong on, missingItem on, tooLong off,
    // tooLong on again.
    harness.click(harness.find(u"issue-tooLong"_s, overlay));
    harness.click(harness.find(u"issue-missingItem"_s, overlay));
    harness.click(harness.find(u"issue-tooLong"_s, overlay));
    harness.click(harness.find(u"issue-tooLong"_s, overlay));
    harness.click(harness.find(u"send"_s, overlay));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first.issues, (std::vector<Issue>{Issue::missingItem, Issue::tooLong}));
    EXPECT_TRUE(view->formRating().isEmpty());
    // Read from the QML item and not from the view model, so this also proves that the binding is
    // updated after sending.
    EXPECT_EQ(harness.find(u"prompt"_s)->property("text").toString(), u"Gracias, lo revisaremos"_s);
    harness.grab(u"feedback-sent"_s);

    // A popover closed by Escape stores and sends nothing.
    harness.click(harness.find(u"thumb-good"_s));
    EXPECT_EQ(view->formRating(), u"good"_s);
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    harness.settle();
    // An empty rating shows that closing the popover also dropped the view model's draft, and did
    // not merely hide the form.
    EXPECT_TRUE(view->formRating().isEmpty());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
