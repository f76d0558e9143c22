// Every page's view model derives its state once per change of the stores,
// however often QML reads its properties: each page over one real
// application model reads all its properties several times, sees a change
// the stores make without telling anyone (a property that shows it read the
// stores itself), then the change announced (one derivation, and the page
// shows it). The brief and the series page build their brief on a worker.
// A selection change in the library builds no rows: it lists or drops only
// the group shown for being selected.
#include "PanelPagesFixture.h"

#include "records/SeriesChatStore.h"
#include "support/PublishedProperties.h"
#include "records/TaskStore.h"
#include "ui/library/AskAllViewModel.h"
#include "ui/library/LibraryViewModel.h"
#include "ui/library/MeetingPageViewModel.h"
#include "ui/library/MeetingTipsViewModel.h"
#include "ui/panels/AddedTasksSection.h"
#include "ui/panels/MeetingBriefViewModel.h"
#include "ui/panels/SeriesPageViewModel.h"
#include "ui/panels/SummaryFeedbackView.h"
#include "ui/panels/SummaryTabViewModel.h"
#include "ui/tasks/TasksViewModel.h"

#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QSignalBlocker>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

// Every property the page publishes, read as QML reads it.
QVariantMap readAll(const QObject& page)
{
    QVariantMap values = publishedProperties(page);
    // The to-do list's lines are a list model: everything it draws.
    if (const auto* list = qobject_cast<const TasksViewModel*>(&page))
        values.insert(u"page"_s, list->page());
    return values;
}

// Builds minutes in Markdown whose to-dos stand under their own heading: one line "- [ ] Revisar —
// Yo" gives "## Resumen", "Bien.", a blank line, "## Tareas" and then that line. The lines are
// joined as they come, so each must already carry its "- [ ]" mark.
QString tasks(const QStringList& lines)
{
    return u"## Resumen\nBien.\n\n## Tareas\n"_s + lines.join(u'\n');
}

// Three meetings of one series over a real model, plus counters fed by the model's grouping step.
// The helpers split a change in two, the write and the signal, so that a test can look at a page
// between them.
class DerivesOncePerChangeTest : public PanelPagesFixture {
protected:
    void SetUp() override
    {
        PanelPagesFixture::SetUp();
        // The model again, with a grouping of to-dos that counts its runs and
        // where they ran.
        model.reset();
        auto env = environment();
        // The lambda writes to the fixture's counters from whichever thread the model runs it on,
        // which is why they are atomic. It still returns the real grouping, so the pages show true
        // results and only the counting is added.
        env.briefMerger = [this](const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                 const QSet<QString>& sameAs) {
            ++merges;
            // The application object lives in the main thread, so its thread stands for the
            // interface's.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++mergesOnMain;
            // On Linux a nice value belongs to a thread, hence the thread's own id. A higher value
            // means a lower priority, so a run at or below the interface's value was not put
            // behind it.
            if (getpriority(PRIO_PROCESS, id_t(gettid())) <= interfaceNice)
                ++mergesBesideTheInterface;
            return MeetingBrief::merged(items, notSame, sameAs);
        };
        model = std::make_unique<TestableAppModel>(std::move(env));
        // Five to-do lines in all, but "Enviar informe — Ana" stands in each of the three meetings
        // and is grouped into one. That leaves three open to-dos, the number the series page is
        // checked for further down.
        addMeeting(u"m1"_s, 14, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s, u"- [ ] Revisar — Yo"_s}));
        addMeeting(u"m2"_s, 7, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s}));
        addMeeting(u"m3"_s, 1, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s, u"- [ ] Llamar al banco"_s}));
        // The same meetings also form a project, so the group page can be tried with both kinds of
        // selection over the same to-dos.
        for (const QString& id : {u"m1"_s, u"m2"_s, u"m3"_s})
            model->addProject(u"Ventas"_s, id, false);
    }

    // A change the task store makes without telling: what a page shows of
    // it before it is announced, it read from the store on its own.
    void markSilently(const QString& meetingID, const QString& text)
    {
        // Blocks every signal of the task store until the function returns. The write stays, and
        // lifting the block doesn't send the lost signal later: pages hear of it only through
        // announce().
        const QSignalBlocker blocker(&model->tasks());
        model->tasks().set(ActionStatus::done, ActionItem::taskKey(meetingID, text));
    }
    void announce() { emit model->tasks().changed(); }

    // One row of the tables below. It hides the page's type behind QObject, so one loop can drive
    // view models that name their counter and their pending flag differently.
    struct Page {
        const char* name;
        std::function<std::unique_ptr<QObject>()> make;
        std::function<bool(const QObject&)> deriving;
        std::function<quint64(const QObject&)> derivations;
    };

    // Runs the event loop while waiting, which lets a worker's result reach the page. Returns at
    // once if nothing is pending, and false after 30 seconds.
    bool settled(const Page& page, const QObject& made)
    {
        return QTest::qWaitFor([&] { return !page.deriving(made); }, 30000);
    }

    std::atomic<int> merges = 0;
    std::atomic<int> mergesOnMain = 0;
    // Work for the pages runs below the interface thread's priority.
    const int interfaceNice = getpriority(PRIO_PROCESS, id_t(gettid()));
    std::atomic<int> mergesBesideTheInterface = 0;
};

