#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace kavu {

// Who spoke a transcript segment. Stored as "me", "others" or "person-N".
class Speaker {
public:
    enum class Kind { me, others, person };

    static Speaker me() { return Speaker(Kind::me, 0); }
    static Speaker others() { return Speaker(Kind::others, 0); }
    static Speaker person(qint64 number) { return Speaker(Kind::person, number); }

    // Exactly "me", "others", or "person-" and a base-10 64-bit number with an
    // optional sign; anything else gives nothing.
    static std::optional<Speaker> fromRawValue(QStringView text);
    QString rawValue() const;

    Kind kind() const { return m_kind; }
    qint64 number() const { return m_number; }
    bool isPerson() const { return m_kind == Kind::person; }

    // The label in the language of the minutes ("Yo" / "Me", ...).
    QString defaultLabel() const;
    // The labels of both languages, Spanish first.
    QStringList defaultLabels() const;
    // The interface label: the user's name for `me` when set, else the
    // looked-up default.
    QString localizedLabel() const;

    friend bool operator==(const Speaker&, const Speaker&) = default;
    // me, then others, then every person by number.
    friend std::strong_ordering operator<=>(const Speaker& a, const Speaker& b)
    {
        if (auto c = a.m_kind <=> b.m_kind; c != 0)
            return c;
        return a.m_number <=> b.m_number;
    }

private:
    Speaker(Kind kind, qint64 number) : m_kind(kind), m_number(kind == Kind::person ? number : 0) {}

    Kind m_kind;
    qint64 m_number;
};

} // namespace kavu
