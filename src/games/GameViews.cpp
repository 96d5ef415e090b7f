/*
 * Shows the trivia, hangman or dice game of one channel in a panel that is torn down and built
 * again from the service's current record. The service's change signal and a one-second tick both
 * lead to rebuild(), which asks shownRecord() what to show, makes the header and hands the record
 * to one of three body builders. Between rebuilds the tick rewrites just the countdown label,
 * found by its object name. Clicks in the bodies go back to the service as actions, and the text
 * helpers read the JSON state with defaults for absent fields.
 */
#include "games/GameViews.h"

#include "core/Clock.h"
#include "settings/ThemeToolkit.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
QString css(const QColor &c) { return gameCss(c); }
QColor faded(QColor c, double opacity) { return gameFaded(c, opacity); }

// Colour, size and weight go into one style sheet, so a later restyle has to repeat the parts it
// wants to keep; tick() does so for the countdown.
QLabel *label(const QString &text, int px, const QColor &colour, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3")
                         .arg(css(colour))
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
    return l;
}

// A row of widgets that wraps to the given width.
class WrapRow final : public QWidget
{
public:
    WrapRow(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing) {}
    void add(QWidget *w) { w->setParent(this); m_items.append(w); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Before the row has a width, 480 stands in, so the layout gets a usable height to start from:
    // four 220 by 32 options with spacing 8 need two rows there, 72 high.
    QSize sizeHint() const override { return {width() > 0 ? width() : 480, heightForWidth(width() > 0 ? width() : 480)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 480)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Walks the items left to right and returns the total height; geometry is written if move is
    // set, so measuring and placing cannot disagree. At width 480 with 220-wide items and spacing
    // 8, the second ends at 448 and fits, while the third would end at 676 and starts a new row.
    int place(int width, bool move) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget *w : m_items) {
            const QSize s = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
            // An item at the start of a row stays there even if it is wider than the row, so no
            // empty row is made.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + m_spacing;
                line = 0;
            }
            if (move)
                w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_spacing;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    int m_spacing;
    QList<QWidget *> m_items;
};

// At most five dice are taken, whatever the length of the array; a missing or non-array "vals"
// gives an empty list, and fractions are cut off, so 3.9 counts as 3.
QList<int> diceValues(const QJsonObject &state)
{
    QList<int> values;
    for (const QJsonValue v : state.value(QStringLiteral("vals")).toArray())
        if (values.size() < 5)
            values.append(int(v.toDouble()));
    return values;
}

// One die face, spinning in from a full turn during its first 600 ms.
class DieFace final : public QWidget
{
public:
    // A rebuild makes new faces, so the spin starts from the roll's age instead of from zero: at
    // 150 ms it begins at 0.25 and runs for the remaining 450 ms. From 600 ms on there is no
    // animation and the face stands upright.
    DieFace(const QString &face, const QColor &colour, qint64 ageMs, QWidget *parent)
        : QWidget(parent), m_face(face), m_colour(colour)
    {
        setFixedSize(44, 48);
        if (ageMs < spinMs) {
            auto *spin = new QVariantAnimation(this);
            spin->setStartValue(double(ageMs) / spinMs);
            spin->setEndValue(1.0);
            spin->setDuration(int(spinMs - ageMs));
            connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_t = v.toDouble();
                update();
            });
            m_t = double(ageMs) / spinMs;
            spin->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        // 6.28 radians is close to a full turn, so at a quarter of the way the face still has
        // about 270 degrees to go, and at 1.0 the angle is zero.
        p.rotate((1.0 - m_t) * 6.28 * 180.0 / M_PI);
        QFont f = font();
        f.setPixelSize(40);
        p.setFont(f);
        p.setPen(m_colour);
        p.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter, m_face);
    }

private:
    static constexpr qint64 spinMs = 600;
    QString m_face;
    QColor m_colour;
    double m_t = 1.0;
};
} // namespace

// HexArgb gives #AARRGGBB, the order in which Qt style sheets read eight digits; the default
// success colour becomes #ff2e7d32.
QString gameCss(const QColor &colour) { return colour.name(QColor::HexArgb); }

