/*
 * Turns a list of messages into text, HTML or encrypted bytes and has a FileWriter put them on
 * disk. Each export reads the clock once, builds the file name and passes write() a closure that
 * produces the bytes; write() waits for the outcome and returns the name, or logs the error and
 * returns none. The encrypted export seals the same layout as the text one. The free functions at
 * the end hold rules of their own, such as the padding and the minimum key length.
 */
#include "assistant/ExportService.h"

#include "core/IrcText.h"
#include "core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <openssl/evp.h>

#include <memory>

namespace {

const QString kTag = QStringLiteral("ExportService");

QString escapeHtml(QString text)
{
    // The ampersand goes first. If "<" were replaced before it, the resulting "&lt;" would be
    // escaped again to "&amp;lt;" and the page would show the entity instead of the sign.
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    text.replace(u'"', QStringLiteral("&quot;"));
    return text;
}

QString stamp(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString clock(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

} // namespace

// An empty now falls back to the system clock. A writer is created only when none is passed;
// m_writer points to whichever is in use and doesn't own it, so a passed writer must outlive this
// service. m_ownWriter has to stay declared before m_writer, which is initialised from it.
ExportService::ExportService(QString folder, std::function<QDateTime()> now, FileWriter *writer)
    : m_folder(std::move(folder)), m_now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }),
      m_ownWriter(writer ? nullptr : std::make_unique<FileWriter>(QStringLiteral("exports"))),
      m_writer(writer ? writer : m_ownWriter.get())
{
}

ExportService::~ExportService() = default;

// "#a/b" with ".txt" gives "irc_a_b_", the local time and ".txt". All "#" signs are removed, so
// "#a" and "a" lead to the same name within one second. The time is written with hyphens because
// Windows doesn't allow colons in file names.
QString ExportService::fileNameFor(const QString &conversation, const QDateTime &at, const QString &extension)
{
    QString name = conversation;
    name.remove(u'#');
    // A name never adds folders to the path.
    for (QChar c : {QChar(u'/'), QChar(u'\\'), QChar(u'\0')})
        name.replace(c, u'_');
    if (name == u"." || name == u"..")
        name.replace(u'.', u'_');
    return QStringLiteral("irc_") + name + u'_' + at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
           + extension;
}

QString ExportService::textLayout(const QList<ChatMessage> &messages, const QString &conversation, const QDateTime &at)
{
    QString out;
    // Just an estimate to save reallocations; longer messages make the string grow as usual.
    out.reserve(128 + messages.size() * 64);
    out += QStringLiteral("IRC Chat Export - ") + conversation + u'\n';
    out += QStringLiteral("Exported: ") + stamp(at) + u'\n';
    out += QString(80, u'=') + u'\n';
    out += u'\n';
    for (const ChatMessage &m : messages)
        out += u'[' + clock(m.timestamp) + QStringLiteral("] <") + m.nick + QStringLiteral("> ") + ircVisibleText(m.message) + u'\n';
    return out;
}

QString ExportService::htmlLayout(const QList<ChatMessage> &messages, const QString &conversation, const QDateTime &at)
{
    // Escaped once for both the title and the heading. Nicks and messages get the same treatment
    // below, while the times are digits and punctuation that need none.
    const QString name = escapeHtml(conversation);
    QString out;
    out.reserve(256 + messages.size() * 96);
    out += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>IRC Chat Export - ") + name
           + QStringLiteral("</title></head><body>\n");
    out += QStringLiteral("<h1>IRC Chat Export - ") + name + QStringLiteral("</h1>\n");
    out += QStringLiteral("<p>Exported: ") + stamp(at) + QStringLiteral("</p><hr>\n");
    // The visible text is extracted first and escaped last, so the escaping covers exactly the
    // characters that end up in the page.
    for (const ChatMessage &m : messages)
        out += QStringLiteral("<p><strong>[") + clock(m.timestamp) + QStringLiteral("]</strong> &lt;") + escapeHtml(m.nick)
               + QStringLiteral("&gt; ") + escapeHtml(ircVisibleText(m.message)) + QStringLiteral("</p>\n");
    out += QStringLiteral("</body></html>\n");
    return out;
}

// The parameters are taken by value because they live in the coroutine's frame: name is still
// needed after the wait, when the caller's arguments may be gone.
QCoro::Task<std::optional<QString>> ExportService::write(QString name, FileWriter::CheckedProducer produce, QString failure)
{
    FileWriter::Options options;
    // Never over a file that is already there (two exports in one second).
    options.keepExisting = true;
    // Named, not temporaries of the awaited call (GCC 12 destroys those twice).
    QCoro::Task<FileWriter::Outcome> write = m_writer->writeFile(QDir(m_folder).filePath(name), std::move(produce), options);
    const FileWriter::Outcome done = co_await std::move(write);
    if (!done.ok) {
        Log::error(kTag, failure + done.error);
        co_return std::nullopt;
    }
    // The bare file name, without the folder, which is what the user is shown.
    co_return name;
}

