#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Per-test environment: QStandardPaths in test mode and every location under
// one temporary folder; log lines recorded for assertions.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    QString dir() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Log lines seen since construction (or the last clearLog()).
    const QStringList &logLines() const { return m_lines; }
    int countLog(const QString &needle) const;
    void clearLog() { m_lines.clear(); }

private:
    QTemporaryDir m_dir;
    QStringList m_lines;
    int m_observer = 0;
};
