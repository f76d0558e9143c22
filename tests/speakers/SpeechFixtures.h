/*
 * Synthesises test dialogues and scores found speaker turns against them. say() runs two external
 * programs through run() to turn one sentence into samples, and dialogue() strings such utterances
 * together with silence, noting where each one lands. diarizationErrorRate() then compares those
 * noted turns with found ones on a grid of short frames. Times are in seconds and the audio is 16
 * kHz throughout, so sample counts convert to times by dividing by 16000. The programs must be
 * installed; when one fails, the makers return nullopt instead of audio.
 */
#pragma once

// Speech made with espeak-ng in clearly different voices, trimmed and
// converted to 16 kHz mono with sox, and joined into dialogues whose true
// turns are known.
#include "speakers/DiarizationKit/WavSamples.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <optional>
#include <vector>

namespace speech {

// The fields go to espeak-ng as its -v, -p and -s options; speed is in words per minute.
struct Voice {
    const char* espeak; // voice name with variant
    int pitch;
    int speed;
};

// The first five far apart in timbre, pitch and rate; the next two one
// timbre at two pitches; the last two one timbre a little apart in both pitch
// and pace.
inline const std::vector<Voice>& voices()
{
    // A voice's position is its identity: dialogue() takes positions and stores them as the true
    // speaker. Reordering the list changes existing dialogues, appending does not.
    static const std::vector<Voice> v{
        {"en-us+m3", 30, 150},
        {"en+f4", 80, 175},
        {"en-gb-x-rp+m7", 50, 135},
        {"en+croak", 40, 160},
        {"en-us+f2", 65, 185},
        {"en-gb+m1", 25, 160},
        {"en-gb+m1", 70, 160},
        {"en-us+m3", 30, 140},
        {"en-us+m3", 62, 180},
    };
    return v;
}

inline const QStringList& sentences()
{
    // dialogue() wraps round this list, so up to twelve turns get different sentences; with
    // firstSentence 10 the third turn takes (10 + 2) % 12 = 0.
    static const QStringList s{
        QStringLiteral("Good morning everyone, thanks for joining the weekly planning call today."),
        QStringLiteral("I finished the migration of the billing service and the numbers look right."),
        QStringLiteral("Could you send me the report before Friday so that I can review it calmly?"),
        QStringLiteral("We still have two open questions about the budget for the next quarter."),
        QStringLiteral("The customer asked for a demo of the new dashboard sometime next week."),
        QStringLiteral("Let us move the release by a few days until the tests are stable again."),
        QStringLiteral("I think the design is fine, but the documentation needs another careful pass."),
        QStringLiteral("Marketing wants the launch video ready at the end of this month."),
        QStringLiteral("Please remember to update the tickets after every change you make."),
        QStringLiteral("Our travel plans for the conference in spring are almost settled now."),
        QStringLiteral("The support team reported fewer complaints since the last update went out."),
        QStringLiteral("We should hire one more engineer to help with the mobile application."),
    };
    return s;
}

inline bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // The limit is two minutes. A program that cannot start or runs too long counts as failed, and
    // the exit code is read only after a normal exit because it means nothing after a crash.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One utterance as 16 kHz mono samples, silence trimmed at both ends.
inline std::optional<std::vector<float>> say(const QString& folder, const Voice& voice, const QString& text)
{
    // One counter for the whole process, so calls sharing a folder never reuse a file name.
    static int counter = 0;
    const QString raw = QDir(folder).filePath(QStringLiteral("raw-%1.wav").arg(++counter));
    const QString clean = QDir(folder).filePath(QStringLiteral("clean-%1.wav").arg(counter));
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QString::fromLatin1(voice.espeak), QStringLiteral("-p"),
                                           QString::number(voice.pitch), QStringLiteral("-s"), QString::number(voice.speed),
                                           QStringLiteral("-w"), raw, text}))
        return std::nullopt;
    // The silence effect trims only the start, so the audio is reversed, trimmed again and
    // reversed back to trim the end too.
    if (!run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                     QStringLiteral("-b"), QStringLiteral("16"), clean, QStringLiteral("silence"),
                                     QStringLiteral("1"), QStringLiteral("0.02"), QStringLiteral("0.5%"), QStringLiteral("reverse"),
                                     QStringLiteral("silence"), QStringLiteral("1"), QStringLiteral("0.02"), QStringLiteral("0.5%"),
                                     QStringLiteral("reverse")}))
        return std::nullopt;
    auto audio = kavu::WavSamples::read(clean);
    QFile::remove(raw);
    QFile::remove(clean);
    // Everything later counts 16000 samples to the second, so another rate would put all the times
    // off.
    if (!audio || audio->sampleRate != 16000)
        return std::nullopt;
    return audio->samples;
}

struct Turn {
    double start;
    double end;
    int speaker; // index into the voices used, from 0
};

struct Dialogue {
    std::vector<float> samples;
    std::vector<Turn> truth;
};