// The cast's result is used unchecked, so the type named must be the one the page was made with:
// in a table row, make and both lambdas have to agree.
template <typename ViewModel>
const ViewModel& as(const QObject& page)
{
    return *qobject_cast<const ViewModel*>(&page);
}

TEST_F(DerivesOncePerChangeTest, EveryPageDerivesOncePerChangeHoweverOftenItIsRead)
{
    const auto brief = [this] {
        auto page = std::make_unique<MeetingBriefViewModel>();
        page->setInsightFetch({});
        page->setModel(model.get());
        page->setSeriesKey(u"semanal"_s);
        // Set by name through the meta-object, the way QML would set it.
        page->setProperty("canOpenSeries", true);
        return std::unique_ptr<QObject>(std::move(page));
    };
    // Gives back a maker, not a page. The selection is captured by value because the maker runs
    // later, in the loop, when this call's argument is gone.
    const auto group = [this](const QString& selection) {
        return [this, selection] {
            auto page = std::make_unique<SeriesPageViewModel>();
            page->setModel(model.get());
            page->setSelection(selection);
            page->setActions(true, true);
            return std::unique_ptr<QObject>(std::move(page));
        };
    };
    const auto todoList = [this] {
        auto page = std::make_unique<TasksViewModel>();
        page->setModel(model.get());
        page->start(u"tasks"_s, QString());
        page->setOnlyMine(false);
        return std::unique_ptr<QObject>(std::move(page));
    };
    const auto library = [this] {
        auto page = std::make_unique<LibraryViewModel>();
        page->setModel(model.get());
        return std::unique_ptr<QObject>(std::move(page));
    };
    const Page pages[] = {
        {"brief", brief, [](const QObject& p) { return as<MeetingBriefViewModel>(p).deriving(); },
         [](const QObject& p) { return as<MeetingBriefViewModel>(p).derivations(); }},
        {"series", group(u"series:semanal"_s), [](const QObject& p) { return as<SeriesPageViewModel>(p).deriving(); },
         [](const QObject& p) { return as<SeriesPageViewModel>(p).derivations(); }},
        {"project", group(u"project:ventas"_s), [](const QObject& p) { return as<SeriesPageViewModel>(p).deriving(); },
         [](const QObject& p) { return as<SeriesPageViewModel>(p).derivations(); }},
        {"to-do list", todoList, [](const QObject& p) { return as<TasksViewModel>(p).deriving(); },
         [](const QObject& p) { return quint64(as<TasksViewModel>(p).recomputeCount()); }},
        {"library", library, [](const QObject& p) { return as<LibraryViewModel>(p).refreshPending(); },
         [](const QObject& p) { return quint64(as<LibraryViewModel>(p).rowBuilds()); }},
    };
    // Each page in turn marks a to-do of its own, with no near-duplicate.
    const QStringList marked{u"Llamar al banco"_s, u"Revisar"_s};
    // Alternates the two to-dos: the brief marks "Llamar al banco", the series page "Revisar", the
    // project "Llamar al banco" again, and so on.
    int turn = 0;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        std::unique_ptr<QObject> made = page.make();
        ASSERT_TRUE(settled(page, *made));
        // A starting point, not an expected number: the setters called while making the page may
        // have derived more than once, so only the difference from here on is checked.
        const quint64 first = page.derivations(*made);
        const QVariantMap before = readAll(*made);
        expectReadsAlike([&] { return readAll(*made); }, before);
        EXPECT_EQ(page.derivations(*made), first) << "reading derived again";

        const QString text = marked[turn % marked.size()];
        // The task key joins meeting and text, so the meeting must be the one whose minutes hold
        // that line: "Revisar" is in m1, "Llamar al banco" in m3.
        const QString meetingID = text == u"Revisar"_s ? u"m1"_s : u"m3"_s;
        ++turn;
        markSilently(meetingID, text);
        // Lets the event loop turn for a moment, so that a page with a timer or a queued call of
        // its own would have picked up the silent change before it is read.
        QTest::qWait(20);
        const QVariantMap unannounced = readAll(*made);
        expectNothingMoved(before, unannounced);

        announce();
        ASSERT_TRUE(settled(page, *made));
        // An exact count catches both a page that missed the signal and one that derived twice for
        // it.
        EXPECT_EQ(page.derivations(*made), first + 1) << "one change, one derivation";
        const QVariantMap after = readAll(*made);
        // Without this, a page that derives once but ignores the to-do would pass.
        EXPECT_NE(after, before) << "the page shows the change";
        expectReadsAlike([&] { return readAll(*made); }, after);
        EXPECT_EQ(page.derivations(*made), first + 1);
        // The next page starts from every to-do open.
        const QSignalBlocker blocker(&model->tasks());
        // Written with the signals blocked, so the page still alive here doesn't derive again; it
        // is destroyed at the end of this turn, before the next one is made.
        model->tasks().set(ActionStatus::open, ActionItem::taskKey(meetingID, text));
    }
}

