#pragma once

// Raw rows of the generated shortcode tables (EmojiTables.cpp).
namespace EmojiTableData {
struct RawRow {
    const char8_t *key;
    const char8_t *code;
};
extern const RawRow animatedRows[];
extern const int animatedRowsCount;
extern const RawRow classicRows[];
extern const int classicRowsCount;
extern const RawRow extendedRows[];
extern const int extendedRowsCount;
extern const RawRow skinToneRows[];
extern const int skinToneRowsCount;
} // namespace EmojiTableData
