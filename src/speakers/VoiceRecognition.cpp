/*
 * Decides who a voice belongs to, both when learning it and when hearing it again. Enrolment edits
 * a copy of the profiles, moves the meeting speaker's sample to its one owner, thins that owner's
 * samples, and only then hands the copy to setProfiles and saves. Recognition changes nothing: it
 * scores each long enough voice against each profile through VoiceScorer, then hands out people
 * from the highest score down. Scores decide the match, while the similarity kept beside them is
 * only shown.
 */
#include "VoiceLibrary.h"

#include "foundation/Clock.h"
#include "foundation/IsoDate.h"
#include "foundation/NormalizedName.h"

#include <algorithm>
#include <set>

namespace kavu {

namespace {

// Added to the shown similarity of an invited person.
constexpr float inviteeBonus = 0.05f;
// Stricter than minimumRecognitionSeconds: a voice with 4 to 10 seconds of solo speech can be
// suggested but is not named without asking.
constexpr double automaticSoloSeconds = 10.0;

// Case, diacritics and spacing folded, without a locale.
QString folded(const QString& text)
{
    return normalizedName(text);
}

// Blank text gives an empty list, which isInvited has to treat separately.
QStringList words(const QString& text)
{
    return folded(text).split(u' ', Qt::SkipEmptyParts);
}

// One voice paired with one profile. Both numbers are kept because the bonus for an invited person
// differs on the two scales.
struct Candidate {
    int speaker;
    size_t profile; // index into the profiles
    float similarity; // shown: best cosine, with the invitee bonus
    float score;      // decided on: normalised, with the invitee bonus
};

} // namespace

// Thins out near duplicates so that the samples kept stay varied. While there are more than
// samplesPerProfile, it finds the most similar pair and drops the older of the two, or the earlier
// in the list when the dates are equal. A sample just enrolled gets no protection: one from an old
// meeting can be the one that goes.
std::vector<VoiceSample> VoiceLibrary::pruned(std::vector<VoiceSample> samples)
{
    while (samples.size() > samplesPerProfile) {
        // Starts below the range of a cosine, so that even a pair of opposite voices can be
        // chosen.
        float best = -2.0f;
        size_t drop = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            for (size_t j = 0; j < samples.size(); ++j) {
                if (i == j)
                    continue;
                const float s = SpeakerVoice{0, samples[i].embedding, 0, 0}.similarity(samples[j].embedding);
                if (s > best) {
                    best = s;
                    drop = samples[i].date <= samples[j].date ? i : j;
                }
            }
        }
        samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    return samples;
}

// A blank name gives Disabled just as switched-off remembering does, and 20 seconds exactly is
// enough to enrol. Nothing in m_profiles changes until setProfiles, so the early returns leave the
// library as it was.
VoiceLibrary::EnrollmentResult VoiceLibrary::enroll(const SpeakerVoice& voice, const QString& name,
                                                    const std::optional<QString>& email,
                                                    const std::optional<QUuid>& profileID, const QString& meetingID,
                                                    const Speaker& speaker, const QString& appName,
                                                    const QDateTime& date)
{
    retryFailedSave();
    if (!m_isEnabled)
        return Disabled{};
    if (voice.soloSeconds < minimumEnrolSeconds)
        return TooShort{voice.soloSeconds};
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return Disabled{};

    const QString form = speaker.rawValue();
    std::vector<VoiceProfile> next = m_profiles;
    // The same meeting speaker may have been enrolled before, perhaps under another name. Taking
    // the sample out of every profile first keeps one voice from counting for two people.
    for (VoiceProfile& p : next)
        std::erase_if(p.samples, [&](const VoiceSample& s) { return s.meetingID == meetingID && s.speaker == form; });

    VoiceProfile* target = nullptr;
    // An id that is no longer in the library is not an error: the search falls through to the
    // folded name, and then to a new profile.
    if (profileID) {
        auto it = std::ranges::find(next, *profileID, &VoiceProfile::id);
        if (it != next.end())
            target = &*it;
    }
    if (!target) {
        const QString key = folded(trimmed);
        auto it = std::ranges::find_if(next, [&](const VoiceProfile& p) { return folded(p.name) == key; });
        if (it != next.end())
            target = &*it;
    }
    // Profiles emptied above stay candidates until the target is chosen: a
    // profile re-enrolled from its only sample keeps its id, which stored
    // voice matches point at.
    QUuid targetID;
    if (target) {
        targetID = target->id;
        std::erase_if(next, [&](const VoiceProfile& p) { return p.samples.empty() && p.id != targetID; });
        // The erase shifts the elements of the vector, so the old pointer may now point at another
        // profile or past the end. The id finds the target again.
        target = &*std::ranges::find(next, targetID, &VoiceProfile::id);
    } else {
        std::erase_if(next, [](const VoiceProfile& p) { return p.samples.empty(); });
        next.push_back({QUuid::createUuid(), trimmed, email, {}, wholeSeconds(date)});
        target = &next.back();
    }
    // A profile that already exists keeps its own name and email; the new email only fills a gap.
    if (!target->email)
        target->email = email;
    // A detached sample no longer says which speaker it came from. The target's detached samples
    // from this meeting give way to the new one, so the meeting does not count twice for the same
    // person.
    std::erase_if(target->samples, [&](const VoiceSample& s) { return s.meetingID == meetingID && !s.speaker; });
    target->samples.push_back(
        {QUuid::createUuid(), meetingID, form, voice.embedding, voice.soloSeconds, appName, wholeSeconds(date)});
    target->samples = pruned(std::move(target->samples));
    target->updatedAt = wholeSeconds(m_clock.now());
    // Copied out now, because target points into next, which is moved from on the following step.
    const QUuid id = target->id;

    setProfiles(std::move(next));
    save();
    return Added{id};
}

// Invited means an equal email, ignoring case, or a profile name whose words open the invitee's
// name. "Ana Gil" matches "ana gil torres", but "Ana Torres" does not, because the second words
// differ.
bool VoiceLibrary::isInvited(const VoiceProfile& profile, const std::vector<CalendarEvent::Invitee>& invitees)
{
    const QStringList profileWords = words(profile.name);
    for (const auto& invitee : invitees) {
        if (profile.email && invitee.email && profile.email->toLower() == invitee.email->toLower())
            return true;
        // std::equal is true for an empty range, so without this check a profile with a blank name
        // would match every invitee.
        if (profileWords.isEmpty())
            continue;
        const QStringList inviteeWords = words(invitee.name);
        if (inviteeWords.size() >= profileWords.size()
            && std::equal(profileWords.begin(), profileWords.end(), inviteeWords.begin()))
            return true;
    }
    return false;
}

std::map<int, VoiceMatch> VoiceLibrary::recognize(const std::vector<SpeakerVoice>& voices,
                                                  const std::vector<CalendarEvent::Invitee>& invitees) const
{
    if (!m_isEnabled)
        return {};
    return recognize(voices, m_profiles, invitees);
}

// Assignment is greedy over all pairs. If speaker 1 scores 8 with A and 6 with B, and speaker 2
// scores 7 with A and 5 with B, then 1 gets A, the next two pairs are skipped because A or speaker
// 1 is taken, and 2 gets B if 5 reaches the acceptance.
std::map<int, VoiceMatch> VoiceLibrary::recognize(const std::vector<SpeakerVoice>& voices,
                                                  const std::vector<VoiceProfile>& profiles,
                                                  const std::vector<CalendarEvent::Invitee>& invitees,
                                                  const VoiceCalibration& calibration)
{
    std::vector<const SpeakerVoice*> eligible;
    for (const SpeakerVoice& v : voices)
        if (v.soloSeconds >= minimumRecognitionSeconds)
            eligible.push_back(&v);

    // Every remembered person is scored against a cohort of generated voices
    // and the library's other people, so that one threshold holds for close
    // and far pairs alike. Samples of another embedding length (an older
    // engine's) are never compared.
    std::vector<std::vector<std::vector<float>>> library;
    // Each profile gets an entry, even one without samples, because the scorer addresses people by
    // their index in profiles.
    library.reserve(profiles.size());
    for (const VoiceProfile& p : profiles) {
        std::vector<std::vector<float>> samples;
        for (const VoiceSample& s : p.samples)
            samples.push_back(s.embedding);
        library.push_back(std::move(samples));
    }
    const VoiceScorer scorer(calibration, library);

    std::vector<Candidate> candidates;
    for (const SpeakerVoice* v : eligible) {
        for (size_t i = 0; i < profiles.size(); ++i) {
            const VoiceScorer::Score s = scorer.score(v->embedding, i);
            if (!s.comparable())
                continue;
            const bool invited = isInvited(profiles[i], invitees);
            candidates.push_back({v->speaker, i, s.raw + (invited ? inviteeBonus : 0.0f),
                                  s.normalised + (invited ? calibration.inviteeBonus : 0.0f)});
        }
    }
    // A sorted copy sets the order of assignment. The sort is stable, so equal scores keep the
    // order of the voices and then of the profiles.
    std::vector<Candidate> sorted = candidates;
    std::ranges::stable_sort(sorted, std::greater<>{}, &Candidate::score);

    // Two remembered people whose voices could be taken for each other,
    // heard either way round: the two directions' cohorts differ, and one
    // close direction is enough to ask.
    const auto closeNeighbour = [&](size_t person) {
        for (size_t other = 0; other < profiles.size(); ++other) {
            if (other == person)
                continue;
            for (const VoiceSample& s : profiles[person].samples)
                if (scorer.score(s.embedding, other).normalised >= calibration.acceptance)
                    return true;
            for (const VoiceSample& s : profiles[other].samples)
                if (scorer.score(s.embedding, person).normalised >= calibration.acceptance)
                    return true;
        }
        return false;
    };

    std::map<int, VoiceMatch> result;
    std::set<QUuid> used;
    for (const Candidate& c : sorted) {
        const VoiceProfile& profile = profiles[c.profile];
        // Written as a negated comparison so that a NaN score is refused too.
        if (!(c.score >= calibration.acceptance))
            continue;
        if (result.contains(c.speaker) || used.contains(profile.id))
            continue;
        // The rival is the best score of any other person for this voice, including people already
        // given to another speaker. With no other candidate it stays at minus infinity, and the
        // lead condition then holds by itself.
        float rival = -std::numeric_limits<float>::infinity();
        for (const Candidate& other : candidates)
            if (other.speaker == c.speaker && profiles[other.profile].id != profile.id)
                rival = std::max(rival, other.score);
        double solo = 0;
        for (const SpeakerVoice* v : eligible)
            if (v->speaker == c.speaker) {
                solo = v->soloSeconds;
                break;
            }
        // Naming without asking must never name the wrong person: when
        // another remembered person could be suggested for this voice, or is
        // close to the matched one, ask instead.
        const bool automatic = c.score >= calibration.automatic && c.score - rival >= calibration.lead
            && !(rival >= calibration.acceptance) && solo >= automaticSoloSeconds && !closeNeighbour(c.profile);
        // The invitee bonus can push a cosine past 1: 0.98 becomes 1.03 and is shown as 1.
        result[c.speaker] = VoiceMatch{profile.id, profile.name, std::clamp(c.similarity, 0.0f, 1.0f), automatic};
        used.insert(profile.id);
    }
    return result;
}

} // namespace kavu
