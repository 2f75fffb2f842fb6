// SPDX-License-Identifier: MIT
// The parts of a text cell's attribute byte, in the terminal layer's own words: bits 0-3 the
// foreground colour, 4-6 the background colour, 7 blink. The services' header has the same
// words for the console; the platform checks where it hands cells over that both agree.
#pragma once

#include <cstdint>

namespace conhue {

constexpr uint8_t ATTRIBUTE_FOREGROUND = 0x0F; // the foreground colour 0-15
constexpr uint8_t ATTRIBUTE_INTENSITY = 0x08;  // the bright forms 8-15 of colours 0-7
constexpr uint8_t ATTRIBUTE_BACKGROUND = 0x70; // the background colour 0-7
constexpr int ATTRIBUTE_BACKGROUND_SHIFT = 4;
constexpr uint8_t ATTRIBUTE_BLINK = 0x80;
// Light grey on black: a cleared screen's cells, and what a terminal shows past the screen.
constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;

} // namespace conhue
