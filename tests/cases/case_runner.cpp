#include "case_runner.h"

#include <afx/afx.h>
#include <borebank/borebank.h>
#include <gridkern/gridkern.h>
#include <lodestat/lodestat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace lodestat::cases {

namespace {

// ---- the notation --------------------------------------------------------------

struct Node {
    std::string atom;
    bool quoted = false;
    bool isList = false;
    std::vector<Node> items;
};

struct CaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '[' || c == ']') {
            out.emplace_back(1, c);
            ++i;
        } else if (c == '"') {
            std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                throw CaseError("unterminated quote");
            out.push_back(text.substr(i, end - i + 1));
            i = end + 1;
        } else {
            std::size_t end = text.find_first_of(" \t\r[]\"", i);
            if (end == std::string::npos)
                end = text.size();
            out.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

Node ParseNode(const std::vector<std::string>& tokens, std::size_t& at)
{
    if (at >= tokens.size())
        throw CaseError("argument missing");
    const std::string& token = tokens[at++];
    Node node;
    if (token == "[") {
        node.isList = true;
        while (at < tokens.size() && tokens[at] != "]")
            node.items.push_back(ParseNode(tokens, at));
        if (at >= tokens.size())
            throw CaseError("unclosed [");
        ++at;
    } else if (token == "]") {
        throw CaseError("stray ]");
    } else if (token.front() == '"') {
        node.atom = token.substr(1, token.size() - 2);
        node.quoted = true;
    } else {
        node.atom = token;
    }
    return node;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw CaseError(std::string("not a hex digit: ") + c);
}

std::string FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw CaseError("odd number of hex digits");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out.push_back(static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
    return out;
}

std::string ToHex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

std::string BitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char big[8];
    for (int i = 0; i < 8; ++i)
        big[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return "x" + ToHex(big, sizeof big);
}

double ParseDouble(const std::string& text)
{
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    if (text.size() == 17 && text[0] == 'x') {
        uint64_t bits = 0;
        for (std::size_t i = 1; i < text.size(); ++i)
            bits = bits * 16 + static_cast<uint64_t>(HexDigit(text[i]));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // from_chars rounds correctly on every platform, unlike some C runtimes' strtod.
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw CaseError("not a number: " + text);
    return value;
}

std::string Below(const std::string& scratch, const std::string& relative)
{
#if defined(_WIN32)
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    std::string path = scratch + separator + relative;
    for (char& c : path)
        if (c == '/' || c == '\\')
            c = separator;
    return path;
}

// ---- message boxes -----------------------------------------------------------------

std::mutex messageMutex;
std::vector<std::string> messages;

int CaptureMessage(const char* text, unsigned, void*)
{
    std::lock_guard<std::mutex> lock(messageMutex);
    messages.emplace_back(text);
    return 1; // IDOK
}

// ---- one case's arguments and results --------------------------------------------

struct Context {
    std::string scratch;
    std::map<std::string, CBorebank*> stores;
};

class Args {
public:
    Args(std::vector<Node> nodes, Context& context) : nodes_(std::move(nodes)), context_(context) {}

    const Node& Next()
    {
        if (at_ >= nodes_.size())
            throw CaseError("too few arguments");
        return nodes_[at_++];
    }
    void Done() const
    {
        if (at_ != nodes_.size())
            throw CaseError("too many arguments");
    }
    static double Number(const Node& node)
    {
        if (node.isList || node.quoted)
            throw CaseError("expected a number");
        return ParseDouble(node.atom);
    }
    double Double() { return Number(Next()); }
    int32_t Int() { return static_cast<int32_t>(Double()); }
    const Node& List()
    {
        const Node& node = Next();
        if (!node.isList)
            throw CaseError("expected [...]");
        return node;
    }
    // Texts live as long as the case: the library may keep none, but reads them late.
    const char* Text()
    {
        const Node& node = Next();
        return TextOf(node);
    }
    const char* TextOf(const Node& node)
    {
        if (node.isList)
            throw CaseError("expected a text");
        if (!node.quoted && node.atom == "null")
            return nullptr;
        std::string text = node.atom;
        if (!node.quoted && text.rfind("h:", 0) == 0)
            text = FromHex(text.substr(2));
        else if (!node.quoted && text.rfind("$dir", 0) == 0)
            text = Below(context_.scratch, text.substr(4));
        texts_.push_back(std::make_unique<std::string>(text));
        return texts_.back()->c_str();
    }
    // Raw bytes (h:HEX); false for null.
    bool Bytes(std::string& bytes)
    {
        const Node& node = Next();
        if (node.isList || node.quoted)
            throw CaseError("expected h:HEX or null");
        if (node.atom == "null")
            return false;
        if (node.atom.rfind("h:", 0) != 0)
            throw CaseError("expected h:HEX or null");
        bytes = FromHex(node.atom.substr(2));
        return true;
    }
    CBorebank* Store()
    {
        const Node& node = Next();
        if (node.atom == "null")
            return nullptr;
        if (node.atom.empty() || node.atom[0] != '@')
            throw CaseError("expected @store");
        auto it = context_.stores.find(node.atom.substr(1));
        if (it == context_.stores.end())
            throw CaseError("no store " + node.atom);
        return it->second;
    }
    static std::vector<double> Numbers(const Node& list)
    {
        std::vector<double> out;
        for (const Node& item : list.items)
            out.push_back(Number(item));
        return out;
    }
    Point3D P3() { return P3Of(List()); }
    static Point3D P3Of(const Node& node)
    {
        std::vector<double> v = Numbers(node);
        if (v.size() != 3)
            throw CaseError("a point takes [x y z]");
        return {v[0], v[1], v[2]};
    }
    Point2D P2() { return P2Of(List()); }
    static Point2D P2Of(const Node& node)
    {
        std::vector<double> v = Numbers(node);
        if (v.size() != 2)
            throw CaseError("a plan point takes [x y]");
        return {v[0], v[1]};
    }
    template <class Point, Point (*Of)(const Node&)>
    std::vector<Point> Points()
    {
        std::vector<Point> out;
        for (const Node& item : List().items)
            out.push_back(Of(item));
        return out;
    }
    std::vector<int32_t> Ints()
    {
        std::vector<int32_t> out;
        for (double v : Numbers(List()))
            out.push_back(static_cast<int32_t>(v));
        return out;
    }
    std::vector<double> Doubles() { return Numbers(List()); }
    // [byPoints depthFrom depthTo fx fy fz tx ty tz length grade0 grade1 ...]
    static SamInfo SampleOf(const Node& node)
    {
        std::vector<double> v = Numbers(node);
        if (v.size() < 10 || v.size() > 10 + LODESTAT_MAX_GRADES)
            throw CaseError("a sample takes [byPoints from to fx fy fz tx ty tz length grades...]");
        SamInfo s;
        std::memset(&s, 0, sizeof s);
        s.directionByPoints = static_cast<int16_t>(v[0]);
        s.depthFrom = v[1];
        s.depthTo = v[2];
        s.fromPoint = {v[3], v[4], v[5]};
        s.toPoint = {v[6], v[7], v[8]};
        s.sampleLength = v[9];
        for (std::size_t j = 10; j < v.size(); ++j)
            s.grades[j - 10] = v[j];
        return s;
    }
    SamInfo Sample() { return SampleOf(List()); }
    std::vector<SamInfo> Samples()
    {
        std::vector<SamInfo> out;
        for (const Node& item : List().items)
            out.push_back(SampleOf(item));
        return out;
    }
    // Codes as the contiguous AssayCode array the exports take (`data()`).
    struct CodeArray {
        std::vector<char> bytes;
        const AssayCode* data() const
        {
            return bytes.empty() ? nullptr : reinterpret_cast<const AssayCode*>(bytes.data());
        }
    };
    CodeArray Codes()
    {
        CodeArray out;
        for (const Node& item : List().items) {
            const char* text = TextOf(item);
            AssayCode code{};
            if (text != nullptr)
                std::strncpy(code, text, sizeof code - 1);
            out.bytes.insert(out.bytes.end(), code, code + sizeof code);
        }
        return out;
    }
    // [first last count]
    OreSegInfo Run()
    {
        const Node& node = List();
        if (node.items.size() != 3)
            throw CaseError("a run takes [first last count]");
        OreSegInfo run;
        std::memset(&run, 0, sizeof run);
        const char* first = TextOf(node.items[0]);
        const char* last = TextOf(node.items[1]);
        if (first != nullptr)
            std::strncpy(run.firstAssayCode, first, sizeof run.firstAssayCode - 1);
        if (last != nullptr)
            std::strncpy(run.lastAssayCode, last, sizeof run.lastAssayCode - 1);
        run.assayCount = static_cast<int16_t>(Number(node.items[2]));
        return run;
    }
    // [[grade weight more1 ... more7] ...]
    std::vector<LinkAreaInfo> LinkAreas()
    {
        std::vector<LinkAreaInfo> out;
        for (const Node& item : List().items) {
            std::vector<double> v = Numbers(item);
            if (v.size() < 2 || v.size() > 9)
                throw CaseError("a link area takes [grade weight more...]");
            LinkAreaInfo r;
            std::memset(&r, 0, sizeof r);
            r.grade = v[0];
            r.weight = v[1];
            for (std::size_t j = 2; j < v.size(); ++j)
                r.moreGrades[j - 2] = v[j];
            out.push_back(r);
        }
        return out;
    }
    // [[depth azimuth inclination x y z] ...]
    std::vector<CMineExpEngSurvey> Surveys()
    {
        std::vector<CMineExpEngSurvey> out;
        for (const Node& item : List().items) {
            std::vector<double> v = Numbers(item);
            if (v.size() != 6)
                throw CaseError("a survey point takes [depth azimuth inclination x y z]");
            CMineExpEngSurvey p;
            std::memset(&p, 0, sizeof p);
            p.depth = v[0];
            p.azimuth = v[1];
            p.inclination = v[2];
            p.position = {v[3], v[4], v[5]};
            out.push_back(p);
        }
        return out;
    }
    // [[name sx sy sz ex ey ez] ...]
    std::vector<CMineProfile> Profiles()
    {
        std::vector<CMineProfile> out;
        for (const Node& item : List().items) {
            if (!item.isList || item.items.size() != 7)
                throw CaseError("a line takes [name sx sy sz ex ey ez]");
            CMineProfile p;
            std::memset(&p, 0, sizeof p);
            const char* name = TextOf(item.items[0]);
            if (name != nullptr)
                std::strncpy(p.lineName, name, sizeof p.lineName - 1);
            p.startPoint = {Number(item.items[1]), Number(item.items[2]), Number(item.items[3])};
            p.endPoint = {Number(item.items[4]), Number(item.items[5]), Number(item.items[6])};
            out.push_back(p);
        }
        return out;
    }
    const std::string& Scratch() const { return context_.scratch; }
    Context& ContextRef() { return context_; }

private:
    std::vector<Node> nodes_;
    std::size_t at_ = 0;
    Context& context_;
    std::vector<std::unique_ptr<std::string>> texts_;
};

class Out {
public:
    void D(double v) { tokens.push_back(BitsOf(v)); }
    void I(long long v) { tokens.push_back(std::to_string(v)); }
    void P(const Point3D& p) { D(p.x); D(p.y); D(p.z); }
    void P(const Point2D& p) { D(p.x); D(p.y); }
    void H(const std::string& bytes) { tokens.push_back("h:" + ToHex(bytes.data(), bytes.size())); }
    void Word(const std::string& word) { tokens.push_back(word); }
    std::vector<std::string> tokens;
};

const double kUnwritten = std::numeric_limits<double>::quiet_NaN();
const Point3D kUnwrittenPoint = {kUnwritten, kUnwritten, kUnwritten};

// ---- the stand-ins' host calls -------------------------------------------------

int PutRow(CBorebank* bank, Args& row, const std::string& kind)
{
    if (kind == "line") {
        const char* code = row.Text();
        const char* name = row.Text();
        Point3D start{row.Double(), row.Double(), row.Double()};
        Point3D end{row.Double(), row.Double(), row.Double()};
        return BorebankPutLine(bank, code, name, start, end);
    }
    if (kind == "eng") {
        const char* code = row.Text();
        const char* line = row.Text();
        return BorebankPutEngineering(bank, code, line, row.Int());
    }
    if (kind == "survey") {
        const char* eng = row.Text();
        int32_t seq = row.Int();
        double depth = row.Double(), azimuth = row.Double(), inclination = row.Double();
        Point3D at{row.Double(), row.Double(), row.Double()};
        return BorebankPutSurvey(bank, eng, seq, depth, azimuth, inclination, at);
    }
    if (kind == "sample") {
        const char* eng = row.Text();
        const char* code = row.Text();
        int32_t seq = row.Int(), byPoints = row.Int();
        double from = row.Double(), to = row.Double();
        Point3D a{row.Double(), row.Double(), row.Double()};
        Point3D b{row.Double(), row.Double(), row.Double()};
        return BorebankPutSample(bank, eng, code, seq, byPoints, from, to, a, b, row.Double());
    }
    if (kind == "grade") {
        const char* eng = row.Text();
        const char* code = row.Text();
        int32_t item = row.Int();
        return BorebankPutGrade(bank, eng, code, item, row.Double());
    }
    throw CaseError("unknown row kind " + kind);
}

std::vector<Node> NodesOf(const std::vector<std::string>& tokens, std::size_t from)
{
    std::vector<Node> nodes;
    std::size_t at = from;
    while (at < tokens.size())
        nodes.push_back(ParseNode(tokens, at));
    return nodes;
}

uint64_t Fnv1a(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


template <class Fn>
Fn Proc(int ordinal)
{
    void* p = GridkernProc(ordinal);
    if (p == nullptr)
        throw CaseError("gridkern has no ordinal " + std::to_string(ordinal));
    return reinterpret_cast<Fn>(p);
}

// Polylines [poly [[x y]...] count LINEPARA mode] and labels [label [x y] text style
// NOTEPARA mode] written through ordinals 1552 and 1559 into a new target at `path`:
// each call's status, then the close status.
void Draw(Args& a, Out& o, const std::string& path)
{
    int16_t target = GridkernOpenTarget(path.c_str());
    if (target == 0)
        throw CaseError("cannot open " + path);
    using Polyline = int16_t (*)(int16_t, const double*, int32_t, const void*, int32_t);
    using Label = int16_t (*)(int16_t, const double*, const char*, int16_t, const void*,
                              int32_t);
    struct Closer {
        int16_t target;
        ~Closer() { if (target != 0) GridkernCloseTarget(target); }
    } closer{target};
    for (const Node& call : a.List().items) {
        if (!call.isList || call.items.empty())
            throw CaseError("a drawing call takes [poly ...] or [label ...]");
        Args v(std::vector<Node>(call.items.begin() + 1, call.items.end()), a.ContextRef());
        if (call.items[0].atom == "poly") {
            std::vector<double> xy;
            for (const Point2D& p : v.Points<Point2D, &Args::P2Of>()) {
                xy.push_back(p.x);
                xy.push_back(p.y);
            }
            int32_t count = v.Int();
            std::string record;
            v.Bytes(record);
            int32_t mode = v.Int();
            o.I(Proc<Polyline>(1552)(target, xy.data(), count, record.data(), mode));
        } else if (call.items[0].atom == "label") {
            Point2D at = v.P2();
            double anchor[2] = {at.x, at.y};
            const char* text = v.Text();
            int16_t style = static_cast<int16_t>(v.Int());
            std::string record;
            v.Bytes(record);
            int32_t mode = v.Int();
            o.I(Proc<Label>(1559)(target, anchor, text, style, record.data(), mode));
        } else {
            throw CaseError("unknown drawing call " + call.items[0].atom);
        }
    }
    closer.target = 0;
    o.I(GridkernCloseTarget(target));
}

// ---- the exports ----------------------------------------------------------------

using Handler = std::function<void(Args&, Out&)>;

const std::map<std::string, Handler>& Handlers()
{
    static const std::map<std::string, Handler> table = {
        {"GetDis", [](Args& a, Out& o) {
             Point3D p = a.P3(), q = a.P3();
             o.D(GetDis(p, q));
         }},
        {"GetInteger", [](Args& a, Out& o) { o.I(GetInteger(a.Double())); }},
        {"ReAllocBuf", [](Args& a, Out& o) {
             std::string content;
             bool given = a.Bytes(content);
             int32_t length = a.Int(), extra = a.Int();
             void* buffer = nullptr;
             if (given) {
                 buffer = ::operator new(content.size() + 1);
                 std::memcpy(buffer, content.data(), content.size());
             }
             void* result = ReAllocBuf(buffer, length, extra);
             if (result == buffer) {
                 o.Word("same");
             } else if (result == nullptr) {
                 o.Word("null");
             } else {
                 std::size_t size = static_cast<std::size_t>(length > 0 ? length : 0) +
                                    static_cast<std::size_t>(extra);
                 o.H(std::string(static_cast<const char*>(result), size));
                 ::operator delete(result);
                 if (buffer != nullptr && length > 0)
                     buffer = nullptr; // released by the library
             }
             if (buffer != nullptr)
                 ::operator delete(buffer);
         }},
        {"_CirDotToY", [](Args& a, Out& o) {
             Point3D A = a.P3(), B = a.P3();
             auto points = a.Points<Point3D, &Args::P3Of>();
             int32_t count = a.Int();
             Point3D* array = points.data();
             o.I(_CirDotToY(A, B, &array, count));
             for (const Point3D& p : points)
                 o.P(p);
         }},
        {"_CirDotToY1", [](Args& a, Out& o) {
             Point3D A = a.P3(), B = a.P3(), p = a.P3();
             o.I(_CirDotToY1(A, B, &p));
             o.P(p);
         }},
        {"_GetAreaGrade1", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             OreSegInfo run1 = a.Run(), run2 = a.Run();
             const char* line = a.Text();
             const char* eng1 = a.Text();
             const char* eng2 = a.Text();
             auto segments = a.Points<Point2D, &Args::P2Of>();
             auto items = a.Ints();
             double az = a.Double(), incl = a.Double(), dipDir = a.Double(), dip = a.Double();
             double cap = a.Double();
             int32_t selector = a.Int();
             o.D(_GetAreaGrade1(bank, run1, run2, line, eng1, eng2, segments.data(), items.data(),
                                az, incl, dipDir, dip, cap, selector));
         }},
        {"_GetBlockAvgGrade", [](Args& a, Out& o) {
             double s1 = a.Double(), s2 = a.Double(), g1 = a.Double(), g2 = a.Double();
             o.D(_GetBlockAvgGrade(s1, s2, g1, g2));
         }},
        {"_GetCoorOfSingleEng", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             double depth = a.Double();
             Point3D p = kUnwrittenPoint;
             o.I(_GetCoorOfSingleEng(bank, line, eng, depth, &p));
             o.P(p);
         }},
        {"_GetLevercoorOfEngline", [](Args& a, Out& o) {
             Point2D A = a.P2(), B = a.P2();
             auto points = a.Points<Point2D, &Args::P2Of>();
             int32_t count = a.Int();
             Point2D* array = points.data();
             _GetLevercoorOfEngline(&A, &B, &array, count);
             o.P(A);
             o.P(B);
             for (const Point2D& p : points)
                 o.P(p);
         }},
        {"_GetLinkAreaGrade", [](Args& a, Out& o) {
             auto records = a.LinkAreas();
             int32_t count = a.Int();
             o.D(_GetLinkAreaGrade(records.data(), count));
         }},
        {"_GetLinkAreaGrades", [](Args& a, Out& o) {
             auto records = a.LinkAreas();
             int32_t count = a.Int(), components = a.Int();
             double grades[8] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten,
                                 kUnwritten, kUnwritten, kUnwritten, kUnwritten};
             o.I(_GetLinkAreaGrades(records.data(), count, components, grades));
             for (double g : grades)
                 o.D(g);
         }},
        {"_GetOreblockVol", [](Args& a, Out& o) {
             Point3D p1 = a.P3(), p2 = a.P3(), p3 = a.P3(), p4 = a.P3();
             double s1 = a.Double(), s2 = a.Double();
             o.D(_GetOreblockVol(p1, p2, p3, p4, s1, s2));
         }},
        {"_GetOreblockVol1", [](Args& a, Out& o) {
             double d = a.Double(), s1 = a.Double(), s2 = a.Double();
             o.D(_GetOreblockVol1(d, s1, s2, a.Int()));
         }},
        {"_GetOriPoint", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             double abscissa = a.Double(), elevation = a.Double();
             Point3D p = kUnwrittenPoint;
             o.I(_GetOriPoint(bank, line, abscissa, elevation, &p));
             o.P(p);
         }},
        {"_GetPfjAzimuth", [](Args& a, Out& o) {
             Point3D A = a.P3(), B = a.P3();
             double az = kUnwritten;
             o.I(_GetPfjAzimuth(A, B, &az));
             o.D(az);
         }},
        {"_GetSamAzimuth", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             const char* assay = a.Text();
             double az = kUnwritten, incl = kUnwritten;
             _GetSamAzimuth(bank, line, eng, assay, &az, &incl);
             o.D(az);
             o.D(incl);
         }},
        {"_GetSamAzimuthBySamInfo", [](Args& a, Out& o) {
             auto points = a.Surveys();
             int32_t count = a.Int();
             SamInfo sample = a.Sample();
             int16_t engType = static_cast<int16_t>(a.Int());
             double az = kUnwritten, incl = kUnwritten;
             o.I(_GetSamAzimuthBySamInfo(points.data(), count, sample, &az, &incl, engType));
             o.D(az);
             o.D(incl);
         }},
        {"_GetSampleRealThick", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             const char* assay = a.Text();
             double az = a.Double(), incl = a.Double(), dipDir = a.Double(), dip = a.Double();
             double v = kUnwritten, t = kUnwritten, h = kUnwritten;
             o.I(_GetSampleRealThick(bank, line, eng, assay, az, incl, dipDir, dip, &v, &t, &h));
             o.D(v);
             o.D(t);
             o.D(h);
         }},
        {"_GetSampleRealThickBySamInfo", [](Args& a, Out& o) {
             SamInfo sample = a.Sample();
             double az = a.Double(), incl = a.Double(), dipDir = a.Double(), dip = a.Double();
             double v = kUnwritten, t = kUnwritten, h = kUnwritten;
             o.I(_GetSampleRealThickBySamInfo(sample, az, incl, dipDir, dip, &v, &t, &h));
             o.D(v);
             o.D(t);
             o.D(h);
         }},
        {"_GetSingleEngAvgGrade", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             auto codes = a.Codes();
             int32_t count = a.Int();
             auto items = a.Ints();
             double az = a.Double(), incl = a.Double(), dipDir = a.Double(), dip = a.Double();
             double cap = a.Double();
             int32_t selector = a.Int();
             o.D(_GetSingleEngAvgGrade(bank, line, eng, codes.data(), count, items.data(), az,
                                       incl, dipDir, dip, cap, selector));
         }},
        {"_GetSingleEngAvgGrade1", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             OreSegInfo run = a.Run();
             auto items = a.Ints();
             double az = a.Double(), incl = a.Double(), dipDir = a.Double(), dip = a.Double();
             double cap = a.Double();
             int32_t selector = a.Int();
             o.D(_GetSingleEngAvgGrade1(bank, line, eng, run, items.data(), az, incl, dipDir, dip,
                                        cap, selector));
         }},
        {"_GetSingleEngAvgGrade2", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             auto samples = a.Samples();
             auto codes = a.Codes();
             int32_t count = a.Int();
             double az = a.Double(), incl = a.Double(), dipDir = a.Double(), dip = a.Double();
             double cap = a.Double();
             int32_t selector = a.Int();
             o.D(_GetSingleEngAvgGrade2(bank, line, eng, samples.data(), codes.data(), count, az,
                                        incl, dipDir, dip, cap, selector));
         }},
        {"_GetSingleEngAvgGrades", [](Args& a, Out& o) {
             CBorebank* bank = a.Store();
             const char* line = a.Text();
             const char* eng = a.Text();
             auto samples = a.Samples();
             auto codes = a.Codes();
             int32_t components = a.Int(), count = a.Int();
             auto caps = a.Doubles();
             std::vector<double> averages(LODESTAT_MAX_GRADES, kUnwritten);
             o.I(_GetSingleEngAvgGrades(bank, line, eng, samples.data(), codes.data(), components,
                                        count, caps.data(), averages.data()));
             for (int32_t j = 0; j < components && j < LODESTAT_MAX_GRADES; ++j)
                 o.D(averages[static_cast<std::size_t>(j)]);
         }},
        {"_GetproCoor", [](Args& a, Out& o) {
             Point3D A = a.P3(), B = a.P3(), p = a.P3();
             o.I(_GetproCoor(A, B, &p));
             o.P(p);
         }},
        {"_IsInter", [](Args& a, Out& o) {
             Point2D at = a.P2();
             double slope = a.Double();
             Point2D start = a.P2(), end = a.P2();
             Point2D crossing = {kUnwritten, kUnwritten};
             o.I(_IsInter(at, slope, start, end, &crossing));
             o.P(crossing);
         }},
        {"_WinpointToSectpoint", [](Args& a, Out& o) {
             double coefA = a.Double(), coefB = a.Double();
             auto points = a.Points<Point3D, &Args::P3Of>();
             int32_t count = a.Int();
             Point3D* array = points.data();
             _WinpointToSectpoint(coefA, coefB, &array, count);
             for (const Point3D& p : points)
                 o.P(p);
         }},
        {"CaleMiningRate", [](Args& a, Out& o) {
             const char* folder = a.Text();
             const char* file = a.Text();
             auto profiles = a.Profiles();
             int32_t count = a.Int();
             const char* end1 = a.Text();
             const char* end2 = a.Text();
             double d1 = a.Double(), d2 = a.Double();
             int32_t t1 = a.Int(), t2 = a.Int();
             double f1 = a.Double(), f2 = a.Double(), quantity = a.Double();
             o.D(CaleMiningRate(folder, file, profiles.data(), count, end1, end2, d1, d2, t1, t2,
                                f1, f2, quantity));
         }},

        // Borebank's put calls on a fresh ":memory:" store: each row's answer, then
        // BorebankPutDone's, then the last error text.
        {"BorebankFill", [](Args& a, Out& o) {
             CBorebank* bank = BorebankOpen(":memory:");
             if (bank == nullptr)
                 throw CaseError(std::string("cannot open :memory: ") + BorebankLastError());
             std::unique_ptr<CBorebank, void (*)(CBorebank*)> closer(bank, &BorebankClose);
             for (const Node& row : a.List().items) {
                 if (!row.isList || row.items.empty())
                     throw CaseError("a row takes [kind values...]");
                 Args values(std::vector<Node>(row.items.begin() + 1, row.items.end()),
                             a.ContextRef());
                 int put = PutRow(bank, values, row.items[0].atom);
                 o.I(put);
                 if (put == 0)
                     o.H(BorebankLastError());
             }
             int done = BorebankPutDone(bank);
             o.I(done);
             if (done == 0)
                 o.H(BorebankLastError());
         }},

        // A .log target of gridkern (see Draw), then the log's size and hash.
        {"GridkernLog", [](Args& a, Out& o) {
             std::string path = Below(a.Scratch(), "target.log");
             Draw(a, o, path);
             std::string log = ReadFile(path);
             o.I(static_cast<long long>(log.size()));
             o.Word("fnv:" + std::to_string(Fnv1a(log)));
         }},
        // The same calls into an .svg target (cairo on Linux, SVG text on Windows, so
        // only the statuses and that a picture came out are compared).
        {"GridkernSvg", [](Args& a, Out& o) {
             std::string path = Below(a.Scratch(), "target.svg");
             Draw(a, o, path);
             o.I(ReadFile(path).find("<svg") != std::string::npos ? 1 : 0);
         }},

        // An area file read through ordinals 12, 10, 8, 176, 117, 208 and 4: the load
        // status, the field and element counts, each element's FIELD value, the release.
        {"GridkernArea", [](Args& a, Out& o) {
             const char* path = a.Text();
             const char* field = a.Text();
             auto contextOf = Proc<int16_t (*)(void*)>(12);
             auto newFile = Proc<int16_t (*)(int16_t)>(10);
             auto load = Proc<int16_t (*)(const char*, int16_t, int32_t, int32_t, int32_t)>(8);
             auto countElements = Proc<int16_t (*)(int16_t, int32_t*, int32_t*)>(176);
             auto attributes = Proc<int16_t (*)(int16_t, int32_t, int32_t*, int32_t*)>(117);
             auto readField = Proc<double (*)(int32_t, int32_t, const char*, int32_t, int32_t)>(208);
             auto release = Proc<int16_t (*)(int16_t)>(4);
             int16_t file = newFile(contextOf(AfxGetInstanceHandle()));
             if (file == 0)
                 throw CaseError("no file object");
             o.I(load(path, file, 0, 0, 0));
             int32_t fields = -1, count = -1;
             o.I(countElements(file, &fields, &count));
             o.I(fields);
             o.I(count);
             for (int32_t i = 0; i < count; ++i) {
                 int32_t r = 0, t = 0;
                 if (attributes(file, i, &r, &t) == 0)
                     o.Word("none");
                 else
                     o.D(readField(t, r, field, 0, 0));
             }
             o.I(release(file));
         }},
    };
    return table;
}

