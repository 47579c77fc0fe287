// A drawing's comment as the text block shown beside the drawing list.
#pragma once

#include <cstddef>
#include <string_view>

namespace install {

inline constexpr int commentWidth = 32;
inline constexpr std::size_t commentSlotSize = 100;

// The text shown for a drawing saved without a comment.
inline constexpr std::string_view noCommentText =
    "- This DRAW file did not have\r\na comment saved with it -";

// Writes `text` (ending at its end or at a NUL) into `slot` as a text block: "{", the words wrapped
// to lines of at most `width` characters, "}". Words that would not fit the slot are left out at a
// word boundary; the closing lines and a NUL are always written, and nothing goes past the slot.
void formatComment(std::string_view text, char* slot, std::size_t slotSize, int width);

}  // namespace install
