// Derives the voice calibration (src/speakers/VoiceCalibration.inc): the
// channel directions and the cohort from generated cohort voices, then the
// two thresholds on the development set's normalised scores.
//   scripts/in-root python3 bench/diarizer/devset/make_devset.py build/cohort --cohort --seed 3
//   scripts/in-root build/bench/diarizer/diarizer_voice_calibrate build/cohort build/devset [MEAN-WEIGHT [RANK [PITCH-WEIGHT [COHORT-TOP [WHITEN]]]]]
// WHITEN > 0 adds a within-voice whitening learnt from the cohort, WHITEN
// being the share of the mean variance added to every direction. It prints
// the sweep on stderr and the calibration's JSON on stdout; KAVU_BENCH_TERMS
// also prints, term by term, what a telephone band, a room and another voice
// do to the embedding.
#include "VoiceTrials.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cmath>
#include <map>
#include <cstdio>

using namespace kavu;

namespace {

using Matrix = std::vector<std::vector<double>>;

// Leading eigenvectors of a symmetric matrix, by power iteration with deflation.
std::vector<std::vector<float>> leadingDirections(Matrix m, size_t count)
{
    const size_t n = m.size();
    std::vector<std::vector<float>> out;
    for (size_t k = 0; k < count; ++k) {
        std::vector<double> v(n, 1.0 / std::sqrt(static_cast<double>(n)));
        for (size_t i = 0; i < n; ++i)
            v[i] += 0.01 * static_cast<double>((i * 7 + k * 3) % 11);
        double value = 0;
        for (int iteration = 0; iteration < 500; ++iteration) {
            std::vector<double> w(n, 0.0);
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    w[i] += m[i][j] * v[j];
            double norm = 0;
            for (double x : w)
                norm += x * x;
            norm = std::sqrt(norm);
            if (norm < 1e-12)
                return out;
            for (size_t i = 0; i < n; ++i)
                v[i] = w[i] / norm;
            value = norm;
        }
        std::vector<float> direction(v.begin(), v.end());
        out.push_back(direction);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                m[i][j] -= value * v[i] * v[j];
    }
    return out;
}

// Eigenvalues and eigenvectors (columns) of a symmetric matrix, by cyclic Jacobi rotations.
std::pair<std::vector<double>, Matrix> eigen(Matrix a)
{
    const size_t n = a.size();
    Matrix v(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        v[i][i] = 1;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-22)
            break;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                if (std::abs(a[p][q]) < 1e-30)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = a[i][i];
    return {values, v};
}

// Inverse square root of the within-voice covariance of the cohort (each
// voice's sessions about their own mean), regularised by `share` of its mean
// variance: a voice's own spread across rooms and lines counts for little.
std::vector<std::vector<float>> withinVoiceWhitening(const std::map<QString, std::vector<std::vector<float>>>& byVoice,
                                                     size_t dimensions, double share)
{
    Matrix w(dimensions, std::vector<double>(dimensions, 0.0));
    for (const auto& [voice, list] : byVoice) {
        if (list.size() < 2)
            continue;
        std::vector<double> mean(dimensions, 0.0);
        for (const auto& x : list)
            for (size_t i = 0; i < dimensions; ++i)
                mean[i] += x[i] / static_cast<double>(list.size());
        for (const auto& x : list) {
            for (size_t i = 0; i < dimensions; ++i)
                for (size_t j = 0; j < dimensions; ++j)
                    w[i][j] += (x[i] - mean[i]) * (x[j] - mean[j]);
        }
    }
    double trace = 0;
    for (size_t i = 0; i < dimensions; ++i)
        trace += w[i][i];
    const double floor = share * trace / static_cast<double>(dimensions);
    for (size_t i = 0; i < dimensions; ++i)
        w[i][i] += floor;
    const auto [values, vectors] = eigen(w);
    std::vector<std::vector<float>> out(dimensions, std::vector<float>(dimensions, 0.0f));
    for (size_t i = 0; i < dimensions; ++i)
        for (size_t j = 0; j < dimensions; ++j) {
            double sum = 0;
            for (size_t k = 0; k < dimensions; ++k)
                sum += vectors[i][k] * vectors[j][k] / std::sqrt(std::max(values[k], 1e-12) / (trace / static_cast<double>(dimensions) + 1e-12));
            out[i][j] = static_cast<float>(sum);
        }
    return out;
}

// Per term of the stored embedding: how far a telephone band moves it, how
// much it varies within one voice across rooms, between voices, and between
// the voices made from one recorded voice; each as a spread in the
// embedding's units.
void printTerms(const std::vector<bench::Session>& sessions, const QStringList& family)
{
    std::map<QString, std::vector<const bench::Session*>> byVoice;
    for (const auto& s : sessions)
        byVoice[s.voice].push_back(&s);
    const size_t n = sessions.front().embedding.size();
    std::vector<double> phone(n, 0.0), within(n, 0.0), between(n, 0.0), inFamily(n, 0.0), grand(n, 0.0), familyGrand(n, 0.0);
    std::map<QString, std::vector<double>> means;
    size_t phoneVoices = 0, roomSessions = 0;
    for (const auto& [voice, list] : byVoice) {
        std::vector<double> room(n, 0.0), line(n, 0.0);
        size_t rooms = 0, lines = 0;
        for (const auto* s : list) {
            auto& target = bench::telephone(*s) ? line : room;
            (bench::telephone(*s) ? lines : rooms) += 1;
            for (size_t i = 0; i < n; ++i)
                target[i] += s->embedding[i];
        }
        if (rooms == 0)
            continue;
        for (size_t i = 0; i < n; ++i)
            room[i] /= static_cast<double>(rooms);
        if (lines > 0) {
            ++phoneVoices;
            for (size_t i = 0; i < n; ++i)
                phone[i] += std::pow(line[i] / static_cast<double>(lines) - room[i], 2);
        }
        for (const auto* s : list)
            if (!bench::telephone(*s)) {
                ++roomSessions;
                for (size_t i = 0; i < n; ++i)
                    within[i] += std::pow(s->embedding[i] - room[i], 2);
            }
        means[voice] = room;
        for (size_t i = 0; i < n; ++i) {
            grand[i] += room[i] / static_cast<double>(byVoice.size());
            if (family.contains(voice))
                familyGrand[i] += room[i] / static_cast<double>(family.size());
        }
    }
    for (const auto& [voice, m] : means)
        for (size_t i = 0; i < n; ++i) {
            between[i] += std::pow(m[i] - grand[i], 2) / static_cast<double>(means.size());
            if (family.contains(voice))
                inFamily[i] += std::pow(m[i] - familyGrand[i], 2) / static_cast<double>(family.size());
        }
    const size_t c = VoiceFeatures::coefficients;
    std::fprintf(stderr, "terms (spreads): telephone shift, within a voice, between voices, within one recorded voice\n");
    for (size_t i = 0; i < n; ++i) {
        const char* group = i < c ? "mean" : i < 2 * c ? "spread" : i < 3 * c ? "delta" : "pitch";
        std::fprintf(stderr, "  %-6s %2zu  %6.3f %6.3f %6.3f %6.3f\n", group, i < 3 * c ? i % c + 1 : i - 3 * c,
                     std::sqrt(phone[i] / std::max<size_t>(1, phoneVoices)), std::sqrt(within[i] / std::max<size_t>(1, roomSessions)),
                     std::sqrt(between[i]), std::sqrt(inFamily[i]));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COHORT-FOLDER DEVSET-FOLDER [MEAN-WEIGHT [RANK [PITCH-WEIGHT [COHORT-TOP [WHITEN]]]]]\n", argv[0]);
        return 2;
    }
    SpeakerSegmenter engine(std::nullopt);
    auto parameters = SpeakerSegmenter::parseConfig(SpeakerSegmenter::publishedConfig());
    if (!parameters)
        return 1;
    engine.setParameters(*parameters);
    const auto cohortSessions = bench::readSessions(QString::fromLocal8Bit(argv[1]), engine);
    const QString devVoices = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/voices");
    const auto devSessions = bench::readSessions(devVoices, engine);
    if (cohortSessions.empty() || devSessions.empty()) {
        std::fprintf(stderr, "no sessions\n");
        return 1;
    }

    VoiceCalibration c;
    c.dimensions = cohortSessions.front().embedding.size();
    c.meanWeight = argc > 3 ? std::strtof(argv[3], nullptr) : 0.0f;
    const size_t rank = argc > 4 ? static_cast<size_t>(std::atoi(argv[4])) : 4;
    c.pitchWeight = argc > 5 ? std::strtof(argv[5], nullptr) : 1.0f;
    c.cohortTop = argc > 6 ? static_cast<size_t>(std::atoi(argv[6])) : 20;
    const double whiten = argc > 7 ? std::strtod(argv[7], nullptr) : 0.0;
    c.lead = 1.0f;
    c.inviteeBonus = 0.3f;
    c.acceptance = c.automatic = 0;

    // Channel directions: how one cohort voice moves between its sessions.
    {
        const VoiceScorer weighted(c, {});
        std::map<QString, std::vector<std::vector<float>>> byVoice;
        for (const auto& s : cohortSessions)
            byVoice[s.voice].push_back(weighted.compensated(s.embedding));
        Matrix scatter(c.dimensions, std::vector<double>(c.dimensions, 0.0));
        for (const auto& [voice, list] : byVoice)
            for (size_t a = 0; a < list.size(); ++a)
                for (size_t b = a + 1; b < list.size(); ++b)
                    for (size_t i = 0; i < c.dimensions; ++i)
                        for (size_t j = 0; j < c.dimensions; ++j)
                            scatter[i][j] += static_cast<double>(list[a][i] - list[b][i]) * (list[a][j] - list[b][j]);
        c.nuisance = leadingDirections(scatter, rank);
    }
    if (whiten > 0) {
        const VoiceScorer projection(c, {});
        std::map<QString, std::vector<std::vector<float>>> byVoice;
        for (const auto& s : cohortSessions)
            if (auto v = projection.projected(s.embedding); !v.empty())
                byVoice[s.voice].push_back(std::move(v));
        c.whitening = withinVoiceWhitening(byVoice, c.dimensions, whiten);
    }
    {
        const VoiceScorer compensation(c, {});
        for (const auto& s : cohortSessions)
            if (auto v = compensation.compensated(s.embedding); !v.empty())
                c.cohort.push_back(std::move(v));
    }

    // Thresholds must hold for a library of one person (the cohort alone
    // normalises) and for a full one meeting an unknown voice.
    const QStringList family = bench::oneVoiceFamily(devVoices);
    if (qEnvironmentVariableIsSet("KAVU_BENCH_TERMS"))
        printTerms(devSessions, family);
    auto trials = bench::trials(devSessions, c, family, bench::Context::Pair);
    bench::printDistributions("development set, normalised, library of one:", trials, &bench::Trial::normalised);
    const auto inLibrary = bench::trials(devSessions, c, family, bench::Context::Library);
    bench::printDistributions("development set, normalised, full library:", inLibrary, &bench::Trial::normalised);
    trials.insert(trials.end(), inLibrary.begin(), inLibrary.end());
    std::vector<float> same, cross, other;
    for (const auto& t : trials) {
        (t.same ? same : other).push_back(t.normalised);
        if (t.crossChannel)
            cross.push_back(t.normalised);
    }
    std::ranges::sort(other);
    const auto share = [](const std::vector<float>& v, auto&& pass) {
        return 100.0 * static_cast<double>(std::ranges::count_if(v, pass)) / static_cast<double>(v.size());
    };
    std::fprintf(stderr, "sweep (threshold: other voices accepted / same rejected / across channels rejected)\n");
    for (float t = 0.0f; t <= 8.01f; t += 0.25f)
        std::fprintf(stderr, "  %.2f: %5.1f%% %5.1f%% %5.1f%%\n", t, share(other, [&](float x) { return x >= t; }),
                     share(same, [&](float x) { return x < t; }), share(cross, [&](float x) { return x < t; }));
    // A suggestion: the lowest threshold (in steps of 0.05) that lets through
    // at most 3.5 % of other voices on this set, room for unseen
    // ones under 5 %. Naming without asking sits 1.25 above the highest
    // other voice seen.
    for (int step = 0; step < 400; ++step) {
        c.acceptance = static_cast<float>(step) * 0.05f;
        if (share(other, [&](float x) { return x >= c.acceptance; }) <= 3.5)
            break;
    }
    c.automatic = std::max(c.acceptance, std::ceil((other.back() + 1.25f) * 4.0f) / 4.0f);
    std::fprintf(stderr, "acceptance %.2f, automatic %.2f\n", c.acceptance, c.automatic);
    std::printf("%s\n", c.toJson().constData());
    return 0;
}
