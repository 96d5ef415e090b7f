/*
 * Lets the user pick a gift, shows what it would cost and builds the marked text line that
 * describes it. The picker lays out the catalogue as tiles, follows the points tracker's balance
 * and reports a choice or a close through one callback; it neither sends nor charges. The confirm
 * dialog works from the balance it is given and answers by accept or reject, so the path from
 * choice to dialog to message is left to the caller.
 */
#include "games/Gifts.h"

#include "core/ui/OverlayHost.h"
#include "games/OnlinePoints.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// The list is built on first use and stays until the program ends, which lets findGift() hand out
// pointers into it. The order here is the order of the tiles, and names have to stay unique, since
// a lookup by name returns the first match.
const QList<Gift> &giftCatalogue()
{
    static const QList<Gift> gifts = {
        {1, QStringLiteral("Rosa"), QStringLiteral("🌹"), 50},          {2, QStringLiteral("Estrella"), QStringLiteral("⭐"), 75},
        {3, QStringLiteral("Cupcake"), QStringLiteral("🧁"), 100},      {4, QStringLiteral("Regalo"), QStringLiteral("🎁"), 120},
        {5, QStringLiteral("Diamante"), QStringLiteral("💎"), 250},     {6, QStringLiteral("Trofeo"), QStringLiteral("🏆"), 200},
        {7, QStringLiteral("Mate"), QStringLiteral("🧉"), 60},          {8, QStringLiteral("Varita Mágica"), QStringLiteral("✨"), 150},
        {9, QStringLiteral("Cohete"), QStringLiteral("🚀"), 300},       {10, QStringLiteral("Avión de papel"), QStringLiteral("🛩️"), 80},
        {11, QStringLiteral("Cámara"), QStringLiteral("📷"), 90},       {12, QStringLiteral("Campana"), QStringLiteral("🔔"), 65},
        {13, QStringLiteral("Paraguas"), QStringLiteral("☂️"), 55},     {14, QStringLiteral("Fuego"), QStringLiteral("🔥"), 350},
        {15, QStringLiteral("Corazón"), QStringLiteral("❤️"), 45},      {16, QStringLiteral("Música"), QStringLiteral("🎵"), 70},
        {17, QStringLiteral("Sonrisa"), QStringLiteral("😊"), 40},      {18, QStringLiteral("Bomba"), QStringLiteral("💣"), 400},
        {19, QStringLiteral("Mano"), QStringLiteral("✋"), 30},          {20, QStringLiteral("Globo"), QStringLiteral("🎈"), 50},
        {21, QStringLiteral("Cerveza"), QStringLiteral("🍺"), 95},      {22, QStringLiteral("Luna"), QStringLiteral("🌙"), 75},
        {23, QStringLiteral("Flor"), QStringLiteral("🌸"), 60},         {24, QStringLiteral("Gato"), QStringLiteral("🐱"), 105},
        {25, QStringLiteral("Perro"), QStringLiteral("🐶"), 105},       {26, QStringLiteral("Arcoíris"), QStringLiteral("🌈"), 115},
        {27, QStringLiteral("Brindis"), QStringLiteral("🥂"), 85},      {28, QStringLiteral("Pastel"), QStringLiteral("🍰"), 130},
        {29, QStringLiteral("Corona"), QStringLiteral("👑"), 180},      {30, QStringLiteral("Mariposa"), QStringLiteral("🦋"), 110},
        {31, QStringLiteral("Piojos"), QStringLiteral("🪲"), 10},       {32, QStringLiteral("Pincho"), QStringLiteral("🦔"), 350},
    };
    return gifts;
}

// Matches the name exactly, case and accents included: "Rosa" is found, "rosa" gives null. The
// pointer belongs to the catalogue and must not be deleted.
const Gift *findGift(const QString &name)
{
    for (const Gift &g : giftCatalogue())
        if (g.name == name)
            return &g;
    return nullptr;
}

// The fields stand in a fixed order between two zero-width spaces: a rose from ana to bob reads
// GIFT 🌹|Rosa|50|ana|bob. A reader of such lines depends on that order and on the invisible marks,
// so changing either changes the format.
QString giftMessageText(const Gift &gift, const QString &sender, const QString &recipient)
{
    const QChar zws(0x200B);
    return zws + QStringLiteral("GIFT ")
           + QStringList{gift.emoji, gift.name, QString::number(gift.price), sender, recipient.trimmed()}.join(u'|') + zws;
}

