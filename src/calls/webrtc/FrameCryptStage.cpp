/*
 * Encrypts or decrypts media in place on a GStreamer pad. A pad probe passes each buffer, alone or
 * in a list, through a cipher and swaps in a new buffer with the result, or drops it when that
 * fails. Each probe owns one Stage with the cipher, the counters and the flags that keep a
 * repeated problem to one log line. The work runs on streaming threads, while logging is queued to
 * the Qt application's thread.
 */
#include "calls/webrtc/FrameCryptStage.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gst/gst.h>

namespace {
const QString kTag = QString::fromUtf8("FrameCrypt");

struct Stage {
    FrameCipher cipher;
    FrameCodec codec;
    bool sealing;
    FrameCryptCounts counts;
    std::atomic<bool> loggedTruncated{false};
    // Shared so that several stages can be given one flag and report an undecipherable frame once
    // between them.
    std::shared_ptr<std::atomic<bool>> loggedForged = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> loggedNoKey{false};
    Stage(QByteArray key, FrameCodec c, bool s) : cipher(std::move(key)), codec(c), sealing(s) {}
};

// Streaming threads hand their lines to the Qt thread.
void logOnce(std::atomic<bool> &flag, const QString &text)
{
    // exchange() returns the old value, so only the first caller gets past, even when two threads
    // arrive together.
    if (flag.exchange(true))
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { Log::warn(kTag, text); }, Qt::QueuedConnection);
}

// Where an RTP packet's payload starts and ends; false for what is not RTP.
bool rtpPayloadBounds(QByteArrayView packet, qsizetype *start, qsizetype *end)
{
    if (packet.size() < 12 || (quint8(packet.at(0)) >> 6) != 2)
        return false;
    const quint8 first = quint8(packet.at(0));
    // The low four bits count the 4-byte source entries after the fixed 12 bytes: a first byte of
    // 0x82 puts the payload at 20.
    qsizetype at = 12 + 4 * (first & 0x0f);
    if (first & 0x10) {
        if (packet.size() < at + 4)
            return false;
        // The extension's length is a big-endian count of 32-bit words after its own 4-byte
        // header: with no source entries and a length of 1, the payload starts at 12 + 4 + 4 = 20.
        at += 4 + 4 * ((quint8(packet.at(at + 2)) << 8) | quint8(packet.at(at + 3)));
    }
    qsizetype stop = packet.size();
    // With the padding bit set, the packet's last byte tells how many bytes to cut from the end.
    if (first & 0x20)
        stop -= quint8(packet.at(packet.size() - 1));
    // Equal bounds are allowed and mean an empty payload. The outputs are written only on success.
    if (at > stop)
        return false;
    *start = at;
    *end = stop;
    return true;
}

