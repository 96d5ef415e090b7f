#pragma once

// The pulsing unread badge, the hourly countdown of "#idle", and the
// reduce-motion read of views that have no container at hand.

#include "core/SharedTicker.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QPainter;

// ---- time values of the countdown (t: ms since the epoch, UTC)
int minutesLeftInCycle(qint64 nowMs);
int secondsLeftInMinute(qint64 nowMs);

// The three texts the overlay shows: minutes, caption, "00:ss".
struct HourlyCountdownTexts {
    QString minutes;
    QString caption;
    QString seconds;
};
HourlyCountdownTexts hourlyCountdownTexts(qint64 nowMs);
// Dial and texts over `area`, in near-black on light themes and white on dark ones.
void paintHourlyCountdown(QPainter &painter, const QRectF &area, bool lightTheme, qint64 nowMs);
bool showsHourlyCountdown(const QString &conversation);

// The faint clock behind the messages of "#idle": repaints every second and
// never takes the pointer.
class HourlyCountdownOverlay final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double chatAreaOpacity = 0.55;
    HourlyCountdownOverlay(Clock &clock, bool lightTheme, double opacity = chatAreaOpacity, QWidget *parent = nullptr);
    ~HourlyCountdownOverlay() override;
    HourlyCountdownTexts texts() const;
    void setLightTheme(bool light);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Clock &m_clock;
    bool m_light;
    double m_opacity;
    std::unique_ptr<ClockTimer> m_timer;
};

class MessageListView;

// The overlay as a layer of the message list's background, at the chat
// area's 0.55, shown while the list's conversation is "#idle"; it asks the
// list to repaint once a second then.
class HourlyCountdownLayer final : public QObject
{
    Q_OBJECT
public:
    HourlyCountdownLayer(MessageListView &list, Clock &clock, std::function<QString()> conversation,
                         std::function<bool()> lightTheme);
    ~HourlyCountdownLayer() override;
    // Call when the list's conversation changes: the one-second tick runs only in "#idle".
    void conversationChanged();
    bool isTicking() const;

private:
    std::unique_ptr<ClockTimer> m_timer;
    std::function<QString()> m_conversation;
};

// ---- the unread pill
QString unreadBadgeText(int count);
// Opacity of the pill at a phase of its 2 s pulse; 0.75 with reduced motion.
double unreadPulseStrength(int phaseMs, bool reducedMotion);
QSizeF unreadBadgeSize(int count);
// The pill is drawn at one of these steps of opacity (a 64th each): two pulse
// steps that land on the same one leave the screen as it is.
inline constexpr int unreadPulseLevels = 64;
int unreadPulseLevel(double strength);
void paintUnreadBadge(QPainter &painter, const QRectF &pill, int count, const QColor &accent, double strength);
// The two finished pictures the pill is painted from (its glow and fill at the
// strength's level, and the count), each with where it goes.
struct UnreadBadgePictures {
    QPixmap frame;
    QPointF frameAt;
    QPixmap count;
    QPointF countAt;
};
UnreadBadgePictures unreadBadgePictures(const QRectF &pill, int count, const QColor &accent, double strength, qreal dpr);

class PulsingUnreadBadge final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pulseMs = 2000;
    PulsingUnreadBadge(int count, const QColor &accent, SharedTicker &ticker, std::function<bool()> reducedMotion,
                       QWidget *parent = nullptr);
    ~PulsingUnreadBadge() override;

    void setCount(int count);
    int count() const { return m_count; }
    QString text() const { return unreadBadgeText(m_count); }
    int phaseMs() const { return m_phaseMs; }
    bool isTicking() const { return m_ticking; }
    double strength() const;
    QSize sizeHint() const override;
    // Re-asks the reduce-motion switch, as each build does.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setTicking(bool on);
    int m_count;
    QColor m_accent;
    SharedTicker &m_ticker;
    std::function<bool()> m_reducedMotion;
    int m_phaseMs = 0;
    bool m_ticking = false;
    SharedTicker::Token m_token = 0;
};

// The reduce-motion switch read once through the container of the widget's
// window (the chat screen above it); false when none is found.
bool readBoolSettingSafely(const QWidget *widget);
