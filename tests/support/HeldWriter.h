#pragma once

#include "core/FileWriter.h"

#include <QSemaphore>
#include <QString>

#include <memory>

// Keeps a FileWriter's thread busy until released: what a caller shows
// before its file reaches the disk is what it shows while the disk is slow.
class HeldWriter
{
public:
    // `scratch`: a path the holding write may create.
    HeldWriter(FileWriter &writer, const QString &scratch) : m_gate(std::make_shared<QSemaphore>())
    {
        writer.write(scratch, [gate = m_gate] {
            gate->acquire();
            return QByteArray();
        });
    }
    HeldWriter(const HeldWriter &) = delete;
    HeldWriter &operator=(const HeldWriter &) = delete;
    ~HeldWriter() { release(); }

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_gate->release();
        }
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
    bool m_released = false;
};