TEST_F(DerivesOncePerChangeTest, TheAskAllPageTakesItsMessagesOncePerChange)
{
    AskAllViewModel page;
    page.setModel(model.get());
    // The conversation is an object of its own behind a property, so its properties are read and
    // compared apart from the page's.
    QObject* chat = page.property("chat").value<QObject*>();
    ASSERT_TRUE(chat);
    const QVariantMap before = readAll(page);
    const QVariantMap chatBefore = readAll(*chat);
    ChatMessage question;
    question.role = ChatMessage::Role::user;
    question.text = u"¿Qué quedó pendiente?"_s;
    {
        // The inner scope matters: the block must be lifted before the signal is emitted by hand
        // below, or that one would be swallowed too.
        const QSignalBlocker blocker(&model->seriesChats());
        model->seriesChats().append(question, u"all-meetings:"_s);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readAll(page), before) << "read " << i;
        EXPECT_EQ(readAll(*chat), chatBefore) << "read " << i;
    }
    emit model->seriesChats().changed();
    // Waits because the page need not take the message inside the signal itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.messages().size() == 1; }, 30000));
}

TEST_F(DerivesOncePerChangeTest, TheBriefOfTheBriefAndSeriesPagesIsBuiltOnAWorkerOncePerChange)
{
    MeetingBriefViewModel brief;
    brief.setInsightFetch({});
    brief.setModel(model.get());
    brief.setSeriesKey(u"semanal"_s);
    SeriesPageViewModel series;
    series.setModel(model.get());
    series.setSelection(u"series:semanal"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !brief.deriving() && !series.deriving(); }, 30000));
    ASSERT_TRUE(brief.hasBrief());
    // Five lines in three meetings, with the repeated one grouped: "Enviar informe", "Revisar" and
    // "Llamar al banco".
    ASSERT_EQ(series.openCount(), 3);
    for (int i = 0; i < 3; ++i) {
        readAll(brief);
        readAll(series);
    }
    // Checked after the repeated reads, so a read that started a build would show as a third one.
    EXPECT_EQ(merges.load(), 2) << "one brief for each page";

    // Marking one to-do: one build for each page, none on the main thread.
    const QString id = brief.sections().value(0).toMap().value(u"rows"_s).toList().value(0).toMap().value(u"id"_s).toString();
    // Marked through one page only, yet both must follow: the count goes from 2 to 4 because the
    // series page hears of the change through the shared model.
    brief.markDone(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !brief.deriving() && !series.deriving(); }, 30000));
    for (int i = 0; i < 3; ++i) {
        readAll(brief);
        readAll(series);
    }
    EXPECT_EQ(merges.load(), 4);
    EXPECT_EQ(mergesOnMain.load(), 0);
    // 19 is the lowest priority there is. With the interface already there a worker can't go below
    // it, and the counter would count every run.
    if (interfaceNice < 19) {
        EXPECT_EQ(mergesBesideTheInterface.load(), 0);
    }
    // One of the three to-dos was marked, so two stay open.
    EXPECT_EQ(series.openCount(), 2);
}

