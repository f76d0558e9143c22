#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace kavu;

TEST(Settings, TypesStayApartAndSurviveReload)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/settings.json");
    {
        Settings s(path);
        s.setBool("autoRecord", false);
        s.setString("userName", "Ana");
        s.setInteger("audioRetentionDays", 7);
        s.setNumber("ratio", 0.5);
        s.setStringList("tasksSameAs", {"a⇄b"});
        EXPECT_FALSE(s.lastError());
    }
    Settings s(path);
    EXPECT_EQ(s.boolValue("autoRecord"), false);
    EXPECT_EQ(s.string("userName"), QString("Ana"));
    EXPECT_EQ(s.integer("audioRetentionDays"), 7);
    EXPECT_EQ(s.number("ratio"), 0.5);
    EXPECT_EQ(s.stringList("tasksSameAs"), QStringList{"a⇄b"});
    // Another type, or nothing, reads as the default.
    EXPECT_EQ(s.boolValue("userName", true), true);
    EXPECT_EQ(s.string("autoRecord", "x"), "x");
    EXPECT_FALSE(s.integer("ratio").has_value());
    EXPECT_EQ(s.integer("missing", 3), 3);
}

TEST(Settings, RemoveDeletesKey)
{
    QTemporaryDir dir;
    Settings s(dir.filePath("settings.json"));
    s.setBool("a", true);
    s.remove("a");
    EXPECT_FALSE(s.contains("a"));
    EXPECT_FALSE(Settings(dir.filePath("settings.json")).contains("a"));
}

TEST(Settings, DamagedFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    Settings s(path);
    s.setBool("a", true);
    const QStringList aside = QDir(dir.path()).entryList({"settings.damaged-*.json"});
    ASSERT_EQ(aside.size(), 1);
    QFile f(dir.filePath(aside.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{ not json");
    EXPECT_EQ(Settings(path).boolValue("a"), true);
}

TEST(AppLanguage, SettingChoosesLanguageAndTables)
{
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_TRUE(AppLanguage::isEnglish());
    EXPECT_EQ(AppLanguage::locale().language(), QLocale::English);
    EXPECT_EQ(tr("Otros"), "Others");

    AppLanguage::setCurrent(AppLanguage::spanish);
    EXPECT_FALSE(AppLanguage::isEnglish());
    EXPECT_EQ(AppLanguage::locale().language(), QLocale::Spanish);
    EXPECT_EQ(tr("Otros"), "Otros");
    EXPECT_EQ(AppLanguage::fromStored("fr"), std::nullopt);
}

TEST(AppLanguage, FollowingTheSystemFormatsInTheLanguageShown)
{
    // Whatever the system's locale, dates come in the language of the texts.
    AppLanguage::setCurrent(AppLanguage::system);
    const QLocale locale = AppLanguage::locale();
    if (AppLanguage::isEnglish())
        EXPECT_EQ(locale.language(), QLocale::English);
    else
        EXPECT_EQ(locale.language(), QLocale::Spanish);
    const QDate monday(2026, 12, 14);
    EXPECT_EQ(locale.toString(monday, QStringLiteral("dddd")),
              AppLanguage::isEnglish() ? QStringLiteral("Monday") : QStringLiteral("lunes"));
    AppLanguage::setCurrent(AppLanguage::spanish);
}
