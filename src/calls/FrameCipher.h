#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The encoded media a unit belongs to; it decides the header bytes left in
// clear so the packetiser and the forwarding unit can still read them.
// Opus units are encoded frames. VP8 units are RTP payloads: the payloader
// parses a frame's first partition, so VP8 is sealed after it, each payload
// keeping its descriptor and, where a frame starts, the frame's first bytes.
enum class FrameCodec { vp8, opus };

// Seals and opens encoded media with AES-128-GCM under a room's frame key. A
// sealed unit is the clear header, the ciphertext of the rest, the 16-byte
// tag and the 12-byte nonce it was sealed with; the header is authenticated
// too. Every unit draws a fresh random nonce, since everyone in the room seals
// under the same key.
class FrameCipher
{
public:
    static constexpr int keyBytes = 16;
    static constexpr int nonceBytes = 12;
    static constexpr int tagBytes = 16;
    static constexpr int overhead = tagBytes + nonceBytes;

    enum class Failure { none, truncated, forged };

    // A key of another length makes a cipher that seals and opens nothing.
    explicit FrameCipher(QByteArray key);

    bool isValid() const { return m_key.size() == keyBytes; }

    // Opus: the TOC byte. VP8: the payload descriptor, then where a frame
    // starts 10 bytes of a key frame or 3 of a delta frame.
    static int clearBytes(FrameCodec codec, QByteArrayView unit);

    std::optional<QByteArray> seal(FrameCodec codec, QByteArrayView frame) const;
    std::optional<QByteArray> open(FrameCodec codec, QByteArrayView sealed, Failure *why = nullptr) const;

    // A fresh random frame key from the system's cryptographic source.
    static QByteArray drawKey();

private:
    QByteArray m_key;
};
