/*
 * Lets the user change how the own nick looks: one colour for the whole nick, a colour for each
 * letter, bold text, and an aura picked from a painted grid of tiles. Colour and aura choices are
 * written to the notification settings first and then published through the style cache; the sheet
 * and the tiles listen to the settings' changed signal to redraw. Letter colours take another
 * path: the dialog edits a model held in memory, sends the result to the style API on saving and,
 * once that succeeds, stores it in the cache. The free functions that set a colour or an aura are
 * the shared entry points for buttons, sliders and tiles.
 */
#include "users/NickStyleEditor.h"

#include "core/AppContainer.h"
#include "irc/IRCService.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "users/NickColor.h"
#include "users/NickStyle.h"
#include "users/NickStyleCache.h"
#include "users/UsersServices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QToolTip>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Style sheet form of a theme colour. name() gives "#rrggbb" and drops the alpha, so 0x804080FF
// becomes "#4080ff".
QString hex(Argb c)
{
    return QColor::fromRgba(c).name();
}

} // namespace

// Sets the nick's single colour. No value means automatic; a value below kNickPaletteSize is a
// palette index, and a larger one is read as a full ARGB colour by the sheet.
void setNickColor(AppContainer &container, std::optional<quint32> value)
{
    // The setting has to be written before publishing: publishOwnNickStyle takes no arguments, so
    // the cache gets the own style from its environment and would otherwise send the previous
    // colour. The returned task is not awaited, so the click handler does not wait for it.
    notificationSettingsProvider(container).setNickColor(value);
    nickStyleCacheProvider(container).publishOwnNickStyle();
}

// Takes an aura's catalogue name rather than its label; "none" stands for no aura. Follows the
// same order as setNickColor, settings first and publishing second.
void setNickAura(AppContainer &container, const QString &name)
{
    notificationSettingsProvider(container).setNickAura(name);
    nickStyleCacheProvider(container).publishOwnNickStyle();
}

// Ready-made colour sequences for the letter dialog, each with the text of its button. The lists
// need not match the nick's length, since applyPreset repeats them, and the order of the colours
// is the order of the letters.
const QList<QPair<QString, QList<QRgb>>> &nickLetterPresets()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<QPair<QString, QList<QRgb>>> presets = {
        {QStringLiteral("🌈 Arcoíris"), {0xFFFF1744, 0xFFFF9100, 0xFFFFEA00, 0xFF00E676, 0xFF2979FF, 0xFFD500F9}},
        {QStringLiteral("🔥 Fuego"), {0xFFFFEA00, 0xFFFF9100, 0xFFFF3D00, 0xFFD50000}},
        {QStringLiteral("🌊 Océano"), {0xFF18FFFF, 0xFF00B0FF, 0xFF2962FF, 0xFF00E5FF}},
        {QStringLiteral("💡 Neón"), {0xFFFF00E5, 0xFF00FFF0, 0xFFB2FF00, 0xFFFFE600}},
        {QStringLiteral("🌅 Atardecer"), {0xFFFFB74D, 0xFFFF7043, 0xFFEC407A, 0xFFAB47BC}},
        {QStringLiteral("🌲 Bosque"), {0xFF33691E, 0xFF7CB342, 0xFF558B2F, 0xFFAED581}},
        {QStringLiteral("🍬 Caramelo"), {0xFFFF80AB, 0xFFEA80FC, 0xFF80D8FF, 0xFFFFFF8D}},
        {QStringLiteral("🌌 Galaxia"), {0xFF311B92, 0xFF6200EA, 0xFFAA00FF, 0xFF00B8D4}},
    };
    return presets;
}

// ---- letter model ------------------------------------------------------------------------

NickLetterModel::NickLetterModel(const QString &nick, const QList<QRgb> &colours) : m_nick(nick), m_colours(colours)
{
    // Keeps the rule the other methods rely on: one colour per letter. Missing colours repeat the
    // last one, or are white if none was given, so a four-letter nick with {red, blue} gets red,
    // blue, blue, blue.
    while (m_colours.size() < nick.size())
        m_colours.append(m_colours.isEmpty() ? QRgb(0xFFFFFFFF) : m_colours.last());
    // Surplus colours are cut off. For an empty nick the list ends up empty, which is why the
    // methods below check for that before they index it.
    m_colours = m_colours.mid(0, nick.size());
}

void NickLetterModel::select(int index)
{
    // An index outside the nick leaves the selection as it was, so m_selected can be used as an
    // index whenever there are colours.
    if (index >= 0 && index < m_colours.size())
        m_selected = index;
}

// Recolours the selected letter from typed text and tells the caller whether anything changed.
// Text that is not exactly six characters long, or does not parse as base 16, leaves the model
// alone, so a half-typed value has no effect.
bool NickLetterModel::setHex(const QString &text)
{
    if (text.size() != 6 || m_colours.isEmpty())
        return false;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    // The typed value carries no alpha, so full opacity is added here: "00E676" is stored as
    // 0xFF00E676.
    m_colours[m_selected] = 0xFF000000u | value;
    return true;
}