// Outer spaces are dropped, so "  ana " gives "ana", and a field holding nothing but spaces gives
// no recipient.
std::optional<QString> giftRecipient(const QString &typed)
{
    const QString nick = typed.trimmed();
    if (nick.isEmpty())
        return std::nullopt;
    return nick;
}

namespace {
QString css(const QColor &c) { return gameCss(c); }
QColor faded(QColor c, double o) { return gameFaded(c, o); }
} // namespace

GiftPickerPanel::GiftPickerPanel(Chosen chosen, GameColours colours, OnlinePointsTracker &points,
                                 const QString &recipient, QWidget *parent)
    : QWidget(parent), m_chosen(std::move(chosen)), m_colours(std::move(colours)), m_points(points)
{
    setObjectName(QStringLiteral("giftPickerPanel"));
    // A QWidget subclass without its own painting needs this attribute to show a style sheet
    // background.
    setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name, so the fill and top border stay off the labels and
    // buttons inside.
    setStyleSheet(QStringLiteral("#giftPickerPanel { background: %1; border-top: 1px solid %2; }")
                      .arg(css(m_colours.surface), css(faded(m_colours.textSecondary, 0.3))));
    setFixedHeight(panelHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("🎁"), this);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(m_colours.primary)));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Enviar regalo"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(css(m_colours.textPrimary)));
    header->addWidget(title);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("balance"));
    m_badge->setStyleSheet(QStringLiteral("color: #3a2a00; background: %1; border-radius: 8px; padding: 1px 8px; font-size: 11px; font-weight: 600;")
                               .arg(css(m_colours.gold)));
    header->addWidget(m_badge);
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    // Closing uses the same callback as a choice, with a default Gift and a null recipient, so the
    // receiver has to tell the two apart.
    connect(close, &QToolButton::clicked, this, [this] { m_chosen(Gift{}, QString()); });
    header->addWidget(close);
    column->addLayout(header);
    m_field = new QLineEdit(recipient, this);
    m_field->setPlaceholderText(QStringLiteral("Enviar a (nick)"));
    m_field->addAction(QIcon::fromTheme(QStringLiteral("user-identity")), QLineEdit::LeadingPosition);
    column->addWidget(m_field);
    m_grid = new QGridLayout;
    m_grid->setSpacing(6);
    auto *holder = new QWidget(this);
    holder->setLayout(m_grid);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(holder);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(scroll, 1);
    // A new balance changes the badge and which tiles look affordable. Badge and grid have to
    // exist before the first rebuild below.
    connect(&m_points, &OnlinePointsTracker::changed, this, &GiftPickerPanel::rebuildTiles);
    rebuildTiles();
}

// Throws the tiles away and makes them again for the current balance; the recipient field lies
// outside the grid, so typed text survives.
void GiftPickerPanel::rebuildTiles()
{
    const int balance = m_points.points();
    m_badge->setText(QStringLiteral("♦ %1 GP").arg(balance));
    // A layout item does not own its widget, so both are deleted; deleting the item alone would
    // leave the old tile on the holder.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Gift> &gifts = giftCatalogue();
    for (int i = 0; i < gifts.size(); ++i) {
        const Gift &gift = gifts[i];
        // A price equal to the balance counts as affordable, as in choose() and the confirm
        // dialog: with 50 GP the rose at 50 is available and the umbrella at 55 is dimmed.
        const bool affordable = balance >= gift.price;
        auto *tile = new QPushButton;
        tile->setObjectName(QStringLiteral("gift_%1").arg(gift.id));
        tile->setMinimumSize(72, 84);
        tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 10px; }")
                                .arg(css(affordable ? m_colours.surface.darker(105) : faded(m_colours.surface.darker(105), 0.5))));
        auto *col = new QVBoxLayout(tile);
        col->setContentsMargins(2, 4, 2, 4);
        col->setSpacing(1);
        auto *emoji = new QLabel(gift.emoji, tile);
        emoji->setAlignment(Qt::AlignCenter);
        emoji->setStyleSheet(QStringLiteral("font-size: 28px; %1").arg(affordable ? QString() : QStringLiteral("color: grey;")));
        auto *name = new QLabel(tile);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(m_colours.textPrimary)));
        name->setText(name->fontMetrics().elidedText(gift.name, Qt::ElideRight, 68));
        auto *price = new QLabel(QStringLiteral("♦ %1").arg(gift.price), tile);
        price->setAlignment(Qt::AlignCenter);
        price->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: 600;")
                                 .arg(affordable ? css(m_colours.gold.darker(130)) : QStringLiteral("grey")));
        // The labels cover the button, so they pass the mouse on and presses and hovering land on
        // the tile.
        for (QLabel *l : {emoji, name, price}) {
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            col->addWidget(l);
        }
        // Just the emoji is disabled. The tile stays clickable, so that choose() can say what the
        // gift costs and what the user has.
        if (!affordable)
            emoji->setEnabled(false);
        connect(tile, &QPushButton::clicked, this, [this, gift] { choose(gift); });
        // Four to a row: the sixth gift, index 5, lands in row 1, column 1, and 32 gifts fill
        // eight rows.
        m_grid->addWidget(tile, i / 4, i % 4);
    }
}