inline bool writeWav(const QString& path, const std::vector<float>& samples)
{
    QByteArray data;
    data.resize(static_cast<qsizetype>(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Without the clamp a sample beyond full scale would not fit in 16 bits.
        const float x = std::clamp(samples[i], -1.0f, 1.0f);
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(x * 32767.0f)), data.data() + 2 * i);
    }
    // The canonical 44-byte WAV header: PCM, one channel, 16 bits, hence 2 bytes a frame and 32000
    // bytes a second.
    QByteArray header(44, 0);
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: one second of audio has 32000 data bytes,
    // giving 32036 here.
    put32(4, static_cast<quint32>(36 + data.size()));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 16000);
    put32(28, 32000);
    put16(32, 2);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, static_cast<quint32>(data.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// Turns spoken in order by the given voices (indexes into `voices()`), each a
// different sentence, with pauses between them.
inline std::optional<Dialogue> dialogue(const QString& folder, const std::vector<int>& speakers, int firstSentence = 0)
{
    Dialogue d;
    const double pauses[] = {0.5, 0.8, 0.6, 1.0};
    // Half a second of silence comes first, so the first turn starts at 0.5.
    d.samples.assign(8000, 0.0f);
    for (size_t i = 0; i < speakers.size(); ++i) {
        const QString text = sentences()[(firstSentence + static_cast<int>(i)) % sentences().size()];
        const auto utterance = say(folder, voices()[static_cast<size_t>(speakers[i])], text);
        if (!utterance)
            return std::nullopt;
        // Times come from the samples really written, not from planned lengths. If the first
        // utterance has 32000 samples, it runs from 0.5 to 2.5 and, after the 0.5 s pause, the
        // next starts at 3.0.
        const double start = static_cast<double>(d.samples.size()) / 16000.0;
        d.samples.insert(d.samples.end(), utterance->begin(), utterance->end());
        d.truth.push_back({start, static_cast<double>(d.samples.size()) / 16000.0, speakers[i]});
        d.samples.insert(d.samples.end(), static_cast<size_t>(pauses[i % 4] * 16000), 0.0f);
    }
    return d;
}

// Frame-level diarization error rate with a collar around every true
// boundary: (missed + false alarm + confused speech) / true speech, under the
// best one-to-one mapping of found speakers to true ones.
template <class HypTurn>
double diarizationErrorRate(const std::vector<Turn>& truth, const std::vector<HypTurn>& found, double length,
                            double collar = 0.25)
{
    const double step = 0.01;
    const size_t frames = static_cast<size_t>(length / step) + 1;
    // -1 means nobody speaks. A frame holds one speaker, so where turns overlap the later one in
    // the list wins.
    std::vector<int> ref(frames, -1), hyp(frames, -1);
    std::vector<bool> scored(frames, true);
    for (const Turn& t : truth) {
        for (size_t f = static_cast<size_t>(t.start / step); f < frames && f * step < t.end; ++f)
            ref[f] = t.speaker;
        for (double edge : {t.start, t.end})
            for (size_t f = static_cast<size_t>(std::max(0.0, edge - collar) / step);
                 f < frames && f * step < edge + collar; ++f)
                scored[f] = false;
    }
    int hypCount = 0, refCount = 0;
    for (const auto& h : found) {
        hypCount = std::max(hypCount, h.speaker);
        // Found speakers count from 1 and true ones from 0, so a found number below 1 would break
        // the indexing.
        for (size_t f = static_cast<size_t>(h.start / step); f < frames && f * step < h.end; ++f)
            hyp[f] = h.speaker - 1;
    }
    for (const Turn& t : truth)
        refCount = std::max(refCount, t.speaker + 1);
    // Co-occurrence counts, then the best mapping by trying every permutation.
    std::vector<std::vector<double>> overlap(static_cast<size_t>(hypCount), std::vector<double>(static_cast<size_t>(refCount), 0));
    double reference = 0, missed = 0, falseAlarm = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (!scored[f])
            continue;
        if (ref[f] >= 0)
            ++reference;
        if (ref[f] >= 0 && hyp[f] < 0)
            ++missed;
        if (ref[f] < 0 && hyp[f] >= 0)
            ++falseAlarm;
        if (ref[f] >= 0 && hyp[f] >= 0)
            overlap[static_cast<size_t>(hyp[f])][static_cast<size_t>(ref[f])] += 1;
    }
    // Sized for the larger side, so surplus found speakers get a number past the true ones and
    // match nobody. It must start sorted, or next_permutation would skip some orders. The work
    // grows with the factorial of this size.
    std::vector<int> order(static_cast<size_t>(std::max(hypCount, refCount)));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    double bestMatched = 0, both = 0;
    for (const auto& row : overlap)
        for (double v : row)
            both += v;
    do {
        double matched = 0;
        for (int h = 0; h < hypCount; ++h)
            if (order[static_cast<size_t>(h)] < refCount)
                matched += overlap[static_cast<size_t>(h)][static_cast<size_t>(order[static_cast<size_t>(h)])];
        bestMatched = std::max(bestMatched, matched);
    } while (std::next_permutation(order.begin(), order.end()));
    // With overlap rows {80, 20} and {10, 90}, both is 200, the best mapping matches 170 and 30
    // frames are confused.
    const double confused = both - bestMatched;
    // 50 missed, 30 false alarm and 20 confused frames over 1000 reference frames give 0.1. False
    // alarms can push the rate above 1.
    return reference > 0 ? (missed + falseAlarm + confused) / reference : 0.0;
}

} // namespace speech
