// The in-memory store behind CBorebank: an immutable Store whose look-ups are a
// hash find and a copy. Rows reach it only through a StoreBuilder (store_builder.h).
#ifndef BOREBANK_SRC_STORE_H
#define BOREBANK_SRC_STORE_H

#include <lodestat/records.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace borebank {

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

// FNV-1a on 32 bits: codes are short, too short for a stronger hash to pay off. A fixed
// width, so that every target (the 32-bit Windows build too) hashes a code the same way.
uint32_t CodeHash(std::string_view code);

// Asks for `bytes` from `data` on, a cache line at a time.
inline void PrefetchBytes(const void* data, std::size_t bytes)
{
    const char* at = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(at + offset);
}

// Positions in an array kept elsewhere, found by their code: open addressing, at most
// four fifths full. A slot holds the code's hash beside the position, so a look-up reads
// the slot alone and compares the code itself only where the hashes agree; the table
// holds no text, so it stays small next to the array it indexes. A slot may carry more
// about its position (Extra), so that a caller reads it with the slot.
struct NoExtra {};

template <class Extra = NoExtra>
class CodeTable {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Slot {
        uint32_t hash = 0;
        uint32_t position = kNone;
        [[no_unique_address]] Extra extra{};
    };

    // Room for `count` codes without growing.
    void Reserve(std::size_t count)
    {
        if (SlotsFor(count) > slots_.size())
            Rehash(SlotsFor(count));
    }
    // The slot of `code`, or null. `codeAt(position)` is the code of a stored position.
    template <class CodeAt>
    const Slot* Find(std::string_view code, CodeAt codeAt) const;
    // Stores `position` (below kNone) under `code`; false, storing nothing, when the
    // table has `code` already.
    template <class CodeAt>
    bool Insert(std::string_view code, uint32_t position, CodeAt codeAt);
    // Every slot's extra: `extraOf(position)`.
    template <class ExtraOf>
    void SetExtras(ExtraOf extraOf)
    {
        for (Slot& slot : slots_)
            if (slot.position != kNone)
                slot.extra = extraOf(slot.position);
    }
    // Asks for the whole table at once: the first look-ups of a small table then wait
    // for memory once, not once per slot.
    void Prefetch() const { PrefetchBytes(slots_.data(), Bytes()); }
    const void* Data() const { return slots_.data(); }
    std::size_t Bytes() const { return slots_.size() * sizeof(Slot); }

private:
    std::size_t First(uint32_t hash) const { return hash & (slots_.size() - 1); }
    std::size_t Next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }
    // A power of two of slots for `count` codes, some always free.
    static std::size_t SlotsFor(std::size_t count)
    {
        std::size_t size = count == 0 ? 0 : 1;
        while (4 * size < 5 * count)
            size *= 2;
        return size;
    }
    void Rehash(std::size_t slotCount);

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

template <class Extra>
template <class CodeAt>
auto CodeTable<Extra>::Find(std::string_view code, CodeAt codeAt) const -> const Slot*
{
    if (slots_.empty())
        return nullptr;
    const uint32_t hash = CodeHash(code);
    for (std::size_t slot = First(hash); slots_[slot].position != kNone; slot = Next(slot))
        if (slots_[slot].hash == hash && codeAt(slots_[slot].position) == code)
            return &slots_[slot];
    return nullptr;
}

template <class Extra>
template <class CodeAt>
bool CodeTable<Extra>::Insert(std::string_view code, uint32_t position, CodeAt codeAt)
{
    if (SlotsFor(used_ + 1) > slots_.size())
        Rehash(SlotsFor(used_ + 1));
    const uint32_t hash = CodeHash(code);
    std::size_t slot = First(hash);
    for (; slots_[slot].position != kNone; slot = Next(slot))
        if (slots_[slot].hash == hash && codeAt(slots_[slot].position) == code)
            return false;
    slots_[slot].hash = hash;
    slots_[slot].position = position;
    ++used_;
    return true;
}

template <class Extra>
void CodeTable<Extra>::Rehash(std::size_t slotCount)
{
    std::vector<Slot> old(slotCount);
    old.swap(slots_);
    for (const Slot& entry : old) {
        if (entry.position == kNone)
            continue;
        std::size_t slot = First(entry.hash);
        while (slots_[slot].position != kNone)
            slot = Next(slot);
        slots_[slot] = entry;
    }
}

struct Sample {
    // The bytes of its CMineAssay from directionByPoints up to the grades: the rest
    // of a record is zero but for the grades, filled per look-up. Samples stay small
    // and hold no grades, so walking an engineering's samples reads little memory.
    static constexpr std::size_t kFieldsFrom = offsetof(CMineAssay, directionByPoints);
    static constexpr std::size_t kFieldsTo = offsetof(CMineAssay, grades);
    unsigned char fields[kFieldsTo - kFieldsFrom];
    // Its code, beside the fields: finding a sample reads no memory but the table and
    // the sample.
    uint8_t codeLength = 0;
    char code[LODESTAT_ASSAY_CODE_SIZE - 1];
    // Its grades: gradeCount of them from firstGrade on in its engineering's grades, by
    // increasing item id.
    uint32_t firstGrade = 0;
    uint32_t gradeCount = 0;

    std::string_view Code() const { return std::string_view(code, codeLength); }
};

// How many samples ahead of the one looked up a look-up asks memory for.
constexpr std::size_t kSamplesAhead = 4;