// The opacity multiplies the alpha already there, so a colour at 0.5 faded by 0.3 ends at 0.15.
QColor gameFaded(QColor colour, double opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

// The success and gold members are not set from the palette and keep their defaults from the
// struct.
GameColours gameColours(const QPalette &palette)
{
    GameColours c;
    c.surface = paletteColour(palette, ThemeColourRole::Surface);
    c.primary = paletteColour(palette, ThemeColourRole::Primary);
    c.accent = paletteColour(palette, ThemeColourRole::Accent);
    c.textPrimary = paletteColour(palette, ThemeColourRole::TextPrimary);
    c.textSecondary = paletteColour(palette, ThemeColourRole::TextSecondary);
    c.error = paletteColour(palette, ThemeColourRole::Error);
    return c;
}

// ---- gallows

HangmanPainter::HangmanPainter(QWidget *parent) : QWidget(parent) { setFixedSize(90, 110); }

void HangmanPainter::setMisses(int misses)
{
    if (misses != m_misses) {
        m_misses = misses;
        update();
    }
}

void HangmanPainter::setColour(const QColor &colour)
{
    if (colour != m_colour) {
        m_colour = colour;
        update();
    }
}

// The strokes add up: with three misses the head, the body and one arm are drawn, and beyond six
// nothing more appears. At the fixed 90 by 110 size x is 58.5; the head spans 18 to 38 in height
// and so meets the rope above and the body below.
void HangmanPainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_colour, 3, Qt::SolidLine, Qt::RoundCap));
    const double w = width(), h = height(), x = 0.65 * w;
    p.drawLine(QPointF(8, h - 4), QPointF(w - 8, h - 4));
    p.drawLine(QPointF(20, h - 4), QPointF(20, 6));
    p.drawLine(QPointF(20, 6), QPointF(x, 6));
    p.drawLine(QPointF(x, 6), QPointF(x, 18));
    if (m_misses >= 1)
        p.drawEllipse(QPointF(x, 28), 10, 10);
    if (m_misses >= 2)
        p.drawLine(QPointF(x, 38), QPointF(x, 70));
    if (m_misses >= 3)
        p.drawLine(QPointF(x, 46), QPointF(x - 14, 60));
    if (m_misses >= 4)
        p.drawLine(QPointF(x, 46), QPointF(x + 14, 60));
    if (m_misses >= 5)
        p.drawLine(QPointF(x, 70), QPointF(x - 12, 92));
    if (m_misses >= 6)
        p.drawLine(QPointF(x, 70), QPointF(x + 12, 92));
}

// ---- texts

namespace {
// QJsonObject iterates in key order and the sort is stable, so players with equal points stay in
// name order: bob 2, ana 2 and zoe 3 come out as zoe, ana, bob. A score that is not a number
// counts as 0.
QList<std::pair<QString, int>> sortedScores(const QJsonObject &state)
{
    QList<std::pair<QString, int>> scores;
    const QJsonObject sc = state.value(QStringLiteral("sc")).toObject();
    for (auto it = sc.constBegin(); it != sc.constEnd(); ++it)
        scores.append({it.key(), int(it.value().toDouble())});
    std::stable_sort(scores.begin(), scores.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return scores;
}
} // namespace

QString triviaScoresText(const QJsonObject &state)
{
    const auto scores = sortedScores(state);
    QStringList parts;
    for (qsizetype i = 0; i < std::min<qsizetype>(5, scores.size()); ++i)
        parts << scores[i].first + u' ' + QString::number(scores[i].second);
    return QStringLiteral("🏆 ") + (parts.isEmpty() ? QStringLiteral("Aún sin puntos") : parts.join(QStringLiteral("  ·  ")));
}

QString triviaFinalText(const QJsonObject &state)
{
    const auto scores = sortedScores(state);
    if (scores.isEmpty())
        return QStringLiteral("🏁 Fin del Trivial: nadie ha puntuado");
    // The loop below stops at three, the length of this list, so the index stays in range.
    static const QStringList medals = {QStringLiteral("🥇"), QStringLiteral("🥈"), QStringLiteral("🥉")};
    QStringList parts;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, scores.size()); ++i)
        parts << QStringLiteral("%1 %2 (%3)").arg(medals[i], scores[i].first).arg(scores[i].second);
    return QStringLiteral("🏁 Fin del Trivial  ") + parts.join(QStringLiteral("   "));
}