QString NickLetterModel::hexOfSelected() const
{
    if (m_colours.isEmpty())
        return QString();
    // The mask removes the alpha, and padding to six digits keeps leading zeros: 0xFF00E676 gives
    // "00E676", not "E676". The result can be passed back to setHex.
    return QStringLiteral("%1").arg(m_colours[m_selected] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

void NickLetterModel::setSelected(QRgb colour)
{
    if (!m_colours.isEmpty())
        m_colours[m_selected] = colour | 0xFF000000u;
}

void NickLetterModel::applyToAll()
{
    if (m_colours.isEmpty())
        return;
    // Taken by value, because the loop writes to the same list, the selected letter included.
    const QRgb c = m_colours[m_selected];
    for (QRgb &x : m_colours)
        x = c;
}

void NickLetterModel::applyPreset(const QList<QRgb> &preset)
{
    if (preset.isEmpty())
        return;
    // The preset starts again when the nick is longer: with four colours, the fifth letter gets
    // the first colour and the sixth the second. A shorter nick uses just the beginning of the
    // preset.
    for (int j = 0; j < m_colours.size(); ++j)
        m_colours[j] = preset[j % preset.size()];
}

// Blends the letters evenly from the first one's colour to the last one's, replacing whatever the
// letters between had. Returns false when there are fewer than two letters, where n - 1 would be
// zero or negative as a divisor.
bool NickLetterModel::gradient()
{
    const int n = int(m_colours.size());
    if (n < 2)
        return false;
    // Both ends are copied before the loop, which overwrites them as it goes.
    const QColor a = QColor::fromRgb(m_colours.first());
    const QColor b = QColor::fromRgb(m_colours.last());
    for (int j = 0; j < n; ++j) {
        // Runs from 0 at the first letter to 1 at the last, so the two ends keep their colours.
        // With three letters from FF0000 to 0000FF the middle one has t = 0.5, and 127.5 is
        // rounded to 128 for red and blue, giving 800080.
        const double t = double(j) / (n - 1);
        m_colours[j] = qRgb(qRound(a.red() + (b.red() - a.red()) * t), qRound(a.green() + (b.green() - a.green()) * t),
                            qRound(a.blue() + (b.blue() - a.blue()) * t));
    }
    return true;
}

// ---- letter dialog -----------------------------------------------------------------------

NickLetterColorsDialog::NickLetterColorsDialog(NickLetterModel model, Save save,
                                               std::function<void(const QString &, int)> snack,
                                               std::function<void(const std::optional<QList<quint32>> &)> saved,
                                               QWidget *parent)
    : QDialog(parent), m_model(std::move(model)), m_save(std::move(save)), m_snack(std::move(snack)), m_saved(std::move(saved))
{
    // Builds the whole dialog from the model. The handlers change m_model first and then call
    // refresh, which copies the model back to the widgets, so the model is the one place where the
    // colours are held.
    setObjectName(QStringLiteral("nickLetterColorsDialog"));
    setWindowTitle(QStringLiteral("🎨 Colores de tu nick"));
    setMinimumWidth(460);
    auto *col = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("🎨 Colores de tu nick"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    col->addWidget(title);
    auto *intro = new QLabel(QStringLiteral("Toca una letra y elige su color. Todos verán tu nick así."), this);
    intro->setWordWrap(true);
    col->addWidget(intro);
    auto *letters = new QHBoxLayout;
    letters->setSpacing(2);
    letters->addStretch(1);
    // One button for each letter, in nick order, so the position in m_letters is also the index
    // into the model's colours. refresh depends on that match.
    for (int j = 0; j < m_model.nick().size(); ++j) {
        auto *l = new QPushButton(m_model.nick().mid(j, 1), this);
        l->setFlat(true);
        l->setCursor(Qt::PointingHandCursor);
        connect(l, &QPushButton::clicked, this, [this, j] {
            m_model.select(j);
            refresh();
        });
        letters->addWidget(l);
        m_letters.append(l);
    }
    letters->addStretch(1);
    col->addLayout(letters);
    // Adds a labelled row and returns its slider, which starts from 0 up to the given maximum. Hue
    // is in degrees, the other two in per cent.
    auto slider = [this, col](const QString &label, int max) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, this));
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setRange(0, max);
        row->addWidget(s, 1);
        col->addLayout(row);
        return s;
    };
    m_hue = slider(QStringLiteral("Tono"), 360);
    m_hue->setStyleSheet(QStringLiteral("QSlider::groove:horizontal{height:8px;border-radius:4px;background:qlineargradient(x1:0,y1:0,x2:1,y2:0,"
                                        "stop:0 #ff0000,stop:0.17 #ffff00,stop:0.33 #00ff00,stop:0.5 #00ffff,stop:0.67 #0000ff,"
                                        "stop:0.83 #ff00ff,stop:1 #ff0000);}"));
    m_sat = slider(QStringLiteral("Saturación"), 100);
    m_val = slider(QStringLiteral("Brillo"), 100);
    auto fromSliders = [this](bool hueMoved) {
        double s = m_sat->value() / 100.0;
        double v = m_val->value() / 100.0;
        // A hue cannot be seen at zero saturation or zero brightness, so when the hue is what
        // changed, a zero is replaced by full strength. For white, with saturation 0 and
        // brightness 100, a hue of 120 then gives 00FF00 instead of white again.
        if (hueMoved) {
            s = s == 0 ? 1 : s;
            v = v == 0 ? 1 : v;
        }
        // The scale's end, 360, is taken as 359, which keeps the hue fraction below 1.
        m_model.setSelected(QColor::fromHsvF(std::min(m_hue->value(), 359) / 360.0, s, v).rgb());
        refresh();
    };
    connect(m_hue, &QSlider::sliderMoved, this, [fromSliders] { fromSliders(true); });
    connect(m_sat, &QSlider::sliderMoved, this, [fromSliders] { fromSliders(false); });
    connect(m_val, &QSlider::sliderMoved, this, [fromSliders] { fromSliders(false); });
    auto *hexRow = new QHBoxLayout;
    hexRow->addWidget(new QLabel(QStringLiteral("#"), this));
    m_hex = new QLineEdit(this);
    m_hex->setMaxLength(6);
    m_hex->setFont(QFont(QStringLiteral("monospace")));
    // textEdited reports the user's typing but not setText, so the text that refresh writes does
    // not come back in here as an edit.
    connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_model.setHex(t))
            refresh();
    });
    hexRow->addWidget(m_hex, 1);
    auto *all = new QPushButton(QStringLiteral("Este color a todas"), this);
    connect(all, &QPushButton::clicked, this, [this] {
        m_model.applyToAll();
        refresh();
    });
    hexRow->addWidget(all);
    col->addLayout(hexRow);
    col->addWidget(new QLabel(QStringLiteral("<b>Combinaciones</b>"), this));
    auto *presets = new QGridLayout;
    int i = 0;
    for (const auto &[name, colours] : nickLetterPresets()) {
        auto *b = new QPushButton(name, this);
        b->setFlat(true);
        // A plain copy that the click handler can capture and keep; the name bound in the loop
        // header is gone once the loop ends.
        const QList<QRgb> preset = colours;
        connect(b, &QPushButton::clicked, this, [this, preset] {
            m_model.applyPreset(preset);
            refresh();
        });
        presets->addWidget(b, i / 3, i % 3);
        ++i;
    }
    // i still holds the number of presets, so this button takes the next free cell: after eight
    // presets that is row 2, column 2.
    auto *grad = new QPushButton(QStringLiteral("↔ Degradado 1ª→última"), this);
    grad->setFlat(true);
    connect(grad, &QPushButton::clicked, this, [this] {
        if (m_model.gradient())
            refresh();
    });
    presets->addWidget(grad, i / 3, i % 3);
    col->addLayout(presets);
    auto *actions = new QHBoxLayout;
    auto *clear = new QPushButton(QStringLiteral("Quitar colores"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_saveButton = new QPushButton(QStringLiteral("Guardar"), this);
    m_saveButton->setObjectName(QStringLiteral("saveLetters"));
    connect(clear, &QPushButton::clicked, this, [this] { this->save(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { this->save(false); });
    actions->addWidget(clear);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(m_saveButton);
    // The buttons that save disables while a request is running, so that a second save or a cancel
    // click cannot start in the meantime.
    m_actions = {clear, cancel, m_saveButton};
    col->addLayout(actions);
    // Must come last, since it writes to the letters, the hex field and all three sliders.
    refresh();
}

// Brings the widgets in line with the model: the letters' colours, the underline of the selected
// letter, the hex field and the sliders. Run it after every change to the model.
void NickLetterColorsDialog::refresh()
{
    for (int j = 0; j < m_letters.size(); ++j) {
        const bool selected = j == m_model.selected();
        // value(j) returns a default colour rather than failing if the index has no entry.
        m_letters[j]->setStyleSheet(QStringLiteral("QPushButton{font-size:30px;font-weight:bold;color:%1;border:none;%2}")
                                        .arg(QColor::fromRgb(m_model.colours().value(j)).name(),
                                             selected ? QStringLiteral("border-bottom:3px solid #FF4081;") : QString()));
    }
    // While the user is typing in the field, its text is left alone; rewriting it would replace
    // the input and move the cursor.
    if (!m_hex->hasFocus())
        m_hex->setText(m_model.hexOfSelected());
    // The sliders show the selected letter (setValue does not recolour).
    const QColor c = QColor::fromRgb(m_model.colours().value(m_model.selected()));
    // hsvHue is -1 for greys, black and white, which have no hue; those show as 0.
    m_hue->setValue(std::max(0, c.hsvHue()));
    m_sat->setValue(qRound(c.hsvSaturationF() * 100));
    m_val->setValue(qRound(c.valueF() * 100));
}

// Sends the letters, or no value when clearing, and waits for the answer without blocking the
// interface. Success reports the letters to m_saved and closes the dialog; failure leaves it open
// with its colours intact, ready for another try.
QCoro::Task<> NickLetterColorsDialog::save(bool clear)
{
    // The dialog can be closed and destroyed during the wait. This pointer then becomes null,
    // whereas using the bare this would touch freed memory.
    QPointer<NickLetterColorsDialog> self(this);
    m_saving = true;
    for (QPushButton *b : m_actions)
        b->setEnabled(false);
    m_saveButton->setText(QStringLiteral("Guardando…"));
    // No value asks for the colours to be removed; a list holds one colour per letter. It lives in
    // the coroutine's frame, so it can still be handed to m_saved after the wait.
    std::optional<QList<quint32>> letters;
    if (!clear) {
        QList<quint32> list;
        for (QRgb c : m_model.colours())
            list.append(quint32(c));
        letters = list;
    }
    const bool ok = co_await m_save(letters);
    // No member may be used before this check. If the dialog is gone, neither callback runs.
    if (!self)
        co_return;
    m_saving = false;
    for (QPushButton *b : m_actions)
        b->setEnabled(true);
    m_saveButton->setText(QStringLiteral("Guardar"));
    if (ok) {
        // Called before accept, so the new letters have been handed over by the time the dialog's
        // finishing signals go out.
        if (m_saved)
            m_saved(letters);
        accept();
    } else if (m_snack) {
        m_snack(QStringLiteral("No se pudo guardar. Inténtalo de nuevo."), 4000);
    }
}

// Opens the letter dialog for the current nick and returns at once. Returns null without a nick,
// so callers must allow for that. The dialog deletes itself when closed, so a kept pointer can go
// stale.
NickLetterColorsDialog *showNickLetterColorsDialog(AppContainer &container, QWidget *parent)
{
    NickStyleCache &cache = nickStyleCacheProvider(container);
    const QString nick = ircServiceProvider(container).currentNick();
    if (nick.isEmpty())
        return nullptr;
    QList<QRgb> colours;
    const auto style = cache.styleOf(nick);
    // A missing style and a style without letters both end as an empty list, which selects the
    // theme's text colour below.
    const QList<quint32> letters = style && style->letters ? *style->letters : QList<quint32>();
    const QRgb text = themeProvider(container).state().textPrimary;
    // Makes exactly one starting colour per letter. Stored letters repeat if the nick is longer:
    // with four colours, the sixth letter gets the second one.
    for (int j = 0; j < nick.size(); ++j)
        colours.append(letters.isEmpty() ? text : letters[j % letters.size()]);
    // The nick is captured by value, so a save goes to the nick the dialog was opened for, even if
    // the user changes nick meanwhile. The cache is captured by reference and has to outlive the
    // dialog. Cleared letters reach setLetters as an empty list.
    auto *dialog = new NickLetterColorsDialog(
        NickLetterModel(nick, colours),
        [&cache, nick](std::optional<QList<quint32>> l) { return cache.api().saveNickLetters(nick, l); },
        [](const QString &, int) {},
        [&cache, nick](const std::optional<QList<quint32>> &l) { cache.setLetters(nick, l.value_or(QList<quint32>())); },
        parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// ---- aura tiles ------------------------------------------------------------------------

namespace {

// The emoji drawn once per size: colour-font glyphs are slow to rasterise.
const QPixmap &auraEmojiPixmap(const QString &emoji, int px, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    // The screen's pixel ratio is part of the key, because the same emoji needs more pixels on a
    // denser screen. Entries are not removed, so the cache grows with the distinct emoji, sizes
    // and ratios drawn.
    const QString key = emoji + u'@' + QString::number(px) + u'@' + QString::number(dpr);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    QFont font;
    font.setPixelSize(px);
    // The two extra pixels leave a margin of one on each side, for glyphs that reach past their
    // measured box.
    const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, emoji) + QSize(2, 2);
    // The pixmap is allocated in device pixels. Setting its ratio before the painter starts lets
    // the drawing below use the logical size.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(font);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, emoji);
    p.end();
    // The reference points into the hash, and a later insertion may move the entries. Use it
    // before asking for another emoji, as paintEvent does.
    return *cache.insert(key, pixmap);
}

// The unchosen tile's grey rounded frame, drawn once per size.
const QPixmap &auraFramePixmap(QSize size, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@' + QString::number(dpr);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128, 77), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by one pixel so that the smoothed outline is not cut off at the pixmap's edge.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1), 10, 10);
    p.end();
    return *cache.insert(key, pixmap);
}

} // namespace

// The tiles are painted by the grid itself, not one widget each: the
// catalogue has over a hundred and the sheet opens with all of them.
NickAuraTiles::NickAuraTiles(AppContainer &container, int tileWidth, int emojiPx, QWidget *parent)
    : QWidget(parent), m_container(container), m_side(tileWidth), m_emojiPx(emojiPx)
{
    setObjectName(QStringLiteral("nickAuraTiles"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The four lists run in parallel: a tile's index means the same aura in each, so they must be
    // filled together.
    for (const NickAuraInfo &aura : nickAuraCatalogue()) {
        m_names.append(aura.name);
        m_labels.append(aura.label);
        // An aura without an emoji gets a sign that depends on the tile's emoji size: the sheet
        // asks for 18 pixels and therefore shows 🚫.
        m_emojis.append(aura.emoji.isEmpty() ? (emojiPx > 20 ? QStringLiteral("❌") : QStringLiteral("🚫")) : aura.emoji);
        m_colours.append(QColor::fromRgba(aura.color));
    }
    // The chosen tile is not stored here but read from the settings when painting, so a repaint is
    // all that is needed, also when the aura is changed by another control. update has several
    // overloads, hence qOverload.
    connect(&notificationSettingsProvider(container), &NotifierBase::changed, this, qOverload<>(&QWidget::update));
}

int NickAuraTiles::columns(int width) const
{
    // Tiles 6 apart; at least one per row.
    return std::max(1, (width + 6) / (m_side + 6));
}

// Painting, hit testing and partial repaints all use this rectangle, so they agree on where a tile
// is. With six columns of 64-pixel tiles, index 7 lies in the second row and column, at (70, 70).
QRect NickAuraTiles::tileRect(int index) const
{
    const int cols = columns(width());
    return QRect((index % cols) * (m_side + 6), (index / cols) * (m_side + 6), m_side, m_side);
}

// Returns the tile under a point, or -1 for the gaps, the space right of the last column and the
// area past the last tile.
int NickAuraTiles::tileAt(const QPoint &pos) const
{
    const int cols = columns(width());
    if (pos.x() < 0 || pos.y() < 0)
        return -1;
    const int col = pos.x() / (m_side + 6);
    const int row = pos.y() / (m_side + 6);
    const int index = row * cols + col;
    // With six columns of 64-pixel tiles, x = 430 in the top row gives column 6 and so index 6,
    // which is really the first tile of the next row; the column test rejects it. The rectangle
    // test rejects gaps: x = 66 falls in column 0, but that tile ends at 63.
    if (col >= cols || index >= tileCount() || !tileRect(index).contains(pos))
        return -1;
    return index;
}

// Shared by mouse and keyboard. It requests no repaint itself, as that follows from the settings'
// changed signal.
void NickAuraTiles::choose(int index)
{
    if (index >= 0 && index < tileCount())
        setNickAura(m_container, m_names.at(index));
}

int NickAuraTiles::heightForWidth(int width) const
{
    // Without tiles the formula below would give -6.
    if (m_names.isEmpty())
        return 0;
    // Rounds up to whole rows, then leaves out the gap under the last one: 14 tiles in 6 columns
    // make 3 rows, and 3 * 70 - 6 is 204.
    const int rows = (tileCount() + columns(width) - 1) / columns(width);
    return rows * (m_side + 6) - 6;
}

QSize NickAuraTiles::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

void NickAuraTiles::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const QString current = notificationSettingsProvider(m_container).state().nickAura;
    const QColor text = QColor::fromRgba(themeProvider(m_container).state().textPrimary);
    QFont normal = font();
    normal.setPixelSize(m_side > 68 ? 10 : 9);
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics normalMetrics(normal);
    const QFontMetrics boldMetrics(bold);
    // This reference is held during the whole loop, which is fine because the loop adds only to
    // the emoji cache, a separate hash.
    const QPixmap &frame = auraFramePixmap(QSize(m_side, m_side), dpr);
    for (int i = 0; i < tileCount(); ++i) {
        const QRect r = tileRect(i);
        // Hover and focus changes invalidate single tiles, so skipping the others keeps such
        // repaints cheap in a large catalogue.
        if (!event->rect().intersects(r))
            continue;
        const bool selected = m_names.at(i) == current;
        const QColor &colour = m_colours.at(i);
        const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
        // The chosen tile is tinted and outlined in its aura's colour. A hovered one gets a
        // fainter grey fill without an outline and still has the frame drawn over it below.
        if (selected || i == m_hover) {
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = selected ? colour : QColor(128, 128, 128);
            fill.setAlphaF(selected ? 0.2 : 0.12);
            p.setPen(selected ? QPen(colour, 2) : QPen(Qt::NoPen));
            p.setBrush(fill);
            p.drawRoundedRect(box, 10, 10);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        if (!selected)
            p.drawPixmap(r.topLeft(), frame);
        if (hasFocus() && i == m_focus) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 8, 8);
        }
        const QRect inner = r.adjusted(2, 4, -2, -4);
        // The upper three fifths hold the emoji and the rest the label. For a 64-pixel tile the
        // inner height is 56, which splits into 33 and 23.
        const QRect top(inner.left(), inner.top(), inner.width(), inner.height() * 3 / 5);
        const QRect bottom(inner.left(), top.bottom() + 1, inner.width(), inner.bottom() - top.bottom());
        const QPixmap &emoji = auraEmojiPixmap(m_emojis.at(i), m_emojiPx, dpr);
        const QSizeF e = emoji.deviceIndependentSize();
        // For an even size, QRect::center lies just before the true middle: an inner width of 60
        // starting at 2 gives 31, and adding 1 gives 32, the middle of a 64-pixel tile. The
        // emoji's logical size is used so that the result is the same at any pixel ratio.
        p.drawPixmap(QPointF(top.center().x() + 1 - e.width() / 2, top.center().y() + 1 - e.height() / 2), emoji);
        p.setFont(selected ? bold : normal);
        p.setPen(selected ? colour : text);
        p.drawText(bottom, Qt::AlignCenter,
                   (selected ? boldMetrics : normalMetrics).elidedText(m_labels.at(i), Qt::ElideRight, bottom.width()));
    }
}

// Repaints just the tile the mouse left and the one it entered. Both updates are deferred by Qt,
// so by the time they are painted m_hover already has its new value; -1 means no tile.
void NickAuraTiles::mouseMoveEvent(QMouseEvent *event)
{
    const int hover = tileAt(event->position().toPoint());
    if (hover == m_hover)
        return;
    if (m_hover >= 0)
        update(tileRect(m_hover));
    m_hover = hover;
    if (m_hover >= 0)
        update(tileRect(m_hover));
}

void NickAuraTiles::leaveEvent(QEvent *)
{
    // Leaving the widget brings no further move event, so the highlight has to be removed here.
    if (m_hover >= 0)
        update(tileRect(m_hover));
    m_hover = -1;
}

void NickAuraTiles::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tileAt(event->position().toPoint());
    if (index < 0)
        return;
    // The keyboard focus follows the click, so the arrow keys continue from the tile just chosen.
    m_focus = index;
    choose(index);
}

// The arrows move the focus without choosing; Space, Return and Enter choose. Left and right run
// on across row ends: with six columns, right from tile 5 goes to tile 6 in the next row.
void NickAuraTiles::keyPressEvent(QKeyEvent *event)
{
    const int cols = columns(width());
    int next = m_focus;
    switch (event->key()) {
    case Qt::Key_Left: next -= 1; break;
    case Qt::Key_Right: next += 1; break;
    case Qt::Key_Up: next -= cols; break;
    case Qt::Key_Down: next += cols; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: choose(m_focus); return;
    // Other keys go to the base class, so that the parent widgets can still handle them.
    default: QWidget::keyPressEvent(event); return;
    }
    // A step past either end is ignored instead of being clamped: with 14 tiles in 6 columns, down
    // from tile 9 would be 15, so the focus stays.
    if (next < 0 || next >= tileCount())
        return;
    update(tileRect(m_focus));
    m_focus = next;
    update(tileRect(m_focus));
}

// The tiles are not widgets and cannot have tooltips of their own, so the label is looked up from
// the mouse position. It gives the full text where the painted one is shortened. Passing the
// tile's rectangle makes the tip go away when the mouse leaves that tile.
bool NickAuraTiles::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = tileAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), m_labels.at(index), this, tileRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- the sheet -------------------------------------------------------------------------

