#include "TestEnv.h"

#include "core/Log.h"

#include <QDir>
#include <QStandardPaths>

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("HOME", m_dir.path().toUtf8());
    // GStreamer starts on a worker and may write its registry after this
    // folder is gone, which made the folder again and left it behind; one
    // registry for every test (written by rename, so runs may share it).
    if (!qEnvironmentVariableIsSet("GST_REGISTRY"))
        qputenv("GST_REGISTRY", QDir::temp().filePath(QStringLiteral("tertulia-tests-gstreamer-registry.bin")).toUtf8());
    m_observer = Log::addObserver([this](const QString &line) { m_lines.append(line); });
}

TestEnv::~TestEnv() { Log::removeObserver(m_observer); }

int TestEnv::countLog(const QString &needle) const
{
    int n = 0;
    for (const QString &l : m_lines)
        n += l.contains(needle) ? 1 : 0;
    return n;
}