// The presence of "res" marks a round as closed; until then the text depends on whether the viewer
// has answered. A closed round whose "w" is not a string is shown as having no winner.
QString triviaStatusText(const QJsonObject &state, bool answered)
{
    if (!state.contains(QStringLiteral("res")))
        return answered ? QStringLiteral("Respuesta enviada…") : QStringLiteral("Elige una respuesta (un intento)");
    const QJsonValue w = state.value(QStringLiteral("res")).toObject().value(QStringLiteral("w"));
    if (!w.isString())
        return QStringLiteral("⏰ Nadie acertó");
    return QStringLiteral("✅ ¡%1 acierta!").arg(w.toString());
}

// "dl" and the clock are both in milliseconds. Rounding up keeps the last second at 1 until the
// deadline itself: with 4001 ms left the result is 5, with 4000 it is 4. A passed or missing
// deadline gives 0.
int triviaSecondsLeft(const QJsonObject &state, qint64 nowMs)
{
    const double left = (state.value(QStringLiteral("dl")).toDouble() - double(nowMs)) / 1000.0;
    return std::clamp(int(std::ceil(left)), 0, 99);
}

// An ended game is tested for won, then stopped, and anything else in "res" reads as lost.
QString hangmanInfoText(const QJsonObject &state)
{
    const QString word = state.value(QStringLiteral("word")).toString();
    if (state.value(QStringLiteral("end")).toBool()) {
        const QString res = state.value(QStringLiteral("res")).toString();
        if (res == u"win") {
            const QJsonValue w = state.value(QStringLiteral("w"));
            return QStringLiteral("🎉 ¡Resuelto") + (w.isString() ? QStringLiteral(" por ") + w.toString() : QString())
                   + u'!';
        }
        if (res == u"stopped")
            return QStringLiteral("⏹️ ") + state.value(QStringLiteral("last")).toString(QStringLiteral("Partida terminada"))
                   + QStringLiteral(". La palabra era ") + word;
        return QStringLiteral("💀 ¡Ahorcado! La palabra era ") + word;
    }
    const int ml = state.value(QStringLiteral("ml")).toInt(6);
    // Keeping "l" between 0 and "ml" bounds the row of hearts: with "ml" 6, an "l" of 4 shows four
    // red and two black, and an "l" of 9 shows six red.
    const int l = std::clamp(state.value(QStringLiteral("l")).toInt(6), 0, ml);
    return QStringLiteral("❤️").repeated(l) + QStringLiteral("🖤").repeated(ml - l) + QStringLiteral("   ")
           + state.value(QStringLiteral("last")).toString();
}

QString diceFaces(const QJsonObject &state)
{
    static const QStringList faces = {QStringLiteral("⚀"), QStringLiteral("⚁"), QStringLiteral("⚂"),
                                      QStringLiteral("⚃"), QStringLiteral("⚄"), QStringLiteral("⚅")};
    QString out;
    // Values outside 1 to 6 are drawn as the nearest face, which keeps the index in the list: 0
    // shows as one and 9 as six.
    for (const int v : diceValues(state))
        out += faces.at(std::clamp(v - 1, 0, 5));
    return out;
}

QString diceSumText(const QJsonObject &state)
{
    const QList<int> values = diceValues(state);
    // A single die needs no sum, so the text stays empty; 3 and 4 give "= 7".
    if (values.size() < 2)
        return QString();
    int sum = 0;
    for (const int v : values)
        sum += v;
    return QStringLiteral("= ") + QString::number(sum);
}

// ---- bodies