FormatIrcSheet::FormatIrcSheet(AppContainer &container, QWidget *parent) : QFrame(parent), m_container(container)
{
    setObjectName(QStringLiteral("formatIrcSheet"));
    const AppTheme theme = themeProvider(container).state();
    setStyleSheet(QStringLiteral("#formatIrcSheet{background:%1;border-top-left-radius:20px;border-top-right-radius:20px;}"
                                 " #formatIrcSheet QLabel, #formatIrcSheet QCheckBox{color:%2;}")
                      .arg(hex(theme.surface), hex(theme.textPrimary)));
    // Several handlers below capture this by reference, so the settings notifier has to outlive
    // the sheet.
    NotificationSettingsNotifier &settings = notificationSettingsProvider(container);
    auto *outer = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("🎨 <b>Formato IRC</b>"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px;"));
    head->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, this, &FormatIrcSheet::closeRequested);
    head->addWidget(close);
    outer->addLayout(head);
    outer->addWidget(new QLabel(QStringLiteral("Personaliza cómo se muestra tu nick"), this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    // Created without a parent; the scroll area takes ownership in setWidget, after the contents
    // have been laid out.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    m_preview = new QLabel(body);
    m_preview->setObjectName(QStringLiteral("nickPreview"));
    m_preview->setStyleSheet(QStringLiteral("padding:8px;border-radius:8px;background:rgba(128,128,128,0.12);"));
    col->addWidget(m_preview);

    col->addWidget(new QLabel(QStringLiteral("<b>Color del nick</b>"), body));
    auto *letters = new QCheckBox(QStringLiteral("Colorear letra por letra"), body);
    letters->setChecked(settings.state().nickLetterColors);
    letters->setToolTip(QStringLiteral("Cada letra de tu nick y de tus mensajes, con colores de la paleta estilo IRC"));
    connect(letters, &QCheckBox::toggled, this, [&settings](bool on) {
        NotificationSettings::Changes c;
        c.nickLetterColors = on;
        settings.update(c);
    });
    col->addWidget(letters);
    auto *lettersNote = new QLabel(QStringLiteral("Cada letra de tu nick y de tus mensajes, con colores de la paleta estilo IRC"), body);
    lettersNote->setWordWrap(true);
    lettersNote->setStyleSheet(QStringLiteral("font-size:11px;"));
    col->addWidget(lettersNote);
    auto *perLetter = new QPushButton(QStringLiteral("Elegir el color de cada letra de mi nick"), body);
    perLetter->setFlat(true);
    // Without a current nick no dialog opens and the click does nothing.
    connect(perLetter, &QPushButton::clicked, this, [this] { showNickLetterColorsDialog(m_container, this); });
    col->addWidget(perLetter, 0, Qt::AlignLeft);
    auto *swatches = new QGridLayout;
    swatches->setSpacing(6);
    auto *autoSwatch = new QPushButton(QStringLiteral("Auto"), body);
    // refresh tells the swatches apart by this property: -1 is the automatic colour, and from 0 on
    // it is the palette index.
    autoSwatch->setProperty("index", -1);
    autoSwatch->setFixedSize(40, 26);
    connect(autoSwatch, &QPushButton::clicked, this, [this] { setNickColor(m_container, std::nullopt); });
    m_swatches.append(autoSwatch);
    swatches->addWidget(autoSwatch, 0, 0);
    for (int i = 0; i < kNickPaletteSize; ++i) {
        auto *s = new QPushButton(body);
        s->setProperty("index", i);
        s->setFixedSize(26, 26);
        connect(s, &QPushButton::clicked, this, [this, i] { setNickColor(m_container, quint32(i)); });
        m_swatches.append(s);
        // Cell 0 belongs to the automatic swatch, so each palette entry is one place further on.
        // With 14 per row, entry 13 starts the second row.
        swatches->addWidget(s, (i + 1) / 14, (i + 1) % 14);
    }
    col->addLayout(swatches);

    col->addWidget(new QLabel(QStringLiteral("<b>Color a medida (mezcla R/G/B)</b>"), body));
    // The stored colour sets where the mixing sliders start. A palette index has to be turned into
    // its colour first; without a stored colour a fixed one is used. This happens once, as refresh
    // does not move the sliders.
    const std::optional<quint32> stored = settings.state().nickColor;
    QColor start(QColor::fromRgba(0xFF6BCB77));
    if (stored)
        start = QColor::fromRgba(*stored < quint32(kNickPaletteSize) ? nickPalette().at(int(*stored)) : *stored);
    auto *mixRow = new QHBoxLayout;
    auto *sliders = new QVBoxLayout;
    const QStringList names{QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
    const int startValues[3] = {start.red(), start.green(), start.blue()};
    auto apply = [this] {
        // Packs the channels into ARGB: 107, 203 and 119 give 0xFF6BCB77. The full alpha also
        // keeps the number far above the palette indices; without it, black would be 0 and be read
        // as the first palette entry.
        setNickColor(m_container, 0xFF000000u + quint32(m_rgb[0]->value()) * 65536u + quint32(m_rgb[1]->value()) * 256u
                                      + quint32(m_rgb[2]->value()));
    };
    for (int ch = 0; ch < 3; ++ch) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(names[ch], body));
        auto *s = new QSlider(Qt::Horizontal, body);
        s->setRange(0, 255);
        // The value must be set before valueChanged is connected. The handler reads all three
        // sliders and m_mix, which have not all been created at this point.
        s->setValue(startValues[ch]);
        auto *value = new QLabel(QString::number(startValues[ch]), body);
        value->setFixedWidth(30);
        connect(s, &QSlider::valueChanged, this, [this, value](int v) {
            value->setNum(v);
            m_mix->setStyleSheet(QStringLiteral("border-radius:20px;background:%1;")
                                     .arg(QColor(m_rgb[0]->value(), m_rgb[1]->value(), m_rgb[2]->value()).name()));
        });
        // Saved on release, not while dragging.
        connect(s, &QSlider::sliderReleased, this, apply);
        row->addWidget(s, 1);
        row->addWidget(value);
        sliders->addLayout(row);
        m_rgb[ch] = s;
    }
    mixRow->addLayout(sliders, 1);
    m_mix = new QLabel(body);
    m_mix->setFixedSize(40, 40);
    m_mix->setStyleSheet(QStringLiteral("border-radius:20px;background:%1;").arg(start.name()));
    mixRow->addWidget(m_mix);
    col->addLayout(mixRow);
    auto *use = new QPushButton(QStringLiteral("Usar este color"), body);
    use->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border-radius:6px;padding:6px 12px;}")
                           .arg(hex(contrastingTextColor(theme.primary)), hex(theme.primary)));
    // Runs the same step as releasing a slider. It is needed because moving a slider with the
    // arrow keys does not emit sliderReleased, so that mix is saved only here.
    connect(use, &QPushButton::clicked, this, apply);
    col->addWidget(use, 0, Qt::AlignLeft);

    auto *bold = new QCheckBox(QStringLiteral("Nick en negrita"), body);
    bold->setChecked(settings.state().nickBold);
    connect(bold, &QCheckBox::toggled, this, [&settings](bool on) {
        NotificationSettings::Changes c;
        c.nickBold = on;
        settings.update(c);
    });
    col->addWidget(bold);
    auto *boldNote = new QLabel(QStringLiteral("Mostrar tu nick siempre en negrita en los mensajes"), body);
    boldNote->setStyleSheet(QStringLiteral("font-size:11px;"));
    col->addWidget(boldNote);

    col->addWidget(new QLabel(QStringLiteral("<b>Aura de nick</b>"), body));
    col->addWidget(new NickAuraTiles(container, 64, 18, body));
    auto *buttons = new QHBoxLayout;
    auto *defaultColour = new QPushButton(QStringLiteral("Color por defecto"), body);
    auto *noAura = new QPushButton(QStringLiteral("Quitar aura"), body);
    connect(defaultColour, &QPushButton::clicked, this, [this] { setNickColor(m_container, std::nullopt); });
    connect(noAura, &QPushButton::clicked, this, [this] { setNickAura(m_container, QStringLiteral("none")); });
    buttons->addWidget(defaultColour);
    buttons->addWidget(noAura);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    connect(&settings, &NotifierBase::changed, this, &FormatIrcSheet::refresh);
    // Fills in the preview and the swatch borders for the first time; afterwards the changed
    // signal does it.
    refresh();
}