// Where a walk down an engineering's samples begins: its sample table, its first
// samples and the start of their grades.
struct WalkStart {
    const void* table = nullptr;
    const void* samples = nullptr;
    const void* grades = nullptr;
    uint32_t tableBytes = 0;
    uint32_t sampleBytes = 0;

    void Prefetch() const
    {
        PrefetchBytes(table, tableBytes);
        PrefetchBytes(samples, sampleBytes);
        if (grades != nullptr)
            __builtin_prefetch(grades);
    }
};

struct Engineering {
    // Whether its survey points, samples and grades are there yet (a store read as it
    // is looked up fills them on the first look-up that needs them).
    enum : int { kRead, kUnread, kRefused };
    struct State {
        std::atomic<int> value{kRead};
        State() = default;
        State(State&& other) noexcept : value(other.value.load(std::memory_order_relaxed)) {}
    };

    // What a look-up reads first lies together at the front: its code, line, state and
    // record.
    std::string code;
    std::string lineCode;
    State state;
    CMineExpEng record;
    std::vector<CMineExpEngSurvey> surveys;  // seq order
    std::unique_ptr<AssayCode[]> codes;      // its samples' codes, seq order
    int32_t codeCount = 0;
    // A sample is found through its engineering: a caller walks one engineering's
    // samples, and they lie side by side in seq order, so a look-up costs about the
    // same in a store of any size. A small table holds each sample's position.
    std::vector<Sample> samples;  // seq order, like codes
    CodeTable<> sampleTable;
    // Its grades by item, when they take no more room that way (most samples have most
    // items, as assay tables mostly have): a walk reading one item's grades then reads 8
    // bytes a sample, where reading a sample's grades together would bring in the other
    // items' too. Column c holds the grades of gradeItems[c] in sample order, NaN where
    // a sample has none (the value a look-up gives for it).
    std::vector<int32_t> gradeItems;  // increasing
    std::vector<double> gradeColumns;
    // Otherwise (gradeItems empty) every sample's grades together, in the order the
    // samples got them (mostly seq order).
    std::vector<Grade> grades;

    const Sample* FindSample(std::string_view code) const;
    Sample* FindSample(std::string_view code);
    // Room for `count` samples, added one by one after.
    void ReserveSamples(std::size_t count);
    // A new sample under `code` (one that fits an AssayCode, no NUL byte), after the
    // others; null when the engineering has one under it already.
    Sample* AddSample(std::string_view code);
    // The grades of every sample given: into columns when they take no more room so.
    void SettleGrades();
    // The grade of `itemId` of `sample` (one of samples), or null.
    const double* FindGrade(const Sample& sample, int32_t itemId) const;
    // Where a walk down its samples begins.
    WalkStart Walk() const;
};

// Reads one engineering's rows into it, for a store read as it is looked up. Called
// under the store's lock, one engineering at a time.
class EngineeringSource {
public:
    virtual ~EngineeringSource() = default;
    // Fills `eng` with its survey points, sample codes, samples and grades; false with
    // `error` set (and `eng` as it was) when the store refuses one of its rows.
    virtual bool Load(const std::string& engCode, Engineering& eng, std::string& error) = 0;
    // Every engineering is read: nothing more will be asked.
    virtual void Done() {}
};

// Immutable once built: look-ups from any number of threads need no lock, but for the
// first look-up of an engineering of a store read as it is looked up (ReadOnDemand),
// which reads it under a lock; what it read stays as it is until the store is gone.
// Every look-up zero-fills its out-record first; a miss leaves it all zero and
// yields a null array with a count of 0.
class Store {
public:
    // From now on every engineering's rows come from `source` on its first look-up.
    void ReadOnDemand(std::unique_ptr<EngineeringSource> source);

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
    // `eng` with its rows read, or null when the store refused them.
    const Engineering* Ready(const Engineering& eng, const char* engCode) const;
    const Engineering* ReadNow(const Engineering& eng, const char* engCode) const;
    std::string_view EngineeringCode(uint32_t position) const { return engineerings_[position].code; }
    const CodeTable<WalkStart>::Slot* FindEngineeringSlot(std::string_view engCode) const;
    const Engineering* FindEngineering(std::string_view engCode) const;
    Engineering* FindEngineering(std::string_view engCode);
    // A new engineering under `engCode`; null when the store has one under it already.
    Engineering* AddEngineering(std::string_view engCode);

    TextMap<CMineProfile> lines_;
    // Each engineering's walk into its slot of engineeringTable_, once the store is built
    // from end to end (a store read as it is looked up keeps none: its engineerings
    // change after).
    void SetWalkStarts();

    // In the order they came, found through engineeringTable_: a look-up reads one slot
    // of the table and then the engineering itself. The slot holds where a walk down its
    // samples begins, so asking for the engineering asks for those at once, instead of
    // after the engineering has arrived.
    std::vector<Engineering> engineerings_;
    CodeTable<WalkStart> engineeringTable_;
    std::unique_ptr<EngineeringSource> source_;
    mutable std::mutex reading_;          // guards what follows and the source
    mutable std::size_t unread_ = 0;
    mutable TextMap<std::string> refusals_;  // why an engineering was refused
};

// The reason BorebankLastError gives on this thread from now on.
void SetLastError(std::string reason);

} // namespace borebank

#endif
