#pragma once

#include "SummaryWords.h"
#include "records/MeetingTemplate.h"

#include <QString>
#include <vector>

namespace kavu {

// One section of the minutes of a meeting type.
struct TemplateSection {
    QString title;       // the heading without "## "
    QString instruction; // Spanish, with a few words in the interface language
    bool isCommitment = false; // holds decisions or to-dos

    friend bool operator==(const TemplateSection&, const TemplateSection&) = default;
};

// The type's sections in order, titled in the words' language.
std::vector<TemplateSection> sections(MeetingTemplate kind, const SummaryWords& words);

} // namespace kavu
