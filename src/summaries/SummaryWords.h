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
    // In the language the running process shows; a language saved since
    // applies from the next start, with the screens.
    static const SummaryWords& current();

    // Speaker labels the models see, in the same language.
    QString meLabel() const { return isEnglish ? QStringLiteral("Me") : QStringLiteral("Yo"); }
    QString othersLabel() const { return isEnglish ? QStringLiteral("Others") : QStringLiteral("Otros"); }
    QString personPrefix() const { return isEnglish ? QStringLiteral("Person ") : QStringLiteral("Persona "); }
};

} // namespace kavu
