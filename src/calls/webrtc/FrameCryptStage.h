#pragma once

#include "calls/FrameCipher.h"

#include <QByteArray>

#include <atomic>
#include <memory>

typedef struct _GstPad GstPad;

// Frames a stage has passed and dropped, read by tests and the client.
struct FrameCryptCounts {
    std::atomic<int> passed{0};
    std::atomic<int> dropped{0};
};

// Seals what leaves the encoder's side: Opus frames at the payloader's sink
// pad, VP8 RTP payloads at the payloader's source pad (see FrameCodec).
// Without a key nothing goes through. The counts are owned by the probe.
FrameCryptCounts *sealFramesAt(GstPad *pad, FrameCodec codec, const QByteArray &key);
// Opens what reaches the decoder's side: Opus frames at the depayloader's
// source pad, VP8 RTP payloads at the depayloader's sink pad. What does not
// open is dropped, the first of each kind of failure logged; without a key
// nothing goes through.
// Stages that share `reported` log their failures once among them (one line
// per call rather than one per stream).
FrameCryptCounts *openFramesAt(GstPad *pad, FrameCodec codec, const QByteArray &key,
                               std::shared_ptr<std::atomic<bool>> reported = {});
