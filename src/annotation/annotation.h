// Internal routines of the section annotation, and the attribute records the
// platform's drawing operations take.
#ifndef LODESTAT_ANNOTATION_ANNOTATION_H
#define LODESTAT_ANNOTATION_ANNOTATION_H

#include <lodestat/records.h>

#include <cstdint>

namespace lodestat {

#pragma pack(push, 1)

// Line attributes of a polyline: style 1 (solid) and colour 1, the rest zero.
struct LinePara {
    int16_t style;
    uint8_t reserved0[6];
    float width; // 0.05 draws a hairline, 0.6 a heavy frame line
    uint8_t reserved1[9];
    int32_t color;
    uint8_t reserved2[42];
};

// Text attributes of a label. height and width are the caller's label values,
// passed on unchanged; the angle is in degrees, counter-clockwise.
struct NotePara {
    uint8_t font;
    uint8_t reserved0[1];
    float height;
    float width;
    int32_t spacing;
    float angle;
    int16_t color;
    uint8_t reserved1[3];
    uint8_t align;
};

#pragma pack(pop)

LODESTAT_PIN(LinePara, 67);
LODESTAT_PIN_AT(LinePara, style, 0);
LODESTAT_PIN_AT(LinePara, width, 8);
LODESTAT_PIN_AT(LinePara, color, 21);
LODESTAT_PIN_AT(LinePara, reserved2, 25);

LODESTAT_PIN(NotePara, 24);
LODESTAT_PIN_AT(NotePara, font, 0);
LODESTAT_PIN_AT(NotePara, height, 2);
LODESTAT_PIN_AT(NotePara, width, 6);
LODESTAT_PIN_AT(NotePara, spacing, 10);
LODESTAT_PIN_AT(NotePara, angle, 14);
LODESTAT_PIN_AT(NotePara, color, 18);
LODESTAT_PIN_AT(NotePara, reserved1, 20);
LODESTAT_PIN_AT(NotePara, align, 23);

// The grid value of a whole number: whole tens below 100, whole hundreds from 100
// on, 0 below 10 (negative values included).
int32_t GetGridValue(int32_t value);

// Writes the frame of a section map with the extent xMin..xMax, yMin..yMax: an
// inner frame (side margin h of the width, 0.15 of the height) and an outer frame
// g further out, then vertical grid lines at multiples of `step` and horizontal ones
// above the inner frame's rounded lower edge, each labelled at both ends. Lines go
// to `lineTarget`, labels to `labelTarget`, both Gridkern targets; the label values
// are copied into every label's NotePara. The inner frame's lower-left and
// upper-right corners go to innerFrame[0] and innerFrame[1]. A step of 0 or less,
// or a width whose whole part does not fit an int, draws the frames alone. Answers
// 1, or 0 when the working storage cannot be had.
int16_t _DrawSectFrame(int16_t lineTarget, int16_t labelTarget, double xMin, double yMin,
                       double xMax, double yMax, float frameGap, float sideMargin,
                       int32_t step, float labelHeight, float labelWidth,
                       Point2D* innerFrame);

} // namespace lodestat

#endif
