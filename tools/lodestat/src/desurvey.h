// Positions along an engineering from its collar and survey stations by the
// minimum-curvature method: each interval between two stations is taken as a
// circular arc tangent to both station directions (balanced tangential, the straight
// average of the two directions, when they agree).
#ifndef LODESTAT_CLI_DESURVEY_H
#define LODESTAT_CLI_DESURVEY_H

#include <lodestat/records.h>

#include <vector>

namespace lodestat::cli {

// One interval of the method in the usual field units: angles from the vertical and
// azimuths in degrees, displacement north, east and down.
struct CurvatureStep {
    double north = 0, east = 0, down = 0;
    double dogleg = 0; // degrees
};
CurvatureStep MinimumCurvatureStep(double length, double angleFromVertical1, double azimuth1,
                                   double angleFromVertical2, double azimuth2);

// A survey station: depth along the engineering, azimuth and the angle from the
// vertical (0 straight down, 90 horizontal, above 90 rising).
struct Station {
    double depth = 0;
    double azimuth = 0;
    double fromVertical = 0;
};

// A direction as a unit vector: east, north and down components.
struct Direction {
    double east, north, down;
};

// The path of one engineering. Stations are in order of increasing depth, the first
// at the collar. Positions are map points: x east, y north, z elevation.
class HolePath {
public:
    // Positions of the stations computed from the collar.
    HolePath(Point3D collar, std::vector<Station> stations);
    // Positions of the stations as surveyed; between them the path is straight.
    HolePath(std::vector<Station> stations, std::vector<Point3D> positions);

    const std::vector<Point3D>& StationPositions() const { return positions_; }
    // The point at `depth` along the path; below the deepest station the path goes on
    // in the deepest station's direction. `depth` must not be above the first station.
    Point3D At(double depth) const;

private:
    // What every point of an interval needs, worked out once per station and interval:
    // an engineering's samples ask for two points each.
    void Prepare();

    std::vector<Station> stations_;
    std::vector<Point3D> positions_;
    bool surveyedPositions_ = false;
    std::vector<Direction> tangents_;   // of each station
    std::vector<double> doglegs_;       // of each interval, radians
    std::vector<double> sinDoglegs_;    // their sines
};

} // namespace lodestat::cli

#endif
