#include "frame/frame.h"
#include "records/borebank_calls.h"

#include <afx/afx.h>
#include <lodestat/lodestat.h>

#include <cmath>
#include <cstring>

namespace {

// "_GetSingleEngAvgGrade1, 无效值" (invalid value): the engineering has no sample codes.
const char* const kNoCodesSingle = "_GetSingleEngAvgGrade1, \xce\xde\xd0\xa7\xd6\xb5";
// "_GetAreaGrade1, 无效值" (invalid value), shown once per engineering without codes.
const char* const kNoCodesArea = "_GetAreaGrade1, \xce\xde\xd0\xa7\xd6\xb5";

// Codes compare as NUL-terminated text, but never past their 11 bytes: a host's
// run record may fill a code field to the last byte.
bool SameCode(const char* a, const char* b)
{
    return std::strncmp(a, b, LODESTAT_ASSAY_CODE_SIZE) == 0;
}

// One engineering's code list; an empty one is reported and then used as it is.
struct CodeList {
    AssayCode* codes = nullptr;
    int32_t count = 0;
};

CodeList FetchCodeList(CBorebank* manager, const char* lineCode, const char* engCode,
                       int16_t engType, const char* emptyMessage)
{
    CodeList list;
    list.count = lodestat::FetchAssayCodes(manager, lineCode, engCode, engType, &list.codes);
    if (list.count <= 0)
        AfxMessageBox(emptyMessage, MB_OK, 0);
    return list;
}

// Copies `length` codes from position `first` of the list into the zero-filled
// `run`; positions the list does not reach stay empty codes, which the store
// finds no sample for and which then weigh nothing.
void CopyRun(const CodeList& list, int32_t first, int32_t length, AssayCode* run)
{
    for (int32_t k = 0; k < length && k < list.count - first; ++k)
        std::memcpy(run[k], list.codes[first + k], LODESTAT_ASSAY_CODE_SIZE);
}

// Position of the first code equal to `code`; 0 when there is none.
int32_t FindFirst(const CodeList& list, const char* code)
{
    for (int32_t p = 0; p < list.count; ++p)
        if (SameCode(list.codes[p], code))
            return p;
    return 0;
}

// The run from the first to the last code in one pass: a later match of the first
// code moves the start, the last code ends the pass. Unless the pass met the
// first code at or before the last, the run is empty: a missing code, or a last
// code ahead of the first, bounds no samples.
struct RunBounds {
    int32_t first = 0;
    int32_t length = 0;
};

RunBounds FindFirstToLast(const CodeList& list, const char* firstCode, const char* lastCode)
{
    RunBounds bounds;
    bool firstFound = false;
    for (int32_t p = 0; p < list.count; ++p) {
        if (SameCode(list.codes[p], firstCode)) {
            bounds.first = p;
            firstFound = true;
        }
        if (SameCode(list.codes[p], lastCode)) {
            if (firstFound)
                bounds.length = p - bounds.first + 1;
            break;
        }
    }
    return bounds;
}

// What a run's average hands on unchanged to the single-engineering average; the
// two engineerings of an area share it.
struct AverageArgs {
    CBorebank* manager;
    const char* lineCode;
    const int32_t* items;
    double engAzimuth, engInclination, oreDipDirection, oreDip, cap;
    int32_t selector;

    double Average(const char* engCode, const AssayCode* codes, int32_t count) const
    {
        return _GetSingleEngAvgGrade(manager, lineCode, engCode, codes, count, items, engAzimuth,
                                     engInclination, oreDipDirection, oreDip, cap, selector);
    }
};

// One engineering's share of an area grade; false when storage cannot be obtained.
bool AreaRunGrade(const AverageArgs& args, const char* engCode, int16_t engType,
                  const OreSegInfo& run, double& grade)
{
    CodeList list = FetchCodeList(args.manager, args.lineCode, engCode, engType, kNoCodesArea);
    RunBounds bounds = FindFirstToLast(list, run.firstAssayCode, run.lastAssayCode);
    auto codes = lodestat::NewTempArray<AssayCode>(static_cast<std::size_t>(bounds.length));
    if (!codes)
        return false;
    CopyRun(list, bounds.first, bounds.length, codes.get());
    grade = args.Average(engCode, codes.get(), bounds.length);
    return true;
}

double PlanLength(const Point2D& a, const Point2D& b)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

LODESTAT_API double LODESTAT_CALL _GetSingleEngAvgGrade1(
    CBorebank* manager, const char* lineCode, const char* engCode, OreSegInfo run,
    const int32_t* items, double engAzimuth, double engInclination, double oreDipDirection,
    double oreDip, double cap, int32_t selector)
{
    // A negative count is a run of no samples.
    const int32_t n = run.assayCount > 0 ? run.assayCount : 0;
    auto codes = lodestat::NewTempArray<AssayCode>(static_cast<std::size_t>(n));
    if (!codes)
        return 0.0;
    int16_t engType = lodestat::FetchEngType(manager, engCode);
    CodeList list = FetchCodeList(manager, lineCode, engCode, engType, kNoCodesSingle);
    CopyRun(list, FindFirst(list, run.firstAssayCode), n, codes.get());
    const AverageArgs args{manager, lineCode, items, engAzimuth, engInclination,
                           oreDipDirection, oreDip, cap, selector};
    return args.Average(engCode, codes.get(), n);
}

LODESTAT_API double LODESTAT_CALL _GetAreaGrade1(
    CBorebank* manager, OreSegInfo run1, OreSegInfo run2, const char* lineCode,
    const char* engCode1, const char* engCode2, const Point2D* segments, const int32_t* items,
    double engAzimuth, double engInclination, double oreDipDirection, double oreDip,
    double cap, int32_t selector)
{
    int16_t engType1 = lodestat::FetchEngType(manager, engCode1);
    int16_t engType2 = lodestat::FetchEngType(manager, engCode2);
    const AverageArgs args{manager, lineCode, items, engAzimuth, engInclination,
                           oreDipDirection, oreDip, cap, selector};
    double g1 = 0.0, g2 = 0.0;
    if (!AreaRunGrade(args, engCode1, engType1, run1, g1))
        return -1.0;
    if (!AreaRunGrade(args, engCode2, engType2, run2, g2))
        return -1.0;
    double d1 = PlanLength(segments[0], segments[1]);
    double d2 = PlanLength(segments[2], segments[3]);
    return (g1 * d1 + g2 * d2) / (d1 + d2);
}
