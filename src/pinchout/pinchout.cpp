#include "pinchout/pinchout.h"

#include "frame/frame.h"
#include "records/borebank_calls.h"
#include "section/projection.h"

#include <afx/afx.h>

#include <cmath>
#include <memory>

namespace lodestat {

Point3D PinchoutProjectionEnd(const Point3D& start, const Point3D& end, double lineAngle)
{
    const double pi = 3.1415926;
    const double a = lineAngle * pi / 180;
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    const double d = std::sqrt((end.x - start.x) * (end.x - start.x) +
                               (end.y - start.y) * (end.y - start.y));
    // A shift of E, not a turn about S: the two agree only for E due east of S,
    // and projection lines the host has drawn depend on the shift.
    return {end.x - (1 - cosA) * d, end.y + d * sinA, end.z};
}

} // namespace lodestat

namespace {

// The adjacent engineering as the pinch-out line sees it: its trace on the
// section (abscissa, elevation), top first, and the slope of the line.
struct PinchoutSection {
    std::unique_ptr<Point2D[]> trace;
    int32_t count = 0;
    double slope = 0;
};

// The pinch-out line must rise or fall at a finite, non-zero slope: only an
// acute angle gives one (NaN fails both comparisons).
bool IsAcute(float pinchAngle) { return pinchAngle > 0.0f && pinchAngle < 90.0f; }

// Everything the six routines share up to the search. False when they must
// answer 0 at once; with no survey points it succeeds with an empty trace, on
// which no search can succeed.
bool BuildSection(CBorebank* manager, const char* lineCode, const char* engCode,
                  double lineAngle, float pinchAngle, PinchoutSection& section)
{
    const int16_t engType = lodestat::FetchEngType(manager, engCode);
    CMineExpEngSurvey* surveys = nullptr;
    const int32_t count = lodestat::FetchSurveys(manager, lineCode, engCode, engType, &surveys);
    if (count <= 0) {
        // "Survey points of the adjacent engineering are wrong!"
        AfxMessageBox("\xcf\xe0\xc1\xda\xb9\xa4\xb3\xcc\xb2\xe2\xc1\xbf\xb5\xe3\xd0\xc5\xcf\xa2"
                      "\xb4\xed\xce\xf3!",
                      MB_OK, 0);
    }
    const int32_t n = count > 0 ? count : 0;
    std::unique_ptr<Point3D[]> positions;
    if (n > 0) {
        positions = lodestat::NewTempArray<Point3D>(n);
        section.trace = lodestat::NewTempArray<Point2D>(n);
        if (!positions || !section.trace)
            return false;
    }

    CMineProfile line;
    lodestat::FetchLine(manager, lineCode, line);
    const Point3D s = line.startPoint;
    if (!IsAcute(pinchAngle)) {
        // "The pinch-out angle can only be acute"
        AfxMessageBox("\xbc\xe2\xc3\xf0\xbd\xc7\xb6\xc8\xd6\xbb\xc4\xdc\xce\xaa\xc8\xf1\xbd\xc7",
                      MB_OK, 0);
        return false;
    }
    const double pi = 3.1415926;
    const double b = pinchAngle * pi / 180;
    section.slope = std::sin(b) / std::cos(b);
    const Point3D p = lodestat::PinchoutProjectionEnd(s, line.endPoint, lineAngle);

    for (int32_t i = 0; i < n; ++i) {
        positions[i] = surveys[i].position;
        _GetproCoor(s, p, &positions[i]);
    }
    Point3D* flattened = positions.get();
    _CirDotToY(s, p, &flattened, n);
    for (int32_t i = 0; i < n; ++i)
        section.trace[i] = {positions[i].x, positions[i].z};
    section.count = n;
    return true;
}

// The first segment of the trace, top first, that the line from `from` meets.
bool FindCrossing(const PinchoutSection& section, Point2D from, Point2D& crossing)
{
    for (int32_t i = 0; i + 1 < section.count; ++i) {
        if (_IsInter(from, section.slope, section.trace[i], section.trace[i + 1], &crossing) == 1)
            return true;
    }
    return false;
}

// Which side of the start F the result lies on: toward the engineering,
// w (F + H), or mirrored through F away from it, 2 F - w (F + H).
enum class Side { Toward, Away };

// The weight w: the factor itself, or the factor per length of the pinch-out
// line and per unit slope.
enum class Weight { Factor, FactorPerLength };

Point2D FormResult(Point2D f, Point2D h, double w, Side side)
{
    const Point2D toward{w * (f.x + h.x), w * (f.y + h.y)};
    if (side == Side::Toward)
        return toward;
    return {2 * f.x - toward.x, 2 * f.y - toward.y};
}

// False when the weight has no value: the line from F ends where it starts.
bool WeightOf(Weight weight, Point2D f, Point2D h, double g, double t, double& w)
{
    if (weight == Weight::Factor) {
        w = g;
        return true;
    }
    const double length = std::sqrt((h.x - f.x) * (h.x - f.x) + (h.y - f.y) * (h.y - f.y));
    if (length * t == 0)
        return false;
    w = g / (length * t);
    return true;
}

int16_t PinchoutFromMidpoint(CBorebank* manager, const char* lineCode, const char* engCode,
                             double lineAngle, Point2D contact1, Point2D contact2,
                             float pinchAngle, float factor, Weight weight, Side side,
                             Point2D* result)
{
    PinchoutSection section;
    if (!BuildSection(manager, lineCode, engCode, lineAngle, pinchAngle, section))
        return 0;
    const Point2D m{(contact1.x + contact2.x) / 2, (contact1.y + contact2.y) / 2};
    Point2D h;
    if (!FindCrossing(section, m, h))
        return 0;
    double w;
    if (!WeightOf(weight, m, h, factor, section.slope, w))
        return 0;
    *result = FormResult(m, h, w, side);
    return 1;
}

int16_t PinchoutFromContacts(CBorebank* manager, const char* lineCode, const char* engCode,
                             double lineAngle, Point2D contact1, Point2D contact2,
                             float pinchAngle, float factor, Side side, Point2D* result,
                             Point2D* result2)
{
    PinchoutSection section;
    if (!BuildSection(manager, lineCode, engCode, lineAngle, pinchAngle, section))
        return 0;
    Point2D h1;
    if (!FindCrossing(section, contact1, h1))
        return 0;
    Point2D h2;
    if (!FindCrossing(section, contact2, h2))
        return 0;
    const double g = factor;
    *result = FormResult(contact1, h1, g, side);
    *result2 = FormResult(contact2, h2, g, side);
    return 1;
}

} // namespace

