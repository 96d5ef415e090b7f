#pragma once

#include <QDialog>

class ScreenHost;
class QListWidget;

// "/names": the users of a joined channel with their prefixes; a row leads to the options sheet.
class ChannelUsersDialog final : public QDialog
{
    Q_OBJECT
public:
    ChannelUsersDialog(ScreenHost &screen, const QString &title, const QStringList &users,
                       const QHash<QString, QString> &prefixes, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }
    void tapRow(int row);

private:
    ScreenHost &m_screen;
    QListWidget *m_list;
};

// The badge colour of a prefix as shown.
QColor channelUserBadgeColour(const QString &prefix);
// Null when the channel is not joined (a toast says so).
ChannelUsersDialog *showChannelUsersDialog(ScreenHost &screen, const QString &channel);
