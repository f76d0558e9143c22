/*
 * Joins a draft into shareable text and maps its format to and from the stored word.
 */
#include "FollowUp.h"

namespace kavu {

QString FollowUp::text(Format format) const
{
    if (format == Format::email && !subject.isEmpty())
        return subject + QStringLiteral("\n\n") + body;
    return body;
}

const std::vector<FollowUp::Format>& FollowUp::allFormats()
{
    static const std::vector<Format> formats{Format::email, Format::message};
    return formats;
}

QString FollowUp::rawValue(Format format)
{
    switch (format) {
    case Format::email:
        return QStringLiteral("email");
    case Format::message:
        return QStringLiteral("message");
    }
    return {};
}

std::optional<FollowUp::Format> FollowUp::formatFromRawValue(const QString& text)
{
    // Compares against rawValue() itself, so reading accepts exactly what writing produces, case
    // included: "Email" gives nothing. A new format must be added to allFormats() too.
    for (const Format format : allFormats()) {
        if (rawValue(format) == text)
            return format;
    }
    return std::nullopt;
}

} // namespace kavu
