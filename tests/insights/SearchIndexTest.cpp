#include "SearchFixtures.h"

#include "foundation/AppLanguage.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Settings.h"
#include "insights/MeetingSearchDocuments.h"
#include "insights/MeetingSearchIndex.h"
#include "insights/MeetingSearchIndexer.h"
#include "platform/FakeLanguageServices.h"
#include "platform/FakeWordEmbeddings.h"
#include "records/ActionItem.h"
#include "records/TaskStore.h"
#include "support/CraftedSearchIndex.h"
#include "support/HeldWorker.h"
#include "support/RecordingTelemetry.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <random>

using namespace kavu;

namespace {

// Talk with accents, plurals, stopwords, numbers and date words, so that
// folding, stemming, dropping and the date scoping all take part.
const char* const kWords[] = {
    "presupuesto", "presupuestos", "reunión", "reuniones", "Marketing", "cliente", "clientes", "campaña",
    "el", "la", "de", "que", "y", "para", "the", "and", "budget", "meeting", "informe", "informes",
    "entrega", "viernes", "marzo", "2024", "15:30", "e-mail", "ideas", "mes", "meses", "hoy", "semana",
    "pasada", "Ñandú", "café", "ÉXITO", "éxito", "diseño", "pruebas", "servidor", "datos", "factura",
    "a", "o", "x", "contrato", "propuesta", "versión", "yesterday", "deadline", "deadlines",
};

QString sentence(std::mt19937& rng, int words)
{
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += u' ';
        text += QString::fromUtf8(kWords[pick(rng)]);
    }
    return text;
}

class SearchIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppLanguage::setCurrent(AppLanguage::spanish);
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
        tasks = std::make_unique<TaskStore>(telemetry, dir.path(), *settings, clock);
        meetings = library();
    }
    void TearDown() override { AppLanguage::setCurrent(AppLanguage::spanish); }

    // Meetings of the last months: most with minutes and a transcript, some
    // with a transcript only, one with neither, and two pairs that are the
    // same meeting twice (equal scores, one pair also at the same time).
    std::vector<Meeting> library()
    {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> segments(0, 60);
        std::uniform_int_distribution<int> length(1, 40);
        std::uniform_int_distribution<int> speaker(0, 3);
        std::vector<Meeting> out;
        for (int i = 0; i < 48; ++i) {
            Meeting m;
            m.id = QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0'));
            m.title = QStringLiteral("Llamada ") + sentence(rng, 2);
            m.appName = QStringLiteral("Zoom");
            m.startedAt = clock.now().addSecs(-qint64(i) * 41 * 3600);
            m.endedAt = m.startedAt.addSecs(3600);
            m.status = MeetingStatus::done;
            if (i % 7 != 3) {
                m.summary = QStringLiteral("## Resumen\n- ") + sentence(rng, 12) + QStringLiteral("\n## Tareas\n- [ ] ")
                    + sentence(rng, 6) + QStringLiteral(" — Ana\n");
            }
            const int drawn = segments(rng);
            const int count = i == 3 ? 0 : i < 10 ? std::max(drawn, 3) : drawn;
            double start = 0;
            for (int s = 0; s < count; ++s) {
                const int who = speaker(rng);
                // Now and then a line long enough to make a window alone.
                const int words = s % 17 == 0 ? 150 : length(rng);
                m.transcript.push_back({who == 0 ? Speaker::me() : Speaker::person(who), start, start + 5,
                                        sentence(rng, words)});
                start += 1234.5; // past an hour, for the long time stamps
            }
            if (i % 5 == 0)
                m.speakerNames = std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Irene")}};
            out.push_back(std::move(m));
        }
        out[4].transcript.front().speaker = Speaker::person(1);
        for (const int source : {10, 20}) {
            Meeting twin = out[size_t(source)];
            twin.id += QStringLiteral("-twin");
            if (source == 20)
                twin.startedAt = twin.startedAt.addSecs(-3600);
            out.push_back(std::move(twin));
        }
        return out;
    }

    std::vector<MeetingSearch::Document> documents() const { return MeetingSearch::documents(meetings, *tasks, clock); }
    // The documents `count` times over, each copy's meetings named apart.
    std::vector<MeetingSearch::Document> copies(int count) const
    {
        std::vector<MeetingSearch::Document> out;
        for (int copy = 0; copy < count; ++copy)
            for (MeetingSearch::Document document : documents()) {
                document.meetingID += QStringLiteral("-%1").arg(copy);
                out.push_back(std::move(document));
            }
        return out;
    }

    // Four copies of the library as the meetings, in their order, each to be made.
    std::pair<QStringList, std::vector<MeetingSearchIndexer::Candidate>> manyMeetings()
    {
        std::vector<Meeting> many;
        for (int copy = 0; copy < 4; ++copy)
            for (const Meeting& meeting : library()) {
                Meeting m = meeting;
                m.id += QStringLiteral("-%1").arg(copy);
                m.startedAt = m.startedAt.addSecs(-copy * 600);
                many.push_back(std::move(m));
            }
        meetings = std::move(many);
        return everyMeeting();
    }

    // The meetings in their order, each to be made.
    std::pair<QStringList, std::vector<MeetingSearchIndexer::Candidate>> everyMeeting() const
    {
        QStringList order;
        std::vector<MeetingSearchIndexer::Candidate> candidates;
        for (const Meeting& m : meetings) {
            order.append(m.id);
            candidates.push_back({m, true});
        }
        return {order, candidates};
    }

    // The reference scorer's totals for the query, by meeting, as `rank` scores them.
    std::map<QString, double> referenceTotals(const QString& query, std::vector<MeetingSearch::Document> all) const
    {
        const auto range = MeetingSearch::dateRange(query, clock.now());
        std::vector<MeetingSearch::Document> taking;
        for (MeetingSearch::Document& d : all)
            if (!range || range->contains(d.date))
                taking.push_back(std::move(d));
        MeetingSearch::fillWindows(taking);
        const auto weights = MeetingSearch::rankWeights(query, range.has_value());
        std::map<QString, double> totals;
        if (weights.isEmpty())
            return totals;
        const auto scored = MeetingSearch::score(taking, weights);
        for (size_t i = 0; i < taking.size(); ++i)
            totals[taking[i].meetingID] = scored[i].total;
        return totals;
    }

    // Every query of the table ranks the same meetings, in the same order,
    // with totals equal to the last bit.
    void expectSameAsReference(const MeetingSearchIndex& index, const char* stage) const
    {
        SCOPED_TRACE(stage);
        const std::vector<MeetingSearch::Document> all = documents();
        ASSERT_EQ(index.size(), qsizetype(all.size()));
        const char* const queries[] = {
            "presupuesto",          "reuniones de marketing", "clientes café",      "EXITO",
            "Ñandu",                "e-mail 15:30",            "de la",               "hoy",
            "presupuesto marzo 2024", "la semana pasada cliente", "ayer",           "deadline deadlines",
            "persona",              "person",                  "Irene informe",      "inexistente",
            "yo",                   "me",                      "ana tareas resumen", "",
        };
        int nonEmpty = 0;
        for (const char* text : queries) {
            const QString query = QString::fromUtf8(text);
            SCOPED_TRACE(text);
            const QStringList expected = MeetingSearch::rank(query, all, clock.now());
            const std::vector<MeetingSearchIndex::Ranked> ranked = index.ranked(query, clock.now());
            QStringList ids;
            for (const auto& r : ranked)
                ids << r.meetingID;
            EXPECT_EQ(ids, expected);
            const std::map<QString, double> totals = referenceTotals(query, all);
            for (const auto& r : ranked) {
                if (!totals.empty()) {
                    EXPECT_EQ(r.total, totals.at(r.meetingID)) << r.meetingID.toStdString();
                }
            }
            nonEmpty += expected.isEmpty() ? 0 : 1;
        }
        // The table is worth something only if most queries find meetings.
        EXPECT_GE(nonEmpty, 12);
    }

    // Every question of the table, alone and after an earlier one, gives the
    // extract the reference search gives over the same documents: the same
    // meetings, material, count and period.
    void expectSameSearchAsReference(const MeetingSearchIndex& index, const char* stage) const
    {
        SCOPED_TRACE(stage);
        const std::vector<MeetingSearch::Document> all = documents();
        FakeLanguageServices languages;
        languages.language = QStringLiteral("es");
        FakeWordEmbeddings embeddings;
        auto spanish = std::make_shared<FakeWordEmbeddings::Embedding>();
        spanish->table[QStringLiteral("dinero")] = {{QStringLiteral("presupuesto"), 0.3}, {QStringLiteral("factura"), 0.6}};
        spanish->table[QStringLiteral("gente")] = {{QStringLiteral("clientes"), 0.2}};
        embeddings.models.insert(QStringLiteral("es"), spanish);
        const std::pair<const char*, const char*> questions[] = {
            {"¿Qué se dijo del presupuesto?", nullptr},
            {"¿Qué pasó la semana pasada con el cliente?", nullptr},
            {"¿Y del café?", "¿Qué pasó la semana pasada con el cliente?"},
            {"¿Y en febrero?", "¿qué pasó en marzo con el diseño?"},
            {"dinero de la gente", nullptr},
            {"¿qué se decidió ayer?", nullptr},
            {"inexistente", nullptr},
            {"de la", "y el"},
            {"Irene informe éxito contrato propuesta versión servidor datos", nullptr},
            {"entre enero y febrero de 2023", nullptr},
        };
        int chosen = 0;
        for (const auto& [text, before] : questions) {
            const QString question = QString::fromUtf8(text);
            const std::optional<QString> earlier = before ? std::optional(QString::fromUtf8(before)) : std::nullopt;
            SCOPED_TRACE(text);
            const MeetingSearch::Result expected
                = MeetingSearch::search(question, earlier, all, clock.now(), languages, embeddings);
            EXPECT_EQ(index.search(question, earlier, clock.now(), languages, embeddings), expected);
            chosen += int(expected.meetingIDs.size());
        }
        EXPECT_GT(chosen, 30);
    }

    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2024, 3, 20), QTime(12, 0), QTimeZone::UTC)};
    std::unique_ptr<Settings> settings;
    test::RecordingTelemetry telemetry;
    std::unique_ptr<TaskStore> tasks;
    std::vector<Meeting> meetings;
};

