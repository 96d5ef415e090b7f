/*
 * Builds the two modal windows of a WHOIS lookup: a small card with a busy bar while the answer is
 * awaited, and the dialog that shows the answer. The answer dialog is laid out in one pass in its
 * constructor, and most sections appear only if the record has something for them. Two local
 * lambdas create the titles and rows and store the same texts in m_sections and m_rows, which the
 * getters return. The helpers at the top turn theme colours into style-sheet text and wrap the
 * channel badges over several lines.
 */
#include "users/WhoisDialog.h"

#include "core/Log.h"
#include "users/WhoisFormat.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Writes the colour alpha first, the eight-digit order Qt style sheets expect: 0xFF2196F3 becomes
// "#ff2196f3".
QString css(Argb c)
{
    return QColor::fromRgba(c).name(QColor::HexArgb);
}

QString withAlpha(Argb c, double alpha)
{
    QColor q = QColor::fromRgba(c);
    q.setAlphaF(alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(alpha);
}

// A wrapping row of small badges.
class BadgeFlow final : public QWidget
{
public:
    BadgeFlow(const QStringList &texts, const QString &style, QWidget *parent) : QWidget(parent)
    {
        for (const QString &t : texts) {
            // The flow is the parent of each label, so Qt deletes them with it and m_items only
            // points at them.
            auto *label = new QLabel(t, this);
            label->setStyleSheet(style);
            label->adjustSize();
            m_items.append(label);
        }
    }
    // Makes the surrounding layout ask heightForWidth, so a narrower dialog gives the badges the
    // extra lines they need.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The 300 is only a width to measure a hint with; the real line breaks are set in resizeEvent.
    QSize sizeHint() const override { return QSize(300, place(300, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and moves with the same walk, so the height promised to the layout matches the
    // lines drawn. With width 200 and badges 90, 80 and 60 wide, all 20 high, the second starts at
    // 98 and ends at 178, which fits. The third would run from 186 to 246, so it wraps to y 28,
    // and the result is 48. Without badges the result is 0.
    int place(int width, bool move) const
    {
        int x = 0, y = 0, line = 0;
        for (QLabel *l : m_items) {
            const QSize s = l->sizeHint();
            // The test on x keeps the first badge of a line where it is. A badge wider than the
            // whole row would otherwise wrap from an empty line and leave a gap above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 8;
                line = 0;
            }
            if (move)
                l->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 8;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QLabel *> m_items;
};

} // namespace

WhoisProgressDialog::WhoisProgressDialog(const QString &nick, const AppTheme &theme, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("whoisProgress"));
    setModal(true);
    auto *card = new QFrame(this);
    card->setFixedWidth(360);
    card->setObjectName(QStringLiteral("whoisProgressCard"));
    card->setStyleSheet(QStringLiteral("#whoisProgressCard{background:%1;border-radius:12px;}").arg(css(theme.surface)));
    auto *row = new QHBoxLayout(card);
    auto *spinner = new QProgressBar(card);
    // Equal minimum and maximum turn the bar into a busy indicator, as there is no progress to
    // measure.
    spinner->setRange(0, 0);
    spinner->setFixedSize(22, 22);
    spinner->setTextVisible(false);
    m_text = new QLabel(QStringLiteral("Consultando WHOIS de ") + nick + QStringLiteral("..."), card);
    m_text->setStyleSheet(QStringLiteral("font-weight:600;color:%1;").arg(css(theme.textPrimary)));
    row->addWidget(spinner);
    row->addWidget(m_text, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

QString WhoisProgressDialog::text() const
{
    return m_text->text();
}

WhoisDialog::WhoisDialog(const IrcUserInfo &record, const Options &options, const AppTheme &theme, QWidget *parent)
    : QDialog(parent)
{
    Log::info(u"WHOIS", QStringLiteral("🔍 [WHOIS DIALOG] Construyendo diálogo para: ") + record.nick);
    setObjectName(QStringLiteral("whoisDialog"));
    setWindowTitle(record.nick);
    setModal(true);
    // Caps the window however long the record is; what does not fit scrolls inside the body.
    setMaximumSize(600, 700);
    resize(520, 600);
    // Set on the dialog, these rules reach its children as well. Labels are transparent so that
    // the header tint and the card colours show through, and a label's own sheet can still
    // override the text colour.
    setStyleSheet(QStringLiteral("QDialog, #whoisBody{background:%1;} QScrollArea{background:transparent;border:none;}"
                                 " QLabel{color:%2;background:transparent;}")
                      .arg(css(theme.surface), css(theme.textPrimary)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Header
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("whoisHeader"));
    header->setStyleSheet(QStringLiteral("#whoisHeader{background:%1;}").arg(withAlpha(theme.primary, 0.1)));
    auto *hrow = new QHBoxLayout(header);
    auto *iconBox = new QLabel(options.isRobot ? QStringLiteral("🤖") : QStringLiteral("👤"), header);
    iconBox->setFixedSize(44, 44);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;font-size:22px;")
                               .arg(options.isRobot ? QStringLiteral("#FF9800") : css(theme.primary)));
    hrow->addWidget(iconBox);
    auto *names = new QVBoxLayout;
    auto *nick = new QLabel(record.nick + (options.isRobot ? QStringLiteral(" 🤖") : QString()), header);
    nick->setObjectName(QStringLiteral("whoisNick"));
    nick->setStyleSheet(QStringLiteral("font-size:20px;font-weight:bold;"));
    names->addWidget(nick);
    // A name that is present but empty is skipped too, or a blank line would sit under the nick.
    if (record.realName && !record.realName->isEmpty()) {
        auto *real = new QLabel(*record.realName, header);
        real->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(css(theme.textSecondary)));
        names->addWidget(real);
    }
    hrow->addLayout(names, 1);
    auto *close = new QToolButton(header);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    hrow->addWidget(close, 0, Qt::AlignTop);
    outer->addWidget(header);

    // Body
    auto *scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, which long values and channel badges need
    // in order to wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("whoisBody"));
    auto *col = new QVBoxLayout(body);
    col->setSpacing(6);
    // Opens a section. The gap goes in only if another title came before, so the test must run
    // before this title is stored.
    auto section = [&](const QString &title) {
        if (!m_sections.isEmpty())
            col->addSpacing(20);
        m_sections.append(title);
        auto *t = new QLabel(title, body);
        t->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;"));
        col->addWidget(t);
    };
    // Adds one line under the section opened last, and stores it as "label: value" without the
    // icon. With no colour given, the value takes the dialog's text colour.
    auto row = [&](const QString &icon, const QString &label, const QString &value, const QString &colour = {}) {
        m_rows.append(label + QStringLiteral(": ") + value);
        auto *line = new QHBoxLayout;
        auto *i = new QLabel(icon, body);
        i->setFixedWidth(22);
        auto *l = new QLabel(label + u':', body);
        l->setFixedWidth(140);
        auto *v = new QLabel(value, body);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setStyleSheet(QStringLiteral("font-size:13px;") + (colour.isEmpty() ? QString() : QStringLiteral("color:") + colour + u';'));
        line->addWidget(i);
        line->addWidget(l);
        line->addWidget(v, 1);
        col->addLayout(line);
    };

    // This title is shown even if neither of the rows below applies.
    section(QStringLiteral("Información de conexión"));
    // One known half is enough for the row, and the other reads "N/A": user "ana" without a host
    // gives "ana@N/A".
    if (record.user || record.host)
        row(QStringLiteral("👤"), QStringLiteral("Usuario"),
            record.user.value_or(QStringLiteral("N/A")) + u'@' + record.host.value_or(QStringLiteral("N/A")));
    // Only a secure connection is mentioned; for others the row is left out and nothing is said
    // about them.
    if (record.isSecure)
        row(QStringLiteral("🔒"), QStringLiteral("Conexión"), QStringLiteral("Segura (SSL/TLS)"), QStringLiteral("#4CAF50"));
    if (record.server || record.serverInfo) {
        section(QStringLiteral("Servidor"));
        if (record.server)
            row(QStringLiteral("🖥"), QStringLiteral("Servidor"), *record.server);
        if (record.serverInfo)
            row(QStringLiteral("ℹ"), QStringLiteral("Información"), *record.serverInfo);
    }
    if (record.idleSeconds || record.signOn || record.isAway) {
        section(QStringLiteral("Estado y actividad"));
        if (record.isAway)
            row(QStringLiteral("🚫"), QStringLiteral("Estado"), QStringLiteral("Ausente"), QStringLiteral("#FF9800"));
        if (record.awayMessage)
            row(QStringLiteral("💬"), QStringLiteral("Mensaje ausente"), *record.awayMessage);
        // Idle time needs both a figure in the record and the caller's showIdle.
        if (record.idleSeconds && options.showIdle)
            row(QStringLiteral("⏱"), QStringLiteral("Tiempo inactivo"), formatWhoisIdle(*record.idleSeconds));
        // An unset `now` is an invalid QDateTime, so the current time is read. A caller that sets
        // it fixes the day "Hoy" and "Ayer" are counted from.
        if (record.signOn)
            row(QStringLiteral("🕒"), QStringLiteral("Conectado desde"),
                formatWhoisSignon(*record.signOn, options.now.isValid() ? options.now : QDateTime::currentDateTime()));
    }
    if (options.isOfficialBot) {
        // The card adds nothing to m_rows, so this flag is how showsOfficialCard knows about it.
        m_official = true;
        col->addSpacing(20);
        auto *card = new QFrame(body);
        card->setObjectName(QStringLiteral("officialBotCard"));
        // The id selector keeps the border and background on the card; a rule without a selector
        // would also apply to the labels inside.
        card->setStyleSheet(QStringLiteral("#officialBotCard{background:rgba(255,215,0,0.12);border:1px solid rgba(255,215,0,0.5);border-radius:10px;}"));
        auto *l = new QHBoxLayout(card);
        auto *e = new QLabel(QStringLiteral("🤖"), card);
        e->setStyleSheet(QStringLiteral("font-size:28px;border:none;"));
        auto *texts = new QVBoxLayout;
        auto *a = new QLabel(QStringLiteral("Robot Oficial del Canal Parlavox"), card);
        a->setStyleSheet(QStringLiteral("color:#FFB300;font-size:16px;font-weight:bold;border:none;"));
        auto *b = new QLabel(QStringLiteral("Bot oficial de la red Parlavox que gestiona el canal #parlavox"), card);
        b->setWordWrap(true);
        b->setStyleSheet(QStringLiteral("font-size:13px;border:none;color:%1;").arg(css(theme.textSecondary)));
        texts->addWidget(a);
        texts->addWidget(b);
        l->addWidget(e);
        l->addLayout(texts, 1);
        col->addWidget(card);
    }
    if (record.isOperator) {
        col->addSpacing(20);
        auto *card = new QFrame(body);
        card->setObjectName(QStringLiteral("operatorCard"));
        card->setStyleSheet(QStringLiteral("#operatorCard{background:rgba(255,152,0,0.12);border:1px solid rgba(255,152,0,0.5);border-radius:10px;}"));
        auto *l = new QVBoxLayout(card);
        auto *a = new QLabel(QStringLiteral("🛡 Staff / Operador IRC"), card);
        a->setStyleSheet(QStringLiteral("color:#FF9800;font-size:16px;font-weight:bold;border:none;"));
        l->addWidget(a);
        // The operator card does not go through the row lambda, so its text is stored by hand,
        // without the shield.
        m_rows.append(QStringLiteral("Staff / Operador IRC"));
        if (record.operatorText && !record.operatorText->isEmpty()) {
            auto *b = new QLabel(*record.operatorText, card);
            b->setWordWrap(true);
            b->setStyleSheet(QStringLiteral("font-size:14px;border:none;"));
            l->addWidget(b);
        }
        col->addWidget(card);
    }
    if (!record.channels.isEmpty()) {
        section(QStringLiteral("Canales (") + QString::number(record.channels.size()) + u')');
        // Fill and border are the primary colour at 10% and 30%, so the badges follow the theme.
        col->addWidget(new BadgeFlow(record.channels,
                                     QStringLiteral("font-size:12px;color:%1;background:%2;border:1px solid %3;border-radius:6px;padding:2px 6px;")
                                         .arg(css(theme.primary), withAlpha(theme.primary, 0.1), withAlpha(theme.primary, 0.3)),
                                     body));
    }
    // Takes up the spare height, so a short answer stays at the top instead of spreading out.
    col->addStretch(1);
    // Comes after the body has its layout, as QScrollArea requires; the scroll area then owns the
    // body.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 6, 12, 12);
    footer->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Cerrar"), this);
    done->setFlat(true);
    // Both buttons close the dialog but with different results: Accepted here, Rejected for the
    // cross in the header.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    outer->addLayout(footer);
}
