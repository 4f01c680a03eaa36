#include "store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

namespace borebank {

namespace {

template <class T>
bool Fits(int64_t value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

std::string OutOfRange(std::string_view column, int64_t value, int64_t low, int64_t high)
{
    return std::string(column) + " " + std::to_string(value) + " is outside " +
           std::to_string(low) + ".." + std::to_string(high);
}

// A code with a NUL byte could never be asked for through a C string.
std::string TextProblem(std::string_view column, std::string_view value, std::size_t maxBytes)
{
    if (value.find('\0') != std::string_view::npos)
        return std::string(column) + " contains a NUL byte";
    if (maxBytes != 0 && value.size() > maxBytes)
        return std::string(column) + " is " + std::to_string(value.size()) +
               " bytes; the record holds at most " + std::to_string(maxBytes);
    return {};
}

const Grade* FindGrade(const Sample& sample, int32_t itemId)
{
    const Grade* begin = sample.grades();
    const Grade* end = begin + sample.gradeCount;
    const Grade* it = std::lower_bound(begin, end, itemId,
                                       [](const Grade& g, int32_t id) { return g.itemId < id; });
    return it != end && it->itemId == itemId ? it : nullptr;
}

RowKey SurveyKey(std::string_view engCode, int64_t seq)
{
    return RowKey().Text("eng_code", engCode).Integer("seq", seq);
}

RowKey SampleRowKey(std::string_view engCode, std::string_view assayCode)
{
    return RowKey().Text("eng_code", engCode).Text("assay_code", assayCode);
}

std::string NoEngineering(std::string_view engCode)
{
    return "engineering " + QuoteText(engCode) + " is not in table engineering";
}

} // namespace

std::string QuoteText(std::string_view text, std::size_t maxBytes)
{
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < maxBytes; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > maxBytes)
        out += "...";
    return out + "'";
}

RowKey& RowKey::Add(std::string_view column, std::string_view shown)
{
    if (!parts_.empty())
        parts_ += ", ";
    parts_.append(column).append(" ").append(shown);
    return *this;
}

RowKey& RowKey::Text(std::string_view column, std::string_view value)
{
    return Add(column, QuoteText(value));
}

RowKey& RowKey::Null(std::string_view column) { return Add(column, "NULL"); }

RowKey& RowKey::Integer(std::string_view column, int64_t value)
{
    return Add(column, std::to_string(value));
}

RowKey& RowKey::Raw(std::string_view column, std::string_view shown)
{
    return Add(column, shown);
}

std::string RowError(std::string_view table, const RowKey& key, std::string_view problem)
{
    return "table " + std::string(table) + ", row " + key.str() + ": " + std::string(problem);
}

// ---- look-ups -------------------------------------------------------------------

bool Store::OnLine(const Engineering& eng, const char* lineCode, int16_t engType)
{
    return eng.record.engType == engType && eng.lineCode == std::string_view(lineCode);
}

const Engineering* Store::FindOnLine(const char* lineCode, const char* engCode,
                                     int16_t engType) const
{
    if (lineCode == nullptr || engCode == nullptr)
        return nullptr;
    auto it = engineerings_.find(std::string_view(engCode));
    return it != engineerings_.end() && OnLine(it->second, lineCode, engType) ? &it->second : nullptr;
}

const Sample* Store::FindSample(const char* lineCode, const char* engCode, const char* assayCode,
                                int16_t engType) const
{
    if (assayCode == nullptr)
        return nullptr;
    const Engineering* eng = FindOnLine(lineCode, engCode, engType);
    if (eng == nullptr)
        return nullptr;
    return eng->FindSample(assayCode);
}

namespace {

// FNV-1a: codes are at most ten bytes, too short for a stronger hash to pay off.
std::size_t CodeHash(std::string_view code)
{
    std::size_t hash = 14695981039346656037ull;
    for (unsigned char byte : code)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

} // namespace

const Sample* Engineering::FindSample(std::string_view code) const
{
    if (slots.empty())
        return nullptr;
    // The whole table is asked for at once: the first look-ups of an engineering then
    // wait for memory once, not once per slot (the rest find it in cache).
    const char* table = reinterpret_cast<const char*>(slots.data());
    for (std::size_t at = 0; at < slots.size() * sizeof(CodeSlot); at += 64)
        __builtin_prefetch(table + at);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = CodeHash(code) & mask; slots[slot].sample >= 0; slot = (slot + 1) & mask)
        if (slots[slot].Code() == code)
            return &samples[static_cast<std::size_t>(slots[slot].sample)];
    return nullptr;
}

Sample* Engineering::FindSample(std::string_view code)
{
    return const_cast<Sample*>(static_cast<const Engineering&>(*this).FindSample(code));
}

void Engineering::ReserveSamples(std::size_t count)
{
    // At most four fifths full: short searches, and a table small enough to stay in
    // cache while a caller walks the engineering's samples.
    std::size_t size = 1;
    while (4 * size < 5 * count)
        size *= 2;
    slots.assign(count == 0 ? 0 : size, CodeSlot{});
    samples.reserve(count);
}

Sample* Engineering::AddSample(std::string_view code)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = CodeHash(code) & mask;
    for (; slots[slot].sample >= 0; slot = (slot + 1) & mask)
        if (slots[slot].Code() == code)
            return nullptr;
    std::memcpy(slots[slot].code, code.data(), code.size());
    slots[slot].length = static_cast<uint8_t>(code.size());
    slots[slot].sample = static_cast<int32_t>(samples.size());
    return &samples.emplace_back();
}

