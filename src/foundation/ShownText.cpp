#include "ShownText.h"

#include "AppLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <vector>

namespace kavu {

namespace {

// Frames shorter than this, without their placeholders, are labels ("%1 de
// %2", "Hoy · %1") that would match any words a server wrote.
constexpr qsizetype kShortestFrame = 12;
// Parts inside parts: enough for a step, a reason and its detail.
constexpr int kDeepest = 4;

// One of Kavu's texts with placeholders, cut at them: literals[0], %numbers[0],
// literals[1], …, literals.back().
struct Frame {
    QByteArray context;
    QByteArray source;
    std::vector<QString> literals;
    std::vector<int> numbers;
    qsizetype literalLength = 0;
};

std::optional<Frame> frameOf(const QByteArray& context, const QString& source)
{
    Frame frame{context, source.toUtf8(), {}, {}, 0};
    QString literal;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == u'%' && i + 1 < source.size() && source[i + 1] >= u'1' && source[i + 1] <= u'9'
            && !(i + 2 < source.size() && source[i + 2].isDigit())) {
            frame.literals.push_back(literal);
            frame.numbers.push_back(source[i + 1].digitValue());
            literal.clear();
            ++i;
        } else {
            literal += source[i];
        }
    }
    frame.literals.push_back(literal);
    if (frame.numbers.empty())
        return std::nullopt;
    // Two placeholders side by side can be cut anywhere.
    for (size_t i = 1; i + 1 < frame.literals.size(); ++i)
        if (frame.literals[i].isEmpty())
            return std::nullopt;
    for (const QString& part : frame.literals)
        frame.literalLength += part.trimmed().size();
    if (frame.literalLength < kShortestFrame)
        return std::nullopt;
    return frame;
}

// The source texts of the English tables that have placeholders; plural
// texts are left out, their count is not in the words.
std::vector<Frame> readFrames()
{
    std::vector<Frame> frames;
    const QDir tables(QStringLiteral(":/i18n-sources"));
    for (const QString& name : tables.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name)) {
        QFile file(tables.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        QByteArray context;
        bool plural = false;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"name")
                context = xml.readElementText().toUtf8();
            else if (xml.name() == u"message")
                plural = xml.attributes().value(u"numerus") == u"yes";
            else if (xml.name() == u"source" && !plural)
                if (std::optional<Frame> frame = frameOf(context, xml.readElementText()))
                    frames.push_back(std::move(*frame));
        }
    }
    // The most words of Kavu's own first: the closest frame wins.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.literalLength > b.literalLength; });
    return frames;
}

const std::vector<Frame>& frames()
{
    static const std::vector<Frame> all = readFrames();
    return all;
}

// Cuts `text` at the frame's literals from `at` on, the i-th placeholder
// starting there; earlier placeholders take the shortest text that lets the
// rest match.
bool cut(QStringView text, const Frame& frame, qsizetype at, size_t i, std::vector<QStringView>& parts)
{
    const QString& next = frame.literals[i + 1];
    if (i + 1 == frame.numbers.size()) {
        if (text.size() - next.size() < at || !text.endsWith(next))
            return false;
        parts[i] = text.sliced(at, text.size() - next.size() - at);
        return true;
    }
    for (qsizetype found = text.indexOf(next, at); found >= 0; found = text.indexOf(next, found + 1)) {
        parts[i] = text.sliced(at, found - at);
        if (cut(text, frame, found + next.size(), i + 1, parts))
            return true;
    }
    return false;
}

std::optional<std::vector<QStringView>> partsOf(QStringView text, const Frame& frame)
{
    if (!text.startsWith(frame.literals.front()))
        return std::nullopt;
    std::vector<QStringView> parts(frame.numbers.size());
    if (!cut(text, frame, frame.literals.front().size(), 0, parts))
        return std::nullopt;
    // A placeholder used twice stands for the same words both times.
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            if (frame.numbers[i] == frame.numbers[j] && parts[i] != parts[j])
                return std::nullopt;
    return parts;
}

// The translated frame with each placeholder replaced once: a part holding
// "%1" itself is not filled again.
QString filled(const QString& translated, const Frame& frame, const std::vector<QString>& parts)
{
    QString out;
    for (qsizetype i = 0; i < translated.size(); ++i) {
        if (translated[i] == u'%' && i + 1 < translated.size() && translated[i + 1] >= u'1' && translated[i + 1] <= u'9') {
            const int number = translated[i + 1].digitValue();
            const auto index = std::ranges::find(frame.numbers, number) - frame.numbers.begin();
            if (size_t(index) < parts.size()) {
                out += parts[size_t(index)];
                ++i;
                continue;
            }
        }
        out += translated[i];
    }
    return out;
}

QString shown(const QString& stored, int depth)
{
    const QString whole = QCoreApplication::translate("Kavu", stored.toUtf8().constData());
    if (whole != stored || depth >= kDeepest)
        return whole;
    for (const Frame& frame : frames()) {
        const std::optional<std::vector<QStringView>> parts = partsOf(stored, frame);
        if (!parts)
            continue;
        std::vector<QString> inner;
        for (QStringView part : *parts)
            inner.push_back(shown(part.toString(), depth + 1));
        return filled(QCoreApplication::translate(frame.context.constData(), frame.source.constData()), frame, inner);
    }
    // A step and its reason joined by hand: "Transcripción: " and the failure.
    const qsizetype colon = stored.indexOf(QStringLiteral(": "));
    if (colon <= 0)
        return stored;
    const QString head = stored.first(colon + 2);
    return QCoreApplication::translate("Kavu", head.toUtf8().constData()) + shown(stored.sliced(colon + 2), depth + 1);
}

} // namespace

QString shownText(const QString& stored)
{
    // Spanish is the tables' source: a Spanish text is shown as it is.
    if (AppLanguage::shown() != AppLanguage::english)
        return stored;
    return shown(stored, 0);
}

} // namespace kavu
