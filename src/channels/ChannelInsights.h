#pragma once

// A quick local statistic of a channel from the messages the client holds.

#include "channels/ChannelRules.h"
#include "settings/ThemePalette.h"

#include <QDialog>

class ChannelInsightsDialog final : public QDialog
{
    Q_OBJECT
public:
    ChannelInsightsDialog(const QString &channel, const ChannelInsights &insights, const AppTheme &theme,
                          QWidget *parent = nullptr);
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};

class AppContainer;
// Closes `sheet` (the conversation's notification sheet) when given, counts
// now and shows the dialog over `parent`.
ChannelInsightsDialog *openChannelInsights(AppContainer &container, QWidget *parent, const QString &channel,
                                           QWidget *sheet = nullptr);
