#include "AppLanguage.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>
#include <vector>
#include <QTranslator>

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
    Settings::shared().setString(kKey, storedValue(value));
    installTranslator();
}

AppLanguage::Value AppLanguage::resolved(Value choice, const QStringList& systemLanguages)
{
    if (choice != system)
        return choice;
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

void AppLanguage::installTranslator()
{
    // One table per area, all English; Spanish is the source language.
    static std::vector<std::unique_ptr<QTranslator>> installed;
    g_shown = resolved(current());
    if (!QCoreApplication::instance())
        return;
    for (auto& translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();
    if (*g_shown != english)
        return;
    const QDir tables(QStringLiteral(":/i18n"));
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
    return QCoreApplication::translate("Kavu", sourceText);
}

} // namespace kavu
