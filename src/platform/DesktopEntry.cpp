/*
 * Translates between program arguments and the text of a desktop entry's Exec value. Reading has
 * two layers: unescapeValue() undoes the value string's escapes, then splitArguments() undoes the
 * quoting; execArgument() writes both layers in one step. execProgram() and splitProgram() must
 * agree on the shell form, which both build from kShell and kShellScript. value() returns a value
 * still escaped, which is the form execArguments() and splitProgram() take.
 */
#include "DesktopEntry.h"

#include <algorithm>

namespace kavu {

namespace {

// Escapes of a value string: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the text has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // An unknown escape keeps both characters; the offset count in splitProgram() relies on
        // this.
        default: out += u'\\'; out += next; break;
        }
    }
    return out;
}

// The space and % are not in the set: callers test the space themselves, and % is doubled rather
// than quoted.
bool reservedOutsideQuotes(QChar c)
{
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// GLib's launchers look the program up before they read %% as %, so a
// program path holding % runs through the shell, which gets it as $0.
const QString kShell = QStringLiteral("/bin/sh");
// exec puts the program in the shell's place, and the arguments after it arrive as "$@".
// splitProgram() compares this text exactly, so entries written with another script would be read
// as running /bin/sh.
const QString kShellScript = QStringLiteral("exec \"$0\" \"$@\"");

// Splits an unescaped Exec value, up to `limit` arguments when it is not 0;
// `consumed` receives how much of the line they took.
std::optional<QStringList> splitArguments(const QString& line, qsizetype limit, qsizetype* consumed)
{
    QStringList arguments;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i) == u' ')
            ++i;
        if (i == line.size())
            break;
        QString argument;
        if (line.at(i) == u'"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const QChar c = line.at(i++);
                if (c == u'"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash may only stand before one of these four characters;
                // before another one the line is malformed.
                if (c == u'\\' && i < line.size()) {
                    const QChar next = line.at(i);
                    if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                        argument += next;
                        ++i;
                        continue;
                    }
                    return std::nullopt;
                }
                if (c == u'`' || c == u'$')
                    return std::nullopt;
                argument += c;
            }
            // A closing quote must end the argument, so "a"b is refused.
            if (!closed || (i < line.size() && line.at(i) != u' '))
                return std::nullopt;
            argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
        } else {
            while (i < line.size() && line.at(i) != u' ') {
                const QChar c = line.at(i++);
                if (reservedOutsideQuotes(c))
                    return std::nullopt;
                argument += c;
            }
            // A lone field code stays as it is; %% is a literal %.
            if (!(argument.size() == 2 && argument.at(0) == u'%' && argument.at(1) != u'%'))
                argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
        }
        arguments << argument;
        // This is the end of the argument itself; the space after it is not counted.
        if (consumed)
            *consumed = i;
        if (limit > 0 && arguments.size() == limit)
            break;
    }
    return arguments;
}

} // namespace

QString DesktopEntry::execArgument(const QString& argument)
{
    // Plain arguments stay bare: xdg-open's own reader (xdg-utils 1.1)
    // cannot start a quoted program at all.
    const bool plain = !argument.isEmpty()
        && std::none_of(argument.cbegin(), argument.cend(), [](QChar c) { return c == u' ' || reservedOutsideQuotes(c); });
    // An empty argument is not plain: written bare it would vanish from the line, so it becomes
    // "". A % needs no quotes, so 50% becomes 50%%.
    if (plain)
        return QString(argument).replace(u'%', QStringLiteral("%%"));
    QString quoted;
    quoted.reserve(argument.size() + 8);
    for (const QChar c : argument) {
        switch (c.unicode()) {
        // Escaped for the quoting (\") and then for the value string (\\).
        case '"': quoted += QStringLiteral("\\\\\""); break;
        case '`': quoted += QStringLiteral("\\\\`"); break;
        case '$': quoted += QStringLiteral("\\\\$"); break;
        // One backslash becomes four: unescaping the value leaves two, and undoing the quoting
        // leaves one.
        case '\\': quoted += QStringLiteral("\\\\\\\\"); break;
        case '%': quoted += QStringLiteral("%%"); break;
        case '\n': quoted += QStringLiteral("\\n"); break;
        case '\t': quoted += QStringLiteral("\\t"); break;
        case '\r': quoted += QStringLiteral("\\r"); break;
        default: quoted += c; break;
        }
    }
    return u'"' + quoted + u'"';
}

std::optional<QStringList> DesktopEntry::execArguments(const QString& value)
{
    return splitArguments(unescapeValue(value), 0, nullptr);
}

// For example, /opt/50%/kavu gives /bin/sh -c, the quoted script, then /opt/50%%/kavu.
QString DesktopEntry::execProgram(const QString& program)
{
    if (!program.contains(u'%'))
        return execArgument(program);
    return execArgument(kShell) + QStringLiteral(" -c ") + execArgument(kShellScript) + u' ' + execArgument(program);
}

std::pair<QString, QString> DesktopEntry::splitProgram(const QString& value)
{
    const QString unescaped = unescapeValue(value);
    qsizetype consumed = 0;
    // The shell form is four arguments long, so up to four are read. Another line is split again
    // below with a limit of 1, which sets `consumed` back to the end of the first argument.
    auto first = splitArguments(unescaped, 4, &consumed);
    if (!first || first->isEmpty())
        return {};
    QString program = first->first();
    if (first->size() == 4 && first->at(0) == kShell && first->at(1) == u"-c" && first->at(2) == kShellScript) {
        program = first->at(3);
    } else if (!splitArguments(unescaped, 1, &consumed)) {
        return {};
    }
    // The raw offset whose unescaping is `consumed` characters long: a known
    // escape gives one character, an unknown one keeps both.
    static const QString known = QStringLiteral("sntr\\");
    // For "/a\sb" %u the first argument is 6 characters long once unescaped but 7 in the raw
    // value, as \s counts once and takes two; the text returned is then " %u" with its leading
    // space.
    qsizetype raw = 0;
    qsizetype seen = 0;
    while (raw < value.size() && seen < consumed) {
        if (value.at(raw) == u'\\' && raw + 1 < value.size()) {
            seen += known.contains(value.at(raw + 1)) ? 1 : 2;
            raw += 2;
        } else {
            ++seen;
            ++raw;
        }
    }
    return {program, value.mid(raw)};
}

// The first matching line wins. Keys are compared whole, so Name does not match Name[es]. A
// missing key gives an empty string, as an empty value does.
QString DesktopEntry::value(const QString& text, const QString& key)
{
    bool inMain = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace kavu