QWidget *createTriviaView(GameSessionService &service, const QString &channel, const GameRecord &record,
                          const GameColours &colours, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("triviaView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QJsonObject &st = record.state;
    // Once the game is over and the state holds no question, the final ranking is the whole body.
    // A finished game that still has "q" goes on to the normal layout below.
    if (record.finished() && !st.contains(QStringLiteral("q"))) {
        auto *final = label(triviaFinalText(st), 14, colours.textPrimary, true, view);
        final->setWordWrap(true);
        column->addWidget(final);
        return view;
    }
    // The total is capped here and the round is capped by it in the header, so rounds 40 and round
    // 35 show as 30/30.
    const int rounds = std::min(30, st.value(QStringLiteral("rounds")).toInt());
    const QString q = st.value(QStringLiteral("q")).toString();
    // The question is the last argument filled in, so a "%1" inside its text is not taken for a
    // marker.
    auto *header = label(q.isEmpty() ? QStringLiteral("Preparando la siguiente pregunta…")
                                     : QStringLiteral("%1/%2  %3").arg(std::min(rounds, st.value(QStringLiteral("round")).toInt())).arg(rounds).arg(q),
                         14, colours.textPrimary, true, view);
    header->setWordWrap(true);
    column->addWidget(header);
    const bool revealed = st.contains(QStringLiteral("res"));
    // A revealed round has no countdown label, and tick() relies on that: when it finds none it
    // leaves the body alone.
    if (!q.isEmpty() && !revealed) {
        const int s = triviaSecondsLeft(st, service.clock().nowMs());
        auto *countdown = label(QStringLiteral("⏱ %1 s").arg(s), 12, s > 5 ? colours.textSecondary : colours.error, false, view);
        countdown->setObjectName(QStringLiteral("countdown"));
        // tick() finds the label by its object name and writes the same text format, so these have
        // to change together; "low" tells it that the warning colour is already on.
        countdown->setProperty("low", s <= 5);
        column->addWidget(countdown);
    }
    const bool answered = service.hasAnswered(record);
    const int correct = st.value(QStringLiteral("res")).toObject().value(QStringLiteral("c")).toInt(-1);
    auto *options = new WrapRow(8, view);
    const QJsonArray o = st.value(QStringLiteral("o")).toArray();
    static const QStringList letters = {QStringLiteral("A)  "), QStringLiteral("B)  "), QStringLiteral("C)  "), QStringLiteral("D)  ")};
    // There are four letters, so options past the fourth are dropped and the index stays within
    // the list.
    for (int i = 0; i < std::min<int>(4, int(o.size())); ++i) {
        auto *button = new QPushButton(options);
        const QString text = letters[i] + o.at(i).toString();
        // The text is cut at 200 pixels to fit the 220-wide button; the tooltip holds the full
        // answer.
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, 200));
        button->setToolTip(text);
        button->setFixedSize(220, 32);
        button->setEnabled(!revealed && !answered);
        if (revealed && i == correct)
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; }").arg(css(colours.success)));
        // The view is the connection's context, so the handler goes when the view does; the
        // service is held by reference and has to outlive it. The index counts from 0, so the
        // option marked B sends 1.
        QObject::connect(button, &QPushButton::clicked, view, [&service, channel, i] {
            service.sendAction(channel, {{QStringLiteral("a"), QStringLiteral("ans")}, {QStringLiteral("i"), i}});
        });
        options->add(button);
    }
    column->addWidget(options);
    auto *status = label(triviaStatusText(st, answered), 12, colours.textSecondary, false, view);
    status->setObjectName(QStringLiteral("status"));
    column->addWidget(status);
    column->addWidget(label(triviaScoresText(st), 12, colours.textSecondary, false, view));
    return view;
}

QWidget *createHangmanView(GameSessionService &service, const QString &channel, const GameRecord &record,
                           const GameColours &colours, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("hangmanView"));
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    const QJsonObject &st = record.state;
    auto *gallows = new HangmanPainter(view);
    gallows->setObjectName(QStringLiteral("gallows"));
    gallows->setColour(colours.textPrimary);
    // The strokes are the lives used up: 6 less 4 draws two. With both fields absent the defaults
    // cancel out and the gallows stay empty.
    gallows->setMisses(st.value(QStringLiteral("ml")).toInt(6) - st.value(QStringLiteral("l")).toInt(6));
    row->addWidget(gallows, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    row->addLayout(column, 1);
    QString word = st.value(QStringLiteral("word")).toString();
    // While "word" is empty, the line shows "m" in its place.
    if (word.isEmpty())
        word = st.value(QStringLiteral("m")).toString();
    QStringList chars;
    for (const QChar c : word)
        chars << QString(c);
    auto *wordLine = new QLabel(chars.join(u' '), view);
    wordLine->setObjectName(QStringLiteral("word"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(24);
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    wordLine->setFont(mono);
    wordLine->setStyleSheet(QStringLiteral("color: %1;").arg(
        css(st.value(QStringLiteral("res")).toString() == u"lose" ? colours.error : colours.textPrimary)));
    column->addWidget(wordLine);
    auto *info = label(hangmanInfoText(st), 12, colours.textSecondary, false, view);
    info->setObjectName(QStringLiteral("info"));
    info->setWordWrap(true);
    column->addWidget(info);
    if (!record.finished()) {
        auto *keys = new WrapRow(4, view);
        // The keys are upper case and a click sends the lower-case letter, so the received letters
        // are raised before comparing; otherwise a used "a" would leave the A key enabled.
        const QString hits = st.value(QStringLiteral("hits")).toString().toUpper();
        const QString misses = st.value(QStringLiteral("mi")).toString().toUpper();
        for (const QChar letter : QStringLiteral("ABCDEFGHIJKLMNÑOPQRSTUVWXYZ")) {
            auto *key = new QPushButton(QString(letter), keys);
            key->setObjectName(QStringLiteral("key_") + letter);
            key->setFixedSize(30, 30);
            const bool hit = hits.contains(letter), miss = misses.contains(letter);
            key->setEnabled(!hit && !miss);
            if (hit)
                key->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(css(colours.success)));
            else if (miss)
                key->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                       .arg(css(faded(colours.error, 0.3)), css(colours.textPrimary)));
            QObject::connect(key, &QPushButton::clicked, view, [&service, channel, letter] {
                service.sendAction(channel, {{QStringLiteral("a"), QStringLiteral("g")}, {QStringLiteral("c"), QString(letter.toLower())}});
            });
            keys->add(key);
        }
        column->addWidget(keys);
    }
    return view;
}

