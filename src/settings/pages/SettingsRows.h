#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QCheckBox;
class QLabel;
class QSlider;

// A frame that reports a click anywhere on it (rows, tiles, options).
class ClickableFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
    // Performs the tap as a user would (tests, keyboard).
    void click() { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A row of the hub: icon, title over subtitle, and a chevron or a trailing control.
class SettingsSectionRow : public ClickableFrame
{
    Q_OBJECT
public:
    SettingsSectionRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *trailing = nullptr,
                       QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QString m_title;
    QString m_subtitle;
    QWidget *m_trailing;
    QLabel *m_icon;
    QLabel *m_titleLabel;
    QLabel *m_subtitleLabel;
};

// A switch row: icon, title, subtitle and the switch. setValue() shows a value
// without reporting it; a user's flip reports the new value.
class SettingsSwitchRow : public QFrame
{
    Q_OBJECT
public:
    SettingsSwitchRow(const QString &icon, const QString &title, const QString &subtitle, bool value,
                      std::function<void(bool)> onChange, QWidget *parent = nullptr);
    QCheckBox *switchBox() const { return m_switch; }
    QString title() const { return m_title; }
    void setValue(bool on);
    bool value() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QString m_title;
    QLabel *m_icon;
    QLabel *m_titleLabel;
    QLabel *m_subtitleLabel;
    QCheckBox *m_switch;
    std::function<void(bool)> m_onChange;
};

// One choice of a message format: icon over label, a check mark when selected.
class FormatOptionTile : public ClickableFrame
{
    Q_OBJECT
public:
    FormatOptionTile(const QString &icon, const QString &label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QString m_label;
    bool m_selected = false;
    QLabel *m_icon;
    QLabel *m_labelText;
    QLabel *m_check;
};

// A title over a slider with the value in a badge. Every move calls
// `onMove` at once; `onSettle` runs once when the slider has rested for
// kSettleMs (or is released), with the last value.
class SettingsSliderRow : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 350;
    // Values are kept in steps of 1/kScale.
    static constexpr int kScale = 100;

    SettingsSliderRow(Clock &clock, const QString &title, double min, double max, double value,
                      std::function<QString(double)> badge, std::function<void(double)> onMove,
                      std::function<void(double)> onSettle, QWidget *parent = nullptr);
    ~SettingsSliderRow() override;

    QSlider *slider() const { return m_slider; }
    QString badgeText() const;
    QString title() const { return m_title; }
    double value() const;
    // Shows a value without reporting it (another screen changed it).
    void setValue(double value);
    // Moves the slider as a drag would.
    void moveTo(double value);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void settle();
    QString m_title;
    QLabel *m_titleLabel;
    QSlider *m_slider;
    QLabel *m_badge;
    std::function<QString(double)> m_badgeText;
    std::function<void(double)> m_onMove;
    std::function<void(double)> m_onSettle;
    std::unique_ptr<ClockTimer> m_settle;
    bool m_quiet = false;
};

// The avatar shape choice: a 34 x 34 preview over the label.
class AvatarShapeOption : public ClickableFrame
{
    Q_OBJECT
public:
    AvatarShapeOption(const QString &label, bool square, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_square;
    bool m_selected = false;
};

// The seven font families, each written in its own face.
class FontFamilyDropdown : public QComboBox
{
    Q_OBJECT
public:
    static const QStringList &families();
    FontFamilyDropdown(const QString &value, std::function<void(const QString &)> onChange, QWidget *parent = nullptr);
    // Shows a value without reporting it; a family outside the list shows none.
    void setValue(const QString &family);

private:
    std::function<void(const QString &)> m_onChange;
    bool m_quiet = false;
};

// An icon, the title over the current value's label, and a drop-down.
class SettingsChoiceRow : public QFrame
{
    Q_OBJECT
public:
    SettingsChoiceRow(const QString &icon, const QString &title, const QStringList &options,
                      std::function<void(int)> onChange, QWidget *parent = nullptr);
    QComboBox *dropdown() const { return m_dropdown; }
    QString currentLabel() const;
    // Shows the value's index and its label without reporting it.
    void setCurrent(int index, const QString &label);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QLabel *m_icon;
    QLabel *m_titleLabel;
    QLabel *m_current;
    QComboBox *m_dropdown;
    std::function<void(int)> m_onChange;
    bool m_quiet = false;
};

// A plain widget filled with the theme's background colour.
class PageBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A label coloured from the current theme, restyled when the theme changes.
class ThemedLabel : public QLabel
{
    Q_OBJECT
public:
    enum class Tone { Primary, Secondary, Accent, Error };
    ThemedLabel(const QString &text, Tone tone, int px, int weight, bool italic, QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    Tone m_tone;
    int m_px;
    int m_weight;
    bool m_italic;
};

// A section heading (16 px, weight 600 unless given).
ThemedLabel *settingsHeading(const QString &text, QWidget *parent, int weight = 600);
// A secondary line (12 px unless given).
ThemedLabel *settingsNote(const QString &text, QWidget *parent, int px = 12, bool italic = false);
