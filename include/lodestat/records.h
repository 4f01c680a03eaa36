/*
 * Lodestat records: the points and the packed records exchanged with the host
 * and with the exploration-data library.
 *
 * Every record is packed with 1-byte alignment, little-endian, with IEEE 754
 * doubles. The layouts are shared with the host and with Borebank, so sizes and
 * field offsets are pinned below; "reserved" stretches belong to the record's
 * owner and are never read or written by Lodestat.
 *
 * Compiles as C (C11) and as C++.
 */
#ifndef LODESTAT_RECORDS_H
#define LODESTAT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define LODESTAT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define LODESTAT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define LODESTAT_PIN(type, size) LODESTAT_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define LODESTAT_PIN_AT(type, field, off) \
    LODESTAT_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* A map point: x and y in plan, z the elevation. */
typedef struct Point3D {
    double x;
    double y;
    double z;
} Point3D;

/* A plan point, or a section point (abscissa, elevation). */
typedef struct Point2D {
    double x;
    double y;
} Point2D;

/* One exploration engineering (drill hole, trench, adit, ...). */
typedef struct CMineExpEng {
    uint8_t reserved0[100];
    int16_t engType; /* types 3 and 4 store survey inclinations from the vertical */
    uint8_t reserved1[58];
} CMineExpEng;

/* One survey point of an engineering; arrays come in order of increasing depth. */
typedef struct CMineExpEngSurvey {
    uint8_t reserved0[36];
    double depth;       /* along the engineering from its collar */
    double azimuth;     /* degrees, clockwise from +y */
    double inclination; /* degrees from the horizontal (from the vertical for types 3, 4) */
    Point3D position;   /* map point */
    uint8_t reserved1[16];
} CMineExpEngSurvey;

#define LODESTAT_MAX_GRADES 23

/* One assay sample taken along an engineering. */
typedef struct CMineAssay {
    uint8_t reserved0[43];
    int16_t directionByPoints; /* nonzero: direction from fromPoint to toPoint, horizontal */
    double depthFrom;
    double depthTo;
    Point3D fromPoint;
    Point3D toPoint;
    double sampleLength;
    double grades[LODESTAT_MAX_GRADES]; /* grade of component j */
    uint8_t reserved1[4];
} CMineAssay;

/* The host's own sample record: the layout of CMineAssay. */
typedef CMineAssay SamInfo;

/* One exploration line, the plan trace of a vertical section. */
#define LODESTAT_LINE_NAME_SIZE 63
typedef struct CMineProfile {
    uint8_t reserved0[21];
    char lineName[LODESTAT_LINE_NAME_SIZE]; /* NUL-terminated */
    Point3D startPoint;
    Point3D endPoint;
    uint8_t reserved1[10];
} CMineProfile;

/* The code of one assay sample: at most 10 bytes of text and its terminator. */
#define LODESTAT_ASSAY_CODE_SIZE 11
typedef char AssayCode[LODESTAT_ASSAY_CODE_SIZE];

/* A run of consecutive samples of one engineering, passed by value. */
typedef struct OreSegInfo {
    uint8_t reserved0[32];
    char firstAssayCode[LODESTAT_ASSAY_CODE_SIZE];
    char lastAssayCode[LODESTAT_ASSAY_CODE_SIZE];
    uint8_t reserved1[4];
    int16_t assayCount;
    uint8_t reserved2[248];
} OreSegInfo;

/* One link area: a grade (and up to seven more) with a weight. */
typedef struct LinkAreaInfo {
    uint8_t reserved0[170];
    double grade; /* component 0 */
    uint8_t reserved1[63];
    double weight;
    double moreGrades[7]; /* components 1 to 7 */
} LinkAreaInfo;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

LODESTAT_PIN(Point3D, 24);
LODESTAT_PIN_AT(Point3D, x, 0);
LODESTAT_PIN_AT(Point3D, y, 8);
LODESTAT_PIN_AT(Point3D, z, 16);

LODESTAT_PIN(Point2D, 16);
LODESTAT_PIN_AT(Point2D, x, 0);
LODESTAT_PIN_AT(Point2D, y, 8);

LODESTAT_PIN(CMineExpEng, 160);
LODESTAT_PIN_AT(CMineExpEng, engType, 100);

LODESTAT_PIN(CMineExpEngSurvey, 100);
LODESTAT_PIN_AT(CMineExpEngSurvey, depth, 36);
LODESTAT_PIN_AT(CMineExpEngSurvey, azimuth, 44);
LODESTAT_PIN_AT(CMineExpEngSurvey, inclination, 52);
LODESTAT_PIN_AT(CMineExpEngSurvey, position, 60);
LODESTAT_PIN_AT(CMineExpEngSurvey, reserved1, 84);

LODESTAT_PIN(CMineAssay, 305);
LODESTAT_PIN_AT(CMineAssay, directionByPoints, 43);
LODESTAT_PIN_AT(CMineAssay, depthFrom, 45);
LODESTAT_PIN_AT(CMineAssay, depthTo, 53);
LODESTAT_PIN_AT(CMineAssay, fromPoint, 61);
LODESTAT_PIN_AT(CMineAssay, toPoint, 85);
LODESTAT_PIN_AT(CMineAssay, sampleLength, 109);
LODESTAT_PIN_AT(CMineAssay, grades, 117);
LODESTAT_PIN_AT(CMineAssay, reserved1, 301);

LODESTAT_PIN(CMineProfile, 142);
LODESTAT_PIN_AT(CMineProfile, lineName, 21);
LODESTAT_PIN_AT(CMineProfile, startPoint, 84);
LODESTAT_PIN_AT(CMineProfile, endPoint, 108);
LODESTAT_PIN_AT(CMineProfile, reserved1, 132);

LODESTAT_PIN(AssayCode, 11);

LODESTAT_PIN(OreSegInfo, 308);
LODESTAT_PIN_AT(OreSegInfo, firstAssayCode, 32);
LODESTAT_PIN_AT(OreSegInfo, lastAssayCode, 43);
LODESTAT_PIN_AT(OreSegInfo, assayCount, 58);
LODESTAT_PIN_AT(OreSegInfo, reserved2, 60);

LODESTAT_PIN(LinkAreaInfo, 305);
LODESTAT_PIN_AT(LinkAreaInfo, grade, 170);
LODESTAT_PIN_AT(LinkAreaInfo, weight, 241);
LODESTAT_PIN_AT(LinkAreaInfo, moreGrades, 249);

#endif /* LODESTAT_RECORDS_H */
