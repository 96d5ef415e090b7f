#pragma once

#include "emoji/EmojiPicker.h"

#include <QPointer>

class AppContainer;
class ScreenHost;
class QWidget;

// The emoji picker's "✨ Auras" tab.
class OwnNickAuraPicker final : public NickAuraPicker
{
    Q_OBJECT
public:
    OwnNickAuraPicker(AppContainer &container, const EmojiPickerColours &colours, QWidget *parent = nullptr);
};
NickAuraPickerFactory ownNickAuraPickerFactory(AppContainer &container);

// The own aura's particles over the chat screen's window: channels only,
// 4.5 s, never under reduced motion; a newer one replaces the old.
class OwnAuraOverlay final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 showMs = 4500;
    explicit OwnAuraOverlay(ScreenHost &screen);
    static OwnAuraOverlay &of(ScreenHost &screen);
    void showOwnAuraOverlay();
    QWidget *current() const { return m_overlay; }

private:
    ScreenHost &m_screen;
    QPointer<QWidget> m_overlay;
    quint64 m_generation = 0;
};
// Shows the overlay on the chat screen on view each time the aura counter grows.
void watchOwnAura(AppContainer &container);

// The composer's "Formato IRC" sheet over the chat screen.
void showFormatIrcSheet(ScreenHost &screen);
