/*
 * Turns the nick service's chat answers into cards and hands them to the message list. The text,
 * stripped of formatting and lower-cased, is matched against Spanish phrases to give a kind, and
 * the kind picks the card's colour, title, body and button. For the list the cards are off-screen
 * widgets: height(), paint() and tap() all fetch them from one cache with the same key, so what is
 * measured, drawn and hit has the same layout. A tap runs the functions held in
 * NickServiceCardActions, so those must be filled in before the buttons do anything.
 */
#include "screens/login/NickServiceCard.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/IrcText.h"
#include "core/ui/Labels.h"
#include "screens/chat/messagelist/MessageListLayout.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "store/MessagesNotifier.h"

#include <QAbstractButton>
#include <QCache>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// The phrases in this file are written in lower case and matched against this form, so a new
// phrase must be lower case too.
QString plainLower(const QString &text) { return stripIrcFormatting(text).toLower(); }

bool hasWordNo(const QString &t)
{
    // With Unicode properties an accented letter is part of a word: "noé" and "notice" do not
    // match, "no, gracias" does.
    static const QRegularExpression no(QStringLiteral("\\bno\\b"), QRegularExpression::UseUnicodePropertiesOption);
    return no.match(t).hasMatch();
}

bool saysNegative(const QString &t)
{
    // Takes "no registrado", "no está registrado" and "no esta registrado". The leading \b keeps a
    // word that merely ends in "no" out, as in "uno registrado".
    static const QRegularExpression negative(QStringLiteral("\\bno (está |esta )?registrado"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    return negative.match(t).hasMatch();
}

bool isServiceSender(const QString &nick, const QString &serviceNick)
{
    // The fixed name is accepted besides the configured one, both without regard to case.
    return nick.compare(serviceNick, Qt::CaseInsensitive) == 0 || nick.compare(u"NickServ", Qt::CaseInsensitive) == 0;
}

bool isRegistrationNotice(const ChatMessage &m, const QString &serviceNick, const std::optional<QString> &ownNick)
{
    if (m.isSystem || !isServiceSender(m.nick, serviceNick))
        return false;
    // Checked after the sender test, so it matters when the user's own nick equals the configured
    // service nick or "NickServ".
    if (ownNick && m.nick.compare(*ownNick, Qt::CaseInsensitive) == 0)
        return false;
    // The list's own word test, on the text without its formatting.
    ChatMessage probe = m;
    // The sender has already been accepted above, so the copy carries one fixed name into the
    // list's test, whatever nick the service is configured with. The message itself is left
    // untouched.
    probe.nick = QStringLiteral("nickserv");
    probe.message = stripIrcFormatting(m.message);
    return isNickRegistrationNotice(probe);
}

bool saysNotRegisteredPhrase(const QString &lower)
{
    // Narrower than saysNegative(): a bare "no registrado" does not count here, so such a line is
    // not held back as a repeat. Expects text that went through plainLower().
    return lower.contains(QStringLiteral("no está registrado")) || lower.contains(QStringLiteral("no esta registrado"));
}

QColor kindColour(NickServiceReplyKind kind)
{
    switch (kind) {
    case NickServiceReplyKind::protectedNick: return QColor::fromRgba(0xFF2196F3);
    case NickServiceReplyKind::registeredNow: return QColor::fromRgba(0xFF4CAF50);
    case NickServiceReplyKind::accountToConfirm: return QColor::fromRgba(0xFFFF9800);
    case NickServiceReplyKind::emailUnconfirmed: return QColor::fromRgba(0xFFFFC107);
    case NickServiceReplyKind::notRegistered: return QColor::fromRgba(0xFFFF9800);
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when a new kind has no colour.
    return Qt::gray;
}

QString rgba(QColor c, double alpha)
{
    // Gives style sheet text; the colour's own alpha is ignored. For 0xFF2196F3 and 0.14 it yields
    // "rgba(33,150,243,0.14)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

NickServiceReplyKind classifyNickServiceReply(const QString &text)
{
    const QString t = plainLower(text);
    const bool negative = saysNegative(t);
    const bool wordNo = hasWordNo(t);
    // A stray "no" only blocks the "protegido" test. "Este nick está registrado. Si no es tuyo,
    // elige otro." holds the word "no", but saysNegative() finds no denial of "registrado", so it
    // is still protectedNick.
    const bool isProtected = !negative
                          && (t.contains(QStringLiteral("está registrado")) || t.contains(QStringLiteral("esta registrado"))
                              || (t.contains(QStringLiteral("protegido")) && !wordNo));
    // The looser success test, tried on text that is not protected. "Tu nick ha sido registrado"
    // lands here: it has "registrado" and "nick" but not "está registrado". "Tu nick no está
    // registrado" fails both tests through `negative` and falls to the end.
    const bool registeredNow = !negative && !isProtected && t.contains(QStringLiteral("registrado")) && !wordNo
                            && (t.contains(QStringLiteral("nick")) || t.contains(QStringLiteral("registrado.")));
    const bool emailPending = t.contains(QStringLiteral("email no está confirmada"))
                           || t.contains(QStringLiteral("email no esta confirmada"))
                           || t.contains(QStringLiteral("instrucciones que se enviaron"))
                           || t.contains(QStringLiteral("confirmarla"));
    const bool expiry = t.contains(QStringLiteral("expirará")) || t.contains(QStringLiteral("expirar"));
    // The order decides when several tests hold. A text with both "confirmarla" and "expirará"
    // becomes accountToConfirm, because expiry is asked before the pending e-mail.
    if (isProtected)
        return NickServiceReplyKind::protectedNick;
    if (registeredNow)
        return NickServiceReplyKind::registeredNow;
    if (expiry)
        return NickServiceReplyKind::accountToConfirm;
    if (emailPending)
        return NickServiceReplyKind::emailUnconfirmed;
    return NickServiceReplyKind::notRegistered;
}

bool nickServiceReplyDeservesCard(const QString &text)
{
    // notRegistered is also the fallback for unrelated text, so that kind needs "registr" in the
    // text as proof. "Contraseña incorrecta" is classed notRegistered, lacks it, and gets no card.
    return classifyNickServiceReply(text) != NickServiceReplyKind::notRegistered
        || plainLower(text).contains(QStringLiteral("registr"));
}

bool usesNickServiceCard(const ChatMessage &message, const QList<ChatMessage> &allMessages, const QString &nickServiceNick,
                         const std::optional<QString> &ownNick)
{
    if (!isRegistrationNotice(message, nickServiceNick, ownNick) || !nickServiceReplyDeservesCard(message.message))
        return false;
    // Only the "no está registrado" phrase is checked for repeats; other card-worthy answers pass
    // however often they come.
    if (!saysNotRegisteredPhrase(plainLower(message.message)))
        return true;
    // A "no está registrado" repeated within 10 s is drawn once.
    const qint64 at = message.timestamp.toMSecsSinceEpoch();
    // The whole list is scanned because no order of timestamps is assumed.
    for (const ChatMessage &m : allMessages) {
        const qint64 t = m.timestamp.toMSecsSinceEpoch();
        // Both bounds are strict. With `at` = 20000 ms, a notice at 10001 to 19999 suppresses this
        // one and one at 10000 does not; t < at also keeps the message from suppressing itself.
        // Earlier notices count even when they got no card: of three at 0, 6 and 12 s only the
        // first is a card, since the third is 6 s after the second.
        if (t > at - 10'000 && t < at && isRegistrationNotice(m, nickServiceNick, ownNick)
            && saysNotRegisteredPhrase(plainLower(m.message)))
            return false;
    }
    return true;
}

NickServiceCardActions &nickServiceCardActionsProvider(AppContainer &container)
{
    // Starts with both functions empty. The install fills this object and tap() reads it, so the
    // two must use the same container.
    return container.provide<NickServiceCardActions>("nickServiceCardActions",
                                                     [] { return std::make_unique<NickServiceCardActions>(); });
}

// ---- card ------------------------------------------------------------------------------------

NickServiceCard::NickServiceCard(const ChatMessage &message, const AppTheme &theme, QWidget *parent)
    : QFrame(parent), m_kind(classifyNickServiceReply(message.message))
{
    setObjectName(QStringLiteral("nickServiceCard"));
    setAttribute(Qt::WA_StyledBackground);
    const QColor primary = toQColor(theme.primary);
    const QColor secondary = toQColor(theme.secondary);
    const QColor surface = toQColor(theme.surface);
    const QColor textPrimary = toQColor(theme.textPrimary);
    const QColor textSecondary = toQColor(theme.textSecondary);
    const QColor colour = kindColour(m_kind);
    // The "#nickServiceCard" selector keeps the border and gradient on the card itself, while the
    // QLabel rule reaches the labels inside and gives them a clear background over the gradient.
    setStyleSheet(QStringLiteral("#nickServiceCard{border:2px solid %1;border-radius:14px;"
                                 "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %2,stop:1 %3);}"
                                 "QLabel{background:transparent;color:%4;}")
                      .arg(rgba(primary, 0.5), rgba(primary, 0.10), rgba(secondary, 0.10), textPrimary.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *info = new QLabel(QStringLiteral("ℹ"), this);
    info->setAlignment(Qt::AlignCenter);
    info->setFixedSize(34, 34);
    info->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:9px;font-size:18px;font-weight:bold;}")
                            .arg(rgba(primary, 0.18), primary.name()));
    header->addWidget(info, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(1);
    auto *nickRow = new QHBoxLayout;
    // Whatever the service writes stays text.
    nickRow->addWidget(
        textLabel(message.nick, this, {.wrap = true, .sheet = QStringLiteral("QLabel{color:%1;font-weight:bold;}").arg(primary.name())}));
    nickRow->addStretch(1);
    nickRow->addWidget(textLabel(message.timestamp.toLocalTime().toString(QStringLiteral("HH:mm")), this,
                                 {.name = "nickCardTime",
                                  .sheet = QStringLiteral("QLabel{color:%1;font-size:11px;}").arg(textSecondary.name())}));
    who->addLayout(nickRow);
    who->addWidget(textLabel(QStringLiteral("Registro de Nick"), this,
                             {.wrap = true, .sheet = QStringLiteral("QLabel{color:%1;font-size:11px;}").arg(textSecondary.name())}));
    header->addLayout(who, 1);
    layout->addLayout(header);

    QString icon, title;
    switch (m_kind) {
    case NickServiceReplyKind::protectedNick: icon = QStringLiteral("🔒"); title = QStringLiteral("Este nick está registrado y protegido"); break;
    case NickServiceReplyKind::registeredNow: icon = QStringLiteral("✅"); title = QStringLiteral("Nick registrado con éxito"); break;
    case NickServiceReplyKind::accountToConfirm: icon = QStringLiteral("⏲"); title = QStringLiteral("Cuenta por confirmar"); break;
    case NickServiceReplyKind::emailUnconfirmed: icon = QStringLiteral("📧"); title = QStringLiteral("Email no confirmado"); break;
    case NickServiceReplyKind::notRegistered: icon = QStringLiteral("⚠"); title = QStringLiteral("Tu Nick no está registrado"); break;
    }
    // notRegistered is drawn on the theme's plain surface with the normal text colour; the other
    // kinds get a box tinted with their own colour and a slightly darker title.
    const bool onSurface = m_kind == NickServiceReplyKind::notRegistered;
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("nickCardBody"));
    box->setStyleSheet(QStringLiteral("#nickCardBody{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(onSurface ? surface.name() : rgba(colour, 0.14), rgba(colour, 0.45)));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(textLabel(icon, box, {.sheet = QStringLiteral("QLabel{color:%1;font-size:18px;}").arg(colour.name())}), 0,
                        Qt::AlignTop);
    titleRow->addWidget(textLabel(title, box,
                                  {.wrap = true,
                                   .name = "nickCardTitle",
                                   .sheet = QStringLiteral("QLabel{color:%1;font-weight:bold;font-size:14px;}")
                                                .arg(onSurface ? textPrimary.name() : colour.darker(115).name())}),
                        1);
    boxLayout->addLayout(titleRow);
    layout->addWidget(box);
    // The answer as received, never shortened.
    const QString answer = stripIrcFormatting(message.message);
    // Takes the layout and the parent apart, since the text goes inside the tinted box for some
    // kinds and below it for others.
    auto addText = [&](QLayout *where, QWidget *parentWidget, const QString &text) {
        where->addWidget(textLabel(text, parentWidget, {.wrap = true, .name = "nickCardText"}));
    };
    // The object name does more than styling or tests: tap() finds the pressed button by it, so
    // "nickCardIdentify" and "nickCardRegister" must be spelt the same in both places.
    auto addButton = [&](const QString &text, const QString &name, const QColor &fill) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:9px;padding:9px;"
                                             "font-weight:bold;}")
                                  .arg(fill.name()));
        layout->addWidget(button);
        return button;
    };
    switch (m_kind) {
    case NickServiceReplyKind::protectedNick: {
        addText(layout, this, answer);
        QPushButton *b = addButton(QStringLiteral("🔓 Identificar Nick"), QStringLiteral("nickCardIdentify"), colour);
        // Serves a card used as a live widget. In the message list tap() calls the action directly
        // and this signal is not involved.
        connect(b, &QPushButton::clicked, this, &NickServiceCard::identifyRequested);
        break;
    }
    case NickServiceReplyKind::accountToConfirm:
    case NickServiceReplyKind::emailUnconfirmed:
        addText(boxLayout, box, answer);
        break;
    // The title already says it all; the service's own wording is not added for this kind.
    case NickServiceReplyKind::registeredNow:
        break;
    case NickServiceReplyKind::notRegistered: {
        // A fixed invitation stands here in place of the service's answer.
        addText(layout, this, QStringLiteral("Registra tu nick para proteger tu identidad y acceder a funciones avanzadas del servidor."));
        QPushButton *b = addButton(QStringLiteral("👤+ Registrar Nick Ahora"), QStringLiteral("nickCardRegister"), primary);
        connect(b, &QPushButton::clicked, this, &NickServiceCard::registerRequested);
        break;
    }
    }
}

int NickServiceCard::layoutAt(int width)
{
    // Style sheet fonts and paddings take effect on polishing, which normally waits until a widget
    // is shown. Without this the height would be measured with unstyled children.
    ensurePolished();
    for (QWidget *child : findChildren<QWidget *>())
        child->ensurePolished();
    // The wrapped labels make the height depend on the width, so the plain size hint is only the
    // way out for a layout without such items.
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    resize(width, h);
    // Applies the geometry at once instead of waiting for the event loop; rendering and childAt()
    // need the children in their final places.
    layout()->activate();
    return h;
}

NickServiceCard *nickRegistrationStatusCard(const ChatMessage &message, const AppTheme &theme, QWidget *parent)
{
    // Without a parent the caller owns the card.
    return new NickServiceCard(message, theme, parent);
}

// ---- the list's seam -------------------------------------------------------------------------

namespace {
// Cards laid out for the list, kept while their rows are drawn.
struct CardCache {
    // Each card is inserted at the default cost of 1, so up to 64 are kept. QCache owns them and
    // deletes the least recently used ones to make room.
    QCache<QString, NickServiceCard> cards{64};

    // The returned pointer stays the cache's and may be deleted by a later insert, so use it at
    // once and do not store it.
    NickServiceCard *cardFor(const ChatMessage &m, const AppTheme &theme, int width)
    {
        // Whatever changes the drawing has to be part of the key. The message enters as a hash,
        // and the width is included because wrapping, and so the height, depends on it.
        const QString key = m.nick + u'|' + QString::number(m.timestamp.toMSecsSinceEpoch()) + u'|'
                          + QString::number(qHash(m.message)) + u'|' + theme.name + u'|'
                          + QString::number(theme.primary) + u'|' + QString::number(width);
        if (NickServiceCard *card = cards.object(key))
            return card;
        auto *card = new NickServiceCard(m, theme);
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->layoutAt(width);
        // A cost of 1 always fits under the limit of 64, so insert() does not drop the new card
        // and returning it is valid.
        cards.insert(key, card);
        return card;
    }
};

// The service's cards as the message list draws and taps them.
class OwnNickServiceCards final : public NickServiceCards
{
public:
    explicit OwnNickServiceCards(AppContainer &container) : m_container(container) {}

    bool usesCard(const ChatMessage &message, const std::optional<QString> &ownNick) const override
    {
        const QString service = configProvider(m_container).nickServiceNick;
        // Cheap test first: the whole list is read only for a service notice.
        if (!isRegistrationNotice(message, service, ownNick))
            return false;
        return usesNickServiceCard(message, messagesNotifierProvider(m_container).state().toList(), service, ownNick);
    }
    qreal height(const ChatMessage &message, const AppTheme &theme, qreal width) const override
    {
        // The width is cut to a whole number here, in paint() and in tap(): 419.6 gives 419 each
        // time. Rounding differently in one of them would fetch another card with perhaps another
        // height.
        return qreal(m_cache.cardFor(message, theme, int(width))->height());
    }
    void paint(QPainter &p, const QRectF &rect, const ChatMessage &message, const AppTheme &theme) const override
    {
        NickServiceCard *card = m_cache.cardFor(message, theme, int(rect.width()));
        // DrawWindowBackground is left out of the flags, so no window background is filled in
        // behind the rounded corners.
        card->render(&p, rect.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
    }
    void tap(const ChatMessage &message, const AppTheme &theme, const QSizeF &size, const QPointF &at,
             QWidget *view) const override
    {
        NickServiceCard *card = m_cache.cardFor(message, theme, int(size.width()));
        // `at` is in the card's own coordinates. childAt() gives the innermost child, and the walk
        // upwards finds the button even if something inside it was hit. A tap on bare card gives
        // null and does nothing.
        for (QWidget *w = card->childAt(at.toPoint()); w; w = w->parentWidget()) {
            // Read at tap time, so actions set after the card was built still apply. An empty
            // function is skipped, never called.
            const NickServiceCardActions &actions = nickServiceCardActionsProvider(m_container);
            if (w->objectName() == u"nickCardIdentify" && actions.identify) {
                actions.identify(view);
                return;
            }
            if (w->objectName() == u"nickCardRegister" && actions.registerNick) {
                actions.registerNick(view);
                return;
            }
        }
    }

private:
    AppContainer &m_container;
    // Mutable because the interface's methods are const while a lookup may build and store a card.
    mutable CardCache m_cache;
};
} // namespace

void installNickServiceCard(AppContainer &container)
{
    // The seam owns the object, which keeps a reference to the container; the container must
    // outlive it.
    nickServiceCardProvider(container).cards = std::make_unique<OwnNickServiceCards>(container);
}