QWidget *createDiceView(const GameRecord &record, const GameColours &colours, Clock &clock, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("diceView"));
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString faces = diceFaces(record.state);
    // Time since the record arrived. The faces use it to pick up a spin in progress, for instance
    // when the panel is minimised and shown again.
    const qint64 age = clock.nowMs() - record.receivedAtMs;
    // The die signs U+2680 to U+2685 take one UTF-16 unit, so a QChar is a whole face; signs
    // outside the basic plane would be split here.
    for (const QChar face : faces)
        row->addWidget(new DieFace(QString(face), colours.textPrimary, age, view));
    row->addSpacing(8);
    auto *sum = label(diceSumText(record.state), 22, colours.textPrimary, true, view);
    sum->setObjectName(QStringLiteral("sum"));
    row->addWidget(sum);
    row->addStretch(1);
    return view;
}

// ---- panel

ActiveGamePanel::ActiveGamePanel(GameSessionService &service, QString channel, GameColours colours, QWidget *parent)
    : QWidget(parent), m_service(service), m_channel(std::move(channel)), m_colours(std::move(colours))
{
    setObjectName(QStringLiteral("activeGamePanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 8, 12, 10);
    m_column->setSpacing(6);
    connect(&m_service, &GameSessionService::changed, this, &ActiveGamePanel::rebuild);
    // The signal above covers changes in the service; the timer covers what time alone changes,
    // the countdown and the end of a dice roll's display.
    m_tick = m_service.clock().createTimer(this);
    connect(m_tick.get(), &ClockTimer::timeout, this, &ActiveGamePanel::tick);
    m_tick->start(tickMs);
    rebuild();
}

ActiveGamePanel::~ActiveGamePanel() = default;

// Does not call minimisedChanged: that callback reports clicks on the header button, so an owner
// restoring a remembered state is not notified of its own call.
void ActiveGamePanel::setMinimised(bool minimised)
{
    if (m_minimised == minimised)
        return;
    m_minimised = minimised;
    rebuild();
}

// Replaces the whole content instead of updating it, so buttons, texts and header follow the
// record together. With no record to show, the panel hides and clears its key, which keeps tick()
// from rebuilding while it stays empty.
void ActiveGamePanel::rebuild()
{
    // Deferred: the tap that caused this rebuild may come from inside the old content.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
        m_content = nullptr;
    }
    const std::optional<GameRecord> record = shownRecord();
    if (!record) {
        m_shownKey.clear();
        setVisible(false);
        return;
    }
    // Id and arrival time together identify what is drawn, so the same id with another arrival
    // time counts as new; tick() builds the same string to compare.
    m_shownKey = record->id + u':' + QString::number(record->receivedAtMs);
    m_content = new QWidget(this);
    // Opaque over the panel's fill, so a label's change repaints nothing behind the panel.
    m_content->setAutoFillBackground(true);
    QPalette fill = m_content->palette();
    fill.setColor(QPalette::Window, m_colours.surface);
    m_content->setPalette(fill);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    const QString title = record->kind == u"trivia" ? QStringLiteral("🧠 Trivial")
                          : record->kind == u"hang" ? QStringLiteral("🪢 Ahorcado")
                                                    : QStringLiteral("🎲 Dados");
    header->addWidget(label(title, 14, m_colours.textPrimary, true, m_content));
    // A kind that is neither trivia nor hangman is handled as dice here, as it is for the title,
    // the body and shownRecord().
    const bool dice = record->kind != u"trivia" && record->kind != u"hang";
    auto *host = label((dice ? QStringLiteral("tira ") : QStringLiteral("dirige ")) + record->host, 12,
                       m_colours.textSecondary, false, m_content);
    host->setObjectName(QStringLiteral("host"));
    // With its width hint ignored, a long host name does not widen the panel.
    host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(host, 1);
    if (m_service.isHosting(m_channel) && !record->finished()) {
        auto *stop = new QPushButton(QStringLiteral("Terminar"), m_content);
        stop->setObjectName(QStringLiteral("stop"));
        stop->setFlat(true);
        stop->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_colours.primary)));
        connect(stop, &QPushButton::clicked, this, [this] { m_service.stopHostedGame(m_channel); });
        header->addWidget(stop);
    }
    auto *minimise = new QToolButton(m_content);
    minimise->setObjectName(QStringLiteral("minimise"));
    minimise->setArrowType(m_minimised ? Qt::DownArrow : Qt::UpArrow);
    minimise->setToolTip(m_minimised ? QStringLiteral("Mostrar") : QStringLiteral("Minimizar"));
    minimise->setAutoRaise(true);
    connect(minimise, &QToolButton::clicked, this, [this] {
        m_minimised = !m_minimised;
        if (minimisedChanged)
            minimisedChanged(m_minimised);
        // Queued, since rebuild() hides and detaches the content this button sits in; the click
        // handling ends first.
        QMetaObject::invokeMethod(this, &ActiveGamePanel::rebuild, Qt::QueuedConnection);
    });
    header->addWidget(minimise);
    if (record->finished()) {
        auto *close = new QToolButton(m_content);
        close->setObjectName(QStringLiteral("close"));
        close->setText(QStringLiteral("✕"));
        close->setToolTip(QStringLiteral("Cerrar"));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] {
            // Queued as well, because dismissing may set off a rebuild while the button is still
            // handling its click.
            QMetaObject::invokeMethod(this, [this] { m_service.dismiss(m_channel); }, Qt::QueuedConnection);
        });
        header->addWidget(close);
    }
    column->addLayout(header);
    if (!m_minimised) {
        if (record->kind == u"trivia")
            column->addWidget(createTriviaView(m_service, m_channel, *record, m_colours, m_content));
        else if (record->kind == u"hang")
            column->addWidget(createHangmanView(m_service, m_channel, *record, m_colours, m_content));
        else
            column->addWidget(createDiceView(*record, m_colours, m_service.clock(), m_content));
    }
    m_column->addWidget(m_content);
    setVisible(true);
}

