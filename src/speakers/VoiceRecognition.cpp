#include "VoiceLibrary.h"

#include "foundation/Clock.h"
#include "foundation/IsoDate.h"
#include "foundation/NormalizedName.h"

#include <algorithm>
#include <set>

namespace kavu {

namespace {

constexpr float acceptance = VoiceLibrary::acceptanceScore;
constexpr float inviteeBonus = 0.05f;
constexpr float automaticScore = VoiceLibrary::automaticScore;
constexpr float automaticLead = 0.1f;
constexpr double automaticSoloSeconds = 10.0;

// Case, diacritics and spacing folded, without a locale.
QString folded(const QString& text)
{
    return normalizedName(text);
}

QStringList words(const QString& text)
{
    return folded(text).split(u' ', Qt::SkipEmptyParts);
}

// The closest two samples of two remembered people.
float closeness(const VoiceProfile& a, const VoiceProfile& b)
{
    float best = -1.0f;
    for (const VoiceSample& x : a.samples)
        for (const VoiceSample& y : b.samples)
            best = std::max(best, SpeakerVoice{0, x.embedding, 0, 0}.similarity(y.embedding));
    return best;
}

struct Candidate {
    int speaker;
    const VoiceProfile* profile;
    float similarity;
    float score;
};

} // namespace

std::vector<VoiceSample> VoiceLibrary::pruned(std::vector<VoiceSample> samples)
{
    while (samples.size() > samplesPerProfile) {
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
    for (VoiceProfile& p : next)
        std::erase_if(p.samples, [&](const VoiceSample& s) { return s.meetingID == meetingID && s.speaker == form; });

    VoiceProfile* target = nullptr;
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
        target = &*std::ranges::find(next, targetID, &VoiceProfile::id);
    } else {
        std::erase_if(next, [](const VoiceProfile& p) { return p.samples.empty(); });
        next.push_back({QUuid::createUuid(), trimmed, email, {}, wholeSeconds(date)});
        target = &next.back();
    }
    if (!target->email)
        target->email = email;
    std::erase_if(target->samples, [&](const VoiceSample& s) { return s.meetingID == meetingID && !s.speaker; });
    target->samples.push_back(
        {QUuid::createUuid(), meetingID, form, voice.embedding, voice.soloSeconds, appName, wholeSeconds(date)});
    target->samples = pruned(std::move(target->samples));
    target->updatedAt = wholeSeconds(m_clock.now());
    const QUuid id = target->id;

    setProfiles(std::move(next));
    save();
    return Added{id};
}

bool VoiceLibrary::isInvited(const VoiceProfile& profile, const std::vector<CalendarEvent::Invitee>& invitees)
{
    const QStringList profileWords = words(profile.name);
    for (const auto& invitee : invitees) {
        if (profile.email && invitee.email && profile.email->toLower() == invitee.email->toLower())
            return true;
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

std::map<int, VoiceMatch> VoiceLibrary::recognize(const std::vector<SpeakerVoice>& voices,
                                                  const std::vector<VoiceProfile>& profiles,
                                                  const std::vector<CalendarEvent::Invitee>& invitees)
{
    std::vector<const SpeakerVoice*> eligible;
    for (const SpeakerVoice& v : voices)
        if (v.soloSeconds >= minimumRecognitionSeconds)
            eligible.push_back(&v);

    std::vector<Candidate> candidates;
    for (const SpeakerVoice* v : eligible) {
        for (const VoiceProfile& p : profiles) {
            if (p.samples.empty())
                continue;
            float best = -std::numeric_limits<float>::infinity();
            for (const VoiceSample& s : p.samples)
                best = std::max(best, v->similarity(s.embedding));
            const float bonus = isInvited(p, invitees) ? inviteeBonus : 0.0f;
            candidates.push_back({v->speaker, &p, best, best + bonus});
        }
    }
    std::vector<Candidate> sorted = candidates;
    std::ranges::stable_sort(sorted, std::greater<>{}, &Candidate::score);

    std::map<int, VoiceMatch> result;
    std::set<QUuid> used;
    for (const Candidate& c : sorted) {
        if (!(c.score >= acceptance))
            continue;
        if (result.contains(c.speaker) || used.contains(c.profile->id))
            continue;
        float rival = -1.0f;
        for (const Candidate& other : candidates)
            if (other.speaker == c.speaker && other.profile->id != c.profile->id)
                rival = std::max(rival, other.score);
        double solo = 0;
        for (const SpeakerVoice* v : eligible)
            if (v->speaker == c.speaker) {
                solo = v->soloSeconds;
                break;
            }
        // Naming without asking must never name the wrong person, and scores
        // are not comparable enough for one threshold to hold between two
        // close voices: when another remembered person could be suggested
        // for this voice, or is close to the matched one, ask instead.
        const bool closeRival = rival >= acceptance;
        const bool closeNeighbour = std::ranges::any_of(profiles, [&](const VoiceProfile& other) {
            return other.id != c.profile->id && !other.samples.empty() && closeness(*c.profile, other) >= acceptance;
        });
        const bool automatic = c.score - rival >= automaticLead && !closeRival && !closeNeighbour
            && c.score >= automaticScore && solo >= automaticSoloSeconds;
        result[c.speaker] = VoiceMatch{c.profile->id, c.profile->name, std::min(c.score, 1.0f), automatic};
        used.insert(c.profile->id);
    }
    return result;
}

} // namespace kavu
