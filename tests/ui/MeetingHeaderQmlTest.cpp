// The meeting page's header, participants, line menu and project rows loaded
// from QML over a real AppModel: no QML warning, images of the header in its
// states for review, a line given to another person through the right-click
// menu lands in meeting.json, and a chip renamed with typed keys shows the new
// name in the chip, the rows and the minutes. The same binary runs under a
// real X server (KAVU_TEST_QPA=xcb).
#include "MeetingPageTestSupport.h"
#include "QmlHarness.h"

#include "records/ProjectStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// A loopback web server that notes the path of every request it gets.
class RequestLog : public QObject {
public:
    // Port 0 lets the system pick a free port, which port() then reports, so parallel runs do not
    // collide.
    RequestLog()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting clients, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The first line of a request reads like "GET /x.png HTTP/1.1", and word 1 is
                    // the path. value(1) gives an empty array, not an out-of-range access, when
                    // the line has fewer words.
                    const QList<QByteArray> words = socket->readLine().split(' ');
                    paths.append(QString::fromLatin1(words.value(1)));
                    // A complete answer with an empty body lets the client finish at once; that
                    // the image is missing does not matter, since the path is already noted.
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QStringList paths;

private:
    QTcpServer m_server;
};

// The text items of the visible tooltips declared in the items under `item`.
void shownToolTipTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    // A tooltip is a QObject child of the item that declares it and is missing from childItems().
    // Hence two walks: children() for the tooltips, childItems() to go down the visual tree.
    for (QObject* object : item->children()) {
        if (!object->inherits("QQuickToolTip") || !object->property("visible").toBool())
            continue;
        if (auto* text = object->property("contentItem").value<QQuickItem*>())
            texts.append(text);
    }
    for (QQuickItem* child : item->childItems())
        shownToolTipTexts(child, texts);
}

QList<QQuickItem*> shownToolTipTexts(QQuickWindow* window)
{
    QList<QQuickItem*> texts;
    shownToolTipTexts(window->contentItem(), texts);
    return texts;
}

const QString url = u"qrc:/kavu/library/MeetingDetailView.qml"_s;

// Shows a meeting from the fixture's model in a QML window. A test stores a meeting with
// addMeeting(), calls load() to open its page, acts on items found by object name and then checks
// the items, the page's view model or the store. One window serves one page; a test that needs
// another calls fresh() first.
class MeetingHeaderQml : public test::MeetingPageModelFixture {
protected:
    void SetUp() override
    {
        MeetingPageModelFixture::SetUp();
        // The QML engine must know the type before it loads a page that uses it, so this comes
        // before the first load().
        MeetingPageViewModel::registerQmlType();
    }

    void TearDown() override
    {
        // The window goes before the model it shows.
        harness.reset();
        MeetingPageModelFixture::TearDown();
    }

    // Fails if the QML does not load or if the root's "page" is not a MeetingPageViewModel.
    // Callers assert on the result, because they go on to use `page` unchecked.
    bool load(const QString& id, QSize size = QSize(760, 640))
    {
        const QVariantMap properties{{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, id}};
        if (!harness->loadFixed(url, properties, size))
            return false;
        harness->settle();
        page = qobject_cast<MeetingPageViewModel*>(harness->root()->property("page").value<QObject*>());
        return page != nullptr;
    }

    // Searches from the top of the window. Popups and menus are placed in the window's overlay,
    // outside the page's own items, so a search that starts at the page would miss them.
    QQuickItem* findAnywhere(const QString& name) const
    {
        return harness->find(name, harness->window()->contentItem());
    }

    // The first visible item under `item` showing this text.
    static QQuickItem* withText(QQuickItem* item, const QString& text)
    {
        // Depth first, and the whole text has to match. An item that does not match is still
        // searched for children that do.
        for (QQuickItem* child : item->childItems()) {
            if (child->isVisible() && child->property("text").toString() == text)
                return child;
            if (QQuickItem* found = withText(child, text))
                return found;
        }
        return nullptr;
    }

    QString warnings() const { return harness->warnings().join(u'\n'); }

    std::vector<TranscriptSegment> lines()
    {
        std::vector<TranscriptSegment> all;
        const Speaker speakers[] = {Speaker::me(), Speaker::person(1), Speaker::person(2), Speaker::person(1)};
        for (int i = 0; i < 8; ++i)
            all.push_back(line(i * 5.0, u"Comentario número %1 sobre el plan"_s.arg(i), speakers[i % 4]));
        return all;
    }

