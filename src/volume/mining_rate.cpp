#include "volume/volume.h"

#include "frame/frame.h"
#include "frame/gridkern_calls.h"

#include <afx/afx.h>
#include <lodestat/lodestat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace lodestat {

namespace {

// "面积" (area): the attribute of a line's file that holds its section area.
const char kAreaField[] = "\xc3\xe6\xbb\xfd";

// The path of a line's file is built in a buffer of this size.
constexpr std::size_t kPathSize = 256;

struct EndSet {
    const char* name;
    double distance;
    int32_t type;
    double factor;
};

// The platform's file operations, resolved once per reading.
struct AreaReader {
    gridkern::GetContext::Type getContext = gridkern::Resolve<gridkern::GetContext>();
    gridkern::NewFile::Type newFile = gridkern::Resolve<gridkern::NewFile>();
    gridkern::LoadFile::Type loadFile = gridkern::Resolve<gridkern::LoadFile>();
    gridkern::CountElements::Type countElements = gridkern::Resolve<gridkern::CountElements>();
    gridkern::ElementAttributes::Type elementAttributes =
        gridkern::Resolve<gridkern::ElementAttributes>();
    gridkern::ReadField::Type readField = gridkern::Resolve<gridkern::ReadField>();
    gridkern::ReleaseFile::Type releaseFile = gridkern::Resolve<gridkern::ReleaseFile>();

    bool Complete() const
    {
        return getContext && newFile && loadFile && countElements && elementAttributes &&
               readField && releaseFile;
    }

    // The area of the last element of the file at `path`; false when the file
    // cannot be loaded or the element has no attribute data.
    bool ReadArea(int16_t context, const char* path, double& area) const
    {
        int16_t file = newFile(context);
        if (loadFile(path, file, 0, 0, 0) == 0) {
            releaseFile(file);
            return false;
        }
        int32_t unused = 0;
        int32_t count = 0;
        countElements(file, &unused, &count);
        int32_t r = 0;
        int32_t t = 0;
        if (elementAttributes(file, static_cast<int32_t>(static_cast<int64_t>(count) - 1), &r,
                              &t) == 0) {
            releaseFile(file);
            return false;
        }
        area = readField(t, r, kAreaField, 0, 0);
        releaseFile(file);
        return true;
    }
};

// Builds folder\lineName\fileName; false when it does not fit the buffer.
bool BuildPath(char* path, const char* folder, const char* lineName, const char* fileName)
{
    int length = std::snprintf(path, kPathSize, "%s\\%s\\%s", folder, lineName, fileName);
    return length >= 0 && static_cast<std::size_t>(length) < kPathSize;
}

double EndVolume(const ProfileArea& record, const EndSet& set)
{
    double s = record.area;
    if (set.type == 0)
        return _GetOreblockVol1(set.distance, s, s * set.factor, 0);
    return _GetOreblockVol1(set.distance, s, 0.0, set.type);
}

bool NameMatches(const ProfileArea& record, const char* name)
{
    return name != nullptr && std::strcmp(record.lineName, name) == 0;
}

// Adds the end volumes of a record at an end of the sorted run; false when one of
// them failed (-1.0), which must not enter the total as a volume.
bool AddEndVolumes(const ProfileArea& record, const EndSet& set1, const EndSet& set2,
                   double& total)
{
    for (const EndSet* set : {&set1, &set2}) {
        if (!NameMatches(record, set->name))
            continue;
        double volume = EndVolume(record, *set);
        if (volume == -1.0)
            return false;
        total += volume;
    }
    return true;
}

bool Before(double key, double other, bool descending)
{
    return descending ? key > other : key < other;
}

} // namespace

