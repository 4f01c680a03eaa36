// How a drawing is laid on a picture: fitted to its extent, with the line widths and
// text sizes the records ask for. Shared by the cairo pictures and the plain SVG
// writer, so a section map looks alike from either.
#ifndef GRIDKERN_PAGE_FIT_H
#define GRIDKERN_PAGE_FIT_H

#include "drawing.h"

#include <algorithm>
#include <cmath>

namespace gridkern {

constexpr double kPictureSize = 1000.0; // the longer side, in points or pixels
constexpr double kMargin = 40.0;
// A record width of 0.05 draws as a hairline and 0.6 as a heavy frame line.
constexpr double kWidthScale = 5.0;
constexpr double kHairline = 0.25;
constexpr double kDefaultTextSize = 10.0;

struct Fit {
    MapPoint low{0, 0};
    double scale = 1.0;
    double width = kPictureSize;
    double height = kPictureSize;

    double X(double x) const { return kMargin + (x - low.x) * scale; }
    double Y(double y) const { return height - kMargin - (y - low.y) * scale; }
};

inline Fit FitTo(const std::vector<DrawItem>& items)
{
    Fit fit;
    MapPoint high{0, 0};
    if (!DrawingExtent(items, fit.low, high))
        return fit;
    double w = high.x - fit.low.x;
    double h = high.y - fit.low.y;
    double longer = std::max(w, h);
    if (longer > 0 && std::isfinite(longer))
        fit.scale = (kPictureSize - 2 * kMargin) / longer;
    fit.width = std::ceil(w * fit.scale + 2 * kMargin);
    fit.height = std::ceil(h * fit.scale + 2 * kMargin);
    return fit;
}

inline bool Finite(const MapPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The polyline's width on the picture.
inline double DeviceLineWidth(const DrawItem& item)
{
    float width = item.LineWidth();
    return std::isfinite(width) ? std::max(kHairline, width * kWidthScale) : kHairline;
}

// The label's text size on the picture.
inline double DeviceTextSize(const DrawItem& item, const Fit& fit)
{
    float height = item.TextHeight();
    return std::isfinite(height) && height > 0 ? height * fit.scale : kDefaultTextSize;
}

} // namespace gridkern

#endif
