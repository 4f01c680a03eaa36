#include "desurvey.h"

#include "lodestat_internal.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

// Trigonometry: sin, cos and tan are the library's correctly rounded ones
// (lodestat::crtmath, through the library's internal header), so the positions an
// import stores do not depend on the C runtime's last bit, as the library's own
// results do not. sqrt (exact by IEEE), atan2, asin and hypot are the C library's:
// the program is built for Linux alone, where they are glibc's.

namespace lodestat::cli {

namespace {

using crtmath::Cos;
using crtmath::Sin;
using crtmath::Tan;

// The path is ours, not the library's: its angles use the true pi, so that an azimuth
// of 327 and of -33 give the same hole (the library's conversions keep 3.1415926).
constexpr double kPi = 3.14159265358979323846;
double Radians(double degrees) { return degrees * kPi / 180; }
double Degrees(double radians) { return radians * 180 / kPi; }

using Vec = Direction;

Vec operator+(Vec a, Vec b) { return {a.east + b.east, a.north + b.north, a.down + b.down}; }
Vec operator-(Vec a, Vec b) { return {a.east - b.east, a.north - b.north, a.down - b.down}; }
Vec operator*(double s, Vec a) { return {s * a.east, s * a.north, s * a.down}; }
double Norm(Vec a) { return std::sqrt(a.east * a.east + a.north * a.north + a.down * a.down); }

Vec Tangent(const Station& station)
{
    double i = Radians(station.fromVertical);
    double a = Radians(station.azimuth);
    return {Sin(i) * Sin(a), Sin(i) * Cos(a), Cos(i)};
}

// The angle between two unit directions, in radians; this form keeps its precision
// for the small doglegs of real surveys, where the arccosine of a dot product does not.
double Dogleg(Vec t1, Vec t2)
{
    return 2 * std::atan2(Norm(t1 - t2), Norm(t1 + t2));
}

// Ratio of the arc's chord contribution to the straight average of the tangents.
double RatioFactor(double dogleg)
{
    if (dogleg == 0)
        return 1;
    return 2 / dogleg * Tan(dogleg / 2);
}

// Displacement over `length` along the arc from direction t1 to direction t2.
Vec ArcStep(double length, Vec t1, Vec t2)
{
    return (length / 2 * RatioFactor(Dogleg(t1, t2))) * (t1 + t2);
}

// The arc's direction at fraction f of an interval whose end directions are t1, t2,
// `dogleg` apart, with s the sine of the dogleg.
Vec DirectionAlong(Vec t1, Vec t2, double dogleg, double s, double f)
{
    if (dogleg == 0)
        return t1;
    return (Sin((1 - f) * dogleg) / s) * t1 + (Sin(f * dogleg) / s) * t2;
}

Point3D Moved(Point3D p, Vec d) { return {p.x + d.east, p.y + d.north, p.z - d.down}; }

} // namespace

CurvatureStep MinimumCurvatureStep(double length, double angleFromVertical1, double azimuth1,
                                   double angleFromVertical2, double azimuth2)
{
    Vec t1 = Tangent({0, azimuth1, angleFromVertical1});
    Vec t2 = Tangent({0, azimuth2, angleFromVertical2});
    Vec d = ArcStep(length, t1, t2);
    return {d.north, d.east, d.down, Degrees(Dogleg(t1, t2))};
}

double AngleBetween(Direction a, Direction b) { return Degrees(Dogleg(a, b)); }

Station StationOf(double depth, Direction d, double azimuthIfVertical)
{
    double across = std::hypot(d.east, d.north);
    double azimuth = azimuthIfVertical;
    if (across > 1e-12) {
        azimuth = Degrees(std::atan2(d.east, d.north));
        if (azimuth < 0)
            azimuth += 360;
        if (azimuth >= 360)
            azimuth -= 360;
    }
    return {depth, azimuth, Degrees(std::atan2(across, d.down))};
}

HolePath::HolePath(Point3D collar, std::vector<Station> stations) : stations_(std::move(stations))
{
    if (stations_.empty())
        throw std::invalid_argument("a path needs at least one station");
    Prepare();
    positions_.push_back(collar);
    for (size_t i = 1; i < stations_.size(); ++i) {
        double length = stations_[i].depth - stations_[i - 1].depth;
        Vec step = ArcStep(length, tangents_[i - 1], tangents_[i]);
        positions_.push_back(Moved(positions_.back(), step));
    }
}

HolePath::HolePath(std::vector<Station> stations, std::vector<Point3D> positions)
    : stations_(std::move(stations)), positions_(std::move(positions)), surveyedPositions_(true)
{
    if (stations_.empty() || stations_.size() != positions_.size())
        throw std::invalid_argument("one position per station is needed");
    Prepare();
}

void HolePath::Prepare()
{
    for (const Station& station : stations_)
        tangents_.push_back(Tangent(station));
    for (size_t i = 1; i < stations_.size(); ++i) {
        doglegs_.push_back(Dogleg(tangents_[i - 1], tangents_[i]));
        sinDoglegs_.push_back(Sin(doglegs_.back()));
    }
}

size_t HolePath::IntervalOf(double depth) const
{
    size_t last = stations_.size() - 1;
    size_t i = 0;
    while (i + 1 < last && stations_[i + 1].depth <= depth)
        ++i;
    return i;
}

Point3D HolePath::At(double depth) const
{
    size_t last = stations_.size() - 1;
    if (depth >= stations_[last].depth)
        return Moved(positions_[last], (depth - stations_[last].depth) * tangents_[last]);
    size_t i = IntervalOf(depth);
    const Station& a = stations_[i];
    const Station& b = stations_[i + 1];
    double into = depth - a.depth;
    double f = into / (b.depth - a.depth);
    if (surveyedPositions_) {
        const Point3D& p = positions_[i];
        const Point3D& q = positions_[i + 1];
        return {p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.z + f * (q.z - p.z)};
    }
    Vec t1 = tangents_[i];
    Vec t2 = tangents_[i + 1];
    return Moved(positions_[i], ArcStep(into, t1, DirectionAlong(t1, t2, doglegs_[i], sinDoglegs_[i], f)));
}

Direction HolePath::DirectionAt(double depth) const
{
    size_t last = stations_.size() - 1;
    if (depth >= stations_[last].depth)
        return tangents_[last];
    size_t i = IntervalOf(depth);
    double f = (depth - stations_[i].depth) / (stations_[i + 1].depth - stations_[i].depth);
    return DirectionAlong(tangents_[i], tangents_[i + 1], doglegs_[i], sinDoglegs_[i], f);
}

namespace {

// The number of equal pieces an arc of `length` turning by `dogleg` (radians) is cut
// into so that each piece's chord stays within `tolerance` of it: an arc of radius R
// and length s lies at most R (1 - cos(s / 2R)) = 2R sin^2(s / 4R) from its chord.
size_t PiecesWithin(double length, double dogleg, double tolerance)
{
    if (dogleg <= 0 || length <= 0)
        return 1;
    double radius = length / dogleg;
    double ratio = std::sqrt(tolerance / (2 * radius));
    // A bend too slight for a finite radius is straight.
    if (ratio >= 1 || !std::isfinite(radius))
        return 1;
    double longest = 4 * radius * std::asin(ratio);
    // The import refuses depths of more than 10,000 km, which stay well below this; a
    // store written by another host is not read into a count that cannot be held.
    constexpr double kMostPieces = 1e6;
    double pieces = std::ceil(length / longest);
    return static_cast<size_t>(pieces < kMostPieces ? pieces : kMostPieces);
}

// Working targets a little inside the tolerances, for the rounding of what the store
// keeps and of the library's interpolation.
constexpr double kPositionTarget = 0.95 * kPathPositionTolerance;
constexpr double kDirectionTarget = 0.95 * kPathDirectionTolerance;

} // namespace

std::vector<HolePath::Depth> HolePath::ArcDepths(double end) const
{
    std::vector<Depth> depths;
    for (size_t i = 0; i < stations_.size(); ++i) {
        if (i > 0 && !surveyedPositions_) {
            double top = stations_[i - 1].depth, length = stations_[i].depth - top;
            size_t pieces = PiecesWithin(length, doglegs_[i - 1], kPositionTarget);
            for (size_t k = 1; k < pieces; ++k)
                depths.push_back({top + length * static_cast<double>(k) / static_cast<double>(pieces), false});
        }
        depths.push_back({stations_[i].depth, true});
    }
    if (end > depths.back().depth)
        depths.push_back({end, false});
    return depths;
}

std::optional<double> HolePath::DepthForDirection(const Interval& sample, double deeper) const
{
    double mid = (sample.from + sample.to) / 2;
    Direction wanted = DirectionAt(mid);
    std::vector<double> candidates;
    size_t i = IntervalOf(mid);
    if (mid < stations_.back().depth) {
        double curvature = doglegs_[i] / (stations_[i + 1].depth - stations_[i].depth);
        if (curvature > 0) // as far round the arc as the direction may go
            candidates.push_back(mid + 0.9 * Radians(kDirectionTarget) / curvature);
    }
    candidates.push_back(sample.to + std::max(1e-6, std::abs(sample.to) * 1e-12)); // just below the sample
    for (double p : candidates)
        if (p > sample.to && p < deeper && AngleBetween(wanted, DirectionAt(p)) <= kDirectionTarget)
            return p;
    return std::nullopt;
}

void HolePath::AddDirectionDepths(std::vector<Depth>& depths, const std::vector<Interval>& samples,
                                  std::vector<size_t>& unmet) const
{
    auto deeper = [](double to, const Depth& d) { return to < d.depth; };
    for (size_t s = 0; s < samples.size(); ++s) {
        auto next = std::upper_bound(depths.begin(), depths.end(), samples[s].to, deeper);
        double given = next == depths.end() ? depths.back().depth : next->depth;
        double mid = (samples[s].from + samples[s].to) / 2;
        if (AngleBetween(DirectionAt(mid), DirectionAt(given)) <= kDirectionTarget)
            continue;
        std::optional<double> p;
        if (next != depths.end())
            p = DepthForDirection(samples[s], given);
        if (p)
            depths.insert(next, {*p, false});
        else
            unmet.push_back(s);
    }
}

std::vector<PathPoint> HolePath::PathPoints(double end, const std::vector<Interval>& samples,
                                            std::vector<size_t>& unmet) const
{
    std::vector<Depth> depths = ArcDepths(end);
    // The library gives a sample the direction of the first point deeper than its end;
    // where that is too far round the arc, a point goes in nearer. Between surveyed
    // positions the arc is not known: their stations' directions stand.
    if (!surveyedPositions_)
        AddDirectionDepths(depths, samples, unmet);

    std::vector<PathPoint> points;
    points.reserve(depths.size());
    size_t station = 0;
    for (const Depth& d : depths) {
        PathPoint point;
        point.depth = d.depth;
        point.measured = d.station;
        if (d.station) {
            point.direction = tangents_[station];
            point.position = positions_[station];
            ++station;
        } else {
            point.direction = DirectionAt(d.depth);
            point.position = At(d.depth);
        }
        points.push_back(point);
    }
    return points;
}

} // namespace lodestat::cli
