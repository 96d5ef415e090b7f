/*
 * Takes decoded pictures from an appsink on GStreamer's streaming thread and shows them in a
 * QVideoSink on the Qt thread. deliverFrames() registers onFrame(), which counts each picture,
 * copies it into a QVideoFrame and leaves it in the target's mailbox. A queued call then empties
 * the mailbox on the sink's thread. frameLock guards the size and sink, and the mailbox has its
 * own lock.
 */
#include "calls/webrtc/VideoFrameDelivery.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstring>

void VideoFrameTarget::setSink(QVideoSink *target)
{
    std::lock_guard<std::mutex> guard(frameLock);
    sink = target;
}

QSize VideoFrameTarget::lastFrameSize() const
{
    std::lock_guard<std::mutex> guard(frameLock);
    return frameSize;
}

namespace {
GstFlowReturn onFrame(GstAppSink *appsink, gpointer user)
{
    auto *target = static_cast<VideoFrameTarget *>(user);
    GstSample *sample = gst_app_sink_pull_sample(appsink);
    if (!sample)
        return GST_FLOW_OK;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps)) {
        target->frames.fetch_add(1);
        // Without a sink the picture is still counted and measured, just not copied.
        QPointer<QVideoSink> sink;
        {
            std::lock_guard<std::mutex> guard(target->frameLock);
            target->frameSize = QSize(info.width, info.height);
            sink = target->sink;
        }
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (sink && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The copy is made here, off the Qt thread.
            QVideoFrame frame(QVideoFrameFormat(QSize(info.width, info.height), QVideoFrameFormat::Format_RGBX8888));
            if (frame.map(QVideoFrame::WriteOnly)) {
                const int stride = int(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
                // The two sides may pad their rows differently, so each advances by its own stride
                // and only the shorter length is copied.
                const int rowBytes = qMin(stride, frame.bytesPerLine(0));
                for (int y = 0; y < info.height; ++y)
                    std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), map.data + y * stride, size_t(rowBytes));
                frame.unmap();
            }
            gst_buffer_unmap(buffer, &map);
            std::shared_ptr<VideoFrameTarget::Mailbox> mailbox = target->mailbox;
            bool post = false;
            {
                std::lock_guard<std::mutex> guard(mailbox->lock);
                // A full mailbox means a call is already queued: the new picture replaces the
                // waiting one and nothing more is posted, so a slow Qt thread gets no backlog.
                post = !mailbox->frame;
                mailbox->frame = frame;
            }
            if (post)
                QMetaObject::invokeMethod(sink, [sink, mailbox] {
                    std::optional<QVideoFrame> latest;
                    {
                        std::lock_guard<std::mutex> guard(mailbox->lock);
                        latest.swap(mailbox->frame);
                    }
                    if (sink && latest)
                        sink->setVideoFrame(*latest);
                }, Qt::QueuedConnection);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}
} // namespace

void deliverFrames(GstAppSink *sink, VideoFrameTarget *target)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onFrame;
    // GStreamer copies the callbacks structure, so a local one will do.
    gst_app_sink_set_callbacks(sink, &callbacks, target, nullptr);
}
