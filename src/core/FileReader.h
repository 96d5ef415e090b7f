#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Reads a whole file on a thread of its own and resumes the caller on its
// thread: a picked file may be large, on a slow disk or a pipe. Nothing when
// it can't be opened or read.
QCoro::Task<std::optional<QByteArray>> readFileBytes(QString path);
