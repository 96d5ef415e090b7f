#pragma once

// The result dialogs of "/list" and "/who": each request adds a one-shot
// listener to the session, which opens its dialog with the rows once the
// reply is complete.

#include "irc/IRCService.h"
#include "settings/ThemePalette.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class ChannelTextRowModel;
class QListView;

// What the dialogs need of the screen that asked.
struct ChannelDialogContext {
    QPointer<QWidget> parent;
    std::function<bool()> isMounted;
    std::function<AppTheme()> theme;
    // joinChannelFromUi of the chat screen.
    std::function<void(const QString &channel, const std::optional<QString> &key)> joinFromUi;
};

class ChannelListDialog final : public QDialog
{
    Q_OBJECT
public:
    ChannelListDialog(const IrcRowList &rows, const std::optional<QString> &pattern, const AppTheme &theme,
                      std::function<void(const QString &)> join, QWidget *parent = nullptr);
    QString titleText() const;
    ChannelTextRowModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    // A tap on the row: closes and joins.
    void activateRow(int row);

private:
    QString m_title;
    IrcRowList m_rows;
    std::function<void(const QString &)> m_join;
    ChannelTextRowModel *m_model = nullptr;
    QListView *m_view = nullptr;
};

class WhoResultsDialog final : public QDialog
{
    Q_OBJECT
public:
    WhoResultsDialog(const WhoRowList &rows, const QString &mask, const AppTheme &theme, QWidget *parent = nullptr);
    QString titleText() const;
    ChannelTextRowModel *model() const { return m_model; }

private:
    QString m_title;
    ChannelTextRowModel *m_model = nullptr;
};

// One-shot: the next complete LIST reply opens "Lista de Canales".
QMetaObject::Connection showChannelListWhenReady(IRCService &irc, ChannelDialogContext context,
                                                 const std::optional<QString> &pattern);
// One-shot: the next WHO reply whose mask is `mask` opens "Usuarios en <mask>".
QMetaObject::Connection showWhoResultsWhenReady(IRCService &irc, ChannelDialogContext context, const QString &mask);