TEST_F(DerivesOncePerChangeTest, ASelectionChangeTouchesOnlyTheSidebarRowsItChanges)
{
    // Seven series: the sidebar lists five, and the selected one besides.
    QStringList all{u"series:semanal"_s};
    // Two meetings for each name, so that each makes a series beside "Semanal".
    for (const QString& name : {u"Alfa"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s, u"Eta"_s, u"Zeta"_s}) {
        for (int i = 0; i < 2; ++i)
            addMeeting(name + QString::number(i), 20 + i, name);
        all << u"series:"_s + name.toLower();
    }
    LibraryViewModel page;
    page.setModel(model.get());
    page.setSelection(u"m1"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.refreshPending(); }, 30000));
    // Picks the series out of all the sidebar's rows by their value, in the order shown; meetings
    // and other entries are left out. It reads the rows afresh at each call.
    const auto listed = [&] {
        QStringList values;
        for (const QVariant& row : page.rows())
            if (all.contains(row.toMap().value(u"value"_s).toString()))
                values << row.toMap().value(u"value"_s).toString();
        return values;
    };
    ASSERT_EQ(listed().size(), 5);
    // Two of the seven are not listed; the loop keeps the last of them.
    QString hidden;
    for (const QString& id : all)
        if (!listed().contains(id))
            hidden = id;
    ASSERT_FALSE(hidden.isEmpty());

    QAbstractItemModel& rows = *page.rowModel();
    QSignalSpy edited(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    // Taken once the page has settled, so the builds of its setup don't count.
    const int builds = page.rowBuilds();
    const QVariantList before = page.rows();
    // The inserted and removed numbers are running totals, since the spies are never cleared. The
    // last step's 1 and 1 therefore mean one removal: the insertion is the one from the step
    // before.
    struct Step {
        const char* name;
        QString selection;
        int inserted;
        int removed;
        int listed;
    };
    const Step steps[] = {
        {"another meeting", u"m2"_s, 0, 0, 5},
        {"the to-do list", u"pendientes"_s, 0, 0, 5},
        {"a listed series", listed().value(0), 0, 0, 5},
        {"a series not listed", hidden, 1, 0, 6},
        {"a meeting again", u"m3"_s, 1, 1, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        page.setSelection(step.selection);
        // Checked right after the setter, before the event loop runs, so even a build put off
        // until later would be seen.
        EXPECT_FALSE(page.refreshPending()) << "a selection waits for no build";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.refreshPending(); }, 30000));
        EXPECT_EQ(page.rowBuilds(), builds) << "the rows were built again";
        EXPECT_EQ(inserted.size(), step.inserted);
        EXPECT_EQ(removed.size(), step.removed);
        EXPECT_EQ(edited.size(), 0);
        EXPECT_EQ(reset.size(), 0);
        EXPECT_EQ(listed().size(), step.listed);
    }
    // The series shown for being selected is gone again, and nothing else was left changed.
    EXPECT_EQ(page.rows(), before);
}

