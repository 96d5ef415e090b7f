/*
 * Encrypts media units so that their leading header bytes stay readable but cannot be altered
 * unnoticed. clearBytes decides how many bytes that is, and seal and open both call it, so they
 * must arrive at the same split or authentication fails. The random nonce and the tag travel at
 * the end of each unit, which lets a receiver open units in any order with nothing but the key.
 * The cipher keeps no state between units.
 */
#include "calls/FrameCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {
struct CipherContextFree {
    // Frees the context on every early return of seal and open.
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const auto *bytes(QByteArrayView v) { return reinterpret_cast<const unsigned char *>(v.data()); }
// The non-const data() detaches a shared array first, so writes never reach another copy.
auto *bytes(QByteArray &v) { return reinterpret_cast<unsigned char *>(v.data()); }
} // namespace

FrameCipher::FrameCipher(QByteArray key) : m_key(std::move(key)) {}

int FrameCipher::clearBytes(FrameCodec codec, QByteArrayView unit)
{
    if (unit.isEmpty())
        return 0;
    if (codec == FrameCodec::opus)
        return 1;
    // The VP8 payload descriptor: X R N S R PID, then the extension bits and
    // the picture id (one or two bytes), TL0PICIDX and TID/KEYIDX they announce.
    const auto at = [&unit](qsizetype i) { return i < unit.size() ? quint8(unit.at(i)) : quint8(0); };
    const quint8 first = at(0);
    qsizetype length = 1;
    if (first & 0x80) {
        const quint8 ext = at(1);
        length = 2;
        if (ext & 0x80)
            length += (at(length) & 0x80) ? 2 : 1;
        if (ext & 0x40)
            length += 1;
        // Two flags share this one byte, so it is counted once even when both are set.
        if (ext & 0x30)
            length += 1;
    }
    const bool frameStart = (first & 0x10) && (first & 0x07) == 0;
    if (!frameStart || length >= unit.size())
        return int(length);
    // The lowest bit of a VP8 frame tag is 0 on key frames.
    const bool keyFrame = (at(length) & 0x01) == 0;
    // Example: 90 80 81 23 in hex has a two-byte picture id, so the descriptor is 4 bytes long. An
    // even byte after it marks a key frame and gives 14, an odd one gives 7.
    return int(length) + (keyFrame ? 10 : 3);
}

std::optional<QByteArray> FrameCipher::seal(FrameCodec codec, QByteArrayView frame) const
{
    // OpenSSL reads 16 key bytes whatever the array holds, so a key of another length must stop
    // here.
    if (!isValid())
        return std::nullopt;
    const qsizetype clear = qMin<qsizetype>(clearBytes(codec, frame), frame.size());
    const qsizetype body = frame.size() - clear;
    // A 100-byte Opus frame becomes 128 bytes: byte 0 in clear, 1 to 99 encrypted, 100 to 115 the
    // tag, 116 to 127 the nonce.
    QByteArray out(frame.size() + overhead, Qt::Uninitialized);
    unsigned char *nonce = bytes(out) + frame.size() + tagBytes;
    if (RAND_bytes(nonce, nonceBytes) != 1)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    // The order is fixed: cipher, nonce length, key and nonce, then the header. An update with a
    // null output only authenticates its input, and must come before the body.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(QByteArrayView(m_key)), nonce) != 1 ||
        (clear > 0 && EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(frame), int(clear)) != 1))
        return std::nullopt;
    std::copy(frame.begin(), frame.begin() + clear, out.begin());
    if (body > 0 && EVP_EncryptUpdate(ctx.get(), bytes(out) + clear, &n, bytes(frame) + clear, int(body)) != 1)
        return std::nullopt;
    // GCM writes no bytes on finishing, and the tag can be fetched only after it.
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(out) + frame.size(), &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, bytes(out) + frame.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> FrameCipher::open(FrameCodec codec, QByteArrayView sealed, Failure *why) const
{
    auto failed = [why](Failure f) -> std::optional<QByteArray> {
        if (why)
            *why = f;
        return std::nullopt;
    };
    if (why)
        *why = Failure::none;
    if (!isValid())
        return failed(Failure::forged);
    if (sealed.size() < overhead)
        return failed(Failure::truncated);
    const qsizetype size = sealed.size() - overhead;
    // The clamp keeps the split equal to the sealer's. An empty Opus frame is sealed with 0 clear
    // bytes; its 28 sealed bytes would suggest 1 here, and the limit of 0 corrects that.
    const qsizetype clear = qMin<qsizetype>(clearBytes(codec, sealed), size);
    QByteArray out(size, Qt::Uninitialized);
    QByteArray tag(sealed.data() + size, tagBytes);
    const unsigned char *nonce = bytes(sealed) + size + tagBytes;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(QByteArrayView(m_key)), nonce) != 1 ||
        (clear > 0 && EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(sealed), int(clear)) != 1))
        return failed(Failure::forged);
    std::copy(sealed.begin(), sealed.begin() + clear, out.begin());
    if (size > clear && EVP_DecryptUpdate(ctx.get(), bytes(out) + clear, &n, bytes(sealed) + clear, int(size - clear)) != 1)
        return failed(Failure::forged);
    // The final step compares the tag. Until it succeeds the decrypted bytes are unverified, so a
    // mismatch discards them.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(out) + size, &n) != 1)
        return failed(Failure::forged);
    return out;
}

QByteArray FrameCipher::drawKey()
{
    QByteArray key(keyBytes, Qt::Uninitialized);
    // Failure gives an empty key, and a cipher made from it reports isValid() as false.
    if (RAND_bytes(bytes(key), keyBytes) != 1)
        return {};
    return key;
}
