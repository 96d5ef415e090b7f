#pragma once

#include "media/UploadMedia.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class IRCService;
class QWidget;

// One file chosen in the platform picker.
struct PickedFile {
    QString name;                 // may be empty
    std::optional<QString> path;  // a local file, when it is one
    // The platform's own read; none when it fails.
    std::function<QCoro::Task<std::optional<QByteArray>>()> read;
};

// The platform file picker, for one picture or video.
class MediaFilePicker
{
public:
    virtual ~MediaFilePicker() = default;
    // None when the user cancels.
    virtual QCoro::Task<std::optional<PickedFile>> pickMedia(QWidget *parent) = 0;
};

// QFileDialog, one file, filtered to the types the upload takes.
class DialogMediaFilePicker final : public MediaFilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickMedia(QWidget *parent) override;
};

QCoro::Task<std::optional<QByteArray>> readPickedFileBytes(const PickedFile &file);
// The platform read, else the bytes at the local path; none when both give nothing.
QCoro::Task<std::optional<QByteArray>> readPickedFileBytesOrPath(PickedFile file);

// Where an attach reports itself: snack bars of the chat screen.
class UploadSnackBars
{
public:
    enum class Kind { Progress, Confirmed, Error };
    virtual ~UploadSnackBars() = default;
    virtual bool shown() const = 0;         // the screen is still up
    virtual void dismiss() = 0;             // the one on show goes at once
    virtual void show(const QString &text, Kind kind, int durationMs) = 0;
};

// Picking a file, uploading it and sending its address to a conversation.
// Each attach is one run; it goes on after the screen is gone.
class MediaAttach
{
public:
    MediaAttach(IRCService &irc, MediaUploadService upload, MediaFilePicker &picker,
                std::shared_ptr<UploadSnackBars> snacks);

    QCoro::Task<> attachFromPicker(std::optional<QString> conversation, QWidget *parent);
    QCoro::Task<> sendPickedFile(QByteArray bytes, QString fileName, QString target);
    QCoro::Task<> uploadImageAndSend(QByteArray bytes, QString mimeType, QString target);
    QCoro::Task<> uploadVideoAndSend(QByteArray bytes, QString mimeType, QString target);
    QCoro::Task<bool> sendUploadedMediaUrl(QString target, QString url);

private:
    QCoro::Task<> uploadAndSend(QByteArray bytes, QString mimeType, QString target, bool video);
    void snack(const QString &text, UploadSnackBars::Kind kind, int ms);

    IRCService &m_irc;
    MediaUploadService m_upload;
    MediaFilePicker &m_picker;
    std::shared_ptr<UploadSnackBars> m_snacks;
};