QCoro::Task<std::optional<QString>> ExportService::exportToText(QList<ChatMessage> messages, QString conversation)
{
    // One instant serves both the file name and the "Exported" line, so the two agree however late
    // the bytes are produced. The closure captures everything by value and calls a static layout
    // function, so it doesn't touch the service's members from another thread.
    const QDateTime at = m_now();
    return write(fileNameFor(conversation, at, QStringLiteral(".txt")),
                 [messages, conversation, at](QString *) -> std::optional<QByteArray> {
                     return textLayout(messages, conversation, at).toUtf8();
                 },
                 QStringLiteral("Error exportando a texto: "));
}

QCoro::Task<std::optional<QString>> ExportService::exportToHtml(QList<ChatMessage> messages, QString conversation)
{
    const QDateTime at = m_now();
    return write(fileNameFor(conversation, at, QStringLiteral(".html")),
                 [messages, conversation, at](QString *) -> std::optional<QByteArray> {
                     return htmlLayout(messages, conversation, at).toUtf8();
                 },
                 QStringLiteral("Error exportando a HTML: "));
}

QCoro::Task<std::optional<QString>> ExportService::exportEncrypted(QString conversation, QString key,
                                                                   QList<ChatMessage> messages)
{
    const QDateTime at = m_now();
    return write(fileNameFor(conversation, at, QStringLiteral(".enc")),
                 [messages, conversation, key, at](QString *why) -> std::optional<QByteArray> {
                     QByteArray sealed = encryptWithPassword(textLayout(messages, conversation, at).toUtf8(), key);
                     // Empty can only mean failure: even an empty text gives 32 bytes, 16 of IV
                     // and one block of padding.
                     if (sealed.isEmpty()) {
                         *why = QStringLiteral("el cifrado falló");
                         return std::nullopt;
                     }
                     return sealed;
                 },
                 QStringLiteral("Error exportando encriptado: "));
}

QByteArray ExportService::encryptWithPassword(const QByteArray &plain, const QString &key)
{
    // SHA-256 yields 32 bytes, exactly the key length AES-256 takes, whatever the length of the
    // typed key.
    const QByteArray digest = sha256OfText(key);
    QByteArray iv(16, Qt::Uninitialized);
    // Fills the range as four 32-bit words, 16 bytes in all, from the operating system's
    // generator.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(iv.data()),
                                         reinterpret_cast<quint32 *>(iv.data() + iv.size()));
    const QByteArray padded = padToBlock(plain);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return {};
    const auto *k = reinterpret_cast<const unsigned char *>(digest.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v) != 1)
        return {};
    // The padding is ours (done above), so the cipher adds none.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The IV takes the first 16 bytes and the ciphertext starts at offset 16. For 20 bytes of text
    // the padded input is 32 bytes and the result 48.
    QByteArray out = iv;
    out.resize(16 + padded.size());
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data() + 16), &written,
                          reinterpret_cast<const unsigned char *>(padded.constData()), int(padded.size()))
        != 1)
        return {};
    int tail = 0;
    // With the cipher's padding off, this adds no bytes and fails if an incomplete block is left
    // over, which padToBlock rules out.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data() + 16 + written), &tail) != 1)
        return {};
    out.resize(16 + written + tail);
    return out;
}

QByteArray padToBlock(const QByteArray &bytes)
{
    // 20 bytes get 12 more, each with the value 12. A length that is already a multiple of 16 gets
    // a whole extra block, so the last byte tells how much to remove in every case.
    const int pad = 16 - int(bytes.size() % 16);
    return bytes + QByteArray(pad, char(pad));
}

QByteArray sha256OfText(const QString &text)
{
    // The digest depends on the encoding, so decrypting has to hash the key as UTF-8 too.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

// size() counts UTF-16 units, so an emoji outside the basic plane counts as two. Spaces count as
// well; the dialog trims the key before asking.
bool validateExportKey(const QString &key) { return key.size() >= 8; }

QList<ChatMessage> messagesOfConversation(const QList<ChatMessage> &all, const QString &conversation)
{
    QList<ChatMessage> out;
    for (const ChatMessage &m : all) {
        if (m.channel.compare(conversation, Qt::CaseInsensitive) == 0)
            out.append(m);
    }
    return out;
}

QString defaultExportFolder()
{
    // The location is empty when the platform can't name one. The folder isn't created or checked
    // here.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}
