#include "effects/GiftReader.h"

#include <QStringList>

std::optional<GiftText> readGiftText(const QString &text, const QString &source)
{
    // Most lines are not gifts: say so before copying the text.
    if (!text.contains(QLatin1String("GIFT ")) && !text.contains(QChar(0x200B)))
        return std::nullopt;
    QString t = text;
    t.remove(QChar(0x200B));
    t = t.trimmed();
    if (!t.startsWith(QStringLiteral("GIFT ")))
        return std::nullopt;
    const QStringList fields = t.split(u'|');
    if (fields.size() < 4)
        return std::nullopt;
    GiftText gift;
    gift.emoji = fields[0].mid(5).trimmed();
    if (gift.emoji.isEmpty())
        gift.emoji = QStringLiteral("🎁");
    gift.name = fields[1];
    bool ok = false;
    const int points = fields[2].trimmed().toInt(&ok);
    gift.points = ok && points >= 1 && points <= 400 ? points : 30;
    // Anyone can write any name into the text: the line's source is the giver.
    gift.sender = source.trimmed().isEmpty() ? fields[3].trimmed() : source.trimmed();
    // The recipient is everything after "<source>|": a nick never holds "|", but a name typed there may.
    gift.recipient = fields.size() >= 5 ? fields.mid(4).join(u'|').trimmed() : QString();
    return gift;
}

GiftOutcome decideGift(const GiftText &gift, const QString &ownNick)
{
    GiftOutcome out;
    if (ownNick.isEmpty())
        return out;
    const bool forMe = gift.recipient.isEmpty() || gift.recipient.compare(ownNick, Qt::CaseInsensitive) == 0;
    if (!forMe)
        return out;
    out.show = true;
    out.credit = gift.sender.compare(ownNick, Qt::CaseInsensitive) != 0;
    return out;
}