// Redraws the parts that depend on the settings: the preview line and the marking of the chosen
// swatch.
void FormatIrcSheet::refresh()
{
    const NotificationSettings &s = notificationSettingsProvider(m_container).state();
    const AppTheme theme = themeProvider(m_container).state();
    QString nick = ircServiceProvider(m_container).currentNick();
    if (nick.isEmpty())
        nick = QStringLiteral("TuNick");
    QColor colour = QColor::fromRgba(theme.primary);
    // As with the sliders' start, a small number is looked up in the palette and a larger one is
    // the colour itself. With nothing stored, the theme's primary colour stands in.
    if (s.nickColor)
        colour = QColor::fromRgba(*s.nickColor < quint32(kNickPaletteSize) ? nickPalette().at(int(*s.nickColor)) : *s.nickColor);
    const auto aura = nickAuraNamed(s.nickAura);
    // An unknown aura name and "none" both leave the preview without an emoji.
    const QString emoji = aura && aura->name != u"none" ? aura->emoji : QString();
    // The label shows this as rich text, so the nick is escaped; characters such as < or & would
    // otherwise be read as markup.
    m_preview->setText((emoji.isEmpty() ? QString() : QStringLiteral("<span style='font-size:16px'>%1</span> ").arg(emoji))
                       + QStringLiteral("<b style='font-size:16px;color:%1'>%2</b>").arg(colour.name(), nick.toHtmlEscaped()));
    for (QPushButton *sw : m_swatches) {
        const int i = sw->property("index").toInt();
        // The automatic swatch is marked when no colour is stored, a palette swatch when its index
        // is stored. A mixed colour matches no index, so then no swatch is marked.
        const bool selected = i < 0 ? !s.nickColor : (s.nickColor && *s.nickColor == quint32(i));
        const QColor c = i < 0 ? QColor(0x9E9E9E) : QColor::fromRgba(nickPalette().at(i));
        // A radius of 13 is half the swatch's 26 pixels and makes it round, while the wider
        // automatic one only gets rounded corners.
        sw->setStyleSheet(QStringLiteral("QPushButton{background:%1;border-radius:%2px;border:%3;font-size:10px;}")
                              .arg(i < 0 ? QStringLiteral("transparent") : c.name())
                              .arg(i < 0 ? 8 : 13)
                              .arg(selected ? QStringLiteral("2.5px solid ") + (i < 0 ? QColor::fromRgba(theme.primary).name() : c.lighter(150).name())
                                            : QStringLiteral("1px solid rgba(128,128,128,0.4)")));
    }
}
