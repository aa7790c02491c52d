// A 5 x 7 bitmap font of digits, capital letters and a few signs, for labels in the host's pictures.
#pragma once
#include <string>
#include <vector>

#include "sdk/image.h"

namespace reference_host {

inline constexpr int glyph_width = 5, glyph_height = 7;

// The rows of a character's glyph, top first, bit 4 the leftmost pixel; a small letter is drawn as
// its capital, a character without a glyph as "?". false for a character drawn so.
bool glyph_rows(char c, unsigned char rows[glyph_height]);
// Pixels a text takes at scale: each glyph scale times its size, one column (scaled) between glyphs.
int text_width(const std::string& text, int scale);
inline int text_height(int scale) { return glyph_height * scale; }
// Draws text with its top left at (x, y) into an image of width x height; pixels outside are left out.
void draw_text(std::vector<pixel_rgba>& image, int width, int height, int x, int y, const std::string& text, int scale,
               pixel_rgba colour);

} // namespace reference_host
