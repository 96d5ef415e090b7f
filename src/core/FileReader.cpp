#include "core/FileReader.h"

#include "core/NextSignal.h"

#include <QFile>
#include <QThread>

#include <memory>

namespace {

// Lives on the caller's thread, so the reader's end reaches it queued; gone
// with the waiting frame, which then is never resumed.
class ReadEnd final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void reached();
};

} // namespace

QCoro::Task<std::optional<QByteArray>> readFileBytes(QString path)
{
    auto result = std::make_shared<std::optional<QByteArray>>();
    QThread *reader = QThread::create([path, result] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            *result = file.readAll();
        if (file.error() != QFileDevice::NoError)
            result->reset();
    });
    reader->setObjectName(QStringLiteral("file reader"));
    ReadEnd end;
    QObject::connect(reader, &QThread::finished, &end, &ReadEnd::reached);
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    auto reached = nextSignal(&end, &ReadEnd::reached);
    reader->start();
    co_await reached;
    co_return *result;
}

#include "FileReader.moc"
