#pragma once

#include "settings/MessageDisplaySettings.h"

#include <QList>
#include <QWidget>

class AppContainer;
class FormatOptionTile;
class SettingsSwitchRow;

// "Formato de Mensajes": the layout of channels and privates, and eight switches.
class MessageFormatPage : public QWidget
{
    Q_OBJECT
public:
    explicit MessageFormatPage(AppContainer &container, QWidget *parent = nullptr);

    // "Texto plano", "Tablas", "Burbuja" for channels and for privates.
    const QList<FormatOptionTile *> &channelTiles() const { return m_channelTiles; }
    const QList<FormatOptionTile *> &privateTiles() const { return m_privateTiles; }
    const QList<SettingsSwitchRow *> &switches() const { return m_switches; }
    SettingsSwitchRow *switchRow(const QString &title) const;

    // The tiles' values, in their order.
    static const QList<MessageFormat> &tileFormats();

private:
    void refresh();

    AppContainer &m_container;
    QList<FormatOptionTile *> m_channelTiles;
    QList<FormatOptionTile *> m_privateTiles;
    QList<SettingsSwitchRow *> m_switches;
};
