// The project rows and the add-project form without a window: the chips of a
// meeting and of a series, the form's matches and its whole-series flag, and
// what adding and removing store.
#include "MeetingPageTestSupport.h"

#include "records/ProjectStore.h"
#include "ui/panels/ProjectRows.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// The builders below give every test its own row or form, bound to the fixture's `model` by raw
// pointer. They return unique_ptrs that die with the test body, before the fixture and its model
// do.
class ProjectRowsTest : public test::MeetingPageModelFixture {
protected:
    std::unique_ptr<MeetingProjectsRowModel> meetingRow(const QString& id)
    {
        auto row = std::make_unique<MeetingProjectsRowModel>();
        row->setModelObject(model.get());
        row->setMeetingID(id);
        return row;
    }

    std::unique_ptr<SeriesProjectsRowModel> seriesRow(const QString& key, const QString& title)
    {
        auto row = std::make_unique<SeriesProjectsRowModel>();
        row->setModelObject(model.get());
        row->setSeriesKey(key);
        row->setSeriesTitle(title);
        return row;
    }

    std::unique_ptr<AddProjectFormModel> form(const QStringList& exclude = {}, const QString& seriesTitle = {})
    {
        auto form = std::make_unique<AddProjectFormModel>();
        form->setModelObject(model.get());
        form->setExclude(exclude);
        form->setSeriesTitle(seriesTitle);
        return form;
    }

    // Returns the key, which is what meetings and series store, not the shown name. The result is
    // dereferenced unchecked, so pass only names the store accepts.
    QString project(const QString& name) { return *model->projects().registerName(name); }

    // Keeps the row's order, so one comparison covers both which chips there are and where they
    // stand.
    static QStringList names(const std::vector<ProjectChipData>& chips)
    {
        QStringList list;
        for (const ProjectChipData& chip : chips)
            list.append(chip.name);
        return list;
    }
};

TEST_F(ProjectRowsTest, FormMatchesByNormalisedName)
{
    // Registered out of order on purpose: the expected lists below are sorted, so a form that kept
    // the order of registration would fail.
    for (const char* name : {"Óscar Ventas", "Ventas norte", "Marketing", "zeta", "Éxito", "ventas sur"})
        project(QString::fromUtf8(name));
    struct Case {
        const char* typed;
        QStringList matches;
        bool canAdd;
    };
    // Lower-cased names by code point: accented first letters after "z".
    const QStringList all{u"#Marketing"_s, u"#Ventas norte"_s, u"#ventas sur"_s, u"#zeta"_s, u"#Éxito"_s,
                          u"#Óscar Ventas"_s};
    // The text matches inside a name, with case, accents, a leading "#" and extra spaces ignored:
    // "exi" finds "#Éxito". It matches as one run of text, so "ventas oscar" finds nothing
    // although both words are in "Óscar Ventas". `canAdd` does not depend on matches: it is false
    // only where nothing but "#" and spaces was typed.
    const std::vector<Case> cases{
        {"", all, false},
        {"#", all, false},
        {" # #  ", all, false},
        {"ventas", {u"#Ventas norte"_s, u"#ventas sur"_s, u"#Óscar Ventas"_s}, true},
        {"#VENTAS", {u"#Ventas norte"_s, u"#ventas sur"_s, u"#Óscar Ventas"_s}, true},
        {"  Óscar   Ventas ", {u"#Óscar Ventas"_s}, true},
        {"ÓSCAR ventas", {u"#Óscar Ventas"_s}, true},
        {"oscar ventas", {u"#Óscar Ventas"_s}, true},
        {"ventas oscar", {}, true},
        {"exi", {u"#Éxito"_s}, true},
        {"#proyecto", {}, true},
    };
    // One form serves all cases, so each new draft also has to replace the matches of the one
    // before.
    auto f = form();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f->setDraft(QString::fromUtf8(c.typed));
        EXPECT_EQ(f->matches(), c.matches);
        EXPECT_EQ(f->canAdd(), c.canAdd);
    }
}

TEST_F(ProjectRowsTest, FormShowsSixAndNeverWhatIsOnTheRow)
{
    QStringList keys;
    for (int i = 1; i <= 8; ++i)
        keys.append(project(u"Proyecto %1"_s.arg(i)));
    // Keys 0 and 3 are "Proyecto 1" and "Proyecto 4". Eight projects less these two leave the six
    // expected below.
    auto f = form({keys[0], keys[3]});
    EXPECT_EQ(f->shownMatches(), (QStringList{u"#Proyecto 2"_s, u"#Proyecto 3"_s, u"#Proyecto 5"_s, u"#Proyecto 6"_s,
                                              u"#Proyecto 7"_s, u"#Proyecto 8"_s}));
    // Typing the full name of an excluded project does not bring it back. No other name contains
    // "proyecto 1", so the list is empty.
    f->setDraft(u"proyecto 1"_s);
    EXPECT_TRUE(f->matches().isEmpty());
    // An empty draft otherwise lists every project, so an empty result here comes from the
    // exclusions alone.
    f->setExclude(keys);
    f->setDraft(QString());
    EXPECT_TRUE(f->matches().isEmpty());
}

