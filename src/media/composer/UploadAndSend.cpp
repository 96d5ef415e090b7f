/*
 * Takes a picked file all the way to a chat message: choose, read, detect the kind, upload, then
 * send the resulting address to the conversation. The steps await one another in that order, and a
 * failure ends the run with a snack bar if the screen is still up. The target is settled before
 * the picker opens, and channel membership is checked again once the bytes are read. The
 * coroutines use members after suspending, so whoever starts one must keep the MediaAttach alive
 * until it ends.
 */
#include "media/composer/UploadAndSend.h"

#include "core/FileReader.h"
#include "core/Log.h"
#include "irc/IRCService.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
const QString kTag = QStringLiteral("upload");
} // namespace

QCoro::Task<std::optional<PickedFile>> DialogMediaFilePicker::pickMedia(QWidget *parent)
{
    // Runs its own event loop until the user is done, so this coroutine finishes without ever
    // suspending.
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Seleccionar imagen o video"), QString(),
        QStringLiteral("Imágenes y videos (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif *.mp4 *.webm *.mov)"));
    if (path.isEmpty())
        co_return std::nullopt;
    PickedFile file;
    file.name = QFileInfo(path).fileName();
    file.path = path;
    // Nothing is read yet. The closure holds its own copy of the path, so it stays usable when the
    // PickedFile is moved.
    file.read = [path] { return readFileBytes(path); };
    co_return file;
}

// A coroutine stores a reference parameter as a reference, so `file` must live until the read
// ends. readPickedFileBytesOrPath ensures that by awaiting this on its own copy.
QCoro::Task<std::optional<QByteArray>> readPickedFileBytes(const PickedFile &file)
{
    if (!file.read)
        co_return std::nullopt;
    co_return co_await file.read();
}

QCoro::Task<std::optional<QByteArray>> readPickedFileBytesOrPath(PickedFile file)
{
    std::optional<QByteArray> bytes = co_await readPickedFileBytes(file);
    // An empty read counts as a failed one and falls through to the path. For a file from
    // DialogMediaFilePicker both routes read the same path, so the second is a retry.
    if (bytes && !bytes->isEmpty())
        co_return bytes;
    if (file.path && !file.path->isEmpty()) {
        QCoro::Task<std::optional<QByteArray>> read = readFileBytes(*file.path);
        co_return co_await std::move(read);
    }
    co_return std::nullopt;
}

MediaAttach::MediaAttach(IRCService &irc, MediaUploadService upload, MediaFilePicker &picker,
                         std::shared_ptr<UploadSnackBars> snacks)
    : m_irc(irc), m_upload(std::move(upload)), m_picker(picker), m_snacks(std::move(snacks))
{
}

// Asks shown() each time because the screen can go between two steps; the run then continues
// silently. Dismissing first takes down the previous step's bar, such as a progress bar with up to
// 60000 ms to run.
void MediaAttach::snack(const QString &text, UploadSnackBars::Kind kind, int ms)
{
    if (!m_snacks || !m_snacks->shown())
        return;
    m_snacks->dismiss();
    m_snacks->show(text, kind, ms);
}

QCoro::Task<> MediaAttach::attachFromPicker(std::optional<QString> conversation, QWidget *parent)
{
    if (!conversation || conversation->isEmpty()) {
        snack(QStringLiteral("Debes estar en un canal para enviar imágenes"), UploadSnackBars::Kind::Error, 2000);
        co_return;
    }
    // Fixed here: a later change of conversation does not move the upload.
    const QString target = *conversation;
    // Only targets starting with '#' need membership; others are private conversations. Checking
    // before the picker spares the user choosing a file that could not be sent.
    if (target.startsWith(u'#') && !m_irc.isJoined(target)) {
        snack(QStringLiteral("No estás en ") + target + QStringLiteral(". No puedes enviar imágenes."),
              UploadSnackBars::Kind::Error, 3000);
        co_return;
    }
    std::optional<PickedFile> picked = co_await m_picker.pickMedia(parent);
    // Cancelling is no error, so it ends without a snack bar.
    if (!picked)
        co_return;
    std::optional<QByteArray> bytes = co_await readPickedFileBytesOrPath(*picked);
    if (!bytes || bytes->isEmpty()) {
        const QString error = QStringLiteral("No se pudo leer el archivo seleccionado");
        Log::warn(kTag, QStringLiteral("❌ [Upload] Error al seleccionar/subir: ") + error);
        snack(QStringLiteral("Error al adjuntar: ") + error, UploadSnackBars::Kind::Error, 5000);
        co_return;
    }
    // Serves detectMediaKind alone; the upload is not given a name.
    const QString name = picked->name.isEmpty() ? QStringLiteral("upload.jpg") : picked->name;
    // Drops the picker's data and its read closure before the long upload. The name has to be
    // copied out first.
    picked.reset();
    co_await sendPickedFile(std::move(*bytes), name, target);
}

