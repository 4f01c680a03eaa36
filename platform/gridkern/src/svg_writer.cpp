// Drawings as SVG written directly: the same page fit and line widths as the cairo
// pictures, so a section map looks alike on both platforms.
#include "svg_writer.h"
#include "encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace gridkern {

namespace {

constexpr double kPictureSize = 1000.0; // the longer side
constexpr double kMargin = 40.0;
constexpr double kWidthScale = 5.0;     // a record width of 0.05 draws as a hairline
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

Fit FitTo(const std::vector<DrawItem>& items)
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

bool Finite(const MapPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string Escaped(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

void Polyline(std::ostream& out, const Fit& fit, const DrawItem& item)
{
    if (item.points.size() < 2)
        return;
    float width = item.LineWidth();
    double device = std::isfinite(width) ? std::max(kHairline, width * kWidthScale) : kHairline;
    out << "<polyline fill=\"none\" stroke=\"black\" stroke-width=\"" << Number(device)
        << "\" points=\"";
    const char* gap = "";
    for (const MapPoint& p : item.points) {
        if (!Finite(p))
            continue;
        out << gap << Number(fit.X(p.x)) << ',' << Number(fit.Y(p.y));
        gap = " ";
    }
    out << "\"/>\n";
}

void Label(std::ostream& out, const Fit& fit, const DrawItem& item)
{
    const MapPoint& at = item.points[0];
    std::optional<std::string> text = GbkToUtf8(item.text);
    if (!Finite(at) || !text || text->empty())
        return;
    float height = item.TextHeight();
    double size = std::isfinite(height) && height > 0 ? height * fit.scale : kDefaultTextSize;
    float angle = item.TextAngle();
    out << "<text font-family=\"sans-serif\" font-size=\"" << Number(size) << "\" x=\"0\" y=\"0\""
        << " transform=\"translate(" << Number(fit.X(at.x)) << ' ' << Number(fit.Y(at.y)) << ')';
    if (std::isfinite(angle))
        out << " rotate(" << Number(-angle) << ')'; // the map's angles turn counter-clockwise
    out << "\">" << Escaped(*text) << "</text>\n";
}

} // namespace

bool WriteSvgText(const std::string& path, const std::vector<DrawItem>& items)
{
    Fit fit = FitTo(items);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(fit.width)
        << "\" height=\"" << Number(fit.height) << "\" viewBox=\"0 0 " << Number(fit.width) << ' '
        << Number(fit.height) << "\">\n";
    for (const DrawItem& item : items) {
        if (item.kind == DrawItem::Kind::Polyline)
            Polyline(out, fit, item);
        else
            Label(out, fit, item);
    }
    out << "</svg>\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string text = out.str();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    return static_cast<bool>(file);
}

} // namespace gridkern
