/*
 * Points the process's PATH, while an object lives, at nothing but a temporary folder of shell
 * scripts that record their arguments.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavu::test {

// A folder on PATH holding stand-ins for the named programs; each writes its
// arguments to "<name>.ran" beside it.
class FakePrograms {
public:
    explicit FakePrograms(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile script(m_dir.filePath(name));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            // Works without the old PATH: sh is named in full and echo is built into it.
            script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1.ran\"\n").arg(m_dir.filePath(name)).toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8());
    }
    // PATH is restored before m_dir's destructor removes the folder.
    ~FakePrograms() { qputenv("PATH", m_savedPath); }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;
    // Missing until the program runs; each run overwrites it, leaving the last call's arguments.
    QString ran(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".ran")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

} // namespace kavu::test
