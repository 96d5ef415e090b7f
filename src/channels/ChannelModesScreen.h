#pragma once

// The channel modes screen: the seven simple modes as switches that show
// only what the server confirmed, and the limit and key dialogs.

#include "settings/ThemePalette.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class AppContainer;
class IRCService;
class QCheckBox;
class QLabel;
class QLineEdit;

// A small dialog with one field; `done` gets the field's value or none.
class ChannelValueDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Limit, Key };
    ChannelValueDialog(Kind kind, const AppTheme &theme, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    void acceptField(bool fromEnter);

Q_SIGNALS:
    void valueChosen(const QString &value);

private:
    Kind m_kind;
    QLineEdit *m_field;
};

class ChannelModesScreen final : public QDialog
{
    Q_OBJECT
public:
    ChannelModesScreen(AppContainer &container, const QString &channel, QWidget *parent = nullptr);
    ~ChannelModesScreen() override;

    QString channelName() const { return m_channel; }
    QString modesText() const;
    QCheckBox *modeSwitch(QChar letter) const { return m_switches.value(letter); }
    // The limit or key dialog a switch opened, while it is open.
    ChannelValueDialog *pendingDialog() const { return m_pending; }
    void onModeToggled(QChar letter, bool on);
    void rebuild();

private:
    void confirm(const QString &text);
    void applyLimit(const QString &text);
    void applyKey(const QString &text);

    AppContainer &m_container;
    IRCService &m_irc;
    QString m_channel;
    AppTheme m_theme;
    QLabel *m_modes = nullptr;
    QHash<QChar, QCheckBox *> m_switches;
    QPointer<ChannelValueDialog> m_pending;
    QList<QMetaObject::Connection> m_connections;
};

ChannelModesScreen *showChannelModesScreen(AppContainer &container, const QString &channel, QWidget *parent);
