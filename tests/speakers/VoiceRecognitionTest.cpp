/*
 * Checks how a voice is enrolled under a name, how later voices are matched to the remembered
 * ones, and how the scorer turns embeddings into scores. The enrolment tests work through a
 * library on disk, whereas the matching rules are tested by handing made-up profiles, voices and
 * invitees straight to the static recognize. A calibration of plain cosines lets the expected
 * scores be read off the vectors. The last two tests go from synthesised speech through sox and
 * the embedding engine to a match under the published calibration, and need espeak-ng and sox
 * installed.
 */
#include "SpeechFixtures.h"
#include "VoiceTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "speakers/DiarizationKit/SpeakerSegmenter.h"
#include "speakers/DiarizationKit/VoiceFeatures.h"
#include "speakers/VoiceLibrary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kavu;

namespace {

const QDateTime now(QDate(2025, 5, 2), QTime(12, 0, 0), QTimeZone::UTC);

// The library is built in the constructor's body, after the switch has been stored in settings. It
// is the last member, so it is destroyed first, while the settings, clock and folder it works on
// still exist.
struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    FixedClock clock{now};
    std::unique_ptr<VoiceLibrary> library;

    explicit Fixture(bool enabled = true)
    {
        settings.setBool(QStringLiteral("rememberVoices"), enabled);
        library = std::make_unique<VoiceLibrary>(dir.filePath(QStringLiteral("voices")), true, settings, clock);
    }
    // The defaults give a voice that is accepted: 25 seconds alone, above the 20 that enrolment
    // asks for, and 28 in all. date is the sample's own time, separate from the clock, and decides
    // which of two samples is older.
    VoiceLibrary::EnrollmentResult enrol(const char* name, const char* meeting, int speaker,
                                         std::vector<float> embedding = axis(0), double solo = 25,
                                         std::optional<QUuid> profile = std::nullopt,
                                         std::optional<QString> email = std::nullopt, QDateTime date = now.addDays(-1))
    {
        return library->enroll({speaker, std::move(embedding), solo + 3, solo}, QString::fromUtf8(name), email,
                               profile, QString::fromLatin1(meeting), Speaker::person(speaker),
                               QStringLiteral("Zoom"), date);
    }
    // The library's file, once every write on its way has landed.
    QString file() const
    {
        library->flush();
        return dir.filePath(QStringLiteral("voices/voices.json"));
    }
};

QUuid addedID(const VoiceLibrary::EnrollmentResult& result)
{
    const auto* added = std::get_if<VoiceLibrary::Added>(&result);
    return added ? added->profileID : QUuid();
}

// The samples differ only in embedding and id. Meeting, speaker, length and date are fixed, so the
// matching tests depend on embeddings, name and e-mail alone.
VoiceProfile profile(const char* name, std::vector<std::vector<float>> embeddings,
                     std::optional<QString> email = std::nullopt)
{
    VoiceProfile p{QUuid::createUuid(), QString::fromUtf8(name), email, {}, now};
    for (auto& e : embeddings)
        p.samples.push_back({QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("person-1"), e, 30, QStringLiteral("Zoom"), now});
    return p;
}

CalendarEvent::Invitee invitee(const char* name, std::optional<QString> email = std::nullopt)
{
    return {QString::fromUtf8(name), email};
}

// Plain cosines of 8-number voices, so that the rules read as scores.
VoiceCalibration plain()
{
    // With no cohort and cohortTop at 0 a score stays a cosine, so 0.92 is measured directly
    // against 0.65 for a suggestion and 0.9 for an automatic match. dimensions has to be the
    // length of the test voices, since voices of another length are not compared.
    VoiceCalibration c;
    c.dimensions = 8;
    c.cohortTop = 0;
    c.acceptance = 0.65f;
    c.automatic = 0.9f;
    c.lead = 0.1f;
    c.inviteeBonus = 0.05f;
    return c;
}

} // namespace

