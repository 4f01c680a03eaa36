/*
 * Checks incoming rows and assembles them into a Store. Lines and engineerings go straight into
 * the store, while survey points, grades and samples put with PutSample are staged until Build,
 * which sorts them as needed and attaches them to the engineerings they name. Samples that come
 * grouped by engineering skip the staging: they wait in runs and move into the store as soon as
 * the next engineering begins. Attaching follows a fixed order, since samples need their
 * engineering and grades need their sample. The first failure is kept in error_, and Build then
 * gives back null instead of a partial store.
 */
#include "store_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <tuple>

namespace borebank {

namespace {

// Both limits widen to int64_t for the comparison, so nothing is narrowed before it is tested:
// 40000 fails for int16_t, whose largest value is 32767. Callers test with this before each
// static_cast to the narrower type.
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
    // A limit of 0 means the column has no length limit, as for codes kept in a std::string.
    if (maxBytes != 0 && value.size() > maxBytes)
        return std::string(column) + " is " + std::to_string(value.size()) +
               " bytes; the record holds at most " + std::to_string(maxBytes);
    // An empty string means no problem; callers test for that instead of a separate flag.
    return {};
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

// Keeps the first message and ignores later ones, so error() names the original cause and not a
// consequence of it. Returning false lets a caller fail and leave in one statement.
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
    // Zeroing first is what terminates the name: memcpy brings no terminator, and
    // kMaxLineNameBytes is one less than the field size, so at least one zero byte stays behind
    // the longest name allowed.
    std::memset(&profile, 0, sizeof profile);
    std::memcpy(profile.lineName, row.lineName.data(), row.lineName.size());
    profile.startPoint = row.start;
    profile.endPoint = row.end;
    // emplace leaves an existing entry alone and says so in `second`, so a repeated line code is
    // refused and never overwrites the earlier line.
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
    // Must come before AddEngineering, so that a refused type leaves no half-filled engineering,
    // and before the cast below, which would otherwise change the value.
    if (!Fits<int16_t>(row.engType))
        return Fail(RowError("engineering", key, OutOfRange("eng_type", row.engType, INT16_MIN, INT16_MAX)));
    // Null is taken to mean that the code is already there. The pointer is into an array that
    // grows with each engineering, so it must not be kept past this call.
    Engineering* eng = store_->AddEngineering(row.engCode);
    if (eng == nullptr)
        return Fail(RowError("engineering", key, "the key appears more than once"));
    eng->lineCode = std::string(row.lineCode);
    std::memset(&eng->record, 0, sizeof eng->record);
    eng->record.engType = static_cast<int16_t>(row.engType);
    return true;
}

// Refuses nothing here. An unknown engineering or a repeated seq shows only once the points are
// sorted, in AttachSurveys, so points may arrive in any order and even before their engineering.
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

// Why a sample row cannot go into the store, or "".
std::string SampleProblem(const SampleRow& row)
{
    // The engineering code is not checked here: it has to match one that PutEngineering accepted,
    // and the look-up when the sample is attached settles that.
    std::string problem = TextProblem("assay_code", row.assayCode, kMaxAssayCodeBytes);
    if (problem.empty() && !Fits<int16_t>(row.directionByPoints))
        problem = OutOfRange("direction_by_points", row.directionByPoints, INT16_MIN, INT16_MAX);
    // The key is spelled out only for a message: every row would pay for it.
    return problem.empty() ? problem : RowError("assay_sample", SampleRowKey(row.engCode, row.assayCode), problem);
}

// The cast relies on SampleProblem having accepted the row. The values are listed in the order
// SampleFields declares them, so reordering that struct means reordering this list.
SampleFields FieldsOf(const SampleRow& row)
{
    return {static_cast<int16_t>(row.directionByPoints), row.depthFrom, row.depthTo, row.fromPoint, row.toPoint,
            row.sampleLength};
}

bool StoreBuilder::PutSample(const SampleRow& row)
{
    std::string problem = SampleProblem(row);
    if (!problem.empty())
        return Fail(std::move(problem));
    samples_.push_back({std::string(row.engCode), std::string(row.assayCode), row.seq, FieldsOf(row)});
    return true;
}

// Appends the row to the last run, or starts a run when the engineering changes. seq is compared
// only with the sample just before, which is enough because an accepted run is strictly
// increasing.
bool SampleRuns::Put(const SampleRow& row, bool& outOfOrder, std::string& error)
{
    outOfOrder = false;
    error = SampleProblem(row);
    if (!error.empty())
        return false;
    // Each run gets its first sample in the call that creates it, so when runs_ is not empty,
    // samples_.back() exists and belongs to the last run. The branches below depend on that.
    if (runs_.empty() || runs_.back().engCode != row.engCode) {
        runs_.push_back({std::string(row.engCode), samples_.size(), 0});
    } else if (row.seq == samples_.back().seq) {
        // An equal seq is an error in the data that no reordering cures, while a lower one only
        // asks for another route: 1, 3, 3 ends with a message, 1, 3, 2 with outOfOrder and an
        // empty error.
        error = RowError("assay_sample", SampleRowKey(row.engCode, row.assayCode),
                         "seq " + std::to_string(row.seq) + " is taken by sample " +
                             QuoteText(samples_.back().Code()) + " of the same engineering");
        return false;
    } else if (row.seq < samples_.back().seq) {
        outOfOrder = true;
        return false;
    }
    Sample& sample = samples_.emplace_back();
    // SampleProblem has bounded the length, so the copy stays inside the array. The length is kept
    // in a uint8_t, which holds as long as kMaxAssayCodeBytes is at most 255.
    std::memcpy(sample.code, row.assayCode.data(), row.assayCode.size());
    sample.codeLength = static_cast<uint8_t>(row.assayCode.size());
    sample.seq = row.seq;
    sample.fields = FieldsOf(row);
    ++runs_.back().count;
    return true;
}

// After a successful call streamed_ holds one run, the engineering still being read. With A
// waiting and a first row of B arriving there are two runs, so one is attached and B stays.
bool StoreBuilder::PutSampleInRun(const SampleRow& row, bool& outOfOrder)
{
    std::string problem;
    // An empty problem means outOfOrder was set. That must not reach Fail, because the caller is
    // to start again with other calls and not to report an error.
    if (!streamed_.Put(row, outOfOrder, problem))
        return problem.empty() ? false : Fail(std::move(problem));
    // A new engineering began: the one before it is complete.
    return streamed_.runs_.size() < 2 || AttachSampleRuns(streamed_, streamed_.runs_.size() - 1, outOfOrder);
}

bool StoreBuilder::PutSampleRuns(SampleRuns&& samples, bool& outOfOrder)
{
    // What is still waiting goes in first, to keep the order of arrival. An engineering split
    // between streamed_ and `samples` is met a second time in the second call and comes back as
    // outOfOrder.
    return AttachSampleRuns(streamed_, streamed_.runs_.size(), outOfOrder) &&
           AttachSampleRuns(samples, samples.runs_.size(), outOfOrder);
}

bool StoreBuilder::EndSampleRuns(bool& outOfOrder)
{
    // Takes the last run too, which PutSampleInRun always holds back. Once it has succeeded
    // streamed_ is empty, so the call Build makes again does nothing.
    return AttachSampleRuns(streamed_, streamed_.runs_.size(), outOfOrder);
}

// Attaches whole runs from the front and then removes them from `runs`. On a failure it returns
// before the removal, with some engineerings already filled, so the builder cannot go on from
// there.
bool StoreBuilder::AttachSampleRuns(SampleRuns& runs, std::size_t count, bool& outOfOrder)
{
    outOfOrder = false;
    for (std::size_t r = 0; r < count; ++r) {
        const SampleRuns::Run& run = runs.runs_[r];
        // Valid because a run is never empty; the first sample also supplies the code for messages
        // about the whole run.
        const SampleRuns::Sample* first = runs.samples_.data() + run.first;
        Engineering* found = store_->FindEngineering(run.engCode);
        if (found == nullptr)
            return Fail(RowError("assay_sample", SampleRowKey(run.engCode, first->Code()), NoEngineering(run.engCode)));
        Engineering& eng = *found;
        // An engineering met a second time: its samples are not together.
        if (eng.codes != nullptr) {
            outOfOrder = true;
            return false;
        }
        if (!StartSamples(eng, run.count, run.engCode, first->Code()))
            return false;
        for (const SampleRuns::Sample* sample = first; sample != first + run.count; ++sample)
            if (!AddSample(eng, run.engCode, sample->Code(), sample->fields))
                return false;
    }
    // What is left (the engineering still being taken) moves to the front.
    const std::size_t done = count < runs.runs_.size() ? runs.runs_[count].first : runs.samples_.size();
    // For example, with runs A (first 0, count 3) and B (first 3, count 1) and `count` 1, `done`
    // is 3: three samples and run A are erased, and B's `first` drops from 3 to 0. `done` has to
    // be read before the runs are erased, as it comes from the first run that stays.
    runs.samples_.erase(runs.samples_.begin(), runs.samples_.begin() + static_cast<std::ptrdiff_t>(done));
    runs.runs_.erase(runs.runs_.begin(), runs.runs_.begin() + static_cast<std::ptrdiff_t>(count));
    for (SampleRuns::Run& run : runs.runs_)
        run.first -= done;
    return true;
}

// Called once for an engineering, before its first AddSample, with the full number of samples to
// come. The assay code serves only the message.
bool StoreBuilder::StartSamples(Engineering& eng, std::size_t count, std::string_view engCode,
                                std::string_view assayCode)
{
    if (count > static_cast<std::size_t>(INT32_MAX))
        return Fail(RowError("assay_sample", SampleRowKey(engCode, assayCode),
                             "too many samples for one engineering"));
    eng.ReserveSamples(count);
    return true;
}

bool StoreBuilder::AddSample(Engineering& eng, std::string_view engCode, std::string_view assayCode,
                             const SampleFields& fields)
{
    // Null is taken as a repeated assay code. This is where two samples with the same code but
    // different seq are caught, since the seq checks of the callers cannot see them.
    Sample* sample = eng.AddSample(assayCode);
    if (sample == nullptr)
        return Fail(RowError("assay_sample", SampleRowKey(engCode, assayCode), "the key appears more than once"));
    // A whole record is filled on the stack so that the fields get the layout of CMineAssay, then
    // only a span of its bytes is kept. Zeroing it first gives the padding between fields a fixed
    // value.
    CMineAssay record;
    std::memset(&record, 0, sizeof record);
    record.directionByPoints = fields.directionByPoints;
    record.depthFrom = fields.depthFrom;
    record.depthTo = fields.depthTo;
    record.fromPoint = fields.fromPoint;
    record.toPoint = fields.toPoint;
    record.sampleLength = fields.sampleLength;
    // Copies the bytes from kFieldsFrom on, as many as sample->fields holds. Each field set above
    // must lie inside that span, or its value would be lost.
    std::memcpy(sample->fields, reinterpret_cast<const unsigned char*>(&record) + Sample::kFieldsFrom,
                sizeof sample->fields);
    return true;
}

// Only the item number is checked here. Whether the sample exists and whether an item is repeated
// are questions for AttachGrades, as the samples may not be in the store yet.
bool GradeRuns::Put(const GradeRow& row, std::string& error)
{
    if (!Fits<int32_t>(row.itemId)) {
        RowKey key = SampleRowKey(row.engCode, row.assayCode).Integer("item_id", row.itemId);
        error = RowError("assay_grade", key, OutOfRange("item_id", row.itemId, INT32_MIN, INT32_MAX));
        return false;
    }
    // A run ends whenever either code changes, so one sample can have several runs: rows for S1,
    // S1, S2, S1 give three runs with counts 2, 1 and 1.
    if (runs_.empty() || runs_.back().assayCode != row.assayCode || runs_.back().engCode != row.engCode)
        runs_.push_back({std::string(row.engCode), std::string(row.assayCode), grades_.size(), 0});
    grades_.push_back({static_cast<int32_t>(row.itemId), row.grade});
    ++runs_.back().count;
    return true;
}

// Appends to the last slice, even one handed over by PutGrades, so the slices in order always give
// the grades in order of arrival.
bool StoreBuilder::PutGrade(const GradeRow& row)
{
    if (gradeSlices_.empty())
        gradeSlices_.emplace_back();
    std::string error;
    return gradeSlices_.back().Put(row, error) || Fail(std::move(error));
}

void StoreBuilder::PutGrades(GradeRuns&& grades)
{
    // No check is needed here, because rows enter a GradeRuns only through its Put.
    gradeSlices_.push_back(std::move(grades));
}

GradeRuns& StoreBuilder::JoinGradeSlices()
{
    if (gradeSlices_.empty())
        gradeSlices_.emplace_back();
    GradeRuns& all = gradeSlices_.front();
    for (std::size_t p = 1; p < gradeSlices_.size(); ++p) {
        GradeRuns& part = gradeSlices_[p];
        for (GradeRuns::Run& run : part.runs_) {
            // Turns an index into the part's grades into one into the joined array: with 5 grades
            // already joined, a run at 2 moves to 7. The part's grades must therefore be appended
            // after this loop, not before.
            run.first += all.grades_.size();
            all.runs_.push_back(std::move(run));
        }
        all.grades_.insert(all.grades_.end(), part.grades_.begin(), part.grades_.end());
        // The grades were copied, so the part is emptied now to release its memory before the next
        // one is joined.
        part = GradeRuns();
    }
    gradeSlices_.resize(1);
    return all;
}

// Rows are sorted through an index so the large records are moved once. Stores
// are mostly written in order, so a sorted table costs one pass.
template <class Row, class Less>
std::vector<uint32_t> SortedOrder(const std::vector<Row>& rows, Less less)
{
    std::vector<uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    auto byRow = [&](uint32_t a, uint32_t b) { return less(rows[a], rows[b]); };
    // std::sort does not keep equal rows in their order of arrival. That does no harm here, since
    // the callers refuse two rows with equal keys.
    if (!std::is_sorted(order.begin(), order.end(), byRow))
        std::sort(order.begin(), order.end(), byRow);
    return order;
}

// Sorting by engineering and seq puts each engineering's points side by side, so one look-up
// serves the group and a repeated seq shows up next to its twin. The seq is not copied into the
// store; the order of `surveys` is all that remains of it.
bool StoreBuilder::AttachSurveys()
{
    auto order = SortedOrder(surveys_, [](const StagedSurvey& a, const StagedSurvey& b) {
        return std::tie(a.engCode, a.seq) < std::tie(b.engCode, b.seq);
    });
    Engineering* eng = nullptr;
    const StagedSurvey* previous = nullptr;
    for (uint32_t index : order) {
        const StagedSurvey& row = surveys_[index];
        // The first row of each group sets `eng`, so it is never null further down.
        if (previous == nullptr || previous->engCode != row.engCode) {
            eng = store_->FindEngineering(row.engCode);
            if (eng == nullptr)
                return Fail(RowError("survey_point", SurveyKey(row.engCode, row.seq), NoEngineering(row.engCode)));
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

// The counterpart of AttachSampleRuns for samples staged by PutSample. Sorting replaces the demand
// that rows arrive in order, so a misplaced row is no failure here.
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
        if (previous == nullptr || previous->engCode != row.engCode) {
            eng = store_->FindEngineering(row.engCode);
            if (eng == nullptr)
                return Fail(RowError("assay_sample", SampleRowKey(row.engCode, row.assayCode),
                                     NoEngineering(row.engCode)));
            // Runs once per engineering, at its first row. The find cannot miss, because the loop
            // above counted every staged row.
            if (!StartSamples(*eng, counts.find(row.engCode)->second, row.engCode, row.assayCode))
                return false;
        } else if (previous->seq == row.seq) {
            return Fail(RowError("assay_sample", SampleRowKey(row.engCode, row.assayCode),
                                 "seq " + std::to_string(row.seq) + " is taken by sample " +
                                     QuoteText(previous->assayCode) + " of the same engineering"));
        }
        if (!AddSample(*eng, row.engCode, row.assayCode, row.fields))
            return false;
        previous = &row;
    }
    samples_.clear();
    return true;
}

namespace {

// `count` grades, by increasing item, into a sample of `eng` that has none yet; false
// when the engineering's grade arrays cannot number them.
bool GiveGrades(Engineering& eng, Sample& sample, const Grade* grades, std::size_t count)
{
    const std::size_t first = eng.grades.size();
    // Written as a subtraction so that the sum cannot overflow. Earlier calls passed the same
    // test, so `first` never exceeds kNone, and each grade's index stays below kNone.
    if (count > CodeTable<>::kNone - first)
        return false;
    sample.firstGrade = static_cast<uint32_t>(first);
    sample.gradeCount = static_cast<uint32_t>(count);
    eng.grades.insert(eng.grades.end(), grades, grades + count);
    return true;
}

} // namespace

bool StoreBuilder::AttachGrades()
{
    // Stores are mostly written a sample at a time, its grades together in item order:
    // then each run goes to its sample as it was read. Otherwise, and on any problem (so
    // that it is reported as it always is), the grades attach sorted by sample and item,
    // which is the order the look-up searches.
    ReserveGrades();
    // The quick pass may stop after filling some samples. Its work is undone so that the sorted
    // pass again meets samples without grades; clear() keeps the capacity, so the room reserved
    // above is used again.
    if (!AttachGradesInOrder()) {
        for (Engineering& eng : store_->engineerings_) {
            for (Sample& sample : eng.samples)
                sample.firstGrade = sample.gradeCount = 0;
            eng.grades.clear();
        }
        if (!AttachGradesSorted())
            return false;
    }
    // Releases the staged grades before the engineerings settle theirs, so both are not held at
    // once. Settling waits until here because GiveGrades still appends to eng.grades up to this
    // point.
    gradeSlices_.clear();
    for (Engineering& eng : store_->engineerings_)
        eng.SettleGrades();
    return true;
}

void StoreBuilder::ReserveGrades()
{
    // Each engineering's grade arrays are allocated once, at their size: a store holds
    // several grades per sample, and arrays grown by doubling would leave room unused.
    std::vector<std::size_t> counts(store_->engineerings_.size());
    const std::string* engCode = nullptr;
    Engineering* eng = nullptr;
    for (const GradeRuns& part : gradeSlices_)
        for (const GradeRuns::Run& run : part.runs_) {
            // Looks the engineering up only when the code changes from one run to the next.
            // Holding a pointer to the run's code is enough, as the slices do not change during
            // the loop.
            if (engCode == nullptr || *engCode != run.engCode) {
                eng = store_->FindEngineering(run.engCode);
                engCode = &run.engCode;
            }
            // Grades of an unknown engineering are passed over without a word; AttachGradesSorted
            // reports them later.
            if (eng != nullptr)
                counts[static_cast<std::size_t>(eng - store_->engineerings_.data())] += run.count;
        }
    for (std::size_t e = 0; e < counts.size(); ++e) {
        store_->engineerings_[e].grades.reserve(counts[e]);
    }
}

// False, without a message, at the first run that is not one sample's grades in
// increasing item order, given to a sample that has none yet.
bool StoreBuilder::AttachGradesInOrder()
{
    Engineering* eng = nullptr;
    const std::string* engCode = nullptr;
    for (const GradeRuns& part : gradeSlices_) {
        for (const GradeRuns::Run& run : part.runs_) {
            if (engCode == nullptr || *engCode != run.engCode) {
                eng = store_->FindEngineering(run.engCode);
                if (eng == nullptr)
                    return false;
                engCode = &run.engCode;
            }
            Sample* sample = eng->FindSample(run.assayCode);
            // A sample that already has grades was met in an earlier run, either because its rows
            // were interrupted by another sample's or because they were split between two slices.
            // Its grades would not lie together, so the sorted pass has to take over.
            if (sample == nullptr || sample->gradeCount != 0 || run.count > static_cast<std::size_t>(INT32_MAX))
                return false;
            const Grade* grades = part.grades_.data() + run.first;
            // The comparison is strict, so a repeated item also ends this pass, and the sorted one
            // then names the row.
            for (std::size_t i = 1; i < run.count; ++i)
                if (!(grades[i - 1].itemId < grades[i].itemId))
                    return false;
            if (!GiveGrades(*eng, *sample, grades, run.count))
                return false;
        }
    }
    return true;
}

// Gathers each sample's grades from wherever they arrived. It sorts small pairs of indexes instead
// of the grades, because a grade does not carry its codes; those are found through its run.
bool StoreBuilder::AttachGradesSorted()
{
    // Every grade with its run, sorted by sample and item.
    struct Entry {
        uint32_t run;
        uint32_t grade;
    };
    const GradeRuns& joined = JoinGradeSlices();
    const auto& runs = joined.runs_;
    const auto& all = joined.grades_;
    std::vector<Entry> order;
    order.reserve(all.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (std::size_t g = runs[r].first; g < runs[r].first + runs[r].count; ++g)
            order.push_back({static_cast<uint32_t>(r), static_cast<uint32_t>(g)});
    // For example, runs S1 {3, 1}, S2 {2}, S1 {2} of one engineering come out as S1 {1, 2, 3}, S2
    // {2}. The item is the last key, so repeated items of a sample end up next to each other.
    std::sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
        const GradeRuns::Run& ra = runs[a.run];
        const GradeRuns::Run& rb = runs[b.run];
        return std::tie(ra.engCode, ra.assayCode, all[a.grade].itemId) <
               std::tie(rb.engCode, rb.assayCode, all[b.grade].itemId);
    });
    auto sameSample = [&](const Entry& a, const Entry& b) {
        return runs[a.run].engCode == runs[b.run].engCode && runs[a.run].assayCode == runs[b.run].assayCode;
    };
    std::vector<Grade> grades;
    // Each round handles one sample, the entries from `first` up to but not including `last`; the
    // step is made at the end of the body.
    for (std::size_t first = 0; first < order.size();) {
        const GradeRuns::Run& head = runs[order[first].run];
        std::size_t last = first + 1;
        while (last < order.size() && sameSample(order[first], order[last]))
            ++last;
        Engineering* eng = store_->FindEngineering(head.engCode);
        Sample* sample = eng != nullptr ? eng->FindSample(head.assayCode) : nullptr;
        // Also reached when the engineering itself is unknown, so both cases give the message
        // about the missing sample.
        if (sample == nullptr)
            return Fail(RowError("assay_grade",
                                 SampleRowKey(head.engCode, head.assayCode).Integer("item_id", all[order[first].grade].itemId),
                                 "sample " + SampleRowKey(head.engCode, head.assayCode).str() +
                                     " is not in table assay_sample"));
        if (last - first > static_cast<std::size_t>(INT32_MAX))
            return Fail(RowError("assay_grade", SampleRowKey(head.engCode, head.assayCode),
                                 "too many grades for one sample"));
        grades.clear();
        for (std::size_t i = first; i < last; ++i) {
            const Grade& grade = all[order[i].grade];
            // Comparing with the last grade taken is enough to find a repeat, as the items are in
            // increasing order.
            if (!grades.empty() && grades.back().itemId == grade.itemId)
                return Fail(RowError("assay_grade",
                                     SampleRowKey(head.engCode, head.assayCode).Integer("item_id", grade.itemId),
                                     "the key appears more than once"));
            grades.push_back(grade);
        }
        if (!GiveGrades(*eng, *sample, grades.data(), grades.size()))
            return Fail(RowError("assay_grade", SampleRowKey(head.engCode, head.assayCode),
                                 "too many grades for one engineering"));
        first = last;
    }
    return true;
}

// Ends the streamed samples, attaches everything staged and hands over the store. store_ is null
// after a success, so nothing may be put into this builder again.
std::unique_ptr<Store> StoreBuilder::Build()
{
    // Engineerings came one by one: the room the array grew by is given back.
    store_->engineerings_.shrink_to_fit();
    bool outOfOrder = false;
    // When EndSampleRuns fails without outOfOrder, Fail has already recorded the reason. Only the
    // out-of-order case has no message yet and needs one here, because Build promises one with
    // each null.
    if (error_.empty() && !EndSampleRuns(outOfOrder) && outOfOrder)
        Fail("table assay_sample: the samples of an engineering are not together in seq order");
    // The chain stops at the first failure. AttachGrades has to come last, as it finds samples
    // that EndSampleRuns or AttachSamples put in.
    if (!error_.empty() || !AttachSurveys() || !AttachSamples() || !AttachGrades())
        return nullptr;
    store_->SetWalkStarts();
    return std::move(store_);
}

bool StoreBuilder::BuildInto(const std::string& engCode, Engineering& eng)
{
    std::unique_ptr<Store> store = Build();
    if (store == nullptr)
        return false;
    // engCode must be the engineering given to PutEngineering on this builder, since the look-up
    // result is used without a test. On a failed build `eng` has not been touched.
    Engineering& built = *store->FindEngineering(engCode);
    // These members belong together and are taken as a set: a sample refers to its grades by
    // position in `grades`, so mixing old and new ones would point to wrong values. Positions,
    // unlike pointers, stay right after the move.
    eng.surveys = std::move(built.surveys);
    eng.codes = std::move(built.codes);
    eng.codeCount = built.codeCount;
    eng.samples = std::move(built.samples);
    eng.sampleTable = std::move(built.sampleTable);
    eng.gradeItems = std::move(built.gradeItems);
    eng.gradeColumns = std::move(built.gradeColumns);
    eng.grades = std::move(built.grades);
    return true;
}

} // namespace borebank
