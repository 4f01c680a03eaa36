#include "annotation/annotation.h"

#include "frame/frame.h"
#include "frame/gridkern_calls.h"

#include <lodestat/lodestat.h>

#include <cstdio>

namespace lodestat {

namespace {

// The last argument of both drawing calls, and the 16-bit argument of every label.
constexpr int32_t kDrawMode = 2;
constexpr int16_t kLabelStyle = 50;
constexpr std::size_t kTextSize = 100;

// Every 32-bit value lies strictly between these, so a value in the range truncates
// to an int without leaving it.
constexpr double kBelowIntRange = -2147483649.0;
constexpr double kAboveIntRange = 2147483648.0;

struct Drawing {
    int16_t lineTarget;
    int16_t labelTarget;
    gridkern::WritePolyline::Type polyline;
    gridkern::WriteLabel::Type label;

    // The platform's answers are not looked at: the frame is written all the same.
    void Line(const Point2D* points, int32_t count, const LinePara& para) const
    {
        if (polyline != nullptr)
            polyline(lineTarget, gridkern::Coordinates(points), count, &para, kDrawMode);
    }
    void Label(Point2D at, const char* text, const NotePara& para) const
    {
        if (label != nullptr)
            label(labelTarget, gridkern::Coordinates(&at), text, kLabelStyle, &para, kDrawMode);
    }
};

void WriteFrame(const Drawing& drawing, Point2D* points, double x0, double y0, double x1,
                double y1, const LinePara& para)
{
    points[0] = {x0, y0};
    points[1] = {x0, y1};
    points[2] = {x1, y1};
    points[3] = {x1, y0};
    points[4] = {x0, y0};
    drawing.Line(points, 5, para);
}

void WriteGridLine(const Drawing& drawing, Point2D* points, Point2D from, Point2D to,
                   int32_t value, char* text, const LinePara& line, const NotePara& note)
{
    points[0] = from;
    points[1] = to;
    drawing.Line(points, 2, line);
    std::snprintf(text, kTextSize, "%d", static_cast<int>(value));
    drawing.Label(from, text, note);
    drawing.Label(to, text, note);
}

} // namespace

int32_t GetGridValue(int32_t a)
{
    if (a < 10)
        a = 0;
    if (a >= 10 && a < 100)
        a = a - a % 10;
    if (a >= 100)
        a = a - a % 100;
    return a;
}

int16_t _DrawSectFrame(int16_t lineTarget, int16_t labelTarget, double xMin, double yMin,
                       double xMax, double yMax, float frameGap, float sideMargin,
                       int32_t step, float labelHeight, float labelWidth,
                       Point2D* innerFrame)
{
    auto framePoints = NewTempArray<Point2D>(5);
    auto gridPoints = NewTempArray<Point2D>(2);
    auto text = NewTempArray<char>(kTextSize);
    if (!framePoints || !gridPoints || !text)
        return 0;
    const Drawing drawing{lineTarget, labelTarget, gridkern::Resolve<gridkern::WritePolyline>(),
                          gridkern::Resolve<gridkern::WriteLabel>()};

    double x0 = xMin - (xMax - xMin) * sideMargin;
    double x1 = xMax + (xMax - xMin) * sideMargin;
    double y0 = yMin - (yMax - yMin) * 0.15;
    double y1 = yMax + (yMax - yMin) * 0.15;
    if (innerFrame != nullptr) {
        innerFrame[0] = {x0, y0};
        innerFrame[1] = {x1, y1};
    }

    LinePara line{};
    line.style = 1;
    line.color = 1;
    line.width = 0.1f;
    WriteFrame(drawing, framePoints.get(), x0, y0, x1, y1, line);
    line.width = 0.6f;
    WriteFrame(drawing, framePoints.get(), x0 - frameGap, y0 - frameGap, x1 + frameGap,
               y1 + frameGap, line);
    line.width = 0.05f;

    // Without a positive step there is no grid to count; a width beyond int has no
    // whole part to count it with.
    double width = xMax - xMin;
    if (step <= 0 || !(width > kBelowIntRange && width < kAboveIntRange))
        return 1;
    int32_t n = static_cast<int32_t>(width) / step;
    int32_t yBase = GetInteger(y0);

    NotePara note{};
    note.height = labelHeight;
    note.width = labelWidth;
    note.color = 1;
    // k·step is formed as a double: for the last pass it may pass the int range.
    for (int64_t k = 1; k <= static_cast<int64_t>(n) + 1; ++k) {
        double multiple = static_cast<double>(k) * step;
        note.angle = 0.0f;
        int32_t X = GetGridValue(GetInteger(multiple));
        WriteGridLine(drawing, gridPoints.get(), {static_cast<double>(X), y0},
                      {static_cast<double>(X), y1}, X, text.get(), line, note);

        note.angle = 90.0f;
        double v = multiple + yBase;
        if (v > y1)
            continue;
        int32_t Y = GetGridValue(GetInteger(v));
        WriteGridLine(drawing, gridPoints.get(), {x0, static_cast<double>(Y)},
                      {x1, static_cast<double>(Y)}, Y, text.get(), line, note);
    }
    return 1;
}

} // namespace lodestat

LODESTAT_API int32_t LODESTAT_CALL GetInteger(double x)
{
    if (x < 0.0 || x != x)
        return -1;
    double t = 10 * x;
    // Outside the range of a 32-bit int there is no whole tenfold to round with.
    if (!(t < 2147483648.0))
        return -1;
    int32_t q = static_cast<int32_t>(t) / 10;
    double r = t - 10 * q;
    if (r == 0.0)
        return static_cast<int32_t>(x);
    // The sums are truncated in 64 bits: t - r + 10 can pass the int range when
    // the result q + 1 still fits.
    if (r < 5.0)
        return static_cast<int32_t>(static_cast<int64_t>(t - r) / 10);
    return static_cast<int32_t>(static_cast<int64_t>(t - r + 10) / 10);
}