TEST_F(SearchIndex, RanksAsTheScorerThroughEditsDeletionsAndALanguageChange)
{
    MeetingSearchIndex index;
    index.assign(documents());
    EXPECT_EQ(index.analysedLastTime(), index.size());
    expectSameAsReference(index, "built");
    expectSameSearchAsReference(index, "built");

    // Nothing changed: nothing is analysed again.
    index.assign(documents());
    EXPECT_EQ(index.analysedLastTime(), 0);

    // An edited transcript line, new minutes, a renamed speaker, a done to-do
    // (its state is part of the minutes) and two deleted meetings.
    meetings[1].transcript.front().text = QStringLiteral("Hablamos del presupuesto de marzo y del café");
    meetings[2].summary = QStringLiteral("## Resumen\n- Éxito total de la campaña de marketing\n");
    meetings[4].speakerNames = std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Persona Nueva")}};
    const std::vector<ActionItem> items = ActionItem::extract(std::vector<Meeting>{meetings[6]}, QString());
    ASSERT_FALSE(items.empty());
    tasks->set(ActionStatus::done, items.front().key);
    meetings.erase(meetings.begin() + 30);
    meetings.erase(meetings.begin() + 8);
    index.assign(documents());
    EXPECT_EQ(index.analysedLastTime(), 4);
    expectSameAsReference(index, "edited");
    expectSameSearchAsReference(index, "edited");

    // A new meeting.
    Meeting added = meetings[0];
    added.id = QStringLiteral("new");
    added.startedAt = clock.now().addSecs(-600);
    added.summary = QStringLiteral("## Resumen\n- Presupuesto nuevo para la campaña\n");
    meetings.insert(meetings.begin(), added);
    index.assign(documents());
    EXPECT_EQ(index.analysedLastTime(), 1);
    expectSameAsReference(index, "added");

    // Default speaker labels and placeholder minutes follow the language.
    AppLanguage::setCurrent(AppLanguage::english);
    index.assign(documents());
    EXPECT_GT(index.analysedLastTime(), 0);
    expectSameAsReference(index, "english");
    expectSameSearchAsReference(index, "english");
}

TEST_F(SearchIndex, AnUpdateReadsOnlyTheChangedDocumentsAndTakesTheNewOrder)
{
    MeetingSearchIndex index;
    index.assign(documents());
    ASSERT_EQ(index.readLastTime(), index.size());

    // One edited, one deleted, one added first; the update is told of the
    // two changed and given the order of all.
    meetings[5].summary = QStringLiteral("## Resumen\n- El presupuesto del café de marzo\n");
    meetings.erase(meetings.begin() + 7);
    Meeting added = meetings[0];
    added.id = QStringLiteral("new");
    added.startedAt = clock.now().addSecs(-600);
    meetings.insert(meetings.begin(), added);
    QStringList order;
    std::vector<MeetingSearch::Document> changed;
    for (MeetingSearch::Document& document : documents()) {
        order.append(document.meetingID);
        if (document.meetingID == u"new" || document.meetingID == meetings[6].id)
            changed.push_back(std::move(document));
    }
    ASSERT_EQ(changed.size(), 2u);
    index.update(order, std::move(changed));
    EXPECT_EQ(index.readLastTime(), 2);
    EXPECT_EQ(index.analysedLastTime(), 2);
    expectSameAsReference(index, "updated");
    expectSameSearchAsReference(index, "updated");

    // A changed document equal to the one indexed keeps its analysis.
    index.update(order, {documents()[3]});
    EXPECT_EQ(index.readLastTime(), 1);
    EXPECT_EQ(index.analysedLastTime(), 0);
}

