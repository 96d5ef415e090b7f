/*
 * Turns an action key into the look of its notice. One table is built once and shared, and the
 * lookup hands back a copy of the entry, or nullopt for a key the table lacks.
 */
#include "effects/InteractionActions.h"

const QHash<QString, InteractionAction> &interactionActions()
{
    // Filled on the first call; later calls return the same object, so the reference stays valid
    // while the program runs. Colours read 0xAARRGGBB: the leading FF makes each one opaque.
    static const QHash<QString, InteractionAction> table = {
        {QStringLiteral("poke"), {"👊", "te ha dado un zumbido", 0xFF009688, {"💥", "⚡"}, true}},
        {QStringLiteral("wave"), {"👋", "te ha saludado", 0xFF3F51B5, {"👋", "✨"}, false}},
        {QStringLiteral("highfive"), {"🙌", "te ha dado un high five", 0xFF43A047, {"🙌", "✨", "🤝"}, false}},
        {QStringLiteral("hug"), {"🤗", "te ha dado un abrazo", 0xFFFB8C00, {"🤗", "💛", "💕"}, false}},
        {QStringLiteral("slap"), {"🤚", "te ha dado una bofetada", 0xFFF44336, {"💢", "💥", "✋"}, true}},
        {QStringLiteral("spray"), {"💦", "te ha rociado con agua", 0xFF1E88E5, {"💦", "💧"}, false}},
        {QStringLiteral("coffee"), {"☕", "te ha dado un café", 0xFF6D4C41, {"☕", "✨"}, false}},
        {QStringLiteral("beer"), {"🍺", "te ha invitado una cerveza", 0xFFF9A825, {"🍺", "🍻"}, false}},
        {QStringLiteral("fire"), {"🔥", "te ha lanzado fuego", 0xFFE64A19, {"🔥", "✨"}, true}},
        {QStringLiteral("money"), {"💶", "te ha susurrado billetes de 10€", 0xFF2E7D32, {"💶", "💸"}, false}},
    };
    return table;
}

std::optional<InteractionAction> interactionActionFor(const QString &key)
{
    const auto &table = interactionActions();
    // The match is exact: "hug" is found, "Hug" gives nullopt.
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}