    // A new window for the next page.
    void fresh()
    {
        // The old window is destroyed before the new one is made. Assigning the new harness
        // directly would have both alive for a moment.
        harness.reset();
        harness = std::make_unique<test::QmlHarness>();
    }

    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
    // Belongs to the loaded page and not to the fixture. After fresh() it must not be used until
    // load() has set it again.
    MeetingPageViewModel* page = nullptr;
};

TEST_F(MeetingHeaderQml, HeaderStatesAreDrawn)
{
    ClaudeUsage usage;
    usage.calls = 2;
    usage.inputTokens = 5400;
    usage.outputTokens = 700;
    usage.costUSD = 0.0132;
    model->setShowCosts(true);
    // A first meeting under the title that the last case uses, so that the two together form a
    // series.
    addMeeting([](Meeting& m) { m.customTitle = u"Revisión semanal"_s; });
    struct Case {
        const char* shot;
        std::function<void(Meeting&)> fill;
        bool audio;
        QString status;
        QString reason = {}; // shown under a problem, not only on hover
    };
    const std::vector<Case> cases{
        {"header-processing", [](Meeting& m) { m.status = MeetingStatus::transcribing; m.statusDetail = u"Transcribiendo 40 %"_s; },
         false, u"progress"_s},
        {"header-track-warning", [](Meeting& m) { m.incompleteChannel = u"mic"_s; m.summary = u"Resumen."_s; }, true,
         u"trackWarning"_s},
        {"header-problem",
         [](Meeting& m) {
             m.status = MeetingStatus::failed;
             m.statusDetail = u"Transcripción: No hay conexión a internet o no se encuentra el servidor."_s;
         },
         true, u"problem"_s, u"Transcripción: No hay conexión a internet o no se encuentra el servidor."_s},
        {"header-series-and-cost",
         [&](Meeting& m) {
             m.customTitle = u"Revisión semanal"_s;
             m.claudeUsage = usage;
             m.summary = u"Resumen."_s;
         },
         false, u"none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        const QString id = addMeeting(c.fill, c.audio);
        fresh();
        ASSERT_TRUE(load(id)) << warnings().toStdString();
        EXPECT_EQ(page->statusKind(), c.status);
        // Items are named after the kind of status, as in "status-problem"; for "none" there is no
        // item to look for.
        if (c.status != u"none"_s) {
            EXPECT_TRUE(harness->find(u"status-"_s + c.status)->isVisible());
        }
        if (!c.reason.isEmpty()) {
            QQuickItem* reason = harness->find(u"statusReason"_s);
            ASSERT_NE(reason, nullptr);
            EXPECT_TRUE(reason->isVisible());
            EXPECT_EQ(reason->property("text").toString(), c.reason);
        }
        harness->grab(QString::fromUtf8(c.shot));
        EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
    }
    // The window still shows the last case of the loop, so the case with the series and the cost
    // has to stay at the end of the table.
    QQuickItem* link = harness->find(u"seriesLink"_s);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->property("text").toString(), u"Serie de 2 reuniones"_s);
    EXPECT_FALSE(harness->find(u"cost"_s)->property("text").toString().isEmpty());
}