TEST(VoiceEnrolment, RefusalsChangeNothing)
{
    Fixture off(false);
    EXPECT_EQ(off.enrol("Ana", "m1", 1), VoiceLibrary::EnrollmentResult(VoiceLibrary::Disabled{}));
    EXPECT_FALSE(QFile::exists(off.file()));

    Fixture f;
    // The limit is 20 seconds alone and counts as enough: 19.9 is refused with its length handed
    // back, 20.0 is taken below.
    EXPECT_EQ(f.enrol("Ana", "m1", 1, axis(0), 19.9), VoiceLibrary::EnrollmentResult(VoiceLibrary::TooShort{19.9}));
    EXPECT_TRUE(f.library->profiles().empty());
    EXPECT_FALSE(QFile::exists(f.file()));
    EXPECT_FALSE(addedID(f.enrol("Ana", "m1", 1, axis(0), 20.0)).isNull());
    // A blank name is refused as Disabled although the library is on. The speaker already has a
    // sample in m1, which must outlive the refusal, so nothing may be removed before the name is
    // checked.
    EXPECT_EQ(f.enrol(" \n\t ", "m1", 1), VoiceLibrary::EnrollmentResult(VoiceLibrary::Disabled{}));
    ASSERT_EQ(f.library->profiles().size(), 1u);
    EXPECT_TRUE(f.library->hasSample(QStringLiteral("m1"), Speaker::person(1)));
}

TEST(VoiceEnrolment, OneMeetingSpeakerHasOneSampleWhereverItGoes)
{
    Fixture f;
    const QUuid ana = addedID(f.enrol("  Élodie Brun ", "m1", 1));
    f.clock.advance(3600);
    // Finds the same profile although case and spacing differ; the enrolment for m2 below drops
    // the accent too. Meeting and speaker are also the same, so the sample is replaced and not
    // added.
    EXPECT_EQ(addedID(f.enrol("ÉLODIE   brun", "m1", 1, axis(1), 30, std::nullopt, QStringLiteral("e@x.org"))), ana);
    ASSERT_EQ(f.library->profiles().size(), 1u);
    const VoiceProfile& p = f.library->profiles()[0];
    EXPECT_EQ(p.name, u"Élodie Brun"); // trimmed, and kept by later enrolments
    EXPECT_EQ(p.email, QStringLiteral("e@x.org"));
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(p.samples[0].embedding, axis(1));
    EXPECT_EQ(p.samples[0].speaker, QStringLiteral("person-1"));
    EXPECT_EQ(p.updatedAt, now.addSecs(3600));
    f.enrol("elodie brun", "m2", 3, axis(2), 30, std::nullopt, QStringLiteral("other@x.org"));
    // An address fills an empty field but does not replace one already there.
    EXPECT_EQ(f.library->profiles()[0].email, QStringLiteral("e@x.org"));

    // Named as someone else: the sample moves, and a profile left empty goes.
    f.enrol("Luis", "m1", 1);
    // After the first move Élodie still has her m2 sample. This one takes it, and only then does
    // her profile go.
    f.enrol("Luis", "m2", 3);
    ASSERT_EQ(f.library->profiles().size(), 1u);
    EXPECT_EQ(f.library->profiles()[0].name, u"Luis");
    EXPECT_EQ(f.library->profiles()[0].samples.size(), 2u);
}

TEST(VoiceEnrolment, ReEnrollingAProfilesOnlySampleKeepsItsId)
{
    // Meetings' stored matches point at the profile id, so it must survive.
    Fixture f;
    f.enrol("Marta", "m0", 4, axis(3));
    const QUuid ana = addedID(f.enrol("Ana", "m1", 1));
    f.enrol("Zoe", "m2", 2, axis(2));
    // The old m1 sample is the only one Ana has. If it were taken out and the empty profile
    // dropped before the new one went in, the id would be lost.
    EXPECT_EQ(addedID(f.enrol("Ana", "m1", 1, axis(1), 25, ana)), ana);
    ASSERT_EQ(f.library->profiles().size(), 3u);
    EXPECT_EQ(f.library->profiles()[1].id, ana);
    EXPECT_EQ(f.library->profiles()[1].samples.size(), 1u);
    EXPECT_EQ(f.library->profiles()[1].samples[0].embedding, axis(1));

    // An unknown id falls back to the name, then to a new profile.
    EXPECT_EQ(addedID(f.enrol("Ana", "m5", 1, axis(0), 25, QUuid::createUuid())), ana);
}

