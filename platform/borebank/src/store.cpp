#include "store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace borebank {

uint32_t CodeHash(std::string_view code)
{
    uint32_t hash = 2166136261u;
    for (unsigned char byte : code)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

const CodeTable<WalkStart>::Slot* Store::FindEngineeringSlot(std::string_view engCode) const
{
    return engineeringTable_.Find(engCode, [this](uint32_t position) { return EngineeringCode(position); });
}

const Engineering* Store::FindEngineering(std::string_view engCode) const
{
    const auto* slot = FindEngineeringSlot(engCode);
    return slot != nullptr ? &engineerings_[slot->position] : nullptr;
}

Engineering* Store::FindEngineering(std::string_view engCode)
{
    return const_cast<Engineering*>(static_cast<const Store&>(*this).FindEngineering(engCode));
}

Engineering* Store::AddEngineering(std::string_view engCode)
{
    if (engineerings_.size() >= CodeTable<>::kNone)
        throw std::length_error("too many engineerings");
    const auto position = static_cast<uint32_t>(engineerings_.size());
    if (!engineeringTable_.Insert(engCode, position, [this](uint32_t at) { return EngineeringCode(at); }))
        return nullptr;
    Engineering& eng = engineerings_.emplace_back();
    eng.code = std::string(engCode);
    return &eng;
}

bool Store::OnLine(const Engineering& eng, const char* lineCode, int16_t engType)
{
    return eng.record.engType == engType && eng.lineCode == std::string_view(lineCode);
}

const Engineering* Store::FindOnLine(const char* lineCode, const char* engCode,
                                     int16_t engType) const
{
    if (lineCode == nullptr || engCode == nullptr)
        return nullptr;
    const Engineering* eng = FindEngineering(engCode);
    return eng != nullptr && OnLine(*eng, lineCode, engType) ? Ready(*eng, engCode) : nullptr;
}

void Store::ReadOnDemand(std::unique_ptr<EngineeringSource> source)
{
    for (Engineering& eng : engineerings_)
        eng.state.value.store(Engineering::kUnread, std::memory_order_relaxed);
    unread_ = engineerings_.size();
    source_ = std::move(source);
    if (unread_ == 0)
        source_->Done();
}

const Engineering* Store::Ready(const Engineering& eng, const char* engCode) const
{
    return eng.state.value.load(std::memory_order_acquire) == Engineering::kRead ? &eng : ReadNow(eng, engCode);
}

const Engineering* Store::ReadNow(const Engineering& constEng, const char* engCode) const
{
    // A look-up answers, never throws: memory that runs out while an engineering is read
    // is a miss, and a later look-up tries again.
    try {
        std::lock_guard<std::mutex> lock(reading_);
        // The store owns it; only this, under the lock, ever changes an engineering.
        Engineering& eng = const_cast<Engineering&>(constEng);
        int state = eng.state.value.load(std::memory_order_relaxed);
        if (state == Engineering::kUnread) {
            std::string error;
            const bool read = source_->Load(engCode, eng, error);
            if (!read)
                refusals_[engCode] = error;
            state = read ? Engineering::kRead : Engineering::kRefused;
            eng.state.value.store(state, std::memory_order_release);
            if (--unread_ == 0)
                source_->Done();
        }
        if (state == Engineering::kRefused) {
            SetLastError(refusals_[engCode]);
            return nullptr;
        }
        return &eng;
    } catch (...) {
        try {
            SetLastError("not enough memory to read engineering " + std::string(engCode) + " of the store");
        } catch (...) {
        }
        return nullptr;
    }
}

const Sample* Engineering::FindSample(std::string_view code) const
{
    sampleTable.Prefetch();
    const auto* slot = sampleTable.Find(code, [this](uint32_t position) { return samples[position].Code(); });
    if (slot == nullptr)
        return nullptr;
    const std::size_t at = slot->position;
    // Callers walk the samples in seq order, the order they lie in: the sample a few
    // look-ups on is asked for now, so the walk does not wait for memory sample by sample.
    if (at + kSamplesAhead < samples.size()) {
        const char* ahead = reinterpret_cast<const char*>(&samples[at + kSamplesAhead]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(Sample) - 1);
    }
    return &samples[at];
}

Sample* Engineering::FindSample(std::string_view code)
{
    return const_cast<Sample*>(static_cast<const Engineering&>(*this).FindSample(code));
}

void Engineering::ReserveSamples(std::size_t count)
{
    codes.reset(new AssayCode[count]());
    codeCount = 0;
    samples.reserve(count);
    sampleTable.Reserve(count);
}

Sample* Engineering::AddSample(std::string_view code)
{
    const auto position = static_cast<uint32_t>(samples.size());
    if (!sampleTable.Insert(code, position, [this](uint32_t at) { return samples[at].Code(); }))
        return nullptr;
    std::memcpy(codes[codeCount++], code.data(), code.size());
    Sample& sample = samples.emplace_back();
    std::memcpy(sample.code, code.data(), code.size());
    sample.codeLength = static_cast<uint8_t>(code.size());
    return &sample;
}

void Engineering::SettleGrades()
{
    std::vector<int32_t> items;
    items.reserve(grades.size());
    for (const Grade& grade : grades)
        items.push_back(grade.itemId);
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    // Columns take 8 bytes for every item and sample, the list 16 for every grade.
    const std::size_t n = samples.size();
    if (items.empty() || uint64_t{items.size()} * n > 2 * uint64_t{grades.size()})
        return;
    gradeColumns.assign(items.size() * n, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t k = 0; k < n; ++k) {
        const Sample& sample = samples[k];
        const int32_t* column = items.data();
        const int32_t* const lastColumn = items.data() + items.size();
        for (const Grade* grade = grades.data() + sample.firstGrade;
             grade != grades.data() + sample.firstGrade + sample.gradeCount; ++grade) {
            column = std::lower_bound(column, lastColumn, grade->itemId);
            gradeColumns[static_cast<std::size_t>(column - items.data()) * n + k] = grade->grade;
        }
    }
    gradeItems = std::move(items);
    std::vector<Grade>().swap(grades);
}

WalkStart Engineering::Walk() const
{
    WalkStart walk;
    walk.table = sampleTable.Data();
    walk.tableBytes = static_cast<uint32_t>(std::min<std::size_t>(sampleTable.Bytes(), UINT32_MAX));
    walk.samples = samples.data();
    // The samples before the look-ups' own asking ahead (FindSample) takes over.
    walk.sampleBytes = static_cast<uint32_t>(std::min(samples.size(), kSamplesAhead + 1) * sizeof(Sample));
    walk.grades = !gradeColumns.empty() ? static_cast<const void*>(gradeColumns.data())
                                        : !grades.empty() ? static_cast<const void*>(grades.data()) : nullptr;
    return walk;
}

void Store::SetWalkStarts()
{
    engineeringTable_.SetExtras([this](uint32_t position) { return engineerings_[position].Walk(); });
}

const double* Engineering::FindGrade(const Sample& sample, int32_t itemId) const
{
    if (!gradeItems.empty()) {
        auto column = std::lower_bound(gradeItems.begin(), gradeItems.end(), itemId);
        if (column == gradeItems.end() || *column != itemId)
            return nullptr;
        const std::size_t k = static_cast<std::size_t>(&sample - samples.data());
        return &gradeColumns[static_cast<std::size_t>(column - gradeItems.begin()) * samples.size() + k];
    }
    const Grade* begin = grades.data() + sample.firstGrade;
    const Grade* end = begin + sample.gradeCount;
    const Grade* it = std::lower_bound(begin, end, itemId,
                                       [](const Grade& g, int32_t id) { return g.itemId < id; });
    return it != end && it->itemId == itemId ? &it->grade : nullptr;
}

int32_t Store::GetExpEngInfoByCode(const char* engCode, CMineExpEng& eng) const
{
    std::memset(&eng, 0, sizeof eng);
    if (engCode == nullptr)
        return 0;
    const auto* slot = FindEngineeringSlot(engCode);
    if (slot == nullptr)
        return 0;
    // Callers ask for the engineering before its samples: what they read next is then
    // on its way with the engineering itself, not fetched after it.
    slot->extra.Prefetch();
    std::memcpy(&eng, &engineerings_[slot->position].record, sizeof eng);
    return 1;
}

int32_t Store::GetEngSurveyInfosByCode(const char* lineCode, const char* engCode, int16_t engType,
                                       CMineExpEngSurvey** points, int32_t* count) const
{
    if (points != nullptr)
        *points = nullptr;
    if (count != nullptr)
        *count = 0;
    if (points == nullptr || count == nullptr)
        return 0;
    const Engineering* eng = FindOnLine(lineCode, engCode, engType);
    if (eng == nullptr)
        return 0;
    if (!eng->surveys.empty()) {
        // Handed out read-only in spirit: the interface has no const, callers never write.
        *points = const_cast<CMineExpEngSurvey*>(eng->surveys.data());
        *count = static_cast<int32_t>(eng->surveys.size());
    }
    return 1;
}

int32_t Store::GetAssayInfoByCode(const char* lineCode, const char* engCode, const char* assayCode,
                                  int16_t engType, const int32_t* itemIds, int32_t itemCount,
                                  CMineAssay& assay) const
{
    std::memset(&assay, 0, sizeof assay);
    const Engineering* eng = assayCode != nullptr ? FindOnLine(lineCode, engCode, engType) : nullptr;
    const Sample* sample = eng != nullptr ? eng->FindSample(assayCode) : nullptr;
    if (sample == nullptr)
        return 0;
    std::memcpy(reinterpret_cast<unsigned char*>(&assay) + Sample::kFieldsFrom, sample->fields,
                sizeof sample->fields);
    if (itemIds == nullptr || itemCount <= 0)
        return 1;
    const int32_t filled = std::min<int32_t>(itemCount, LODESTAT_MAX_GRADES);
    for (int32_t j = 0; j < filled; ++j) {
        const double* grade = eng->FindGrade(*sample, itemIds[j]);
        assay.grades[j] = grade != nullptr ? *grade : std::numeric_limits<double>::quiet_NaN();
    }
    return 1;
}

int32_t Store::GetAssayCodesByCode(const char* lineCode, const char* engCode, int16_t engType,
                                   AssayCode** codes, int32_t* count) const
{
    if (codes != nullptr)
        *codes = nullptr;
    if (count != nullptr)
        *count = 0;
    if (codes == nullptr || count == nullptr)
        return 0;
    const Engineering* eng = FindOnLine(lineCode, engCode, engType);
    if (eng == nullptr)
        return 0;
    if (eng->codeCount > 0) {
        *codes = eng->codes.get();
        *count = eng->codeCount;
    }
    return 1;
}

int32_t Store::GetKTXInfoByCode(const char* lineCode, CMineProfile& profile) const
{
    std::memset(&profile, 0, sizeof profile);
    if (lineCode == nullptr)
        return 0;
    auto it = lines_.find(std::string_view(lineCode));
    if (it == lines_.end())
        return 0;
    std::memcpy(&profile, &it->second, sizeof profile);
    return 1;
}

} // namespace borebank
