#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class TextScaleLevelNotifier;

// "A-  A  A+": steps the chat text size level of the composer's tools row.
class FontSizeStepper : public QWidget
{
    Q_OBJECT
public:
    // Below this window width the stepper uses its large touch targets.
    static constexpr int kNarrowWidth = 600;

    explicit FontSizeStepper(TextScaleLevelNotifier &level, QWidget *parent = nullptr);

    QToolButton *smallerButton() const { return m_smaller; }
    QToolButton *largerButton() const { return m_larger; }
    QLabel *levelLabel() const { return m_label; }

    static QString shortLabel(int level);
    static QString levelName(int level);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void updateNarrow();

    TextScaleLevelNotifier &m_level;
    QToolButton *m_smaller;
    QLabel *m_label;
    QToolButton *m_larger;
    bool m_narrow = false;
    QPointer<QWidget> m_watchedWindow;
};

// The stepper for the chat screen's tools row.
FontSizeStepper *fontSizeStepper(TextScaleLevelNotifier &level, QWidget *parent);