// Used by rebuild() and tick() alike; if they judged a record differently, an expired roll could
// trigger a rebuild at each tick. A roll received at 1000 is still shown at 11000 and gone at
// 11001, while trivia and hangman have no time limit here.
std::optional<GameRecord> ActiveGamePanel::shownRecord() const
{
    std::optional<GameRecord> record = m_service.visibleGame(m_channel);
    if (record && record->kind != u"trivia" && record->kind != u"hang"
        && m_service.clock().nowMs() - record->receivedAtMs > diceVisibleMs)
        record.reset();
    return record;
}

void ActiveGamePanel::tick()
{
    const std::optional<GameRecord> record = shownRecord();
    if (!record) {
        if (!m_shownKey.isEmpty())
            rebuild();
        return;
    }
    if (!m_content || m_shownKey != record->id + u':' + QString::number(record->receivedAtMs)) {
        rebuild();
        return;
    }
    auto *countdown = m_content->findChild<QLabel *>(QStringLiteral("countdown"));
    if (!countdown)
        return;
    const int s = triviaSecondsLeft(record->state, m_service.clock().nowMs());
    const QString text = QStringLiteral("⏱ %1 s").arg(s);
    if (countdown->text() == text)
        return;
    const bool wasLow = countdown->property("low").toBool();
    countdown->setText(text);
    // The colour changes once, on the way down; returning to the normal colour takes a rebuild.
    // The sheet is replaced whole, so the 12 px size is given again.
    if (s <= 5 && !wasLow) {
        countdown->setProperty("low", true);
        countdown->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; ").arg(css(m_colours.error)));
    }
}

void ActiveGamePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(faded(m_colours.accent, 0.5), 1));
    p.setBrush(m_colours.surface);
    // Half a pixel in on each side puts the 1-pixel pen on whole pixels and keeps the outline
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
