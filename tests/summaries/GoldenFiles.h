#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace kavu::test {

// Compares with a file in the golden folder. Set KAVU_UPDATE_GOLDEN=1 to
// rewrite the files after a deliberate change.
inline void expectGolden(const QString& name, const QString& actual)
{
    const QString path = QStringLiteral(KAVU_SUMMARIES_GOLDEN_DIR "/") + name;
    if (qEnvironmentVariableIsSet("KAVU_UPDATE_GOLDEN")) {
        QDir().mkpath(QStringLiteral(KAVU_SUMMARIES_GOLDEN_DIR));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(actual, QString::fromUtf8(in.readAll())) << name.toStdString();
}

} // namespace kavu::test
