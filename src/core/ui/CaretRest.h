#pragma once

#include <QObject>
#include <QTimer>

// A text caret blinks while the user works and holds still once they stop
// (after 10 s without a key, click or wheel, as desktop toolkits do), so an
// idle window with a focused input wakes nobody twice a second.
class CaretRest final : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultRestMs = 10'000;
    // Watches the application's input; the caret's blink time is the one in
    // force when this is made.
    explicit CaretRest(int restAfterMs = defaultRestMs, QObject *parent = nullptr);
    ~CaretRest() override;
    bool isResting() const { return m_resting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QTimer m_timer;
    int m_restAfterMs;
    int m_flashTime = 0;
    bool m_resting = false;
};