TEST_F(ProjectRowsTest, FormHandsOverTheTextAsTypedAndTheFlagOnlyWithASeries)
{
    struct Case {
        const char* name;
        QString seriesTitle;
        bool toggle;
        bool whole;
    };
    // The flag handed over is the toggle and a series title together. The first case leaves the
    // toggle on but has no series, so it expects false.
    for (const Case& c : {Case{"no series", QString(), true, false}, Case{"series, toggle on", u"Semanal"_s, true, true},
                          Case{"series, toggle off", u"Semanal"_s, false, false}}) {
        SCOPED_TRACE(c.name);
        // A new form for each case, since the toggle's starting value is checked before it is set.
        auto f = form({}, c.seriesTitle);
        EXPECT_TRUE(f->wholeSeries()); // starts on
        f->setWholeSeries(c.toggle);
        QSignalSpy added(f.get(), &AddProjectFormModel::addRequested);
        f->setDraft(u"  #Nuevo  "_s);
        f->submit();
        ASSERT_EQ(added.count(), 1);
        // The form does not trim or strip "#"; whoever receives the signal cleans the text, as the
        // meeting row's `add` does in the next test.
        EXPECT_EQ(added[0][0].toString(), u"  #Nuevo  "_s);
        EXPECT_EQ(added[0][1].toBool(), c.whole);
        // A draft with nothing left after "#" and spaces sends no signal, neither through `submit`
        // nor through `choose`, so the count stays at 1.
        f->setDraft(u" ## "_s);
        f->submit();
        f->choose(u"#"_s);
        EXPECT_EQ(added.count(), 1);
        // `choose` works from its argument: the draft is still " ## " here, yet the signal goes
        // out.
        f->choose(u"#Nuevo"_s);
        EXPECT_EQ(added.count(), 2);
    }
}

TEST_F(ProjectRowsTest, MeetingRowWithoutSeries)
{
    const QString mine = project(u"Interno"_s);
    // A title of spaces only counts as no title, so the call belongs to no series and
    // `seriesTitle` below is empty.
    const QString id = addMeeting([&](Meeting& m) { m.projectTags = std::vector<QString>{mine}; m.customTitle = u"  "_s; });
    auto row = meetingRow(id);
    // Asserted, not just expected, because the next line indexes the first chip.
    ASSERT_EQ(row->chips().size(), 1u);
    EXPECT_EQ(row->chips()[0].removeHelp, u"Quitar de esta llamada"_s);
    EXPECT_EQ(row->seriesTitle(), QString());

    // Typing an existing project's name with other capitals picks it.
    row->add(u"#INTERNO"_s, true);
    // The key count shows that the existing project was reused and no second one was registered.
    EXPECT_EQ(model->projects().allKeys().size(), 1);
    // The whole-series flag is on, but without a series the project goes on this call. The outer
    // spaces are dropped and the name shows a single "#".
    row->add(u"  #Nuevo Cliente "_s, true);
    EXPECT_EQ(names(row->chips()), (QStringList{u"#Interno"_s, u"#Nuevo Cliente"_s}));
    // Removal goes by key, while adding goes by typed text.
    row->remove(mine);
    EXPECT_EQ(names(row->chips()), QStringList{u"#Nuevo Cliente"_s});
}

