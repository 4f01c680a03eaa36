/*
 * Borebank: the exploration-data library. A store of exploration lines,
 * engineerings, survey points, assay samples and their grades, kept in an
 * SQLite file and indexed in memory when it is opened.
 *
 * C part: open and close a store, and the reason an open failed.
 * C++ part: the manager class CBorebank with the five look-ups Lodestat makes.
 * Look-up results are 1 (found) or 0 (not found). Every out-record is zero-filled
 * first and stays all zero on a miss; a miss yields a count of 0. Arrays handed
 * out stay valid and unchanged until BorebankClose. Look-ups may run on several
 * threads at once.
 */
#ifndef BOREBANK_BOREBANK_H
#define BOREBANK_BOREBANK_H

#include <lodestat/records.h>

#if defined(_WIN32)
#  if defined(BOREBANK_BUILDING)
#    define BOREBANK_API __declspec(dllexport)
#  else
#    define BOREBANK_API __declspec(dllimport)
#  endif
#else
#  define BOREBANK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
class CBorebank;
extern "C" {
#else
typedef struct CBorebank CBorebank;
#endif

/* Opens the store at `path` (":memory:" for a private in-memory store), creating
 * the schema when the file is new. Null on failure; BorebankLastError says why. */
BOREBANK_API CBorebank* BorebankOpen(const char* path);

/* Closes a store; the arrays it handed out become invalid. Null is ignored. */
BOREBANK_API void BorebankClose(CBorebank* bank);

/* One line saying why the last BorebankOpen of this thread failed ("" if none). */
BOREBANK_API const char* BorebankLastError(void);

#ifdef __cplusplus
}

class BOREBANK_API CBorebank {
public:
    /* The engineering record of `engCode` (engType). */
    int32_t GetExpEngInfoByCode(const char* engCode, CMineExpEng& eng);

    /* The survey points of `engCode`, in seq order, when it lies on `lineCode`
     * and has type `engType`. */
    int32_t GetEngSurveyInfosByCode(const char* lineCode, const char* engCode, int16_t engType,
                                    CMineExpEngSurvey** points, int32_t* count);

    /* One sample; grades[j] is the grade of itemIds[j] (NaN where not analysed),
     * at most 23 filled. */
    int32_t GetAssayInfoByCode(const char* lineCode, const char* engCode, const char* assayCode,
                               int16_t engType, const int32_t* itemIds, int32_t itemCount,
                               CMineAssay& assay);

    /* The sample codes of `engCode`, in seq order. */
    int32_t GetAssayCodesByCode(const char* lineCode, const char* engCode, int16_t engType,
                                AssayCode** codes, int32_t* count);

    /* The exploration-line record of `lineCode`. */
    int32_t GetKTXInfoByCode(const char* lineCode, CMineProfile& profile);

    struct Impl;

private:
    friend CBorebank* BorebankOpen(const char*);
    friend void BorebankClose(CBorebank*);
    CBorebank() = default;
    ~CBorebank();
    CBorebank(const CBorebank&) = delete;
    CBorebank& operator=(const CBorebank&) = delete;
    /* A bank owning `impl` (a finished in-memory store), or null, with `impl`
     * released, when there is no memory for it. Every way of filling a store
     * ends here. */
    static CBorebank* Adopt(Impl* impl) noexcept;
    Impl* impl_ = nullptr;
};
#endif

#endif /* BOREBANK_BOREBANK_H */
