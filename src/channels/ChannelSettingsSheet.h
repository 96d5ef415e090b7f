#pragma once

// "Configuración del Canal": the channel actions that fit the user's
// standing, in a bottom sheet of the chat screen, and the free-form
// "Modos del Canal" dialog.

#include "channels/ChannelRules.h"
#include "settings/ThemePalette.h"

#include <QDialog>
#include <QFrame>
#include <QHash>

class ScreenHost;
class QLineEdit;
class QPushButton;

class ChannelSettingsSheet final : public QFrame
{
    Q_OBJECT
public:
    enum class Entry { Topic, Modes, History, Gift };
    ChannelSettingsSheet(const QString &channel, ChannelStanding standing, const AppTheme &theme, QWidget *parent = nullptr);
    QList<Entry> entries() const { return m_entries; }
    QPushButton *entryButton(Entry entry) const;

Q_SIGNALS:
    void chosen(Entry entry);

private:
    QList<Entry> m_entries;
    QHash<int, QPushButton *> m_buttons;
};

class ChannelModesDialog final : public QDialog
{
    Q_OBJECT
public:
    ChannelModesDialog(const QString &channel, const AppTheme &theme, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QPushButton *applyButton() const { return m_apply; }

Q_SIGNALS:
    void applied(const QString &modes);

private:
    QLineEdit *m_field;
    QPushButton *m_apply;
};

// The settings button of the user list's header; nothing opens for a
// channel the session has no record of, or without an own nick.
ChannelSettingsSheet *openChannelSettings(ScreenHost &screen, const QString &channel);
ChannelModesDialog *showChannelModesDialog(ScreenHost &screen, const QString &channel);
