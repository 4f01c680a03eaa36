// The in-memory store behind CBorebank: rows go into a StoreBuilder, which checks
// them and builds an immutable Store whose look-ups are a hash find and a copy.
// Nothing here knows where the rows come from (the SQLite file, or a host putting
// them in directly), so every source gets the same checks and the same messages.
#ifndef BOREBANK_SRC_STORE_H
#define BOREBANK_SRC_STORE_H

#include <lodestat/records.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A text quoted for a one-line message: control bytes escaped, texts longer than
// `maxBytes` shortened with "..." (only in the message; the data is never shortened).
std::string QuoteText(std::string_view text, std::size_t maxBytes = 60);

// "(name 'value', name 123)": the key of a row, the way messages name a row.
class RowKey {
public:
    RowKey& Text(std::string_view column, std::string_view value);
    RowKey& Null(std::string_view column);
    RowKey& Integer(std::string_view column, int64_t value);
    RowKey& Raw(std::string_view column, std::string_view shown);
    std::string str() const { return "(" + parts_ + ")"; }

private:
    RowKey& Add(std::string_view column, std::string_view shown);
    std::string parts_;
};

// "table <table>, row <key>: <problem>"
std::string RowError(std::string_view table, const RowKey& key, std::string_view problem);

// The hashes below are deliberately not noexcept: libstdc++ then keeps each node's
// hash beside it, and a look-up that reaches the end of its bucket never has to
// rehash the neighbouring node's key, a cache miss per look-up otherwise.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};

// Keyed by code, searched with a string_view, so a look-up allocates nothing.
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

struct Grade {
    int32_t itemId;
    double grade;
};

// A few grades live in the sample itself, so the usual look-up of one grade
// touches no memory beyond the sample; more spill into an array of their own.
constexpr int32_t kInlineGrades = 6;

struct Sample {
    // The bytes of its CMineAssay from directionByPoints up to the grades: the rest
    // of a record is zero but for the grades, filled per look-up. Samples stay small,
    // so walking an engineering's samples reads little memory.
    static constexpr std::size_t kFieldsFrom = offsetof(CMineAssay, directionByPoints);
    static constexpr std::size_t kFieldsTo = offsetof(CMineAssay, grades);
    unsigned char fields[kFieldsTo - kFieldsFrom];
    int32_t gradeCount = 0;  // by item id, in inlineGrades or spilledGrades
    Grade inlineGrades[kInlineGrades];
    std::unique_ptr<Grade[]> spilledGrades;

    const Grade* grades() const { return gradeCount <= kInlineGrades ? inlineGrades : spilledGrades.get(); }
    Grade* grades() { return gradeCount <= kInlineGrades ? inlineGrades : spilledGrades.get(); }
};

struct Engineering {
    std::string lineCode;
    CMineExpEng record;
    std::vector<CMineExpEngSurvey> surveys;  // seq order
    std::unique_ptr<AssayCode[]> codes;      // its samples' codes, seq order
    int32_t codeCount = 0;
    // A sample is found through its engineering: a caller walks one engineering's
    // samples, and they lie side by side in seq order, so a look-up costs about the
    // same in a store of any size. Within the engineering, a small open-addressing
    // table holds each code with its sample's position: a look-up reads one slot,
    // where a search of the codes reads several.
    std::vector<Sample> samples;  // seq order, like codes
    struct CodeSlot {
        char code[sizeof(AssayCode)];
        uint8_t length;
        int32_t sample = -1;  // position in samples; -1: a free slot
        std::string_view Code() const { return std::string_view(code, length); }
    };
    std::vector<CodeSlot> slots;  // a power of two of them, some always free

    const Sample* FindSample(std::string_view code) const;
    Sample* FindSample(std::string_view code);
    // Room for `count` samples, added one by one after.
    void ReserveSamples(std::size_t count);
    // A new sample under `code`; null when the engineering has one under it already.
    Sample* AddSample(std::string_view code);
};

// Immutable once built: look-ups from any number of threads need no lock.
// Every look-up zero-fills its out-record first; a miss leaves it all zero and
// yields a null array with a count of 0.
class Store {
public:
    int32_t GetExpEngInfoByCode(const char* engCode, CMineExpEng& eng) const;
    int32_t GetEngSurveyInfosByCode(const char* lineCode, const char* engCode, int16_t engType,
                                    CMineExpEngSurvey** points, int32_t* count) const;
    int32_t GetAssayInfoByCode(const char* lineCode, const char* engCode, const char* assayCode,
                               int16_t engType, const int32_t* itemIds, int32_t itemCount,
                               CMineAssay& assay) const;
    int32_t GetAssayCodesByCode(const char* lineCode, const char* engCode, int16_t engType,
                                AssayCode** codes, int32_t* count) const;
    int32_t GetKTXInfoByCode(const char* lineCode, CMineProfile& profile) const;

private:
    friend class StoreBuilder;
    // The engineering `engCode` when it lies on `lineCode` and has type `engType`.
    const Engineering* FindOnLine(const char* lineCode, const char* engCode,
                                  int16_t engType) const;
    static bool OnLine(const Engineering& eng, const char* lineCode, int16_t engType);
    const Sample* FindSample(const char* lineCode, const char* engCode, const char* assayCode,
                             int16_t engType) const;

    TextMap<CMineProfile> lines_;
    TextMap<Engineering> engineerings_;
};

// Collects rows in any order, checks each as it comes and the whole at Build.
// Every Put returns false with error() naming the table, the row and the field
// when the row cannot go into the store as it is; nothing is ever cut to fit.
// A row that refers to an engineering or a sample that never arrives is refused
// at Build: it would be unreachable, and its data lost without a word.
class StoreBuilder {
public:
    bool PutLine(const LineRow& row);
    bool PutEngineering(const EngineeringRow& row);
    bool PutSurveyPoint(const SurveyPointRow& row);
    bool PutSample(const SampleRow& row);
    bool PutGrade(const GradeRow& row);

    // The finished store, or null with error() set. The builder is spent afterwards.
    std::unique_ptr<Store> Build();

    const std::string& error() const { return error_; }

private:
    struct StagedSurvey {
        std::string engCode;
        int64_t seq;
        CMineExpEngSurvey record;
    };
    // The sample's own fields only: its record, mostly room for grades, is made once,
    // in the store.
    struct StagedSample {
        std::string engCode;
        std::string assayCode;
        int64_t seq;
        int16_t directionByPoints;
        double depthFrom;
        double depthTo;
        Point3D fromPoint;
        Point3D toPoint;
        double sampleLength;
    };
    struct StagedGrade {
        std::string engCode;
        std::string assayCode;
        Grade grade;
    };

    bool Fail(std::string message);
    bool AttachSurveys();
    bool AttachSamples();
    bool AttachGrades();
    bool AttachGradeRuns(const std::vector<uint32_t>& order, bool firstTry);

    std::unique_ptr<Store> store_ = std::make_unique<Store>();
    std::vector<StagedSurvey> surveys_;
    std::vector<StagedSample> samples_;
    std::vector<StagedGrade> grades_;
    std::string error_;
};

} // namespace borebank

#endif