// The balance is read again at the click and decides here, whatever the tile looked like. With 40
// GP a rose at 50 is refused and the callback is not called; without an overlay host the refusal
// is silent.
void GiftPickerPanel::choose(const Gift &gift)
{
    const int balance = m_points.points();
    if (balance < gift.price) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnackBar(QStringLiteral("Necesitas %1 GP para %2 (tienes %3 GP)").arg(gift.price).arg(gift.name).arg(balance),
                               SnackBar::Kind::Info, 2000);
        return;
    }
    // The points are not touched here. An empty field goes through as an empty string, so checking
    // it is left to the receiver; giftRecipient() offers such a check.
    m_chosen(gift, m_field->text().trimmed());
}

// The balance is a snapshot from the moment the dialog is made; the figures do not follow the
// tracker while it is open.
GiftConfirmDialog::GiftConfirmDialog(const Gift &gift, const QString &recipient, int balance, const GameColours &colours,
                                     QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("giftConfirmDialog"));
    setWindowTitle(QStringLiteral("Enviar ") + gift.name);
    setStyleSheet(QStringLiteral("#giftConfirmDialog { background: %1; }").arg(css(colours.surface)));
    auto *column = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *emoji = new QLabel(gift.emoji, this);
    emoji->setStyleSheet(QStringLiteral("font-size: 28px;"));
    titleRow->addWidget(emoji);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Enviar ") + gift.name, this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(colours.textPrimary)));
    auto *to = new QLabel(QStringLiteral("a ") + recipient, this);
    to->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(colours.textSecondary)));
    texts->addWidget(title);
    texts->addWidget(to);
    titleRow->addLayout(texts, 1);
    column->addLayout(titleRow);
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("costBox"));
    box->setStyleSheet(QStringLiteral("#costBox { background: %1; border-radius: 8px; }").arg(css(faded(colours.textSecondary, 0.12))));
    auto *grid = new QGridLayout(box);
    auto *costLabel = new QLabel(QStringLiteral("Coste:"), box);
    auto *leftLabel = new QLabel(QStringLiteral("Te quedarán:"), box);
    for (QLabel *l : {costLabel, leftLabel})
        l->setStyleSheet(QStringLiteral("color: %1;").arg(css(colours.textPrimary)));
    auto *cost = new QLabel(QStringLiteral("♦ %1").arg(gift.price), box);
    cost->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(colours.gold.darker(120))));
    // With 250 GP and a gift of 120, 130 remain and sending is possible. With 100 GP the result is
    // -20, shown in the error colour with the send button off. Exactly 0 still allows sending.
    const int remaining = balance - gift.price;
    m_remaining = new QLabel(QStringLiteral("♦ %1 GP").arg(remaining), box);
    m_remaining->setObjectName(QStringLiteral("remaining"));
    // The colour is kept as a property too, so remainingColour() can return it without taking the
    // style sheet text apart.
    m_remaining->setProperty("colour", remaining >= 0 ? colours.success : colours.error);
    m_remaining->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(remaining >= 0 ? colours.success : colours.error)));
    grid->addWidget(costLabel, 0, 0);
    grid->addWidget(cost, 0, 1, Qt::AlignRight);
    grid->addWidget(leftLabel, 1, 0);
    grid->addWidget(m_remaining, 1, 1, Qt::AlignRight);
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_send = new QPushButton(QStringLiteral("Enviar regalo"), this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setDefault(true);
    m_send->setEnabled(remaining >= 0);
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(m_send);
    column->addLayout(buttons);
}

QString GiftConfirmDialog::remainingText() const { return m_remaining->text(); }
QColor GiftConfirmDialog::remainingColour() const { return m_remaining->property("colour").value<QColor>(); }
bool GiftConfirmDialog::canSend() const { return m_send->isEnabled(); }
