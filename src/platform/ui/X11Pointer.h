#pragma once

// The end-of-auction alarm's pointer move: an absolute XTest motion to (1000, 1000) of a
// 0..65535 screen, just off the top left corner. Nothing when the program is not on X11.
namespace X11Pointer {
// The pixel of a normalised coordinate (0..65535) on a screen side of `pixels`.
int toPixels(int normalised, int pixels);
// Returns whether the pointer was moved.
bool moveNearTopLeft();
} // namespace X11Pointer
