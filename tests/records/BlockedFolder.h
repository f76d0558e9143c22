#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace kavu::test {

// Makes a folder unwritable for the rest of a scope. Tests run as root in
// the build root, where permission bits stop nothing, so the folder is moved
// away and a plain file takes its place: every write under it fails.
class BlockedFolder {
public:
    explicit BlockedFolder(QString path) : m_path(std::move(path)), m_away(m_path + QStringLiteral(".away"))
    {
        m_ok = QDir().rename(m_path, m_away);
        QFile blocker(m_path);
        m_ok = m_ok && blocker.open(QIODevice::WriteOnly);
    }
    ~BlockedFolder() { release(); }
    bool ok() const { return m_ok; }
    void release()
    {
        if (!m_ok)
            return;
        QFile::remove(m_path);
        QDir().rename(m_away, m_path);
        m_ok = false;
    }

private:
    QString m_path;
    QString m_away;
    bool m_ok = false;
};

} // namespace kavu::test
