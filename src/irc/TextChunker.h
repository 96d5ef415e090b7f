#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// UTF-8 aware splitting of one message text into IRC lines
// `budgetBytes` is what fits for the text itself after "PRIVMSG <target> :" and the relay prefix; never < 1 char.
QStringList chunkUtf8(QStringView text, int budgetBytes);     // never cuts a UTF-8 sequence or a surrogate pair / grapheme's base+combining where avoidable
int relayPrefixBound(QStringView ownPrefix);                  // bytes of ":nick!user@host " when known, else a safe bound (e.g. 1 + 30 + 1 + 10 + 1 + 64 + 1)
int privmsgTextBudget(QStringView verb, QStringView target, QStringView ownPrefix, int tagBytes = 0); // 512 - CRLF - relay prefix - "VERB target :" (tags don't count against 512 unless given)

// A multi-line text as one IRC line: CR LF, CR and LF each become U+E000,
// which the receiving side turns back into line breaks.
QString encodeLineBreaks(QStringView text);