TEST_F(SearchIndex, AnEmptyIndexAndGivenWindows)
{
    MeetingSearchIndex index;
    EXPECT_TRUE(index.rank(QStringLiteral("presupuesto"), clock.now()).isEmpty());
    EXPECT_TRUE(index.rank(QStringLiteral("hoy"), clock.now()).isEmpty());

    // Documents that come with their windows are ranked over those windows.
    std::vector<MeetingSearch::Document> given{
        test::document(QStringLiteral("a"), test::local(2024, 3, 1), QStringLiteral("Nada"),
                       {QStringLiteral("presupuesto presupuesto"), QStringLiteral("otra cosa")}),
        test::document(QStringLiteral("b"), test::local(2024, 3, 2), QStringLiteral("El presupuesto"), {}),
        test::document(QStringLiteral("c"), test::local(2024, 3, 3), QStringLiteral(""), {}),
    };
    index.assign(given);
    const QStringList expected = MeetingSearch::rank(QStringLiteral("presupuestos"), given, clock.now());
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(index.rank(QStringLiteral("presupuestos"), clock.now()), expected);
    const MeetingSearch::Result found = index.search(QStringLiteral("presupuestos"), std::nullopt, clock.now());
    EXPECT_EQ(found, MeetingSearch::search(QStringLiteral("presupuestos"), std::nullopt, given, clock.now()));
    EXPECT_TRUE(found.material.contains(QStringLiteral("presupuesto presupuesto")));
    EXPECT_EQ(MeetingSearchIndex().search(QStringLiteral("x"), std::nullopt, clock.now()), MeetingSearch::Result{});
}

TEST_F(SearchIndex, DocumentsMadeOnSeveralThreadsAreThoseMadeOnOne)
{
    // A done to-do and named speakers show in the minutes and the lines;
    // English labels show that the language is read on every thread.
    const std::vector<ActionItem> items = ActionItem::extract(std::vector<Meeting>{meetings[0]}, QString());
    ASSERT_FALSE(items.empty());
    tasks->set(ActionStatus::done, items.front().key);
    for (const AppLanguage::Value language : {AppLanguage::spanish, AppLanguage::english}) {
        AppLanguage::setCurrent(language);
        const std::vector<MeetingSearch::Document> expected = documents();
        std::vector<const Meeting*> searchable;
        for (const Meeting& m : meetings)
            if (m.summary || !m.transcript.empty())
                searchable.push_back(&m);
        ASSERT_EQ(searchable.size(), expected.size());
        for (const int threads : {1, 2, 5, 0}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(makeSearchDocuments(searchable, *tasks, clock, threads), expected);
            // Fewer meetings than a thread's share, and none.
            const std::vector<const Meeting*> few(searchable.begin(), searchable.begin() + 3);
            EXPECT_EQ(makeSearchDocuments(few, *tasks, clock, threads),
                      std::vector<MeetingSearch::Document>(expected.begin(), expected.begin() + 3));
            EXPECT_TRUE(makeSearchDocuments({}, *tasks, clock, threads).empty());
        }
    }
}

} // namespace

TEST_F(SearchIndex, ReadBackFromItsBytesItAnswersAsTheIndexWritten)
{
    // Lines of their own and given windows, both kinds of quoted text.
    std::vector<MeetingSearch::Document> all = documents();
    // A lone surrogate, which UTF-8 cannot carry, is quoted back as it was.
    const QString odd = QStringLiteral("presupuesto del café ") + QChar(0xD800);
    all.push_back(test::document(QStringLiteral("given"), test::local(2024, 3, 1), QStringLiteral("El presupuesto"),
                                 {odd, QStringLiteral("otra cosa")}));
    MeetingSearchIndex index;
    index.assign(all);
    const QByteArray bytes = index.toBytes();
    const std::optional<MeetingSearchIndex> read = MeetingSearchIndex::fromBytes(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), index.size());
    EXPECT_EQ(read->minutes(), index.minutes());
    for (const QString& query : {QStringLiteral("presupuesto"), QStringLiteral("Irene informe"), QStringLiteral("hoy"),
                                QStringLiteral("la semana pasada cliente")})
        EXPECT_EQ(read->ranked(query, clock.now()), index.ranked(query, clock.now())) << query.toStdString();
    for (const QString& question : {QStringLiteral("¿Qué se dijo del presupuesto?"), QStringLiteral("café")})
        EXPECT_EQ(read->search(question, std::nullopt, clock.now()), index.search(question, std::nullopt, clock.now()))
            << question.toStdString();
    {
        MeetingSearchIndex alone;
        alone.assign({all.back()});
        const auto aloneRead = MeetingSearchIndex::fromBytes(alone.toBytes());
        ASSERT_TRUE(aloneRead);
        const QString material = aloneRead->search(QStringLiteral("café"), std::nullopt, clock.now()).material;
        EXPECT_TRUE(material.contains(odd)) << material.toStdString();
    }
    // A document equal to the one read keeps its analysis.
    MeetingSearchIndex again = *read;
    again.assign(all);
    EXPECT_EQ(again.analysedLastTime(), 0);

    // Bytes that are not a whole index are refused, never read in part.
    struct Damage {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = bytes;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    QByteArray longer = bytes;
    longer.append('x');
    // An index of the earlier format, empty and otherwise whole.
    QByteArray earlier;
    {
        QDataStream out(&earlier, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out.writeRawData("KSIX", 4);
        out << quint32(1) << quint32(0);
    }
    const Damage damages[] = {
        {"the earlier format", earlier},
        {"empty", QByteArray()},
        {"cut in the header", bytes.left(6)},
        {"cut in a document", bytes.left(bytes.size() - 100)},
        {"one byte changed", flipped},
        {"a byte more", longer},
        {"another file", QByteArray("{\"meetings\": []}")},
    };
    for (const Damage& damage : damages)
        EXPECT_FALSE(MeetingSearchIndex::fromBytes(damage.bytes)) << damage.name;
    EXPECT_EQ(MeetingSearchIndex::fromBytes(MeetingSearchIndex().toBytes())->size(), 0);
}

// A document whose checks all match but whose figures do not hold: refused,
// never read outside its block, and no sum of it overflows later.
TEST_F(SearchIndex, ACraftedDocumentWhoseChecksMatchIsRefusedForWhatItSays)
{
    using test::CraftedHead;
    // Without its own damage, the crafted document reads back: the rows
    // below are refused for what they change alone.
    const auto sound = MeetingSearchIndex::fromBytes(test::craftedIndex({test::soundDocument()}));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->minutes().value(QStringLiteral("crafted")), QStringLiteral("Acta"));

    struct Crafted {
        const char* name;
        QByteArray block;
    };
    const Crafted crafted[] = {
        // fields == windows + 1 only where the sum wraps in 32 bits; the
        // sections' size then adds up to the bytes present.
        {"a window count at the top of its range",
         test::craftedDocument(CraftedHead{.fields = std::numeric_limits<qint32>::min(),
                                           .windows = std::numeric_limits<qint32>::max(), .text = 8},
                               QByteArray("abcdefgh"))},
        {"a total length its fields do not add up to",
         test::craftedDocument(CraftedHead{.length = std::numeric_limits<qint64>::max()}, test::words({0, 0}))},
        {"a field of negative length",
         test::craftedDocument(CraftedHead{.length = -1}, test::words({quint32(-1), 0}))},
    };
    for (const Crafted& c : crafted) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(MeetingSearchIndex::fromBytes(test::craftedIndex({c.block})));
        // Behind sound documents too.
        EXPECT_FALSE(MeetingSearchIndex::fromBytes(
            test::craftedIndex({test::soundDocument(QStringLiteral("a")), c.block, test::soundDocument()})));
    }
}

