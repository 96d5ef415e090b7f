#pragma once

#include "irc/ChatMessage.h"

#include <QDialog>
#include <QList>

#include <functional>

class FavoriteMessagesNotifier;
class QLabel;
class QListWidget;

// "Mis favoritos": the starred messages still in the app-wide list, newest
// first, as they were when it opened. A row jumps to its message.
class FavouriteMessagesDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FavouriteMessagesDialog(QList<ChatMessage> listed, QWidget *parent = nullptr);

    std::function<void(const ChatMessage &)> jumpToMessage;
    std::function<void(const ChatMessage &)> toggleFavorite;

    QString titleText() const;
    QList<ChatMessage> listed() const { return m_listed; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    void activateRow(int row);
    void toggleRow(int row);

private:
    QList<ChatMessage> m_listed;
    QLabel *m_title;
    QLabel *m_empty;
    QListWidget *m_list;
};

// Opens the dialog over `screen` with the favourites found in `messages`.
FavouriteMessagesDialog *showFavouriteMessagesDialog(QWidget *screen, FavoriteMessagesNotifier &favorites,
                                                     const QList<ChatMessage> &messages,
                                                     std::function<void(const ChatMessage &)> jumpToMessage);