int32_t Store::GetExpEngInfoByCode(const char* engCode, CMineExpEng& eng) const
{
    std::memset(&eng, 0, sizeof eng);
    if (engCode == nullptr)
        return 0;
    auto it = engineerings_.find(std::string_view(engCode));
    if (it == engineerings_.end())
        return 0;
    std::memcpy(&eng, &it->second.record, sizeof eng);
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
    const Sample* sample = FindSample(lineCode, engCode, assayCode, engType);
    if (sample == nullptr) {
        std::memset(&assay, 0, sizeof assay);
        return 0;
    }
    std::memset(&assay, 0, sizeof assay);
    std::memcpy(reinterpret_cast<unsigned char*>(&assay) + Sample::kFieldsFrom, sample->fields,
                sizeof sample->fields);
    if (itemIds == nullptr || itemCount <= 0)
        return 1;
    const int32_t filled = std::min<int32_t>(itemCount, LODESTAT_MAX_GRADES);
    for (int32_t j = 0; j < filled; ++j) {
        const Grade* grade = FindGrade(*sample, itemIds[j]);
        assay.grades[j] = grade != nullptr ? grade->grade : std::numeric_limits<double>::quiet_NaN();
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

// ---- building -------------------------------------------------------------------

bool StoreBuilder::Fail(std::string message)
{
    if (error_.empty())
        error_ = std::move(message);
    return false;
}

bool StoreBuilder::PutLine(const LineRow& row)
{
    const RowKey key = RowKey().Text("line_code", row.lineCode);
    for (auto [column, value, limit] : {std::tuple{"line_code", row.lineCode, std::size_t{0}},
                                        std::tuple{"line_name", row.lineName, kMaxLineNameBytes}}) {
        std::string problem = TextProblem(column, value, limit);
        if (!problem.empty())
            return Fail(RowError("exploration_line", key, problem));
    }
    CMineProfile profile;
    std::memset(&profile, 0, sizeof profile);
    std::memcpy(profile.lineName, row.lineName.data(), row.lineName.size());
    profile.startPoint = row.start;
    profile.endPoint = row.end;
    if (!store_->lines_.emplace(std::string(row.lineCode), profile).second)
        return Fail(RowError("exploration_line", key, "the key appears more than once"));
    return true;
}

bool StoreBuilder::PutEngineering(const EngineeringRow& row)
{
    const RowKey key = RowKey().Text("eng_code", row.engCode);
    for (auto [column, value] : {std::pair{"eng_code", row.engCode},
                                 std::pair{"line_code", row.lineCode}}) {
        std::string problem = TextProblem(column, value, 0);
        if (!problem.empty())
            return Fail(RowError("engineering", key, problem));
    }
    if (!Fits<int16_t>(row.engType))
        return Fail(RowError("engineering", key, OutOfRange("eng_type", row.engType, INT16_MIN, INT16_MAX)));
    Engineering eng;
    eng.lineCode = std::string(row.lineCode);
    std::memset(&eng.record, 0, sizeof eng.record);
    eng.record.engType = static_cast<int16_t>(row.engType);
    if (!store_->engineerings_.emplace(std::string(row.engCode), std::move(eng)).second)
        return Fail(RowError("engineering", key, "the key appears more than once"));
    return true;
}

bool StoreBuilder::PutSurveyPoint(const SurveyPointRow& row)
{
    StagedSurvey staged{std::string(row.engCode), row.seq, {}};
    std::memset(&staged.record, 0, sizeof staged.record);
    staged.record.depth = row.depth;
    staged.record.azimuth = row.azimuth;
    staged.record.inclination = row.inclination;
    staged.record.position = row.position;
    surveys_.push_back(std::move(staged));
    return true;
}

bool StoreBuilder::PutSample(const SampleRow& row)
{
    // The key is spelled out only for a message: every row would pay for it.
    auto key = [&row] { return SampleRowKey(row.engCode, row.assayCode); };
    std::string problem = TextProblem("assay_code", row.assayCode, kMaxAssayCodeBytes);
    if (!problem.empty())
        return Fail(RowError("assay_sample", key(), problem));
    if (!Fits<int16_t>(row.directionByPoints))
        return Fail(RowError("assay_sample", key(),
                             OutOfRange("direction_by_points", row.directionByPoints, INT16_MIN, INT16_MAX)));
    samples_.push_back({std::string(row.engCode), std::string(row.assayCode), row.seq,
                        static_cast<int16_t>(row.directionByPoints), row.depthFrom, row.depthTo,
                        row.fromPoint, row.toPoint, row.sampleLength});
    return true;
}

bool StoreBuilder::PutGrade(const GradeRow& row)
{
    if (!Fits<int32_t>(row.itemId)) {
        RowKey key = SampleRowKey(row.engCode, row.assayCode).Integer("item_id", row.itemId);
        return Fail(RowError("assay_grade", key, OutOfRange("item_id", row.itemId, INT32_MIN, INT32_MAX)));
    }
    grades_.push_back({std::string(row.engCode), std::string(row.assayCode),
                       {static_cast<int32_t>(row.itemId), row.grade}});
    return true;
}

// Rows are sorted through an index so the large records are moved once. Stores
// are mostly written in order, so a sorted table costs one pass.
template <class Row, class Less>
std::vector<uint32_t> SortedOrder(const std::vector<Row>& rows, Less less)
{
    std::vector<uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    auto byRow = [&](uint32_t a, uint32_t b) { return less(rows[a], rows[b]); };
    if (!std::is_sorted(order.begin(), order.end(), byRow))
        std::sort(order.begin(), order.end(), byRow);
    return order;
}

bool StoreBuilder::AttachSurveys()
{
    auto order = SortedOrder(surveys_, [](const StagedSurvey& a, const StagedSurvey& b) {
        return std::tie(a.engCode, a.seq) < std::tie(b.engCode, b.seq);
    });
    Engineering* eng = nullptr;
    const StagedSurvey* previous = nullptr;
    for (uint32_t index : order) {
        const StagedSurvey& row = surveys_[index];
        if (previous == nullptr || previous->engCode != row.engCode) {
            auto it = store_->engineerings_.find(row.engCode);
            if (it == store_->engineerings_.end())
                return Fail(RowError("survey_point", SurveyKey(row.engCode, row.seq), NoEngineering(row.engCode)));
            eng = &it->second;
        } else if (previous->seq == row.seq) {
            return Fail(RowError("survey_point", SurveyKey(row.engCode, row.seq), "the key appears more than once"));
        }
        if (eng->surveys.size() == static_cast<std::size_t>(INT32_MAX))
            return Fail(RowError("survey_point", SurveyKey(row.engCode, row.seq), "too many survey points for one engineering"));
        eng->surveys.push_back(row.record);
        previous = &row;
    }
    surveys_.clear();
    return true;
}

bool StoreBuilder::AttachSamples()
{
    auto order = SortedOrder(samples_, [](const StagedSample& a, const StagedSample& b) {
        return std::tie(a.engCode, a.seq) < std::tie(b.engCode, b.seq);
    });
    // Count each engineering's samples first: the code array is allocated once.
    TextMap<std::size_t> counts;
    for (const StagedSample& row : samples_)
        ++counts[row.engCode];
    Engineering* eng = nullptr;
    const StagedSample* previous = nullptr;
    for (uint32_t index : order) {
        const StagedSample& row = samples_[index];
        auto key = [&row] { return SampleRowKey(row.engCode, row.assayCode); };
        if (previous == nullptr || previous->engCode != row.engCode) {
            auto it = store_->engineerings_.find(row.engCode);
            if (it == store_->engineerings_.end())
                return Fail(RowError("assay_sample", key(), NoEngineering(row.engCode)));
            eng = &it->second;
            const std::size_t count = counts.find(row.engCode)->second;
            if (count > static_cast<std::size_t>(INT32_MAX))
                return Fail(RowError("assay_sample", key(), "too many samples for one engineering"));
            eng->codes.reset(new AssayCode[count]());
            eng->ReserveSamples(count);
        } else if (previous->seq == row.seq) {
            return Fail(RowError("assay_sample", key(),
                                 "seq " + std::to_string(row.seq) + " is taken by sample " +
                                     QuoteText(previous->assayCode) + " of the same engineering"));
        }
        Sample* sample = eng->AddSample(row.assayCode);
        if (sample == nullptr)
            return Fail(RowError("assay_sample", key(), "the key appears more than once"));
        CMineAssay record;
        std::memset(&record, 0, sizeof record);
        record.directionByPoints = row.directionByPoints;
        record.depthFrom = row.depthFrom;
        record.depthTo = row.depthTo;
        record.fromPoint = row.fromPoint;
        record.toPoint = row.toPoint;
        record.sampleLength = row.sampleLength;
        std::memcpy(sample->fields, reinterpret_cast<const unsigned char*>(&record) + Sample::kFieldsFrom,
                    sizeof sample->fields);
        std::memcpy(eng->codes[eng->codeCount++], row.assayCode.data(), row.assayCode.size());
        previous = &row;
    }
    samples_.clear();
    return true;
}

bool StoreBuilder::AttachGrades()
{
    // Stores are mostly written a sample at a time, its grades together in item order:
    // then the rows attach as they were read. Otherwise, and on any problem (so that
    // it is reported as it always is), they attach sorted by sample and item, which is
    // the order the look-up searches.
    std::vector<uint32_t> asRead(grades_.size());
    std::iota(asRead.begin(), asRead.end(), 0u);
    if (!AttachGradeRuns(asRead, true)) {
        for (auto& [code, eng] : store_->engineerings_)
            for (Sample& sample : eng.samples) {
                sample.gradeCount = 0;
                sample.spilledGrades.reset();
            }
        auto order = SortedOrder(grades_, [](const StagedGrade& a, const StagedGrade& b) {
            return std::tie(a.engCode, a.assayCode, a.grade.itemId) <
                   std::tie(b.engCode, b.assayCode, b.grade.itemId);
        });
        if (!AttachGradeRuns(order, false))
            return false;
    }
    grades_.clear();
    return true;
}

// One run of `order` per sample. On a first try, a sample met twice or items out of
// order give false without a message.
bool StoreBuilder::AttachGradeRuns(const std::vector<uint32_t>& order, bool firstTry)
{
    auto sameSample = [](const StagedGrade& a, const StagedGrade& b) {
        return a.engCode == b.engCode && a.assayCode == b.assayCode;
    };
    for (std::size_t first = 0; first < order.size();) {
        const StagedGrade& head = grades_[order[first]];
        std::size_t last = first + 1;
        while (last < order.size() && sameSample(head, grades_[order[last]]))
            ++last;
        auto eng = store_->engineerings_.find(head.engCode);
        Sample* found = eng != store_->engineerings_.end() ? eng->second.FindSample(head.assayCode) : nullptr;
        if (firstTry && (found == nullptr || found->gradeCount != 0))
            return false;
        if (found == nullptr)
            return Fail(RowError("assay_grade",
                                 SampleRowKey(head.engCode, head.assayCode).Integer("item_id", head.grade.itemId),
                                 "sample " + SampleRowKey(head.engCode, head.assayCode).str() +
                                     " is not in table assay_sample"));
        Sample& sample = *found;
        const std::size_t count = last - first;
        if (count > static_cast<std::size_t>(INT32_MAX))
            return firstTry ? false
                            : Fail(RowError("assay_grade", SampleRowKey(head.engCode, head.assayCode),
                                            "too many grades for one sample"));
        if (count > static_cast<std::size_t>(kInlineGrades))
            sample.spilledGrades.reset(new Grade[count]);
        sample.gradeCount = static_cast<int32_t>(count);
        Grade* grades = sample.grades();
        for (std::size_t i = first; i < last; ++i) {
            const StagedGrade& row = grades_[order[i]];
            if (firstTry && i > first && !(grades_[order[i - 1]].grade.itemId < row.grade.itemId))
                return false;
            if (i > first && grades_[order[i - 1]].grade.itemId == row.grade.itemId)
                return Fail(RowError("assay_grade",
                                     SampleRowKey(row.engCode, row.assayCode).Integer("item_id", row.grade.itemId),
                                     "the key appears more than once"));
            grades[i - first] = row.grade;
        }
        first = last;
    }
    return true;
}

std::unique_ptr<Store> StoreBuilder::Build()
{
    if (!error_.empty() || !AttachSurveys() || !AttachSamples() || !AttachGrades())
        return nullptr;
    return std::move(store_);
}

} // namespace borebank
