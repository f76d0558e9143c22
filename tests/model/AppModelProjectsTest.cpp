/*
 * Checks how projects get onto meetings and off them again: directly, through a meeting's series,
 * or as a suggestion. A meeting's effective tags are its own and those of its series, less its
 * exclusions, so the tests look at the stored lists as well as at the combined result. They save a
 * few meetings, edit the stored records where a starting state is needed, call the model and read
 * the records back. A list with nothing left is expected as nullopt, not as an empty vector.
 */
#include "ModelTestSupport.h"
#include "StoreFixture.h"
#include "records/MeetingSeries.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

using Keys = std::optional<std::vector<QString>>;

// Makes the model but saves no meetings: a test that needs them calls addMeetings() itself, once
// its model and data folder stand.
class AppModelProjectsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        model = makeModel();
    }

    // Three meetings of the weekly series and one without a series.
    void addMeetings()
    {
        // The day comes from the last character of the id: w1 gives 1 + 1, so 2 February, and w3
        // gives the 4th. For solo that character is no number, toInt() returns 0, and the + 1
        // makes it the 1st rather than an invalid day 0.
        for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3"), QStringLiteral("solo")}) {
            Meeting m = makeMeeting(id, utc(2026, 2, id.right(1).toInt() + 1, 10));
            if (id != QStringLiteral("solo"))
                m.customTitle = QStringLiteral("Revisión semanal");
            // A failed ASSERT here leaves just this helper, and the calling test goes on.
            ASSERT_TRUE(QDir().mkpath(model->store().meetingsFolder() + u'/' + id));
            model->store().save(m);
        }
    }
    void change(const QString& id, const std::function<void(Meeting&)>& edit)
    {
        Meeting m = stored(id);
        edit(m);
        model->store().save(m);
    }
    // Dereferences the lookup unchecked, so the id must be of a saved meeting.
    Meeting stored(const QString& id) const { return *model->store().meeting(id); }
    // The effective tags, inherited ones included; Meeting::projectTags holds the meeting's own
    // alone.
    std::vector<QString> tagsOf(const QString& id) const { return model->projects().tags(stored(id)); }
    QString key(const QString& name) const { return *model->projects().key(name); }

    // The key that the shared title "Revisión semanal" leads to: lower case and without the
    // accent.
    static inline const QString series = QStringLiteral("revision semanal");
    std::unique_ptr<TestableAppModel> model;
};