// ---- the file ---------------------------------------------------------------------

std::string Trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string Join(const std::vector<std::string>& tokens)
{
    std::string out;
    for (const std::string& t : tokens)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

void FillStore(Context& context, const std::string& name, std::istringstream& in, int& lineNo,
               std::string& recorded)
{
    CBorebank* bank = BorebankOpen(":memory:");
    if (bank == nullptr)
        throw CaseError(std::string("cannot open a :memory: store: ") + BorebankLastError());
    context.stores[name] = bank;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        recorded += line + "\n";
        std::string body = Trim(line.substr(0, line.find('#')));
        if (body.empty())
            continue;
        if (body == "end") {
            if (BorebankPutDone(bank) != 1)
                throw CaseError(std::string("store ") + name + ": " + BorebankLastError());
            return;
        }
        std::vector<std::string> tokens = Tokens(body);
        Args row(NodesOf(tokens, 1), context);
        if (PutRow(bank, row, tokens[0]) != 1)
            throw CaseError(std::string("store ") + name + ": " + BorebankLastError());
        row.Done();
    }
    throw CaseError("store " + name + " has no end");
}

} // namespace

CaseReport RunCases(const std::string& text, const std::string& scratch)
{
    CaseReport report;
    Context context;
    context.scratch = scratch;
    AfxSetMessageHandler(&CaptureMessage, nullptr);
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        ++report.failed;
        report.failures.push_back("line " + std::to_string(lineNo) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::string body = Trim(line.substr(0, line.find('#')));
        if (body.empty()) {
            report.recorded += line + "\n";
            continue;
        }
        try {
            std::vector<std::string> tokens = Tokens(body);
            if (tokens[0] == "store" && tokens.size() == 2) {
                report.recorded += line + "\n";
                FillStore(context, tokens[1], in, lineNo, report.recorded);
                continue;
            }
            if (tokens[0] == "file" && tokens.size() >= 3) {
                report.recorded += line + "\n";
                std::size_t at = body.find(tokens[1]) + tokens[1].size();
                std::filesystem::path path = Below(scratch, tokens[1]);
                std::error_code ignored;
                std::filesystem::create_directories(path.parent_path(), ignored);
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << Trim(body.substr(at));
                if (!out)
                    throw CaseError("cannot write " + tokens[1]);
                continue;
            }
            auto arrow = std::find(tokens.begin(), tokens.end(), "=>");
            if (arrow == tokens.end())
                throw CaseError("no =>");
            std::vector<std::string> args(tokens.begin() + 1, arrow);
            std::vector<std::string> expected(arrow + 1, tokens.end());
            auto handler = Handlers().find(tokens[0]);
            if (handler == Handlers().end())
                throw CaseError("unknown function " + tokens[0]);
            {
                std::lock_guard<std::mutex> lock(messageMutex);
                messages.clear();
            }
            Args a(NodesOf(args, 0), context);
            Out o;
            handler->second(a, o);
            a.Done();
            {
                std::lock_guard<std::mutex> lock(messageMutex);
                for (const std::string& m : messages)
                    o.tokens.push_back("m:" + ToHex(m.data(), m.size()));
            }
            std::string got = Join(o.tokens);
            std::string want = Join(expected);
            std::size_t cut = body.find("=>");
            report.recorded += Trim(body.substr(0, cut)) + " => " + got + "\n";
            if (got == want)
                ++report.passed;
            else
                fail(tokens[0] + ": expected " + want + ", got " + got);
        } catch (const std::exception& e) {
            report.recorded += line + "\n";
            fail(e.what());
        }
    }
    for (auto& [name, bank] : context.stores)
        BorebankClose(bank);
    AfxSetMessageHandler(nullptr, nullptr);
    return report;
}

} // namespace lodestat::cases
