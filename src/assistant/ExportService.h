#pragma once

#include "core/FileWriter.h"
#include "irc/ChatMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Saves one conversation as plain text, an HTML page or a file encrypted
// with a key the user types (AES-256-CBC, the key's SHA-256, a fresh IV in
// front). Files go to one folder and never replace an existing file. The
// content is laid out and written on the writer's thread; each export ends
// with the file name once the file is on disk, or none.
class ExportService
{
public:
    // folder: where files are written (the user's download folder by default);
    // writer: the thread that writes them (one of its own when none).
    explicit ExportService(QString folder, std::function<QDateTime()> now = {}, FileWriter *writer = nullptr);
    ~ExportService();

    QCoro::Task<std::optional<QString>> exportToText(QList<ChatMessage> messages, QString conversation);
    QCoro::Task<std::optional<QString>> exportToHtml(QList<ChatMessage> messages, QString conversation);
    QCoro::Task<std::optional<QString>> exportEncrypted(QString conversation, QString key, QList<ChatMessage> messages);

    // IV followed by the ciphertext; empty when the cipher failed.
    static QByteArray encryptWithPassword(const QByteArray &plain, const QString &key);

    static QString fileNameFor(const QString &conversation, const QDateTime &at, const QString &extension);
    static QString textLayout(const QList<ChatMessage> &messages, const QString &conversation, const QDateTime &at);
    static QString htmlLayout(const QList<ChatMessage> &messages, const QString &conversation, const QDateTime &at);

    QString folder() const { return m_folder; }

private:
    QCoro::Task<std::optional<QString>> write(QString name, FileWriter::CheckedProducer produce, QString failure);

    QString m_folder;
    std::function<QDateTime()> m_now;
    std::unique_ptr<FileWriter> m_ownWriter;
    FileWriter *m_writer;
};

// PKCS#7 to whole 16-byte blocks: 1 to 16 bytes, each the pad length.
QByteArray padToBlock(const QByteArray &bytes);
QByteArray sha256OfText(const QString &text);
// The key dialog's rule: at least 8 characters.
bool validateExportKey(const QString &key);
// The messages of one conversation (case-blind), in list order, system lines included.
QList<ChatMessage> messagesOfConversation(const QList<ChatMessage> &all, const QString &conversation);
// The user's download folder, else the home folder.
QString defaultExportFolder();