TEST_F(AppModelProjectsTest, AddingAProjectOnATable)
{
    struct Case {
        const char* name;
        QString meeting;
        bool wholeSeries;
        std::vector<QString> seriesTags;          // of the weekly series afterwards
        std::map<QString, Keys> projectTags;      // per meeting afterwards
        std::map<QString, Keys> excludedProjects; // per meeting afterwards
    };
    // Written out rather than asked for, because the exclusions and the suggestion go in before
    // the project exists. The ASSERT after addProject() proves that the model arrives at the same
    // key; otherwise the stored lists would refer to nothing.
    const QString k = QStringLiteral("alfa");
    // Adding to w1 alone tags it and lifts its exclusion, while w2 keeps its own. Adding to the
    // series tags the series instead: neither meeting gets a tag of its own, and both exclusions
    // go. The solo meeting has no series to tag, so wholeSeries comes down to tagging that
    // meeting, and w2's exclusion stays.
    const std::vector<Case> cases{
        {"single meeting", QStringLiteral("w1"), false, {},
         {{QStringLiteral("w1"), Keys{{k}}}, {QStringLiteral("w2"), std::nullopt}},
         {{QStringLiteral("w1"), std::nullopt}, {QStringLiteral("w2"), Keys{{k}}}}},
        {"whole series", QStringLiteral("w1"), true, {k},
         {{QStringLiteral("w1"), std::nullopt}, {QStringLiteral("w2"), std::nullopt}},
         {{QStringLiteral("w1"), std::nullopt}, {QStringLiteral("w2"), std::nullopt}}},
        {"whole series from a meeting without one", QStringLiteral("solo"), true, {},
         {{QStringLiteral("solo"), Keys{{k}}}, {QStringLiteral("w1"), std::nullopt}},
         {{QStringLiteral("w2"), Keys{{k}}}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A data folder of its own for every case.
        model.reset();
        dataFolder = dir.filePath(QStringLiteral("case-%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        model = makeModel();
        addMeetings();
        // Both weekly meetings excluded the project earlier; the target
        // carries it as a suggestion.
        for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2")})
            change(id, [&](Meeting& m) { m.excludedProjects = std::vector<QString>{k}; });
        change(c.meeting, [&](Meeting& m) { m.suggestedProject = k; });

        // The outer blanks go and the capital stays, which gives the name "#Alfa"; the key "alfa"
        // has neither hash nor capital.
        model->addProject(QStringLiteral("  #Alfa "), c.meeting, c.wholeSeries);
        ASSERT_EQ(model->projects().key(QStringLiteral("alfa")), k);
        EXPECT_EQ(model->projects().name(k), QStringLiteral("#Alfa"));
        EXPECT_EQ(model->projects().tags(series), c.seriesTags);
        for (const auto& [id, tags] : c.projectTags)
            EXPECT_EQ(stored(id).projectTags, tags) << id.toStdString();
        for (const auto& [id, excluded] : c.excludedProjects)
            EXPECT_EQ(stored(id).excludedProjects, excluded) << id.toStdString();
        EXPECT_EQ(stored(c.meeting).suggestedProject, std::nullopt);
        EXPECT_TRUE(std::ranges::contains(tagsOf(c.meeting), k));
    }
}

TEST_F(AppModelProjectsTest, AProjectTheSeriesCarriesIsNotAddedTwice)
{
    addMeetings();
    model->setProject(QStringLiteral("Alfa"), series, true);
    const QString k = key(QStringLiteral("alfa"));
    change(QStringLiteral("w2"), [&](Meeting& m) {
        m.excludedProjects = std::vector<QString>{k};
        m.suggestedProject = k;
    });
    model->addProject(QStringLiteral("#ALFA"), QStringLiteral("w2"), false);
    EXPECT_EQ(model->projects().allKeys(), QStringList{k});
    // Lifting the exclusion is enough: the series tag reaches w2 again, and a tag of its own would
    // only repeat it.
    EXPECT_EQ(stored(QStringLiteral("w2")).projectTags, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("w2")).excludedProjects, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("w2")).suggestedProject, std::nullopt);
    EXPECT_EQ(tagsOf(QStringLiteral("w2")), std::vector<QString>{k});

    // Blank names add nothing; a missing meeting still gets its project made.
    model->addProject(QStringLiteral(" # "), QStringLiteral("w1"), false);
    model->addProject(QStringLiteral("Beta"), QStringLiteral("missing"), false);
    EXPECT_EQ(model->projects().allKeys().size(), 2);
    EXPECT_EQ(tagsOf(QStringLiteral("w1")), std::vector<QString>{k});
}

TEST_F(AppModelProjectsTest, RemovingAnInheritedProjectExcludesItOnThatMeetingOnly)
{
    addMeetings();
    model->setProject(QStringLiteral("Alfa"), series, true);
    model->addProject(QStringLiteral("Beta"), QStringLiteral("w1"), false);
    const QString alfa = key(QStringLiteral("alfa"));
    const QString beta = key(QStringLiteral("beta"));

    model->removeProject(alfa, QStringLiteral("w1"));
    // The tag belongs to the series, so it can't be taken off w1 itself: w1 records an exclusion,
    // and w2 still shows Alfa.
    EXPECT_EQ(stored(QStringLiteral("w1")).excludedProjects, Keys{{alfa}});
    EXPECT_EQ(tagsOf(QStringLiteral("w1")), std::vector<QString>{beta});
    EXPECT_EQ(tagsOf(QStringLiteral("w2")), std::vector<QString>{alfa});
    // Twice: excluded once.
    model->removeProject(alfa, QStringLiteral("w1"));
    EXPECT_EQ(stored(QStringLiteral("w1")).excludedProjects, Keys{{alfa}});

    // The meeting's own tag goes without an exclusion.
    model->removeProject(beta, QStringLiteral("w1"));
    EXPECT_EQ(stored(QStringLiteral("w1")).projectTags, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("w1")).excludedProjects, Keys{{alfa}});

    // Adding it back lifts the exclusion.
    model->addProject(QStringLiteral("alfa"), QStringLiteral("w1"), false);
    EXPECT_EQ(stored(QStringLiteral("w1")).excludedProjects, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("w1")).projectTags, std::nullopt);
    EXPECT_EQ(tagsOf(QStringLiteral("w1")), std::vector<QString>{alfa});
}

TEST_F(AppModelProjectsTest, TaggingAndUntaggingASeriesLiftsExclusions)
{
    addMeetings();
    model->setProject(QStringLiteral("Alfa"), series, true);
    const QString k = key(QStringLiteral("alfa"));
    model->removeProject(k, QStringLiteral("w3"));
    ASSERT_EQ(stored(QStringLiteral("w3")).excludedProjects, Keys{{k}});

    // Untagging the series clears w3's exclusion along with the tag. Left behind, it would keep w3
    // out if the series were given Alfa again.
    model->setProject(QStringLiteral("alfa"), series, false);
    EXPECT_TRUE(model->projects().tags(series).empty());
    EXPECT_EQ(stored(QStringLiteral("w3")).excludedProjects, std::nullopt);
    for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")})
        EXPECT_TRUE(tagsOf(id).empty()) << id.toStdString();

    // Untagging with a name no project has does nothing, and makes none.
    model->setProject(QStringLiteral("Gamma"), series, false);
    EXPECT_EQ(model->projects().allKeys(), QStringList{k});
    model->setProject(QStringLiteral("#Gamma"), series, true);
    EXPECT_EQ(model->projects().tags(series), std::vector<QString>{key(QStringLiteral("gamma"))});
}

