// Building a Store: rows go into a StoreBuilder, which checks them and builds the
// immutable Store. Nothing here knows where the rows come from (the SQLite file, or a
// host putting them in directly), so every source gets the same checks and messages.
#ifndef BOREBANK_SRC_STORE_BUILDER_H
#define BOREBANK_SRC_STORE_BUILDER_H

#include "row_error.h"
#include "store.h"

#include <lodestat/records.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace borebank {

// Longest texts the records can hold, terminator not counted.
constexpr std::size_t kMaxAssayCodeBytes = LODESTAT_ASSAY_CODE_SIZE - 1;
constexpr std::size_t kMaxLineNameBytes = LODESTAT_LINE_NAME_SIZE - 1;

// Rows as they enter the store. Integers are wide so that a value the record
// cannot hold is refused here instead of being narrowed by whoever read it.
struct LineRow {
    std::string_view lineCode;
    std::string_view lineName;
    Point3D start;
    Point3D end;
};

struct EngineeringRow {
    std::string_view engCode;
    std::string_view lineCode;
    int64_t engType;
};

struct SurveyPointRow {
    std::string_view engCode;
    int64_t seq;
    double depth;
    double azimuth;
    double inclination;
    Point3D position;
};

struct SampleRow {
    std::string_view engCode;
    std::string_view assayCode;
    int64_t seq;
    int64_t directionByPoints;
    double depthFrom;
    double depthTo;
    Point3D fromPoint;
    Point3D toPoint;
    double sampleLength;
};

struct GradeRow {
    std::string_view engCode;
    std::string_view assayCode;
    int64_t itemId;
    double grade; // NaN: not analysed
};

// A sample's own fields: its record, mostly room for grades, is made once, in the store.
struct SampleFields {
    int16_t directionByPoints;
    double depthFrom;
    double depthTo;
    Point3D fromPoint;
    Point3D toPoint;
    double sampleLength;
};

// Sample rows taken engineering by engineering, each engineering's together and in seq
// order, as a store file usually holds them: read apart from a StoreBuilder (on a
// thread of its own, for one) and handed to it, or taken by it as they come.
class SampleRuns {
public:
    // False with `error` naming the row when it cannot go into the store, or with
    // `outOfOrder` set (and no error) when its seq is below the one before it.
    bool Put(const SampleRow& row, bool& outOfOrder, std::string& error);

private:
    friend class StoreBuilder;
    // Its code is checked to fit a record, so it is kept in one.
    struct Sample {
        AssayCode code;
        uint8_t codeLength;
        int64_t seq;
        SampleFields fields;
        std::string_view Code() const { return std::string_view(code, codeLength); }
    };
    struct Run {
        std::string engCode;
        std::size_t first;  // in samples_
        std::size_t count;
    };
    std::vector<Run> runs_;
    std::vector<Sample> samples_;
};

// Grade rows as they come, held compactly until the samples they belong to are in
// the store: consecutive rows of one sample share one run. Filled apart from a
// StoreBuilder (on a thread of its own, for one) and handed to it.
class GradeRuns {
public:
    // False with `error` naming the row when it cannot go into the store.
    bool Put(const GradeRow& row, std::string& error);

private:
    friend class StoreBuilder;
    struct Run {
        std::string engCode;
        std::string assayCode;
        std::size_t first;  // in grades_
        std::size_t count;
    };
    std::vector<Run> runs_;
    std::vector<Grade> grades_;
};

// Collects rows, checks each as it comes and the whole at Build.
// Every Put returns false with error() naming the table, the row and the field
// when the row cannot go into the store as it is; nothing is ever cut to fit.
// A row that refers to an engineering or a sample that never arrives is refused
// at Build: it would be unreachable, and its data lost without a word.
//
// Samples come one of two ways, never both into one builder: PutSample takes them in
// any order (after the engineerings) and holds them until Build; PutSampleInRun
// takes each engineering's samples together and in seq order, as a store file
// usually holds them, and puts them straight into the store. Grades come the same
// either way, in any order.
class StoreBuilder {
public:
    bool PutLine(const LineRow& row);
    bool PutEngineering(const EngineeringRow& row);
    bool PutSurveyPoint(const SurveyPointRow& row);
    bool PutSample(const SampleRow& row);
    // After every engineering. False with `outOfOrder` set (and no error) when the row
    // does not continue the samples before it that way: the builder is then of no
    // further use, and the rows must come again, in that order, into a new one.
    bool PutSampleInRun(const SampleRow& row, bool& outOfOrder);
    // Samples gathered apart, as if each had been put with PutSampleInRun after those
    // put before.
    bool PutSampleRuns(SampleRuns&& samples, bool& outOfOrder);
    // The last of the samples put with PutSampleInRun or PutSampleRuns: before Build.
    bool EndSampleRuns(bool& outOfOrder);
    bool PutGrade(const GradeRow& row);
    // Grades gathered apart, as if each had been put here.
    void PutGrades(GradeRuns&& grades);

    // The finished store, or null with error() set. The builder is spent afterwards.
    std::unique_ptr<Store> Build();
    // The same for a builder given one engineering, `engCode`, and its rows: what was
    // built along it goes into `eng` (its record and line stay as they are).
    bool BuildInto(const std::string& engCode, Engineering& eng);

    const std::string& error() const { return error_; }

private:
    struct StagedSurvey {
        std::string engCode;
        int64_t seq;
        CMineExpEngSurvey record;
    };
    struct StagedSample {
        std::string engCode;
        std::string assayCode;
        int64_t seq;
        SampleFields fields;
    };

    bool Fail(std::string message);
    // Room for `count` samples of `eng`, added after with AddSample.
    bool StartSamples(Engineering& eng, std::size_t count, std::string_view engCode,
                      std::string_view assayCode);
    bool AddSample(Engineering& eng, std::string_view engCode, std::string_view assayCode,
                   const SampleFields& fields);
    // The first `count` runs of `runs` into the store, and out of `runs`.
    bool AttachSampleRuns(SampleRuns& runs, std::size_t count, bool& outOfOrder);
    bool AttachSurveys();
    bool AttachSamples();
    bool AttachGrades();
    // Room in each engineering for the grades put for it.
    void ReserveGrades();
    bool AttachGradesInOrder();
    bool AttachGradesSorted();
    // Every part of gradeSlices_ in the first, in order.
    GradeRuns& JoinGradeSlices();

    std::unique_ptr<Store> store_ = std::make_unique<Store>();
    std::vector<StagedSurvey> surveys_;
    std::vector<StagedSample> samples_;
    SampleRuns streamed_;
    // The grades as they came: put here, or handed over in parts, kept apart (joining
    // them would hold every grade twice for a moment).
    std::vector<GradeRuns> gradeSlices_;
    std::string error_;
};

} // namespace borebank

#endif