TEST(VoiceEnrolment, DetachedSamplesOfTheMeetingGiveWay)
{
    Fixture f;
    f.enrol("Ana", "m1", 1);
    f.enrol("Luis", "m1", 2, axis(1));
    // Once detached, the samples no longer say whose they were within m1. Ana's new sample from m1
    // therefore replaces her detached one, so the meeting does not count twice for her.
    f.library->detachSamples(QStringLiteral("m1"));
    f.enrol("Ana", "m1", 3);
    const auto& profiles = f.library->profiles();
    ASSERT_EQ(profiles.size(), 2u);
    ASSERT_EQ(profiles[0].samples.size(), 1u);
    EXPECT_EQ(profiles[0].samples[0].speaker, QStringLiteral("person-3"));
    ASSERT_EQ(profiles[1].samples.size(), 1u); // another profile's detached sample stays
    EXPECT_FALSE(profiles[1].samples[0].speaker.has_value());
}

TEST(VoiceEnrolment, ANinthSampleDropsTheOlderOfTheMostSimilarPair)
{
    Fixture f;
    // Eight spread-out voices, then one close to the third (which is older).
    for (int i = 0; i < 8; ++i) {
        // Each voice has an axis to itself, so the cosine between two of them is 0. The speaker
        // numbers differ, as the same meeting and speaker would replace the sample instead of
        // adding one. Dates rise with i, from 20 to 13 days back.
        std::vector<float> e(8, 0.0f);
        e[static_cast<size_t>(i)] = 1.0f;
        f.enrol("Ana", "m", i + 1, e, 25, std::nullopt, std::nullopt, now.addDays(-20 + i));
    }
    std::vector<float> close(8, 0.0f);
    // 0.9 on the third voice's axis and about 0.436 on the sixth's make a vector of length 1. Its
    // cosine is 0.9 with the third and 0.436 with the sixth, so the third is its nearest; being
    // older, person-3 is the one to go and the new sample stays.
    close[2] = 0.9f;
    close[5] = std::sqrt(1.0f - 0.81f);
    f.enrol("Ana", "m", 9, close, 25, std::nullopt, std::nullopt, now);
    const auto& samples = f.library->profiles()[0].samples;
    ASSERT_EQ(samples.size(), 8u);
    QStringList speakers;
    for (const auto& s : samples)
        speakers << *s.speaker;
    EXPECT_EQ(speakers, (QStringList{"person-1", "person-2", "person-4", "person-5", "person-6", "person-7",
                                     "person-8", "person-9"}));
}

