/*
 * Scrolls rectangles of the display buffer by one row and passes on the bell. Both scrolls clamp
 * the rectangle to the screen, move cells as character and attribute pairs, then blank the freed
 * row.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
void clampRect(int& top, int& left, int& bottom, int& right) {
  top = std::clamp(top, 0, Video::rows - 1);
  bottom = std::clamp(bottom, 0, Video::rows - 1);
  left = std::clamp(left, 0, Video::columns - 1);
  right = std::clamp(right, 0, Video::columns - 1);
}
}  // namespace

void Video::scrollUp(int top, int left, int bottom, int right, std::uint8_t fillAttribute) {
  clampRect(top, left, bottom, right);
  if (top > bottom || left > right) return;
  const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
  // Goes downwards so that each row is copied up before it is overwritten itself. A window of one
  // row skips the copying and is just blanked.
  for (int row = top; row < bottom; ++row)
    std::memmove(&buffer_[(row * columns + left) * 2], &buffer_[((row + 1) * columns + left) * 2], width);
  for (int column = left; column <= right; ++column) {
    buffer_[(bottom * columns + column) * 2] = ' ';
    buffer_[(bottom * columns + column) * 2 + 1] = fillAttribute;
  }
}

void Video::scrollDown(int top, int left, int bottom, int right, std::uint8_t fillAttribute) {
  clampRect(top, left, bottom, right);
  if (top > bottom || left > right) return;
  const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
  // Goes from the bottom upwards; the other way, the top row would be copied into every row below
  // it.
  for (int row = bottom; row > top; --row)
    std::memmove(&buffer_[(row * columns + left) * 2], &buffer_[((row - 1) * columns + left) * 2], width);
  for (int column = left; column <= right; ++column) {
    buffer_[(top * columns + column) * 2] = ' ';
    buffer_[(top * columns + column) * 2 + 1] = fillAttribute;
  }
}

void Video::bell() {
  // Bells are counted even with no listener set.
  ++bellCount_;
  if (listener_) listener_->bell();
}

}  // namespace platform