TEST_F(ProjectRowsTest, SeriesTagsComeFirstAndExclusionsStayOnOneCall)
{
    const QString shared = project(u"Compartido"_s);
    const QString own = project(u"Propio"_s);
    // The series key is the title in lower case, so this tag reaches both the call titled
    // "Semanal" and the one titled "semanal" below.
    model->setProject(u"#Compartido"_s, u"semanal"_s, true);
    const QString id = addMeeting([&](Meeting& m) {
        m.customTitle = u"Semanal"_s;
        // The series' project also as an own tag: still one chip.
        m.projectTags = std::vector<QString>{own, shared};
    });
    // A second call of the series, which must keep the project when the first one drops it.
    const QString other = addMeeting([](Meeting& m) { m.customTitle = u"semanal"_s; });
    auto row = meetingRow(id);
    EXPECT_EQ(row->seriesTitle(), u"Semanal"_s);
    EXPECT_EQ(names(row->chips()), (QStringList{u"#Compartido"_s, u"#Propio"_s}));
    // The help text depends on where the chip comes from: the first is the series' tag, the second
    // the call's own.
    EXPECT_EQ(row->chips()[0].removeHelp, u"Quitar solo de esta llamada (las demás llamadas «Semanal» lo conservan)"_s);
    EXPECT_EQ(row->chips()[1].removeHelp, u"Quitar de esta llamada"_s);

    // "Compartido" is here twice, as series tag and as own tag, and one removal has to take the
    // chip away all the same.
    row->remove(shared);
    EXPECT_EQ(names(row->chips()), QStringList{u"#Propio"_s});
    EXPECT_EQ(names(meetingRow(other)->chips()), QStringList{u"#Compartido"_s});

    // Back on this call only: the series' chip returns, no own tag added.
    row->add(u"Compartido"_s, false);
    EXPECT_EQ(names(row->chips()), (QStringList{u"#Compartido"_s, u"#Propio"_s}));
    EXPECT_EQ(stored(id).projectTags, std::vector<QString>{own});
    // With its last entry gone the list of exclusions is unset again, not left as an empty list.
    EXPECT_EQ(stored(id).excludedProjects, std::nullopt);
}

TEST_F(ProjectRowsTest, SuggestionYesNeverTagsTheSeries)
{
    const QString suggested = project(u"Ventas"_s);
    const QString id = addMeeting([&](Meeting& m) {
        m.customTitle = u"Semanal"_s;
        m.suggestedProject = suggested;
    });
    auto row = meetingRow(id);
    EXPECT_EQ(row->suggestedName(), u"#Ventas"_s);
    // The call has a series title, so a tag could have gone to the whole series. The two checks
    // below show that it went on the call alone.
    row->acceptSuggestion();
    EXPECT_TRUE(model->projects().tags(u"semanal"_s).empty());
    EXPECT_EQ(stored(id).projectTags, std::vector<QString>{suggested});
    // Once accepted, the project is on the row, and a project on the row is not suggested.
    EXPECT_EQ(row->suggestedName(), QString());

    // A suggestion already on the row shows nothing; "No" remembers it.
    const QString onRow = addMeeting([&](Meeting& m) {
        m.projectTags = std::vector<QString>{suggested};
        m.suggestedProject = suggested;
    });
    EXPECT_EQ(meetingRow(onRow)->suggestedName(), QString());
    const QString refused = addMeeting([&](Meeting& m) { m.suggestedProject = suggested; });
    auto refusedRow = meetingRow(refused);
    refusedRow->dismissSuggestion();
    EXPECT_EQ(refusedRow->suggestedName(), QString());
    EXPECT_EQ(stored(refused).dismissedProjects, std::vector<QString>{suggested});
}

TEST_F(ProjectRowsTest, SeriesRowAddsAtTheEndAndRemovesExactlyItsProject)
{
    const QString first = project(u"Alfa"_s);
    const QString second = project(u"Beta"_s);
    auto row = seriesRow(u"semanal"_s, u"Semanal"_s);
    EXPECT_TRUE(row->chips().empty());
    EXPECT_EQ(row->addHelp(), u"Agrega un proyecto a todas las llamadas «Semanal», también las futuras"_s);
    row->add(u"#alfa"_s);
    row->add(u"Beta"_s);
    row->add(u"ALFA"_s);
    // Adding a project again moves it to the end instead of doubling it. "alfa", "Beta" give
    // first, second; "ALFA" is the first project again, which leaves second, first.
    EXPECT_EQ(row->chipKeys(), (QStringList{second, first}));
    EXPECT_EQ(row->chips()[0].removeHelp, u"Quitar de todas las llamadas «Semanal»"_s);

    // Renamed since it was tagged: the chip's own text still finds it.
    ASSERT_EQ(model->renameProject(first, u"Gamma"_s), std::nullopt);
    row->remove(first);
    EXPECT_EQ(row->chipKeys(), QStringList{second});
    // Taking a project off the series does not delete it: both stay registered.
    EXPECT_EQ(model->projects().allKeys().size(), 2);
}

TEST_F(ProjectRowsTest, RowsRedrawOnStoreChanges)
{
    const QString id = addMeeting();
    auto row = meetingRow(id);
    QSignalSpy changed(row.get(), &MeetingProjectsRowModel::changed);
    // The change goes through the model and not through the row, so the row has to notice it by
    // itself. How many signals it sends is left open; one is enough.
    model->addProject(u"Nuevo"_s, id, false);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(names(row->chips()), QStringList{u"#Nuevo"_s});
}

} // namespace