TEST_F(AppModelProjectsTest, RenamingOnATable)
{
    addMeetings();
    model->addProject(QStringLiteral("Alfa"), QStringLiteral("w1"), false);
    model->addProject(QStringLiteral("Beta"), QStringLiteral("w2"), false);
    const QString alfa = key(QStringLiteral("alfa"));
    // The four titles open with "Alfa: ", but the meetings differ in their tie to the project: w1
    // carries it, w3 has it suggested, solo has neither, and w2 carries Beta. A changed title thus
    // shows which ties count.
    change(QStringLiteral("w1"), [](Meeting& m) { m.autoTitle = QStringLiteral("Alfa: lanzamiento"); });
    change(QStringLiteral("w3"), [&](Meeting& m) {
        m.autoTitle = QStringLiteral("Alfa: sugerido");
        m.suggestedProject = alfa;
    });
    change(QStringLiteral("solo"), [](Meeting& m) { m.autoTitle = QStringLiteral("Alfa: otra cosa"); });
    change(QStringLiteral("w2"), [](Meeting& m) { m.autoTitle = QStringLiteral("Alfa: en Beta"); });

    struct Case {
        QString newName;
        std::optional<QString> refusal;
        QString name; // of the project afterwards
        std::map<QString, QString> titles;
    };
    const std::map<QString, QString> untouched{{QStringLiteral("w1"), QStringLiteral("Alfa: lanzamiento")},
                                               {QStringLiteral("w3"), QStringLiteral("Alfa: sugerido")},
                                               {QStringLiteral("solo"), QStringLiteral("Alfa: otra cosa")},
                                               {QStringLiteral("w2"), QStringLiteral("Alfa: en Beta")}};
    // The order matters, since the rows share one model: the two refusals must find the project
    // still named "#Alfa". "beta" collides with the other project whatever its capitals, and " # #
    // " has nothing left once hashes and blanks are gone.
    const std::vector<Case> cases{
        {QStringLiteral("beta"), QStringLiteral("Ya tienes un proyecto con ese nombre."), QStringLiteral("#Alfa"), untouched},
        {QStringLiteral(" # #  "), QStringLiteral("Escribe un nombre."), QStringLiteral("#Alfa"), untouched},
        {QStringLiteral("  #Omega "), std::nullopt, QStringLiteral("#Omega"),
         {{QStringLiteral("w1"), QStringLiteral("Omega: lanzamiento")},
          {QStringLiteral("w3"), QStringLiteral("Omega: sugerido")},
          {QStringLiteral("solo"), QStringLiteral("Alfa: otra cosa")},
          {QStringLiteral("w2"), QStringLiteral("Alfa: en Beta")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName.toStdString());
        EXPECT_EQ(model->renameProject(alfa, c.newName), c.refusal);
        // Looked up by the old key, which stays valid after the rename: alfa still finds the
        // project once its name is "#Omega".
        EXPECT_EQ(model->projects().name(alfa), c.name);
        for (const auto& [id, title] : c.titles)
            EXPECT_EQ(stored(id).autoTitle, title) << id.toStdString();
    }
}

TEST_F(AppModelProjectsTest, DismissingASuggestionDropsThePrefixOnlyWhenUntagged)
{
    addMeetings();
    model->addProject(QStringLiteral("Alfa"), QStringLiteral("w1"), false);
    const QString k = key(QStringLiteral("alfa"));
    struct Case {
        QString id;
        Keys dismissedBefore;
        QString title;
        QString titleAfter;
    };
    // w2 isn't tagged, so the prefix goes with the suggestion. w1 carries Alfa, so its title
    // stays. w3 has dismissed Alfa before, which must not list it twice, and its title lacks the
    // colon, so "Alfa" isn't taken for a prefix.
    const std::vector<Case> cases{
        {QStringLiteral("w2"), std::nullopt, QStringLiteral("Alfa: lanzamiento"), QStringLiteral("lanzamiento")},
        {QStringLiteral("w1"), std::nullopt, QStringLiteral("Alfa: lanzamiento"), QStringLiteral("Alfa: lanzamiento")},
        {QStringLiteral("w3"), Keys{{k}}, QStringLiteral("Alfa lanzamiento"), QStringLiteral("Alfa lanzamiento")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        change(c.id, [&](Meeting& m) {
            m.autoTitle = c.title;
            m.suggestedProject = k;
            m.dismissedProjects = c.dismissedBefore;
        });
        model->dismissSuggestedProject(c.id);
        const Meeting after = stored(c.id);
        EXPECT_EQ(after.autoTitle, c.titleAfter);
        EXPECT_EQ(after.suggestedProject, std::nullopt);
        EXPECT_EQ(after.dismissedProjects, Keys{{k}});
    }
    // Without a suggestion nothing changes.
    const Meeting before = stored(QStringLiteral("solo"));
    // The whole record is compared, so an empty dismissal list left behind would show as well.
    model->dismissSuggestedProject(QStringLiteral("solo"));
    EXPECT_EQ(stored(QStringLiteral("solo")), before);
}

} // namespace
