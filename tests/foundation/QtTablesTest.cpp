// Qt's own texts (file dialogs, standard buttons) follow the interface
// language: Spanish tables of Qt are loaded for Spanish and dropped for
// English. The tables here are made with lrelease from a small source.
#include "foundation/AppLanguage.h"
#include "foundation/QtTranslations.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

bool makeTable(const QString& folder, const QString& name, const char* context, const char* source,
               const char* translation)
{
    const QString ts = folder + u'/' + name + QStringLiteral(".ts");
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                              "<TS version=\"2.1\" language=\"es\"><context><name>%1</name><message>"
                              "<source>%2</source><translation>%3</translation></message></context></TS>\n")
                   .arg(QString::fromUtf8(context), QString::fromUtf8(source), QString::fromUtf8(translation))
                   .toUtf8());
    file.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral(KAVU_LRELEASE), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"),
                                                   folder + u'/' + name + QStringLiteral(".qm")});
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0;
}

} // namespace

TEST(QtTables, SpanishInterfaceLoadsQtsOwnSpanishTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeTable(dir.path(), QStringLiteral("qtbase_es"), "QPlatformTheme", "Cancel", "Cancelar"));
    ASSERT_TRUE(makeTable(dir.path(), QStringLiteral("qtdeclarative_es"), "QQuickFileDialogImpl", "Look in:",
                          "Buscar en:"));
    setQtTranslationsFolder(dir.path());

    AppLanguage::setCurrent(AppLanguage::spanish);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QQuickFileDialogImpl", "Look in:"), QStringLiteral("Buscar en:"));

    // English drops them again, and Kavu's own English tables still apply.
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(tr("Otros"), QStringLiteral("Others"));

    // Tables missing from the folder leave Qt's English, and nothing fails.
    QTemporaryDir empty;
    setQtTranslationsFolder(empty.path());
    AppLanguage::setCurrent(AppLanguage::spanish);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(tr("Otros"), QStringLiteral("Otros"));
    setQtTranslationsFolder(QString());
}
