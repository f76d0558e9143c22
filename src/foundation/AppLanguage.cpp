/*
 * Keeps the interface language as a short text in the settings and turns it into the translators
 * and the locale the process uses. A stored text becomes a choice, and a choice of `system` is
 * resolved against the system's language list to Spanish or English. The result is kept in
 * `g_shown`, which the locale and the preferred localisations read, so they agree with each other.
 * Either installTranslator() or the first shown() fills it, but only installTranslator() replaces
 * it later.
 */
#include "AppLanguage.h"

#include "Log.h"
#include "QtTranslations.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace kavu {

namespace {
const QString kKey = QStringLiteral("appLanguage");
std::optional<AppLanguage::Value> g_shown;
}

QString AppLanguage::storedValue(Value value)
{
    switch (value) {
    case spanish: return QStringLiteral("es");
    case english: return QStringLiteral("en");
    case system: break;
    }
    return QStringLiteral("system");
}

std::optional<AppLanguage::Value> AppLanguage::fromStored(const QString& text)
{
    // The match is exact, so "ES" or an empty text gives nullopt, which current() turns into
    // `system`.
    if (text == u"system")
        return system;
    if (text == u"es")
        return spanish;
    if (text == u"en")
        return english;
    return std::nullopt;
}

AppLanguage::Value AppLanguage::current()
{
    return fromStored(Settings::shared().string(kKey, QString())).value_or(system);
}

void AppLanguage::setCurrent(Value value)
{
    // Stored first, because installTranslator() reads the choice back from the settings.
    Settings::shared().setString(kKey, storedValue(value));
    installTranslator();
}

AppLanguage::Value AppLanguage::resolved(Value choice, const QStringList& systemLanguages)
{
    if (choice != system)
        return choice;
    // The order of the list decides, and a prefix is enough: "de-DE", "es-MX", "en-US" gives
    // Spanish, because "es-MX" matches before "en-US" is reached.
    for (const QString& language : systemLanguages) {
        if (language.startsWith(u"en"))
            return english;
        if (language.startsWith(u"es"))
            return spanish;
    }
    return spanish;
}

AppLanguage::Value AppLanguage::resolved(Value choice)
{
    return resolved(choice, QLocale::system().uiLanguages());
}

void AppLanguage::save(Value choice)
{
    // Leaves `g_shown` alone; if nothing has filled it yet, the first shown() still picks this
    // choice up.
    Settings::shared().setString(kKey, storedValue(choice));
}

QStringList AppLanguage::preferredLocalizations()
{
    return {shown() == english ? QStringLiteral("en") : QStringLiteral("es")};
}

QLocale AppLanguage::locale()
{
    // Dates and numbers in the language the texts are in: a system locale
    // that is neither (C, German…) shows Spanish texts, so Spanish dates.
    if (shown() == english)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

namespace {
// Empty means Qt's own translations path. It is read only while translators are installed, so a
// later change needs another installTranslator().
QString g_qtFolder;
}

void setQtTranslationsFolder(const QString& folder)
{
    g_qtFolder = folder;
}

void AppLanguage::installTranslator()
{
    // One table per area, all English; Spanish is the source language.
    static std::vector<std::unique_ptr<QTranslator>> installed;
    // Set before the application check, so shown() and locale() follow the setting even when no
    // translator can be installed yet.
    g_shown = resolved(current());
    if (!QCoreApplication::instance())
        return;
    // The application does not own its translators; the static vector keeps them alive while they
    // are installed.
    for (auto& translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();
    if (*g_shown != english) {
        // Qt's own texts (file dialogs, standard buttons, text menus) are
        // English in Qt itself: its Spanish tables, where installed.
        const QString folder = g_qtFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : g_qtFolder;
        for (const QString& catalog : {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")}) {
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(QLocale(QLocale::Spanish), catalog, QStringLiteral("_"), folder)) {
                QCoreApplication::installTranslator(translator.get());
                installed.push_back(std::move(translator));
            } else {
                logLine(QStringLiteral("Qt's Spanish table %1 is not in %2").arg(catalog, folder));
            }
        }
        return;
    }
    const QDir tables(QStringLiteral(":/i18n"));
    // A table that does not load is skipped, and its texts stay Spanish.
    for (const QString& name : tables.entryList({QStringLiteral("*.qm")}, QDir::Files)) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(tables.filePath(name))) {
            QCoreApplication::installTranslator(translator.get());
            installed.push_back(std::move(translator));
        }
    }
}

AppLanguage::Value AppLanguage::shown()
{
    // Decided once: a choice saved later waits for the next start.
    if (!g_shown)
        g_shown = resolved(current());
    return *g_shown;
}

QString tr(const char* sourceText)
{
    // A text without a translation comes back as passed in, hence in Spanish.
    return QCoreApplication::translate("Kavu", sourceText);
}

} // namespace kavu
