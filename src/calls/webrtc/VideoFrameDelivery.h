#pragma once

#include <QPointer>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

typedef struct _GstAppSink GstAppSink;

// Decoded pictures of one video, handed from GStreamer's threads to a
// QVideoSink on the Qt thread. Only the latest picture counts: while one
// hand-over waits for the Qt thread, newer pictures replace it.
struct VideoFrameTarget {
    std::atomic<int> frames{0};
    mutable std::mutex frameLock;
    QSize frameSize;
    QPointer<QVideoSink> sink;
    // The picture waiting for the Qt thread; shared with the hand-over in flight.
    struct Mailbox {
        std::mutex lock;
        std::optional<QVideoFrame> frame;
    };
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();

    void setSink(QVideoSink *target);
    QSize lastFrameSize() const;
};

// Feeds `target` from an appsink of RGBx pictures. The target must outlive
// the sink's streaming.
void deliverFrames(GstAppSink *sink, VideoFrameTarget *target);
