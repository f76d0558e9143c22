/*
 * Turns a Speaker into its stored text and back, and into the labels shown for it. Whatever
 * rawValue writes, fromRawValue reads back as an equal Speaker. defaultLabel picks one entry of
 * defaultLabels by position, while localizedLabel goes through tr and the "userName" setting
 * instead.
 */
#include "Speaker.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"

namespace kavu {

std::optional<Speaker> Speaker::fromRawValue(QStringView text)
{
    if (text == u"me")
        return me();
    if (text == u"others")
        return others();
    if (!text.startsWith(u"person-"))
        return std::nullopt;
    // A view: read once per transcript segment, so nothing is copied.
    const QStringView rest = text.sliced(7);
    // Digits with at most one leading sign; nothing else, not even spaces.
    qsizetype digitsFrom = (rest.startsWith(u'+') || rest.startsWith(u'-')) ? 1 : 0;
    // "person-" or "person-+" leaves no digits, so it is refused here.
    if (rest.size() == digitsFrom)
        return std::nullopt;
    // Checked by hand because toLongLong by itself accepts surrounding spaces.
    for (qsizetype i = digitsFrom; i < rest.size(); ++i) {
        if (rest.at(i) < u'0' || rest.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // The digits may still overflow: "person-9223372036854775808" is one past the largest qint64
    // and gives nothing.
    const qint64 number = rest.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // The spelling is not kept: "person-+07" becomes person 7, which rawValue writes as
    // "person-7".
    return person(number);
}

QString Speaker::rawValue() const
{
    switch (m_kind) {
    case Kind::me: return QStringLiteral("me");
    case Kind::others: return QStringLiteral("others");
    case Kind::person: break;
    }
    return QStringLiteral("person-") + QString::number(m_number);
}

QStringList Speaker::defaultLabels() const
{
    switch (m_kind) {
    case Kind::me: return {QStringLiteral("Yo"), QStringLiteral("Me")};
    case Kind::others: return {QStringLiteral("Otros"), QStringLiteral("Others")};
    case Kind::person: break;
    }
    // Spanish must stay at 0 and English at 1, the positions defaultLabel asks for.
    return {QStringLiteral("Persona ") + QString::number(m_number), QStringLiteral("Person ") + QString::number(m_number)};
}

QString Speaker::defaultLabel() const
{
    // The minutes are written in the language the screens show.
    return defaultLabels().at(AppLanguage::isEnglish() ? 1 : 0);
}

QString Speaker::localizedLabel() const
{
    switch (m_kind) {
    case Kind::me: {
        const QString userName = Settings::shared().string(QStringLiteral("userName"), QString());
        return userName.isEmpty() ? tr("Yo") : userName;
    }
    case Kind::others: return tr("Otros");
    case Kind::person: break;
    }
    return tr("Persona %1").arg(m_number);
}

} // namespace kavu
