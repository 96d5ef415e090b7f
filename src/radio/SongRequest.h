#pragma once

// Song requests: ".pedir <texto>" to the radio channel, where the DJ bot adds
// it to the DJ's list; the dialog that writes one and the card that offers it.

#include <QDialog>
#include <QFrame>

#include <functional>
#include <optional>

class AppContainer;
class QLineEdit;
class QPushButton;

class SongRequestDialog : public QDialog
{
    Q_OBJECT
public:
    // `send` takes the channel and the line; false when it could not go.
    using Send = std::function<bool(const QString &channel, const QString &text)>;
    SongRequestDialog(QString target, Send send, QWidget *parent = nullptr);

    QString target() const { return m_target; }
    QLineEdit *field() const { return m_field; }
    // The dialog's send action: nothing for an empty text, else the request
    // goes, the dialog closes and "¡Petición enviada al DJ!" shows.
    void sendSongRequest();

private:
    QString m_target;
    Send m_send;
    QLineEdit *m_field = nullptr;
};

// The target of a request: `channel`, else the current conversation, else the radio channel.
QString songRequestTarget(const std::optional<QString> &channel, const std::optional<QString> &current);

// Opens the dialog over `anchor` (it deletes itself once closed).
SongRequestDialog *showSongRequestDialog(AppContainer &container, QWidget *anchor,
                                         const std::optional<QString> &channel = std::nullopt);

class SongRequestCard : public QFrame
{
    Q_OBJECT
public:
    explicit SongRequestCard(std::function<void()> onRequest, QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button = nullptr;
};