TEST_F(MeetingHeaderQml, RecordingShowsTheBannerAndNoDuration)
{
    const QString id = addMeeting([](Meeting& m) {
        m.status = MeetingStatus::recording;
        m.endedAt.reset();
    });
    // No recording is started. The status on the meeting and the id in the model are both set by
    // hand, so that they agree as they would during one.
    model->m_recordingID = id;
    ASSERT_TRUE(load(id)) << warnings().toStdString();
    EXPECT_EQ(page->statusKind(), u"banner"_s);
    EXPECT_FALSE(harness->find(u"duration"_s)->isVisible());
    harness->grab(u"header-recording"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

TEST_F(MeetingHeaderQml, ChipsWithSuggestionsAndWrappingProjects)
{
    for (const char* name : {"Lanzamiento", "Marketing digital", "Clientes", "Soporte", "Finanzas", "Producto nuevo"})
        model->projects().registerName(QString::fromUtf8(name));
    const QString id = addMeeting([&](Meeting& m) {
        m.transcript = lines();
        // Person 3 does not occur in lines(); this line gives that voice a place in the
        // transcript, and with it a chip for the suggested name.
        m.transcript.push_back(line(50, u"Y yo también"_s, Speaker::person(3)));
        m.summary = u"## Tareas\n- [ ] Enviar el plan — Persona 1\n"_s;
        // Three ways to stand: person 1 already has a name, so nothing is suggested; person 2 has
        // an unaccepted voice match and no name; person 3 has no match but a suggested name. The
        // last two get a suggestion, from different sources.
        m.voiceMatches = std::map<QString, VoiceMatch>{
            {u"person-1"_s, VoiceMatch{QUuid::createUuid(), u"Carla"_s, 0.91f, true}},
            {u"person-2"_s, VoiceMatch{QUuid::createUuid(), u"Beto"_s, 0.72f, false}}};
        m.nameSuggestions = std::map<QString, QString>{{u"person-3"_s, u"Diana"_s}};
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Carla"_s}};
        m.projectTags = std::ranges::to<std::vector<QString>>(model->projects().allKeys());
    });
    // The width of 460 is what makes the six project chips wrap.
    ASSERT_TRUE(load(id, QSize(460, 720))) << warnings().toStdString();
    QQuickItem* participants = harness->find(u"participants"_s);
    ASSERT_NE(participants, nullptr);
    EXPECT_TRUE(participants->isVisible());
    EXPECT_TRUE(harness->find(u"suggestion-person-2"_s)->isVisible());
    EXPECT_TRUE(harness->find(u"suggestion-person-3"_s)->isVisible());
    // A chip without a suggestion has none made beside it.
    EXPECT_EQ(harness->find(u"suggestion-person-1"_s), nullptr);
    EXPECT_NE(harness->find(u"chipEntry-person-1"_s), nullptr);

    // Six chips and the button on a narrow page take more than one line.
    QQuickItem* projects = harness->find(u"projectsRow"_s);
    ASSERT_NE(projects, nullptr);
    QQuickItem* first = harness->find(u"projectChip-"_s + model->projects().allKeys().first(), projects);
    QQuickItem* last = harness->find(u"projectChip-"_s + model->projects().allKeys().last(), projects);
    ASSERT_TRUE(first && last);
    // A greater y for the last chip means that it sits on a lower line than the first.
    EXPECT_GT(last->y(), first->y());
    harness->grab(u"header-chips-and-projects"_s);

    // The suggestion's "Sí", made with it, names the voice; the suggestion goes.
    harness->click(harness->find(u"suggestionYes"_s, harness->find(u"suggestion-person-3"_s)));
    // The name is awaited in the store, as the click may return before it is saved. The map is
    // copied out because meeting() hands back a temporary.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto named = model->store().meeting(id)->speakerNames;
            return named && named->contains(u"person-3"_s);
        },
        30000));
    harness->settle();
    EXPECT_EQ(model->store().meeting(id)->speakerNames->at(u"person-3"_s), u"Diana"_s);
    EXPECT_EQ(harness->find(u"suggestion-person-3"_s), nullptr);
    EXPECT_NE(withText(harness->find(u"chip-person-3"_s), u"Diana"_s), nullptr);
    // Answering one suggestion must leave the other one open.
    EXPECT_TRUE(harness->find(u"suggestion-person-2"_s)->isVisible());
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