int16_t ReadProfileAreas(const char* folder, const char* fileName, const CMineProfile* profiles,
                         int32_t count, ProfileArea* records)
{
    if (folder == nullptr || fileName == nullptr || profiles == nullptr || records == nullptr)
        return 0;
    const AreaReader reader;
    if (!reader.Complete())
        return 0;
    auto path = NewTempArray<char>(kPathSize);
    if (!path)
        return 0;
    int16_t context = reader.getContext(AfxGetInstanceHandle());
    for (int32_t i = 0; i < count; ++i) {
        const CMineProfile& profile = profiles[i];
        // A longer name or path would have to be cut, and then name another file
        // or miss an end name: the line cannot be read as given.
        std::size_t nameLength = strnlen(profile.lineName, sizeof profile.lineName);
        if (nameLength > kProfileAreaNameLength ||
            !BuildPath(path.get(), folder, profile.lineName, fileName))
            return 0;
        // The record is packed: its area is read through a local, never a reference.
        double area = 0.0;
        if (!reader.ReadArea(context, path.get(), area))
            return 0;
        records[i].area = area;
        std::memcpy(records[i].lineName, profile.lineName, nameLength);
        records[i].lineName[nameLength] = '\0';
        records[i].startPoint = profile.startPoint;
        records[i].endPoint = profile.endPoint;
    }
    return 1;
}

int16_t SortProfileAreas(ProfileArea* records, int32_t count)
{
    auto keys = NewTempArray<double>(count);
    if (!keys)
        return 0;
    const ProfileArea& first = records[0];
    bool eastWest = first.startPoint.y == first.endPoint.y;
    bool northSouth = !eastWest && first.startPoint.x == first.endPoint.x;
    bool descending = !eastWest && !northSouth;
    for (int32_t i = 0; i < count; ++i) {
        const Point3D& s = records[i].startPoint;
        const Point3D& e = records[i].endPoint;
        if (eastWest) {
            keys[i] = e.y;
        } else if (northSouth) {
            keys[i] = e.x;
        } else {
            double k = (e.y - s.y) / (e.x - s.x);
            double b = s.y - k * s.x;
            keys[i] = -b / k;
        }
    }
    // Insertion: a record moves only past strictly larger (smaller) keys, so equal
    // keys keep their input order.
    for (int32_t i = 1; i < count; ++i) {
        ProfileArea record = records[i];
        double key = keys[i];
        int32_t j = i;
        for (; j > 0 && Before(key, keys[j - 1], descending); --j) {
            records[j] = records[j - 1];
            keys[j] = keys[j - 1];
        }
        records[j] = record;
        keys[j] = key;
    }
    return 1;
}

double SumProfileVolumes(const ProfileArea* records, int32_t count, const char* endName1,
                         const char* endName2, double endDistance1, double endDistance2,
                         int32_t endType1, int32_t endType2, double endFactor1,
                         double endFactor2)
{
    const EndSet set1{endName1, endDistance1, endType1, endFactor1};
    const EndSet set2{endName2, endDistance2, endType2, endFactor2};
    double total = 0;
    if (!AddEndVolumes(records[0], set1, set2, total))
        return -1.0;
    for (int32_t i = 1; i < count; ++i) {
        const ProfileArea& a = records[i - 1];
        const ProfileArea& b = records[i];
        double volume =
            _GetOreblockVol(a.startPoint, a.endPoint, b.startPoint, b.endPoint, a.area, b.area);
        if (volume == -1.0)
            return -1.0;
        total += volume;
    }
    if (!AddEndVolumes(records[count - 1], set1, set2, total))
        return -1.0;
    return total;
}

} // namespace lodestat

LODESTAT_API double LODESTAT_CALL CaleMiningRate(
    const char* folder, const char* fileName, const CMineProfile* profiles, int32_t count,
    const char* endName1, const char* endName2, double endDistance1, double endDistance2,
    int32_t endType1, int32_t endType2, double endFactor1, double endFactor2, double quantity)
{
    using namespace lodestat;
    // The sort and the sum start from the first record: there must be one.
    if (count < 1)
        return -1.0;
    auto records = NewTempArray<ProfileArea>(static_cast<std::size_t>(count));
    if (!records)
        return -1.0;
    if (!(quantity > 0))
        return -1.0;
    if (!ReadProfileAreas(folder, fileName, profiles, count, records.get()))
        return -1.0;
    if (!SortProfileAreas(records.get(), count))
        return -1.0;
    double total = SumProfileVolumes(records.get(), count, endName1, endName2, endDistance1,
                                     endDistance2, endType1, endType2, endFactor1, endFactor2);
    // A total of 0 has no rate; dividing would report infinity as a result.
    if (total < 0 || total != total || total == 0.0)
        return -1.0;
    return quantity / total;
}
