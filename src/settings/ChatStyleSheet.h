#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;
class MessageDisplayNotifier;

// Content of the "Estilo de chat" sheet: avatar size, animated avatars and
// the small avatar in channel messages. Controls write through the notifier
// at once and follow it.
class ChatStyleSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSliderSteps = 20;

    explicit ChatStyleSheet(MessageDisplayNotifier &display, QWidget *parent = nullptr);

    QSlider *avatarScaleSlider() const { return m_scale; }
    QLabel *avatarScaleLabel() const { return m_scaleLabel; }
    QCheckBox *animatedAvatarsSwitch() const { return m_animated; }
    QCheckBox *inlineAvatarSwitch() const { return m_inlineAvatar; }

    static int sliderPosition(double scale);
    static double scaleAt(int position);
    static QString scaleLabel(double scale);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void restyle();

    MessageDisplayNotifier &m_display;
    QSlider *m_scale;
    QLabel *m_scaleLabel;
    QCheckBox *m_animated;
    QCheckBox *m_inlineAvatar;
    QList<QLabel *> m_icons;
    QList<QLabel *> m_secondaryTexts;
    QLabel *m_title;
    QWidget *m_handle;
};

// A modal panel over the bottom of a window, with a drag handle that sets its
// height between a minimum and a maximum share of the window.
class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    BottomSheet(QWidget *window, QWidget *content, double initial, double minimum, double maximum,
                bool animate);

    QWidget *panel() const { return m_panel; }
    double heightFraction() const { return m_fraction; }
    void setHeightFraction(double fraction);
    void close();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutPanel();

    QWidget *m_panel;
    double m_fraction;
    double m_min;
    double m_max;
    int m_dragStartY = -1;
    double m_dragStartFraction = 0;
};

// Opens the "Estilo de chat" sheet over `anchor`'s window.
ChatStyleSheet *showChatStyleDialog(QWidget *anchor, MessageDisplayNotifier &display, bool reduceMotion = false);