TEST_F(MeetingHeaderQml, SeriesProjectsStayOnOneLine)
{
    // These names are tagged on the series key itself, so no meeting is needed and the row can be
    // loaded without the page.
    for (const char* name : {"Lanzamiento", "Marketing digital", "Clientes", "Soporte", "Finanzas", "Producto nuevo"})
        model->setProject(QString::fromUtf8(name), u"semanal"_s, true);
    const QVariantMap properties{{u"model"_s, QVariant::fromValue<QObject*>(model.get())},
                                 {u"seriesKey"_s, u"semanal"_s},
                                 {u"seriesTitle"_s, u"Semanal"_s}};
    ASSERT_TRUE(harness->load(u"qrc:/kavu/panels/SeriesProjectsRow.qml"_s, properties, 300)) << warnings().toStdString();
    const QStringList keys = std::ranges::to<QStringList>(model->projects().tags(u"semanal"_s));
    ASSERT_EQ(keys.size(), 6);
    // The row is just 300 wide, less than the page on which the same six names wrap, so equal y
    // values mean that this row does not wrap at all.
    const qreal top = harness->find(u"projectChip-"_s + keys.first())->y();
    for (const QString& key : keys)
        EXPECT_EQ(harness->find(u"projectChip-"_s + key)->y(), top);
    harness->grab(u"series-projects-row"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

TEST_F(MeetingHeaderQml, RightClickGivesALineToAnotherPerson)
{
    const QString id = addMeeting([&](Meeting& m) { m.transcript = lines(); });
    ASSERT_TRUE(load(id)) << warnings().toStdString();
    // The transcript's rows are looked up after its tab is opened.
    harness->click(harness->find(u"tab-Transcripción"_s));
    QQuickItem* row = harness->find(u"line-2"_s);
    ASSERT_NE(row, nullptr);
    // Mouse events take window coordinates, so the centre of the row is mapped out of the row's
    // own system.
    const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(harness->window(), Qt::RightButton, Qt::NoModifier, at.toPoint());
    harness->settle();

    QQuickItem* submenu = withText(harness->window()->contentItem(), u"Esto lo dijo…"_s);
    ASSERT_NE(submenu, nullptr) << "the line menu did not open";
    EXPECT_TRUE(submenu->isEnabled());
    harness->click(submenu);
    QQuickItem* another = findAnywhere(u"reassignNewPerson"_s);
    ASSERT_NE(another, nullptr);
    ASSERT_TRUE(another->isVisible());
    // Everyone but the line's speaker (person 2) is offered.
    EXPECT_NE(findAnywhere(u"reassign-me"_s), nullptr);
    EXPECT_NE(findAnywhere(u"reassign-person-1"_s), nullptr);
    // The entry for the line's present speaker is not created at all, so the lookup gives null and
    // not a hidden item.
    EXPECT_EQ(findAnywhere(u"reassign-person-2"_s), nullptr);
    harness->grab(u"transcript-line-menu"_s);
    harness->click(another);

    // Read from the disk and not through the model, so the test fails if the change stays in
    // memory.
    QFile file(*model->store().folderPath(id) + u"/meeting.json"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray transcript = QJsonDocument::fromJson(file.readAll()).object()[u"transcript"_s].toArray();
    ASSERT_EQ(transcript.size(), 8);
    // Persons 1 and 2 speak in lines(), so the new voice gets the next number, 3. The line keeps
    // its index, and the count of eight above shows that none was added or lost.
    EXPECT_EQ(transcript[2].toObject()[u"speaker"_s].toString(), u"person-3"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

TEST_F(MeetingHeaderQml, TheLineMenuIsDisabledWhileInWork)
{
    const QString id = addMeeting([&](Meeting& m) {
        m.transcript = lines();
        // With the summary still being made, the entry is shown but cannot be used, so a line
        // cannot change hands during that work.
        m.status = MeetingStatus::summarizing;
    });
    ASSERT_TRUE(load(id)) << warnings().toStdString();
    harness->click(harness->find(u"tab-Transcripción"_s));
    QQuickItem* row = harness->find(u"line-1"_s);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(harness->window(), Qt::RightButton, Qt::NoModifier,
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    harness->settle();
    QQuickItem* submenu = withText(harness->window()->contentItem(), u"Esto lo dijo…"_s);
    ASSERT_NE(submenu, nullptr);
    EXPECT_FALSE(submenu->isEnabled());
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

TEST_F(MeetingHeaderQml, AChipRenamedWithTypedKeys)
{
    const QString id = addMeeting([&](Meeting& m) {
        m.transcript = lines();
        m.summary = u"## Tareas\n- [ ] Enviar el plan — Persona 1\n"_s;
    });
    ASSERT_TRUE(load(id)) << warnings().toStdString();
    QQuickItem* chip = harness->find(u"chip-person-1"_s);
    ASSERT_NE(chip, nullptr);
    harness->click(chip);
    QQuickItem* field = findAnywhere(u"nameField"_s);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    // A voice without a name is offered under its numbered label, so the field does not start out
    // empty.
    EXPECT_EQ(field->property("text").toString(), u"Persona 1"_s);
    harness->grab(u"chip-rename-popover"_s);
    // Selects the label already in the field; without this the typed keys would be added to
    // "Persona 1" instead of replacing it.
    QTest::keyClick(harness->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : u"Marta"_s)
        QTest::keyClick(harness->window(), c.toLatin1());
    QTest::keyClick(harness->window(), Qt::Key_Return);
    harness->settle();

    EXPECT_EQ(stored(id).displayLabel(Speaker::person(1)), u"Marta"_s);
    EXPECT_EQ(harness->find(u"chipLabel"_s, harness->find(u"chip-person-1"_s))->property("text").toString(), u"Marta"_s);
    // The summary was stored with "Persona 1" as the owner of the task, so the new name here shows
    // that the page puts names into the minutes.
    EXPECT_TRUE(page->summaryText().contains(u"— Marta"_s)) << page->summaryText().toStdString();
    harness->click(harness->find(u"tab-Transcripción"_s));
    QQuickItem* row = harness->find(u"line-1"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(harness->find(u"rowSpeaker"_s, row)->property("text").toString(), u"Marta"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

} // namespace

namespace {

TEST_F(MeetingHeaderQml, EventRowAndItsChooser)
{
    calendarSource->authorized = true;
    model->calendar().setEnabled(true);
    CalendarEvent event;
    event.source = u"test"_s;
    event.eventID = u"weekly"_s;
    event.title = u"Revisión semanal del producto"_s;
    event.start = clock.now();
    event.end = event.start.addSecs(1800);
    event.invitees = {{u"Marta"_s, std::nullopt}, {u"Luis"_s, std::nullopt}};
    // A copy, so it keeps the source, the invitees and the end. It starts 900 s later and still
    // ends at 1800 s, which leaves it 15 minutes long.
    CalendarEvent other = event;
    other.eventID = u"otro"_s;
    other.title = u"Llamada con cliente"_s;
    other.start = event.start.addSecs(900);
    calendarSource->stored = {event, other};
    const QString id = addMeeting([&](Meeting& m) { m.calendarEvent = event; });
    ASSERT_TRUE(load(id)) << warnings().toStdString();

    QQuickItem* row = harness->find(u"eventRow"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(harness->find(u"inviteeCount"_s, row)->property("text").toString(), u"· 2 invitados"_s);
    QQuickItem* choose = harness->find(u"chooseEvent"_s, row);
    EXPECT_EQ(choose->property("text").toString(), u"Cambiar"_s);
    harness->click(choose);
    QQuickItem* first = findAnywhere(u"eventChoice-0"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(findAnywhere(u"chooseNoEvent"_s)->isVisible());
    harness->grab(u"event-chooser"_s);
    // The open chooser has the keys: Escape closes it, nothing changed.
    QObject* chooser = choose->findChild<QObject*>(u"eventChooser"_s);
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->property("opened").toBool());
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    // A popup can stay visible while it closes, so the end of that is awaited instead of checked
    // right after the key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->property("visible").toBool(); }, 30000)) << "Escape did not close it";
    EXPECT_EQ(stored(id).calendarEvent, event);
    harness->click(choose);
    // Opened in full before the next click, which would otherwise aim at an entry that may still
    // be moving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->property("opened").toBool(); }, 30000));

    harness->click(findAnywhere(u"chooseNoEvent"_s));
    // The event is removed from the meeting, and the same row, without a reload, goes back to
    // offering a first choice.
    EXPECT_EQ(stored(id).calendarEvent, std::nullopt);
    EXPECT_TRUE(harness->find(u"noEvent"_s, row)->isVisible());
    EXPECT_EQ(choose->property("text").toString(), u"Elegir"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

TEST_F(MeetingHeaderQml, MarkupInNamesAndTitlesIsShownAsWritten)
{
    RequestLog server;
    // A port of 0 would mean that the server is not listening, and then the absence of a request
    // would prove nothing.
    ASSERT_NE(server.port(), 0);
    // Anything that reads this name as markup would draw a bold "Ana" and fetch /x.png from the
    // server, so a wrong reading shows both on the screen and in the log.
    const QString name = u"<img src=\"http://127.0.0.1:%1/x.png\"><b>Ana</b>"_s.arg(server.port());
    calendarSource->authorized = true;
    model->calendar().setEnabled(true);
    CalendarEvent event;
    event.source = u"test"_s;
    event.eventID = u"invite"_s;
    event.title = name;
    event.start = clock.now();
    event.end = event.start.addSecs(1800);
    event.invitees = {{name, std::nullopt}, {u"Luis"_s, std::nullopt}};
    calendarSource->stored = {event};
    const QString id = addMeeting([&](Meeting& m) {
        m.transcript = lines();
        m.calendarEvent = event;
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, name}};
        // The matched name ends in " %1", the mark that QString::arg replaces. If the name were
        // put in before the likeness, 75 would land inside the name.
        m.voiceMatches = std::map<QString, VoiceMatch>{
            {u"person-2"_s, VoiceMatch{QUuid::createUuid(), name + u" %1"_s, 0.75f, false}}};
        m.status = MeetingStatus::failed;
        m.statusDetail = name;
    });
    ASSERT_TRUE(load(id)) << warnings().toStdString();

    // Hovering each place that holds the name shows a tooltip that draws it as written.
    struct Hover {
        const char* item;
        QString tip;
    };
    // The expected texts hold the tags as typed. The likeness of 0.75 appears as "75 %" after the
    // name.
    const std::vector<Hover> hovers{
        {"chip-person-1", u"Renombrar a "_s + name},
        // A name holding "%1" keeps it, and the likeness stays in its place.
        {"suggestion-person-2", u"Su voz se parece a la de "_s + name + u" %1 (75 %)"_s},
        {"inviteeCount", name + u", Luis"_s},
        {"status-problem", name},
    };
    for (const Hover& hover : hovers) {
        SCOPED_TRACE(hover.item);
        QQuickItem* item = harness->find(QString::fromUtf8(hover.item));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        // Aims 6 pixels in from the left edge at half height, which is enough to hover the item
        // whatever its width.
        QTest::mouseMove(harness->window(), item->mapToScene(QPointF(6, item->height() / 2)).toPoint());
        QList<QQuickItem*> shown;
        // The list is assigned inside the condition, so the tooltips checked below are the very
        // ones that ended the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(shown = shownToolTipTexts(harness->window())).isEmpty(); }, 30000));
        ASSERT_EQ(shown.size(), 1);
        const QString text = shown.first()->property("text").toString();
        EXPECT_TRUE(text.contains(hover.tip)) << text.toStdString();
        // The text alone would be the same if it were drawn as markup; the format is what shows
        // that it is drawn as written.
        EXPECT_EQ(shown.first()->property("textFormat").toInt(), int(Qt::PlainText));
        harness->grab(u"markup-tooltip-"_s + QString::fromUtf8(hover.item));
        // The pointer leaves and the tooltip is awaited away. One still open would satisfy the
        // wait for the next item and be compared with the wrong text.
        QTest::mouseMove(harness->window(), QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownToolTipTexts(harness->window()).isEmpty(); }, 30000));
    }
    // The chip and the suggestion show the name as it is written too.
    EXPECT_NE(withText(harness->find(u"chip-person-1"_s), name), nullptr);

    // A dialog and a menu entry holding the name, beside a text that reads
    // markup: only that one asks the server for its image.
    QTemporaryDir dir;
    QFile qml(dir.filePath(u"Named.qml"_s));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    // The plain Text detects markup by itself, and its image has another path, so the log tells
    // its request from one made by the dialog or the menu entry.
    qml.write(R"(import QtQuick
import QtQuick.Controls
import Kavu
Item {
    property string name
    implicitWidth: 400; implicitHeight: 300
    Text { text: name.replace("/x.png", "/control.png") }
    PlainDialog { objectName: "dialog"; title: name; visible: true; width: 300 }
    Menu { visible: true; y: 200; PlainMenuItem { text: name } }
}
)");
    // Closing writes out what is buffered; the engine opens the file by its path and must find it
    // complete.
    qml.close();
    fresh();
    ASSERT_TRUE(harness->load(QUrl::fromLocalFile(qml.fileName()).toString(), {{u"name"_s, name}}, 400))
        << warnings().toStdString();
    // This request shows that images are fetched and logged in this setup, which gives the missing
    // /x.png below its meaning.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.paths.contains(u"/control.png"_s); }, 30000));
    EXPECT_NE(withText(harness->window()->contentItem(), name), nullptr);
    harness->grab(u"markup-dialog-and-menu"_s);
    harness->settle();
    // The log covers the test from its start, so this also speaks for the meeting page and the
    // tooltips shown earlier.
    EXPECT_FALSE(server.paths.contains(u"/x.png"_s)) << server.paths.join(u' ').toStdString();
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings().toStdString();
}

} // namespace