TEST_F(SearchIndex, ReadBackItRanksAndQuotesAsTheReferenceThroughEditsAndSavesAgain)
{
    MeetingSearchIndex built;
    built.assign(documents());
    std::optional<MeetingSearchIndex> read = MeetingSearchIndex::fromBytes(built.toBytes());
    ASSERT_TRUE(read);
    expectSameAsReference(*read, "read back");
    expectSameSearchAsReference(*read, "read back");

    // A word no meeting had comes in, meetings go (and their terms with
    // them at the next save): the read index and the one read from its own
    // bytes again still answer as the scorer.
    meetings[2].summary = QStringLiteral("## Resumen\n- Ornitorrinco en la oficina\n");
    meetings.erase(meetings.begin() + 30);
    meetings.erase(meetings.begin() + 9);
    read->assign(documents());
    EXPECT_EQ(read->analysedLastTime(), 1);
    expectSameAsReference(*read, "edited after reading");
    expectSameSearchAsReference(*read, "edited after reading");
    EXPECT_EQ(read->rank(QStringLiteral("ornitorrinco"), clock.now()), QStringList{meetings[2].id});
    const std::optional<MeetingSearchIndex> again = MeetingSearchIndex::fromBytes(read->toBytes());
    ASSERT_TRUE(again);
    expectSameAsReference(*again, "saved again");
    expectSameSearchAsReference(*again, "saved again");
    // The index it was copied from never saw the new word.
    EXPECT_TRUE(built.rank(QStringLiteral("ornitorrinco"), clock.now()).isEmpty());
    EXPECT_EQ(built.size(), read->size() + 2);
}