TEST_F(DerivesOncePerChangeTest, TheMeetingPageAndItsSummaryTabAndCardsDeriveOncePerChange)
{
    edit(u"m3"_s, [](Meeting& m) {
        m.transcript = {TranscriptSegment{Speaker::me(), 0, 4, u"Hola a todos."_s}};
    });
    const auto page = [this] {
        return std::unique_ptr<QObject>(
            std::make_unique<MeetingPageViewModel>(*model, u"m3"_s, MeetingPageViewModel::Actions{}, clock));
    };
    const auto summaryTab = [this] {
        auto tab = std::make_unique<SummaryTabViewModel>();
        tab->setModel(model.get());
        tab->setMeetingID(u"m3"_s);
        return std::unique_ptr<QObject>(std::move(tab));
    };
    // The tab's cards (the guide counts the summarised meetings).
    const auto tips = [this] {
        auto cards = std::make_unique<MeetingTipsViewModel>();
        cards->setModel(model.get());
        cards->setMeetingID(u"m3"_s);
        return std::unique_ptr<QObject>(std::move(cards));
    };
    // All derive on the interface thread, straight in the change's slot.
    const Page pages[] = {
        {"meeting page", page, [](const QObject&) { return false; },
         [](const QObject& p) { return as<MeetingPageViewModel>(p).derivations(); }},
        {"summary tab", summaryTab, [](const QObject&) { return false; },
         [](const QObject& p) { return as<SummaryTabViewModel>(p).derivations(); }},
        {"summary tab's cards", tips, [](const QObject&) { return false; },
         [](const QObject& p) { return as<MeetingTipsViewModel>(p).derivations(); }},
    };
    // Numbers the added meetings, extra0 to extra2, so that each turn brings a new one. They stay
    // in the store, and each page takes its own starting values with the earlier ones already
    // there.
    int turn = 0;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        std::unique_ptr<QObject> made = page.make();
        const quint64 first = page.derivations(*made);
        const QVariantMap before = readAll(*made);
        expectReadsAlike([&] { return readAll(*made); }, before);
        EXPECT_EQ(page.derivations(*made), first) << "reading derived again";

        // Unannounced: the minutes go, the meeting's audio comes and another
        // meeting joins the series.
        {
            const QSignalBlocker blocker(&model->store());
            edit(u"m3"_s, [](Meeting& m) { m.summary.reset(); });
            addMeeting(u"extra"_s + QString::number(turn++), 0.5, u"Semanal"_s);
            // The path is dereferenced unchecked: m3 must have a folder in the store. The file is
            // closed at the end of this scope, so it is on disk before the page is read.
            QFile audio(*model->store().folderPath(u"m3"_s) + u"/mic.wav"_s);
            ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
            audio.write("RIFF");
        }
        const QVariantMap unannounced = readAll(*made);
        expectNothingMoved(before, unannounced);

        emit model->store().meetingsChanged();
        // No wait between the signal and this check: a derivation put off to the event loop would
        // fail it.
        EXPECT_EQ(page.derivations(*made), first + 1) << "one change, one derivation";
        const QVariantMap after = readAll(*made);
        EXPECT_NE(after, before) << "the page shows the change";
        expectReadsAlike([&] { return readAll(*made); }, after);
        EXPECT_EQ(page.derivations(*made), first + 1);

        // The next page starts from the minutes again, without its audio.
        const QSignalBlocker blocker(&model->store());
        // Signals are still blocked, so the page of this turn doesn't see its minutes return. They
        // come back with a single to-do, which is enough for the next page to lose them again.
        edit(u"m3"_s, [](Meeting& m) { m.summary = tasks({u"- [ ] Revisar — Yo"_s}); });
        QFile::remove(*model->store().folderPath(u"m3"_s) + u"/mic.wav"_s);
    }
}

// The rating line over the minutes and the to-dos typed under them are read
// on every change of the page, the draft's keystrokes included: what they
// show comes from the store once per change, not from a copy of the meeting
// at each read.
TEST_F(DerivesOncePerChangeTest, TheRatingLineAndTheTypedToDosTakeTheStoreOncePerChange)
{
    // The callback does nothing, because here the rating comes from the store and not from a click
    // on the line.
    SummaryFeedbackView rating(model->store(), u"m3"_s, [](const SummaryFeedback&, const QString&) {});
    AddedTasksSection typed(model->store(), model->tasks(), u"m3"_s, AddedTasksSection::Actions{});
    const QVariantMap ratingBefore = publishedProperties(rating);
    const QVariantMap typedBefore = publishedProperties(typed);

    {
        const QSignalBlocker blocker(&model->store());
        edit(u"m3"_s, [](Meeting& m) {
            SummaryFeedback feedback;
            feedback.rating = SummaryFeedback::Rating::good;
            m.summaryFeedback = feedback;
            m.addedTasks = std::vector<AddedTask>{AddedTask{QUuid::createUuid(), u"Llamar a Luis"_s, {}, {}}};
        });
    }
    // Typing makes the section publish again while the store holds a to-do it hasn't been told of:
    // the moment when a read of the store would show.
    typed.setDraft(u"Nueva"_s);
    EXPECT_EQ(publishedProperties(rating), ratingBefore) << "the rating line read the store itself";
    // Only the rows are compared, because the draft just typed may rightly change other
    // properties.
    EXPECT_EQ(publishedProperties(typed).value(u"rows"_s), typedBefore.value(u"rows"_s))
        << "the typed to-dos read the store itself";

    // Both views must have taken the change by the time this returns, since the checks below don't
    // wait.
    emit model->store().meetingsChanged();
    EXPECT_TRUE(rating.goodSelected());
    EXPECT_EQ(rating.prompt(), u"Gracias, te sirvió"_s);
    ASSERT_EQ(typed.rows().size(), 1);
    EXPECT_EQ(typed.rows().first().toMap().value(u"text"_s), u"Llamar a Luis"_s);
}

} // namespace