// The buffer sealed or opened, or null when it is dropped; `buffer` stays the caller's.
GstBuffer *transformed(Stage *stage, GstBuffer *buffer)
{
    // Without a valid key the buffer is dropped, never passed on as it came, in both directions.
    if (!stage->cipher.isValid()) {
        logOnce(stage->loggedNoKey, stage->sealing ? QString::fromUtf8("Sala privada sin clave: no se envían medios")
                                                   : QString::fromUtf8("Sala privada sin clave: no se muestran medios"));
        ++stage->counts.dropped;
        return nullptr;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        ++stage->counts.dropped;
        return nullptr;
    }
    const QByteArrayView whole(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
    // VP8 travels as RTP here: the header stays, the payload is rewritten.
    qsizetype headerSize = 0;
    qsizetype payloadEnd = whole.size();
    if (stage->codec == FrameCodec::vp8 && !rtpPayloadBounds(whole, &headerSize, &payloadEnd)) {
        gst_buffer_unmap(buffer, &map);
        ++stage->counts.dropped;
        logOnce(stage->loggedTruncated, QString::fromUtf8("Trama cifrada incompleta descartada"));
        return nullptr;
    }
    const QByteArrayView in = whole.sliced(headerSize, payloadEnd - headerSize);
    FrameCipher::Failure why = FrameCipher::Failure::none;
    std::optional<QByteArray> out = stage->sealing ? stage->cipher.seal(stage->codec, in)
                                                   : stage->cipher.open(stage->codec, in, &why);
    if (out && headerSize > 0) {
        QByteArray packet(whole.data(), headerSize);
        // If the bit stayed set, a receiver would take the last encrypted byte for a padding
        // length and cut the payload: 0xA0 becomes 0x80.
        packet[0] = char(packet[0] & ~0x20); // any padding is gone
        out = packet + *out;
    }
    // Unmapped only now because the header and payload views point into the mapped memory.
    gst_buffer_unmap(buffer, &map);
    if (!out) {
        ++stage->counts.dropped;
        if (why == FrameCipher::Failure::truncated)
            logOnce(stage->loggedTruncated, QString::fromUtf8("Trama cifrada incompleta descartada"));
        else
            logOnce(*stage->loggedForged, QString::fromUtf8("Trama que no se pudo descifrar descartada"));
        return nullptr;
    }
    GstBuffer *replaced = gst_buffer_new_allocate(nullptr, gsize(out->size()), nullptr);
    gst_buffer_fill(replaced, 0, out->constData(), gsize(out->size()));
    // Copies flags, timestamps and metadata but not memory, so the new contents stay as filled
    // above.
    gst_buffer_copy_into(replaced, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS | GST_BUFFER_COPY_META), 0, gsize(-1));
    ++stage->counts.passed;
    return replaced;
}

// Payloaders push lists of packets as well as single buffers.
GstPadProbeReturn onData(GstPad *, GstPadProbeInfo *info, gpointer user)
{
    auto *stage = static_cast<Stage *>(user);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstBuffer *out = transformed(stage, buffer);
        if (!out)
            return GST_PAD_PROBE_DROP; // the pad lets go of the original
        gst_buffer_unref(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = out;
        return GST_PAD_PROBE_OK;
    }
    // The list may be shared, and making it writable can return another one, so the result is
    // stored back in the probe info right away.
    GstBufferList *list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    GST_PAD_PROBE_INFO_DATA(info) = list;
    // The index moves only when a replacement goes in, since a removal shifts the rest down. With
    // three packets and the second dropped, the third is handled at index 1 and the list ends with
    // two.
    for (guint i = 0; i < gst_buffer_list_length(list);) {
        GstBuffer *out = transformed(stage, gst_buffer_list_get(list, i));
        gst_buffer_list_remove(list, i, 1);
        if (out)
            gst_buffer_list_insert(list, gint(i++), out);
    }
    return gst_buffer_list_length(list) > 0 ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

FrameCryptCounts *attach(GstPad *pad, FrameCodec codec, const QByteArray &key, bool sealing,
                         std::shared_ptr<std::atomic<bool>> reported = {})
{
    auto *stage = new Stage(key, codec, sealing);
    if (reported)
        stage->loggedForged = std::move(reported);
    // The probe owns the stage and deletes it when it is removed, so the returned counters are
    // valid only as long as the probe stays on the pad.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onData, stage, [](gpointer p) { delete static_cast<Stage *>(p); });
    return &stage->counts;
}
} // namespace

FrameCryptCounts *sealFramesAt(GstPad *payloaderSink, FrameCodec codec, const QByteArray &key)
{
    return attach(payloaderSink, codec, key, true);
}

// Pass the same flag for several pads to share one report of undecipherable frames; with none, the
// stage keeps its own.
FrameCryptCounts *openFramesAt(GstPad *depayloaderSource, FrameCodec codec, const QByteArray &key,
                               std::shared_ptr<std::atomic<bool>> reported)
{
    return attach(depayloaderSource, codec, key, false, std::move(reported));
}