TEST(VoiceRecognition, ScoresThresholdsAndAssignment)
{
    struct Expected { int profile; float similarity; bool automatic; };
    struct Case {
        const char* name;
        std::vector<SpeakerVoice> voices;
        std::vector<std::vector<float>> samples; // one per profile; empty: a profile without samples
        std::vector<CalendarEvent::Invitee> invitees;
        std::map<int, Expected> expected;
    };
    // The voice lies wholly on one axis, so its cosine with a unit sample is simply that sample's
    // number there: axis 0 against 0.92 scores 0.92.
    const auto solo = [](int speaker, size_t axisIndex, double seconds) {
        return SpeakerVoice{speaker, axis(axisIndex, 8), seconds + 5, seconds};
    };
    // An automatic match needs at least 0.9 and a lead of 0.1. With the rival at 0.84 the lead is
    // 0.08 and too small; at 0.77 it is 0.15, but the rival itself reaches 0.65 and could be
    // suggested, so the match stays a suggestion; at 0.62 neither stands in the way. The
    // remembered voices are also compared with each other: with 0.9 on axis 5 instead of 6 the
    // second is no longer close to the first.
    const std::vector<Case> cases{
        {"too little solo speech is never compared", {solo(1, 0, 3.9)}, {vec({{0, 1.0f}}, 6)}, {}, {}},
        {"lead 0.08 is a suggestion", {solo(1, 0, 12)}, {vec({{0, 0.92f}}, 6), vec({{0, 0.84f}}, 7)}, {},
         {{1, {0, 0.92f, false}}}},
        {"lead 0.3 over a far voice is automatic", {solo(1, 0, 12)}, {vec({{0, 0.92f}}, 6), vec({{0, 0.62f}}, 7)}, {},
         {{1, {0, 0.92f, true}}}},
        // Two close remembered voices: suggested, never named without asking.
        {"lead 0.15 over a voice that could be suggested is a suggestion", {solo(1, 0, 12)},
         {vec({{0, 0.92f}}, 6), vec({{0, 0.77f}}, 7)}, {}, {{1, {0, 0.92f, false}}}},
        {"a remembered voice close to the named one makes it a suggestion", {solo(1, 0, 30)},
         {vec({{0, 0.92f}}, 6), vec({{0, 0.4f}, {6, 0.9f}}, 7)}, {}, {{1, {0, 0.92f, false}}}},
        {"the same two far apart: automatic", {solo(1, 0, 30)},
         {vec({{0, 0.92f}}, 6), vec({{0, 0.4f}, {5, 0.9f}}, 7)}, {}, {{1, {0, 0.92f, true}}}},
        {"automatic needs 10 s alone", {solo(1, 0, 9.9)}, {vec({{0, 0.92f}}, 6), vec({{0, 0.2f}}, 7)}, {},
         {{1, {0, 0.92f, false}}}},
        {"one profile has no rival", {solo(1, 0, 10)}, {vec({{0, 0.9f}}, 6)}, {}, {{1, {0, 0.9f, true}}}},
        {"below 0.9 is never automatic", {solo(1, 0, 30)}, {vec({{0, 0.89f}}, 6)}, {}, {{1, {0, 0.89f, false}}}},
        {"an invited person gets 0.05", {solo(1, 0, 12)}, {vec({{0, 0.62f}}, 6)}, {invitee("Ana Ruiz Gil")},
         {{1, {0, 0.67f, false}}}},
        {"0.62 alone is too low", {solo(1, 0, 12)}, {vec({{0, 0.62f}}, 6)}, {invitee("Ana")}, {}},
        {"two speakers want one person: the next free one still counts",
         {solo(1, 0, 12), solo(2, 1, 12)}, {vec({{0, 0.70f}, {1, 0.71f}}, 6), vec({{0, 0.66f}}, 7)}, {},
         {{2, {0, 0.71f, false}}, {1, {1, 0.66f, false}}}},
        {"the next person below 0.65 is no match", {solo(1, 0, 12), solo(2, 1, 12)},
         {vec({{0, 0.70f}, {1, 0.71f}}, 6), vec({{0, 0.62f}}, 7)}, {}, {{2, {0, 0.71f, false}}}},
        {"a profile without samples yields nothing", {solo(1, 0, 12)}, {{}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VoiceProfile> profiles;
        // Two names, so a case can have two profiles at most. "Ana Ruiz" leads the invited "Ana
        // Ruiz Gil" and gets 0.62 + 0.05 = 0.67; the invited "Ana" is shorter than the profile's
        // name and leaves it at 0.62.
        const char* names[] = {"Ana Ruiz", "Luis"};
        for (size_t i = 0; i < c.samples.size(); ++i)
            profiles.push_back(c.samples[i].empty() ? profile(names[i], {}) : profile(names[i], {c.samples[i]}));
        // Where both speakers fit profile 0, the higher score takes it: speaker 2 with 0.71
        // against 0.70. Speaker 1 then falls back on profile 1, which counts at 0.66 but not at
        // 0.62, being held to the same 0.65.
        const auto result = VoiceLibrary::recognize(c.voices, profiles, c.invitees, plain());
        ASSERT_EQ(result.size(), c.expected.size());
        for (const auto& [speaker, want] : c.expected) {
            ASSERT_TRUE(result.contains(speaker));
            const VoiceMatch& got = result.at(speaker);
            EXPECT_EQ(got.profileID, profiles[static_cast<size_t>(want.profile)].id);
            EXPECT_EQ(got.name, profiles[static_cast<size_t>(want.profile)].name);
            EXPECT_NEAR(got.similarity, want.similarity, 1e-4);
            EXPECT_EQ(got.isAutomatic, want.automatic);
        }
    }

    // The e-mail bonus can take the score past 1: stored as 1.
    const auto withEmail = profile("Ana", {vec({{0, 0.98f}}, 6)}, QStringLiteral("Ana@X.org"));
    const auto capped = VoiceLibrary::recognize({solo(1, 0, 12)}, {withEmail}, {invitee("Someone", QStringLiteral("ana@x.ORG"))}, plain());
    ASSERT_TRUE(capped.contains(1));
    EXPECT_EQ(capped.at(1).similarity, 1.0f);

    // Equal scores for one person: the voice that came first takes it.
    const auto ana = profile("Ana", {vec({{0, 0.8f}}, 6)});
    const auto tie = VoiceLibrary::recognize({solo(7, 0, 12), solo(3, 0, 12)}, {ana}, {}, plain());
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_TRUE(tie.contains(7));
}

TEST(VoiceRecognition, InviteesByEmailOrLeadingWords)
{
    const auto first = profile("Élodie", {axis(0)});
    const auto full = profile("Élodie Brun", {axis(0)}, QStringLiteral("EB@x.org"));
    // The words of the profile's name have to open the invitee's name, without regard to case,
    // accents or extra spaces. The other way round does not count, as the next line shows.
    EXPECT_TRUE(VoiceLibrary::isInvited(first, {invitee("elodie  BRUN")}));
    EXPECT_FALSE(VoiceLibrary::isInvited(full, {invitee("Élodie")}));
    EXPECT_TRUE(VoiceLibrary::isInvited(full, {invitee("Someone", QStringLiteral("eb@X.org"))}));
    EXPECT_FALSE(VoiceLibrary::isInvited(full, {invitee("Someone", QStringLiteral(" eb@x.org"))}));
    EXPECT_TRUE(VoiceLibrary::isInvited(full, {invitee("Élodie Brun", QStringLiteral("other@x.org"))}));
    EXPECT_FALSE(VoiceLibrary::isInvited(first, {}));
    // A blank name has no words and would otherwise lead every invitee's name.
    EXPECT_FALSE(VoiceLibrary::isInvited(profile("  ", {axis(0)}), {invitee("Ana")}));
    EXPECT_FALSE(VoiceLibrary::isInvited(first, {invitee("Élo")}));
}

TEST(VoiceRecognition, OffMeansNoMatches)
{
    Fixture f;
    // A voice of the engine's length, which the published calibration compares.
    const auto voice = axis(40, VoiceStatistics::dimensions);
    f.enrol("Ana", "m1", 1, voice);
    EXPECT_EQ(f.library->recognize({{1, voice, 20, 12}}, {}).size(), 1u);
    f.library->setEnabled(false);
    EXPECT_TRUE(f.library->recognize({{1, voice, 20, 12}}, {}).empty());
}

TEST(VoiceScoring, CalibrationFiles)
{
    const VoiceCalibration& published = VoiceCalibration::published();
    EXPECT_EQ(published.dimensions, VoiceStatistics::dimensions);
    EXPECT_FALSE(published.cohort.empty());
    EXPECT_GT(published.automatic, published.acceptance);
    const auto again = VoiceCalibration::parse(published.toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cohort.size(), published.cohort.size());
    EXPECT_EQ(again->nuisance.size(), published.nuisance.size());
    EXPECT_FLOAT_EQ(again->acceptance, published.acceptance);

    // Apart from the text that is not JSON, each entry breaks one rule and is otherwise complete,
    // so accepting it points to the check that failed. In the last one the whitening has three
    // rows of two numbers: it takes voices of length 2 and gives out length 3, so the cohort voice
    // of length 2 is too short.
    const char* bad[] = {
        "not json",
        R"({"acceptance":1,"automatic":2,"lead":1})",                                    // no dimensions
        R"({"dimensions":2,"automatic":2,"lead":1})",                                    // no acceptance
        R"({"dimensions":2,"acceptance":3,"automatic":2,"lead":1})",                     // automatic below acceptance
        R"({"dimensions":2,"acceptance":1,"automatic":2,"lead":1,"cohort":[[1,0,0]]})",  // wrong length
        R"({"dimensions":2,"acceptance":1,"automatic":2,"lead":1,"nuisance":[[1,"x"]]})", // not a number
        R"({"dimensions":2,"acceptance":1,"automatic":2,"lead":1,"whitening":[[1]]})",   // row of the wrong length
        // Cohort voices are stored after the whitening, so as long as its rows are many.
        R"({"dimensions":2,"acceptance":1,"automatic":2,"lead":1,"whitening":[[1,0],[0,1],[1,1]],"cohort":[[1,0]]})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(VoiceCalibration::parse(QByteArray(text))) << text;
}

TEST(VoiceScoring, WhiteningWeighsWhatVariesWithinAVoiceLess)
{
    // Three numbers: the first two move with the line a voice comes through,
    // the third (say, pitch) tells voices apart.
    VoiceCalibration c;
    c.dimensions = 3;
    c.meanWeight = 1;
    c.cohortTop = 0;
    c.acceptance = 0.5f;
    c.automatic = 0.9f;
    c.lead = 0.1f;
    const auto parsed = VoiceCalibration::parse(c.toJson());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->whitening.empty());

    // Plain cosines are 0.36 for dry with call and about 0.54 for dry with otherVoice, so the
    // wrong pair wins. Scaling the first two numbers by 0.1 turns them into about 0.98 and -0.92,
    // which leaves the third number to decide.
    const std::vector<float> dry{0.8f, 0, 0.6f}, call{0, 0.8f, 0.6f}, otherVoice{0.8f, 0, -0.3f};
    const VoiceScorer plainScorer(c, {});
    // Set after plainScorer was built, which has to go on scoring without it.
    c.whitening = {{0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 1}};
    const VoiceScorer whitened(c, {});
    // Without it the line decides; with it the voice does.
    EXPECT_LT(plainScorer.raw(dry, call), plainScorer.raw(dry, otherVoice));
    EXPECT_GT(whitened.raw(dry, call), 0.95f);
    EXPECT_LT(whitened.raw(dry, otherVoice), 0.0f);
    EXPECT_EQ(whitened.compensated(dry).size(), 3u);

    // It survives the file, and cohort voices are read at its output's length.
    c.cohort = {whitened.compensated(call)};
    const auto again = VoiceCalibration::parse(c.toJson());
    ASSERT_TRUE(again) << qPrintable(again.error());
    ASSERT_EQ(again->whitening.size(), 3u);
    EXPECT_FLOAT_EQ(again->whitening[0][0], 0.1f);
    EXPECT_EQ(again->cohort.size(), 1u);
    EXPECT_NEAR(VoiceScorer(*again, {}).raw(dry, call), whitened.raw(dry, call), 1e-4f);
}

TEST(VoiceScoring, ChannelAndCohortAreTakenOut)
{
    const size_t n = VoiceStatistics::dimensions;
    const auto voice = [&](std::initializer_list<std::pair<size_t, float>> parts) {
        std::vector<float> v(n, 0.0f);
        for (const auto& [i, x] : parts)
            v[i] = x;
        return *normalizedEmbedding(v);
    };
    VoiceCalibration c;
    c.dimensions = n;
    c.meanWeight = 0; // the cepstral means are the channel's
    c.cohortTop = 3;
    c.acceptance = 1;
    c.automatic = 3;
    c.lead = 1;
    // A crowd of cohort voices around axis 30, none near axis 40.
    for (float x : {0.9f, 0.85f, 0.8f, 0.75f})
        c.cohort.push_back(voice({{30, x}, {50, std::sqrt(1 - x * x)}}));
    for (float x : {0.1f, 0.0f, -0.1f})
        c.cohort.push_back(voice({{45, 1.0f}, {40, x}}));

    // Same voice, another line: only the means moved.
    const VoiceScorer scorer(c, {{voice({{30, 1.0f}, {31, 0.5f}, {2, 0.8f}})}, {voice({{40, 1.0f}, {41, 0.5f}})}});
    // Numbers 2 and 5 are among the means, which meanWeight 0 removes. What is left is the same on
    // both sides, hence a cosine of 1.
    EXPECT_NEAR(scorer.raw(voice({{30, 1.0f}, {31, 0.5f}, {2, -0.8f}, {5, 0.6f}}), voice({{30, 1.0f}, {31, 0.5f}})), 1.0f, 1e-5f);
    // Equally close raw scores: in the crowd the normalised one is lower.
    const auto crowded = scorer.score(voice({{30, 1.0f}, {31, 0.45f}}), 0);
    // Built like the crowded one but moved to axes 40 and 41, so both raw scores come to about
    // 0.999 and only the cohort tells them apart.
    const auto alone = scorer.score(voice({{40, 1.0f}, {41, 0.45f}}), 1);
    EXPECT_NEAR(crowded.raw, alone.raw, 1e-4f);
    EXPECT_LT(crowded.normalised + 1.0f, alone.normalised);
    // Voices of another length (an older engine's) are never compared.
    EXPECT_FALSE(scorer.score(std::vector<float>(8, 0.35f), 0).comparable());
    // The two voices are identical, yet nothing matches, because eight numbers is not the
    // calibration's length.
    EXPECT_TRUE(VoiceLibrary::recognize({{1, axis(0, 8), 20, 12}}, {profile("Ana", {axis(0, 8)})}, {}, c).empty());
}

// Spoken sessions: espeak-ng speech, moved by sox, embedded by the engine.
namespace {

struct Sessions {
    QTemporaryDir folder;
    kavu::SpeakerSegmenter engine{std::nullopt};

    Sessions() { engine.setParameters(*kavu::SpeakerSegmenter::parseConfig(kavu::SpeakerSegmenter::publishedConfig())); }

    // Sentences [first, first + count) in one voice, each then put through
    // the sox effects; the voice's embedding, or nothing when a tool failed.
    std::optional<std::vector<float>> embedding(const speech::Voice& voice, int first, int count,
                                                const QStringList& effects)
    {
        // The sentences are joined into one recording, with 4000 zero samples after each, a
        // quarter of a second at 16 kHz. sox then runs once over the whole, so effects do not
        // restart at a sentence.
        std::vector<float> samples;
        for (int i = first; i < first + count; ++i) {
            auto said = speech::say(folder.path(), voice, speech::sentences()[i % speech::sentences().size()]);
            if (!said)
                return std::nullopt;
            samples.insert(samples.end(), said->begin(), said->end());
            samples.insert(samples.end(), 4000, 0.0f);
        }
        // Shared by all Sessions and never reset. It is raised where in is named and only read for
        // out, so the two files carry the same number.
        static int counter = 0;
        const QString in = folder.filePath(QStringLiteral("in-%1.wav").arg(++counter));
        const QString out = folder.filePath(QStringLiteral("out-%1.wav").arg(counter));
        if (!speech::writeWav(in, samples) || !speech::run(QStringLiteral("sox"), QStringList{in, out} + effects))
            return std::nullopt;
        // The engine is given only 16 kHz audio, so a list of effects has to end at that rate or
        // no embedding comes back.
        const auto audio = WavSamples::read(out);
        if (!audio || audio->sampleRate != 16000)
            return std::nullopt;
        return engine.embed(audio->samples);
    }
};

VoiceProfile person(const char* name, const std::vector<float>& embedding)
{
    return profile(name, {embedding});
}

} // namespace

TEST(VoiceRecognitionSpeech, OneVoiceMovedInPitchAndPaceIsNeverNamedAsTheOther)
{
    Sessions s;
    const speech::Voice voice{"en-us+m3", 40, 160};
    // sox keeps the rate; "pitch" is in cents.
    const QStringList plainVoice{QStringLiteral("rate"), QStringLiteral("16000")};
    for (int semitones : {2, 3, 4}) {
        SCOPED_TRACE(semitones);
        const QStringList moved{QStringLiteral("pitch"), QString::number(semitones * 100), QStringLiteral("tempo"),
                                QStringLiteral("-s"), QString::number(1.0 + 0.04 * semitones), QStringLiteral("rate"),
                                QStringLiteral("16000")};
        // What is remembered starts at sentence 0 and the probes at sentence 6, six each and
        // counted round the list, so a match does not rest on the same recording heard twice.
        const auto low = s.embedding(voice, 0, 6, plainVoice);
        const auto high = s.embedding(voice, 0, 6, moved);
        const auto lowAgain = s.embedding(voice, 6, 6, plainVoice);
        const auto highAgain = s.embedding(voice, 6, 6, moved);
        ASSERT_TRUE(low && high && lowAgain && highAgain) << "espeak-ng and sox make the sessions";

        // Only the other one remembered: never named without asking.
        for (const auto& [probe, remembered] : {std::pair{&*highAgain, &*low}, {&*lowAgain, &*high}}) {
            // A suggestion is allowed; only the automatic flag is not. Thirty seconds alone is
            // well above the 10 asked for in the cases above, so shortness is not what holds it
            // back.
            const auto got = VoiceLibrary::recognize({{1, *probe, 40, 30}}, {person("Otro", *remembered)}, {});
            EXPECT_FALSE(got.contains(1) && got.at(1).isAutomatic);
        }
        // Both remembered: each voice goes to itself, never to the other.
        // Named without asking only when the two remembered voices are far
        // enough apart that neither would be suggested for the other.
        const std::vector<VoiceProfile> both{person("Grave", *low), person("Agudo", *high)};
        const auto suggestedFor = [](const std::vector<float>& voice, const std::vector<float>& remembered) {
            const std::vector<SpeakerVoice> heard{{1, voice, 40, 30}};
            const std::vector<VoiceProfile> library{person("Otro", remembered)};
            return VoiceLibrary::recognize(heard, library, {}).contains(1);
        };
        const bool close = suggestedFor(*low, *high) || suggestedFor(*high, *low);
        for (const auto& [probe, name] : {std::pair{&*lowAgain, u"Grave"}, {&*highAgain, u"Agudo"}}) {
            const auto got = VoiceLibrary::recognize({{1, *probe, 40, 30}}, both, {});
            EXPECT_TRUE(got.contains(1));
            if (got.contains(1)) {
                EXPECT_EQ(got.at(1).name, QString::fromUtf16(name));
                EXPECT_FALSE(close && got.at(1).isAutomatic);
            }
        }
    }
}

TEST(VoiceRecognitionSpeech, TheSameVoiceThroughATelephoneLineIsStillSuggested)
{
    Sessions s;
    const QStringList dry{QStringLiteral("rate"), QStringLiteral("16000")};
    // Keeps 300 to 3400 Hz and goes down to 8000 samples a second, which can hold nothing above 4
    // kHz. The last rate only brings the file back to what the engine takes, not the lost sound.
    const QStringList telephone{QStringLiteral("sinc"), QStringLiteral("300-3400"), QStringLiteral("rate"),
                                QStringLiteral("8000"), QStringLiteral("rate"), QStringLiteral("16000")};
    // Four voices, each remembered from a dry session, then heard on a call.
    const std::vector<speech::Voice> voices{{"en+f4", 80, 175}, {"en+croak", 40, 160}, {"en-us+m3", 40, 160}, {"en-gb-x-rp+m7", 50, 135}};
    std::vector<VoiceProfile> library;
    std::vector<std::vector<float>> calls;
    const char* names[] = {"Ana", "Luis", "Marta", "Pablo"};
    for (size_t i = 0; i < voices.size(); ++i) {
        const auto remembered = s.embedding(voices[i], 0, 6, dry);
        const auto call = s.embedding(voices[i], 6, 6, telephone);
        ASSERT_TRUE(remembered && call) << "espeak-ng and sox make the sessions";
        library.push_back(person(names[i], *remembered));
        calls.push_back(*call);
    }
    for (size_t i = 0; i < voices.size(); ++i) {
        SCOPED_TRACE(voices[i].espeak);
        const auto got = VoiceLibrary::recognize({{1, calls[i], 40, 30}}, library, {});
        // Suggested, never anyone else, and never without asking across channels here.
        EXPECT_TRUE(got.contains(1));
        if (got.contains(1)) {
            EXPECT_EQ(got.at(1).profileID, library[i].id);
            EXPECT_FALSE(got.at(1).isAutomatic);
        }
        // The right person ranks first after compensation and normalisation.
        std::vector<std::vector<std::vector<float>>> remembered;
        // One list of embeddings per person, in library order, so the index given to score is the
        // person's place in the library.
        for (const VoiceProfile& p : library)
            remembered.push_back({p.samples[0].embedding});
        const VoiceScorer scorer(VoiceCalibration::published(), remembered);
        for (size_t other = 0; other < library.size(); ++other) {
            if (other != i) {
                EXPECT_GT(scorer.score(calls[i], i).normalised, scorer.score(calls[i], other).normalised + 0.5f)
                    << names[other];
            }
        }
    }
}