int16_t _GetPinchoutPoint(CBorebank* manager, const char* lineCode, const char* engCode,
                          double lineAngle, Point2D contact1, Point2D contact2,
                          float pinchAngle, float factor, Point2D* result)
{
    return PinchoutFromMidpoint(manager, lineCode, engCode, lineAngle, contact1, contact2,
                                pinchAngle, factor, Weight::Factor, Side::Toward, result);
}

int16_t _GetPinchoutPoint1(CBorebank* manager, const char* lineCode, const char* engCode,
                           double lineAngle, Point2D contact1, Point2D contact2,
                           float pinchAngle, float factor, Point2D* result)
{
    return PinchoutFromMidpoint(manager, lineCode, engCode, lineAngle, contact1, contact2,
                                pinchAngle, factor, Weight::FactorPerLength, Side::Toward,
                                result);
}

int16_t _GetPinchoutPoint2(CBorebank* manager, const char* lineCode, const char* engCode,
                           double lineAngle, Point2D contact1, Point2D contact2,
                           float pinchAngle, float factor, Point2D* result)
{
    return PinchoutFromMidpoint(manager, lineCode, engCode, lineAngle, contact1, contact2,
                                pinchAngle, factor, Weight::Factor, Side::Away, result);
}

int16_t _GetPinchoutPoint3(CBorebank* manager, const char* lineCode, const char* engCode,
                           double lineAngle, Point2D contact1, Point2D contact2,
                           float pinchAngle, float factor, Point2D* result)
{
    return PinchoutFromMidpoint(manager, lineCode, engCode, lineAngle, contact1, contact2,
                                pinchAngle, factor, Weight::FactorPerLength, Side::Away,
                                result);
}

int16_t _GetPinchoutPoints(CBorebank* manager, const char* lineCode, const char* engCode,
                           double lineAngle, Point2D contact1, Point2D contact2,
                           float pinchAngle, float factor, Point2D* result, Point2D* result2)
{
    return PinchoutFromContacts(manager, lineCode, engCode, lineAngle, contact1, contact2,
                                pinchAngle, factor, Side::Toward, result, result2);
}

int16_t _GetPinchoutPoints1(CBorebank* manager, const char* lineCode, const char* engCode,
                            double lineAngle, Point2D contact1, Point2D contact2,
                            float pinchAngle, float factor, Point2D* result, Point2D* result2)
{
    return PinchoutFromContacts(manager, lineCode, engCode, lineAngle, contact1, contact2,
                                pinchAngle, factor, Side::Away, result, result2);
}
