#pragma once

#include <QString>

namespace kavu {

// The fixed words of the minutes in the interface language. The prompts stay
// Spanish and insert these so the model writes in the interface language.
struct SummaryWords {
    QString languageName;
    QString summary;
    QString keyPoints;
    QString decisions;
    QString tasks;
    QString none;
    QString unassigned;
    QString nothingInParticular;
    QString notMentioned;
    QString followUpPrefix;
    QString truncated;
    QString previousFollowUp;
    QString toConfirm;
    bool isEnglish = false;

    friend bool operator==(const SummaryWords&, const SummaryWords&) = default;

    static const SummaryWords& spanish();
    static const SummaryWords& english();
    // English only when the first preferred localisation is exactly "en";
    // read afresh on every call so a language change applies at once.
    static const SummaryWords& current();

    // Speaker labels the models see, in the same language.
    QString meLabel() const { return isEnglish ? QStringLiteral("Me") : QStringLiteral("Yo"); }
    QString othersLabel() const { return isEnglish ? QStringLiteral("Others") : QStringLiteral("Otros"); }
    QString personPrefix() const { return isEnglish ? QStringLiteral("Person ") : QStringLiteral("Persona "); }
};

} // namespace kavu
