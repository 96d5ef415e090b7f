#pragma once

#include "core/SharedTicker.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The round button over the message list that takes the user back to the
// newest message; it pulses on the shared animation ticker while shown
// (still under reduced motion) and carries the count of new messages.
class OnScreenWatch;

class JumpToLatestButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 52;

    JumpToLatestButton(SharedTicker *ticker, QWidget *parent = nullptr);
    ~JumpToLatestButton() override;

    void setCount(int count);
    int count() const { return m_count; }
    void setColour(const QColor &colour);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setReduceMotion(bool on);

    int phaseMs() const { return m_phaseMs; }
    bool isTicking() const { return m_token.has_value(); }

    struct Pulse {
        double opacity;
        double glow;
        double offset;
    };
    // The pulse at a phase (0..999 ms); the still values under reduced motion.
    static Pulse pulseAt(int phaseMs, bool reduceMotion);
    static QString countText(int count);

    QSize sizeHint() const override { return QSize(kSize + 16, kSize + 16); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    OnScreenWatch *m_onScreen = nullptr;
    void updateTicking();
    void onTick();

    QPointer<SharedTicker> m_ticker;
    std::optional<SharedTicker::Token> m_token;
    int m_phaseMs = 0;
    int m_count = 0;
    bool m_reduceMotion = false;
    QColor m_colour = QColor(0x3B, 0x82, 0xF6);
    std::function<void()> m_onTap;
};
