#pragma once

#include <QIcon>
#include <QPixmap>

// ImageList1: the main window's 16 pictures, numbered from 1, drawn by our own painter code at
// any size: 1 money bag, 2 page with two refresh arrows, 3 globe with recycling arrows, 4 eye,
// 5 house, 6 binoculars, 7 blue disc with a white plus, 8 red disc with a white cross, 9 clock
// face, 10 computer, 11 red, 12 green, 13 yellow, 14 cyan ball, 15 green loudspeaker (sound on),
// 16 red loudspeaker (sound off).
namespace ImageList {
inline constexpr int kCount = 16;
// A transparent square picture; a null pixmap for a number outside 1..16.
QPixmap Picture(int number, int sizePx = 16);
QIcon Icon(int number);
} // namespace ImageList