TEST_F(SearchIndex, TheIndexerMakesManyDocumentsAPartAtATimeAndIndexesThemAll)
{
    // More meetings than one part holds, some without anything to search.
    auto [order, sources] = manyMeetings();
    ASSERT_GT(sources.size(), 150u);
    MeetingSearchIndexer indexer;
    bool updated = false;
    QObject::connect(&indexer, &MeetingSearchIndexer::updated, [&] { updated = true; });
    indexer.update(order, std::move(sources), tasks->entries(), clock.now());
    const QDeadlineTimer deadline(120'000);
    while (!updated && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(updated);
    EXPECT_EQ(indexer.index().readLastTime(), indexer.index().size());
    EXPECT_EQ(indexer.index().analysedLastTime(), indexer.index().size());
    expectSameAsReference(indexer.index(), "made in parts");
    // Its bytes are written several documents at a time; read back whole.
    const std::optional<MeetingSearchIndex> read = MeetingSearchIndex::fromBytes(indexer.index().toBytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), indexer.index().size());
    expectSameAsReference(*read, "written in batches, read back");
}

TEST_F(SearchIndex, AnIndexMadeFromNothingAnswersEarlyFromItsNewestMeetingsThenWhole)
{
    auto [order, sources] = manyMeetings();

    test::HeldWorker firstPart;
    MeetingSearchIndexer indexer;
    indexer.setAfterPart(firstPart.hook());
    bool updated = false;
    QObject::connect(&indexer, &MeetingSearchIndexer::updated, [&] { updated = true; });
    indexer.update(order, std::move(sources), tasks->entries(), clock.now());
    ASSERT_TRUE(indexer.isFirstMade());

    const QString query = QStringLiteral("presupuesto");
    QObject requester;
    std::vector<std::pair<QStringList, bool>> answers;
    const auto record = [&](QStringList ids, bool complete) { answers.emplace_back(std::move(ids), complete); };
    indexer.rank(&requester, query, clock.now(), record);
    QDeadlineTimer deadline(120'000);
    while (answers.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(answers.size(), 1u) << "no early answer while the rest is made";
    EXPECT_FALSE(answers[0].second);
    EXPECT_FALSE(updated);
    ASSERT_TRUE(firstPart.reached());
    // Asked now, a query has the part made at once as well.
    indexer.rank(&requester, query, clock.now(), record);
    while (answers.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], answers[0]);

    // Changes handed in meanwhile wait and merge: a meeting saved (its
    // transcript, not its minutes), then the to-dos' states changed, is
    // still made again from its new text. The oldest, not yet made.
    Meeting& saved = meetings.back();
    saved.transcript = {{Speaker::me(), 0, 4, QStringLiteral("Hablamos del ornitorrinco")}};
    indexer.update(order, {{saved, true}}, tasks->entries(), clock.now());
    indexer.update(order, {{saved, false}}, tasks->entries(), clock.now());

    firstPart.release();
    while (answers.size() < 4 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(answers.size(), 4u);
    ASSERT_TRUE(updated);
    EXPECT_FALSE(indexer.isFirstMade());
    const QStringList whole = indexer.index().rank(query, clock.now());
    EXPECT_EQ(answers[2], std::pair(whole, true));
    EXPECT_EQ(answers[3], std::pair(whole, true));
    expectSameAsReference(indexer.index(), "made after an early answer, with the changes handed in meanwhile");
    EXPECT_EQ(indexer.index().rank(QStringLiteral("ornitorrinco"), clock.now()), QStringList{saved.id});

    // The early answer is the whole one over the library's newest meetings:
    // what it leaves out is older than all it has.
    const QStringList early = answers[0].first;
    ASSERT_FALSE(early.isEmpty());
    ASSERT_LT(early.size(), whole.size());
    qsizetype oldestFound = 0;
    for (const QString& id : early) {
        ASSERT_TRUE(whole.contains(id)) << id.toStdString();
        oldestFound = std::max(oldestFound, order.indexOf(id));
    }
    for (const QString& id : whole) {
        if (!early.contains(id)) {
            EXPECT_GT(order.indexOf(id), oldestFound) << id.toStdString();
        }
    }

    // Once made, even every meeting made again is answered whole only,
    // never early from a mix of old and new documents.
    meetings.front().summary = QStringLiteral("## Resumen\n- El presupuesto otra vez.\n");
    indexer.update(order, everyMeeting().second, tasks->entries(), clock.now());
    EXPECT_FALSE(indexer.isFirstMade());
    answers.clear();
    indexer.rank(&requester, query, clock.now(), record);
    while (answers.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].second);
    EXPECT_EQ(answers[0].first, indexer.index().rank(query, clock.now()));
}

TEST_F(SearchIndex, AQueryIsAnsweredWhileEveryWorkerOfThePagesPoolIsBusy)
{
    MeetingSearchIndexer indexer;
    bool updated = false;
    QObject::connect(&indexer, &MeetingSearchIndexer::updated, [&] { updated = true; });
    auto [order, candidates] = everyMeeting();
    indexer.update(order, std::move(candidates), tasks->entries(), clock.now());
    QDeadlineTimer deadline(30'000);
    while (!updated && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(updated);

    // Long page derivations hold every thread of their pool.
    const int workers = backgroundPool().maxThreadCount();
    QSemaphore started, gate;
    struct Opened {
        QSemaphore& gate;
        int workers;
        ~Opened()
        {
            gate.release(workers);
            backgroundPool().waitForDone();
        }
    } opened{gate, workers};
    for (int i = 0; i < workers; ++i)
        startInBackground([&] {
            started.release();
            gate.acquire();
        });
    started.acquire(workers);

    QObject requester;
    std::optional<QStringList> ranked;
    indexer.rank(&requester, QStringLiteral("presupuesto cliente"), clock.now(),
                 [&](QStringList ids, bool) { ranked = std::move(ids); });
    deadline = QDeadlineTimer(30'000);
    while (!ranked && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(ranked) << "the query waited for the pages' derivations";
    EXPECT_FALSE(ranked->isEmpty());
    EXPECT_EQ(*ranked, indexer.index().rank(QStringLiteral("presupuesto cliente"), clock.now()));
}

TEST_F(SearchIndex, AnIndexReadBackAnswersEarlyFromThePartReadThenWhole)
{
    const std::vector<MeetingSearch::Document> all = documents();
    ASSERT_GE(all.size(), 3u);
    MeetingSearchIndex whole;
    whole.assign(all);
    MeetingSearchIndex part;
    part.assign({all.begin(), all.begin() + 2});
    const QString query = QStringLiteral("presupuesto");
    ASSERT_NE(part.rank(query, clock.now()), whole.rank(query, clock.now())) << "the fixture tells the two apart";

    MeetingSearchIndexer indexer;
    QObject requester;
    std::vector<std::pair<QStringList, bool>> answers;
    const auto record = [&](QStringList ids, bool complete) { answers.emplace_back(std::move(ids), complete); };
    const auto waitFor = [&](size_t count) {
        QDeadlineTimer deadline(30'000);
        while (answers.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return answers.size() == count;
    };
    // Held with nothing read yet, a query waits for the first part; asked
    // once a part is read, another has it at once.
    indexer.hold();
    indexer.rank(&requester, query, clock.now(), record);
    indexer.restoredInPart(part);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(answers[0], std::pair(part.rank(query, clock.now()), false));
    indexer.rank(&requester, query, clock.now(), record);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(answers[1], answers[0]);

    // Released with the whole index, each has the whole answer once.
    indexer.release(whole);
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ(answers[2], std::pair(whole.rank(query, clock.now()), true));
    EXPECT_EQ(answers[3], answers[2]);

    // Not held, a part read is no answer: only the whole one comes.
    answers.clear();
    indexer.restoredInPart(part);
    indexer.rank(&requester, query, clock.now(), record);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(answers[0], std::pair(whole.rank(query, clock.now()), true));

    // A file that could not be read: the queries waiting for a part have
    // the answers of the index made from the meetings handed in meanwhile.
    MeetingSearchIndexer unread;
    answers.clear();
    unread.hold();
    unread.rank(&requester, query, clock.now(), record);
    auto [order, candidates] = everyMeeting();
    unread.update(order, std::move(candidates), tasks->entries(), clock.now());
    unread.release(std::nullopt);
    QDeadlineTimer settled(30'000);
    while ((answers.empty() || !answers.back().second) && !settled.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(unread.index().size(), whole.size());
    ASSERT_EQ(answers.back(), std::pair(unread.index().rank(query, clock.now()), true));
    for (const auto& answer : answers)
        EXPECT_FALSE(answer.first.isEmpty());
}

TEST_F(SearchIndex, AMappedFileIsCheckedAStretchAtATimeAndEveryDocumentOnce)
{
    std::vector<MeetingSearch::Document> all = documents();
    std::ranges::move(copies(3), std::back_inserter(all));
    MeetingSearchIndex index;
    index.assign(all);
    const QByteArray bytes = index.toBytes();
    const auto whole = std::make_shared<const QByteArray>(bytes);
    // Stretches of at least 1 KB: several, each brought in before and let go
    // after, one after another with nothing skipped or read twice.
    std::vector<std::pair<char, QByteArrayView>> calls;
    MeetingSearchIndex::PageHints hints{[&](QByteArrayView s) { calls.push_back({'b', s}); },
                                        [&](QByteArrayView s) { calls.push_back({'a', s}); }, 1024, false, {}};
    const std::optional<MeetingSearchIndex> read = MeetingSearchIndex::fromBytes(*whole, whole, hints);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->minutes(), index.minutes());
    for (const QString& query : {QStringLiteral("presupuesto"), QStringLiteral("Irene informe")})
        EXPECT_EQ(read->ranked(query, clock.now()), index.ranked(query, clock.now())) << query.toStdString();
    ASSERT_GE(calls.size(), 4u);
    ASSERT_EQ(calls.size() % 2, 0u);
    const char* next = nullptr;
    for (size_t i = 0; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].first, 'b');
        EXPECT_EQ(calls[i + 1].first, 'a');
        EXPECT_EQ(calls[i].second.data(), calls[i + 1].second.data());
        EXPECT_EQ(calls[i].second.size(), calls[i + 1].second.size());
        if (next) {
            EXPECT_EQ(calls[i].second.data(), next) << "stretch " << i / 2;
        }
        if (i + 2 < calls.size()) {
            EXPECT_GE(calls[i].second.size(), 1024) << "stretch " << i / 2;
        }
        next = calls[i].second.data() + calls[i].second.size();
    }
    EXPECT_EQ(next, whole->constData() + whole->size());
    // A damaged document in a later stretch still refuses the whole file.
    QByteArray damaged = bytes;
    damaged[damaged.size() - 10] = char(damaged[damaged.size() - 10] ^ 0x20);
    const auto kept = std::make_shared<const QByteArray>(damaged);
    EXPECT_FALSE(MeetingSearchIndex::fromBytes(*kept, kept, hints));
}

TEST_F(SearchIndex, AFileReadAStretchAtATimeGivesItsFirstDocumentsAsAnIndexMeanwhile)
{
    const std::vector<MeetingSearch::Document> all = copies(8);
    MeetingSearchIndex index;
    index.assign(all);
    const auto whole = std::make_shared<const QByteArray>(index.toBytes());
    std::vector<MeetingSearchIndex> parts;
    MeetingSearchIndex::PageHints hints;
    hints.stretch = 512;
    hints.soFar = [&](const MeetingSearchIndex& part) { parts.push_back(part); };
    ASSERT_TRUE(MeetingSearchIndex::fromBytes(*whole, whole, hints));
    // A few parts, each about twice the one before and short of the whole,
    // each the file's first documents answering as an index of those alone.
    ASSERT_GE(parts.size(), 3u);
    qsizetype before = 0;
    for (const MeetingSearchIndex& part : parts) {
        ASSERT_GT(part.size(), 0);
        EXPECT_GE(part.size(), 2 * before);
        EXPECT_LT(part.size(), index.size());
        before = part.size();
        MeetingSearchIndex reference;
        reference.assign({all.begin(), all.begin() + part.size()});
        EXPECT_EQ(part.minutes(), reference.minutes());
        for (const QString& query : {QStringLiteral("presupuesto"), QStringLiteral("Irene informe")})
            EXPECT_EQ(part.ranked(query, clock.now()), reference.ranked(query, clock.now()))
                << part.size() << " " << query.toStdString();
    }
    // A damaged document in the middle: the parts before it are given
    // whole, none with it, and the file is refused.
    QByteArray damaged = *whole;
    const qsizetype at = damaged.size() / 2;
    damaged[at] = char(damaged[at] ^ 0x20);
    const auto kept = std::make_shared<const QByteArray>(damaged);
    parts.clear();
    EXPECT_FALSE(MeetingSearchIndex::fromBytes(*kept, kept, hints));
    ASSERT_FALSE(parts.empty());
    for (const MeetingSearchIndex& part : parts) {
        MeetingSearchIndex reference;
        reference.assign({all.begin(), all.begin() + part.size()});
        EXPECT_EQ(part.minutes(), reference.minutes());
    }
}

TEST_F(SearchIndex, SpilledToAFileItAnswersAndWritesAsInMemory)
{
    MeetingSearchIndex index;
    index.assign(documents());
    const QByteArray written = index.toBytes();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QString folder;
        qsizetype moved;
    };
    // Spilled, and where no file can be made (the documents stay in memory).
    for (const Case& c : {Case{"spilled", folder.path(), index.size()},
                          Case{"no folder", folder.filePath(QStringLiteral("gone")), 0}}) {
        MeetingSearchIndex spilled = index;
        EXPECT_EQ(spilled.spill(c.folder), c.moved) << c.name;
        // Spilled again, nothing moves: what is in a file stays there, and
        // where no file could be made, none can be made now.
        EXPECT_EQ(spilled.spill(c.folder), 0) << c.name;
        // Nothing is left in the folder: the file has no name.
        EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << c.name;
        EXPECT_EQ(spilled.minutes(), index.minutes()) << c.name;
        for (const QString& query : {QStringLiteral("presupuesto"), QStringLiteral("Irene informe"), QStringLiteral("hoy")})
            EXPECT_EQ(spilled.ranked(query, clock.now()), index.ranked(query, clock.now())) << c.name;
        for (const QString& question : {QStringLiteral("¿Qué se dijo del presupuesto?"), QStringLiteral("café")})
            EXPECT_EQ(spilled.search(question, std::nullopt, clock.now()),
                      index.search(question, std::nullopt, clock.now()))
                << c.name;
        // Written out (its pages let go as it goes), twice: the same bytes.
        EXPECT_EQ(spilled.toBytes(), written) << c.name;
        EXPECT_EQ(spilled.toBytes(), written) << c.name;
        // Edited after the spill, it keeps what it spilled and takes the rest.
        std::vector<MeetingSearch::Document> edited = documents();
        edited.front().minutes = QStringLiteral("Nada que ver con lo anterior");
        MeetingSearchIndex reference;
        reference.assign(edited);
        spilled.assign(edited);
        EXPECT_EQ(spilled.analysedLastTime(), 1) << c.name;
        for (const QString& query : {QStringLiteral("presupuesto"), QStringLiteral("anterior")})
            EXPECT_EQ(spilled.ranked(query, clock.now()), reference.ranked(query, clock.now())) << c.name;
        const std::optional<MeetingSearchIndex> back = MeetingSearchIndex::fromBytes(spilled.toBytes());
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->minutes(), reference.minutes()) << c.name;
    }
}