QCoro::Task<> MediaAttach::sendPickedFile(QByteArray bytes, QString fileName, QString target)
{
    // Checked again because the user may have left the channel while picking, and because this
    // method can be called directly. The lowercase form goes on to the sending; the error text
    // keeps the original spelling.
    const QString lower = target.toLower();
    if (lower.startsWith(u'#') && !m_irc.isJoined(lower)) {
        snack(QStringLiteral("No estás en ") + target + QStringLiteral(". No puedes enviar archivos."),
              UploadSnackBars::Kind::Error, 3000);
        co_return;
    }
    const std::optional<MediaKind> kind = detectMediaKind(fileName, bytes);
    if (!kind) {
        Log::warn(kTag, QStringLiteral("❌ [Upload] Error al seleccionar/subir: ") + kUnsupportedMediaText);
        snack(QStringLiteral("Error al adjuntar: ") + kUnsupportedMediaText, UploadSnackBars::Kind::Error, 5000);
        co_return;
    }
    if (kind->isVideo)
        co_await uploadVideoAndSend(std::move(bytes), kind->mimeType, lower);
    else
        co_await uploadImageAndSend(std::move(bytes), kind->mimeType, lower);
}

QCoro::Task<> MediaAttach::uploadImageAndSend(QByteArray bytes, QString mimeType, QString target)
{
    co_await uploadAndSend(std::move(bytes), std::move(mimeType), std::move(target), false);
}

QCoro::Task<> MediaAttach::uploadVideoAndSend(QByteArray bytes, QString mimeType, QString target)
{
    co_await uploadAndSend(std::move(bytes), std::move(mimeType), std::move(target), true);
}

QCoro::Task<> MediaAttach::uploadAndSend(QByteArray bytes, QString mimeType, QString target, bool video)
{
    using K = UploadSnackBars::Kind;
    // How long the bar may stay, not a limit on the upload: by default a video has 120000 ms to
    // finish, twice its bar's time.
    const int progressMs = video ? 60000 : 30000;
    snack(video ? QStringLiteral("Subiendo video a Cloudinary...") : QStringLiteral("Subiendo imagen a Cloudinary..."),
          K::Progress, progressMs);
    UploadResult result;
    if (video)
        result = co_await m_upload.uploadVideo(std::move(bytes), mimeType);
    else
        result = co_await m_upload.uploadImage(std::move(bytes), mimeType);
    QString error = result.error;
    // Used only when the service gives neither an address nor a message, so the error bar is never
    // left without a reason.
    if (!result.url && error.isEmpty())
        error = video ? QStringLiteral("No se pudo subir el video a Cloudinary")
                      : QStringLiteral("No se pudo subir la imagen a Cloudinary");
    if (!result.url) {
        if (!video)
            Log::warn(kTag, QStringLiteral("❌ Error al subir imagen: ") + error);
        snack((video ? QStringLiteral("Error al subir video: ") : QStringLiteral("Error al subir imagen: ")) + error,
              K::Error, 5000);
        co_return;
    }
    snack(video ? QStringLiteral("Enviando video al canal...") : QStringLiteral("Enviando imagen al canal..."),
          K::Progress, progressMs);
    // The file is already at the host here. A false result means only the chat message failed, so
    // the text says uploaded but not sent, and nothing is retried.
    const bool confirmed = co_await sendUploadedMediaUrl(target, *result.url);
    if (confirmed)
        snack(video ? QStringLiteral("Video subido y URL enviada") : QStringLiteral("Imagen subida y URL enviada"),
              K::Confirmed, 4000);
    else
        snack(video ? QStringLiteral("Video subido, pero no se pudo enviar al chat. Comprueba la conexión e inténtalo de nuevo.")
                    : QStringLiteral("Imagen subida, pero no se pudo enviar al chat. Comprueba la conexión e inténtalo de nuevo."),
              K::Error, 6000);
}

QCoro::Task<bool> MediaAttach::sendUploadedMediaUrl(QString target, QString url)
{
    // Lowered here too because callers may come straight to this method; a target from
    // sendPickedFile is lowercase already. The leading '#' then picks the channel or the private
    // route.
    const QString lower = target.toLower();
    if (lower.startsWith(u'#'))
        co_return co_await m_irc.sendMessageTimed(lower, url);
    co_return co_await m_irc.sendPrivateMessageTimed(lower, url);
}
