#pragma once

#include <QCoro/QCoroTask>

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The own nick colour (palette index, ARGB, or none), saved then published.
void setNickColor(AppContainer &container, std::optional<quint32> value);
// The own aura; the counter grows only for a different aura.
void setNickAura(AppContainer &container, const QString &name);

// "🎨 Colores de tu nick" presets, in order.
const QList<QPair<QString, QList<QRgb>>> &nickLetterPresets();

// The letter colour editor's state: one colour per code unit of the nick.
class NickLetterModel
{
public:
    NickLetterModel(const QString &nick, const QList<QRgb> &colours);
    QString nick() const { return m_nick; }
    const QList<QRgb> &colours() const { return m_colours; }
    int selected() const { return m_selected; }
    void select(int index);
    // Exactly six hex digits colour the selected letter; anything else changes nothing.
    bool setHex(const QString &text);
    QString hexOfSelected() const;
    void setSelected(QRgb colour);
    void applyToAll();
    void applyPreset(const QList<QRgb> &preset);
    // Needs two letters at least.
    bool gradient();

private:
    QString m_nick;
    QList<QRgb> m_colours;
    int m_selected = 0;
};

class NickLetterColorsDialog final : public QDialog
{
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<bool>(std::optional<QList<quint32>> letters)>;
    NickLetterColorsDialog(NickLetterModel model, Save save, std::function<void(const QString &, int)> snack,
                           std::function<void(const std::optional<QList<quint32>> &)> saved, QWidget *parent = nullptr);
    NickLetterModel &model() { return m_model; }
    QLineEdit *hexField() const { return m_hex; }
    bool isSaving() const { return m_saving; }
    QCoro::Task<> save(bool clear);

private:
    void refresh();
    NickLetterModel m_model;
    Save m_save;
    std::function<void(const QString &, int)> m_snack;
    std::function<void(const std::optional<QList<quint32>> &)> m_saved;
    QList<QPushButton *> m_letters;
    QLineEdit *m_hex;
    QSlider *m_hue;
    QSlider *m_sat;
    QSlider *m_val;
    QList<QPushButton *> m_actions;
    QPushButton *m_saveButton = nullptr;
    bool m_saving = false;
};
// Opens the editor for the session nick; nothing without one.
NickLetterColorsDialog *showNickLetterColorsDialog(AppContainer &container, QWidget *parent);

// The wrap of aura tiles (the sheet's and the picker's).
class NickAuraTiles final : public QWidget
{
    Q_OBJECT
public:
    NickAuraTiles(AppContainer &container, int tileWidth, int emojiPx, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // One tile per aura of the catalogue, in its order.
    int tileCount() const { return int(m_names.size()); }
    QString auraAt(int index) const { return m_names.value(index); }
    QRect tileRect(int index) const;
    int tileAt(const QPoint &pos) const;
    // What a tap on the tile does: that aura becomes the own one.
    void choose(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    int columns(int width) const;
    AppContainer &m_container;
    int m_side;
    int m_emojiPx;
    QStringList m_names;
    QStringList m_labels;
    QStringList m_emojis;
    QList<QColor> m_colours;
    int m_hover = -1;
    int m_focus = 0;
};

// The sheet "Formato IRC".
class FormatIrcSheet final : public QFrame
{
    Q_OBJECT
public:
    FormatIrcSheet(AppContainer &container, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(560, 520); }
    QList<QPushButton *> swatches() const { return m_swatches; }
    QSlider *slider(int channel) const { return m_rgb[channel]; }

Q_SIGNALS:
    void closeRequested();

private:
    void refresh();
    AppContainer &m_container;
    QLabel *m_preview;
    QList<QPushButton *> m_swatches;
    QSlider *m_rgb[3] = {nullptr, nullptr, nullptr};
    QLabel *m_mix = nullptr;
};
