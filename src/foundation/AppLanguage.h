#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

namespace kavu {

// The interface language: the "appLanguage" setting ("system", "es", "en").
// Its locale formats dates and numbers everywhere.
class AppLanguage {
public:
    enum Value { system, spanish, english };

    static QString storedValue(Value value);
    static std::optional<Value> fromStored(const QString& text);

    // The setting as stored; absent or unknown follows the system.
    static Value current();
    // Stores the choice and shows it at once: the start of a process, and
    // tests.
    static void setCurrent(Value value);

    // The stored choice; the same as current(), under the name the settings
    // use beside resolved().
    static Value saved() { return current(); }
    // What a choice means now: Spanish or English; `system` takes the first
    // of the user's interface languages that Kavu has, else Spanish.
    static Value resolved(Value choice, const QStringList& systemLanguages);
    static Value resolved(Value choice);
    // Stores the choice only; the running process keeps its language until
    // it is started again.
    static void save(Value choice);

    // The application's preferred localisations, best first: the language
    // the running process shows.
    static QStringList preferredLocalizations();
    static bool isEnglish() { return shown() == english; }
    // The language the running process shows: Spanish or English as decided
    // at start (or when the translator was last installed); a saved choice
    // does not change it before the next start.
    static Value shown();

    // The locale of the language shown, fixed like it.
    static QLocale locale();

    // Loads the English tables when the interface is English. Called at start
    // and again after the setting changes.
    static void installTranslator();
};

// Looks a Spanish source text up in the interface language's tables.
QString tr(const char* sourceText);

} // namespace kavu
