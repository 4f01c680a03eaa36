// lodestat demo: the bundled demo deposit through every command, into an output
// folder, with a short summary a geologist can read.
#include "cli.h"
#include "cli_error.h"
#include "commands.h"
#include "numbers.h"
#include "output.h"
#include "store_reader.h"

#include <gdal.h>
#include <ogr_api.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace lodestat::cli {

namespace fs = std::filesystem;

namespace {

// The demo's settings: the ore body's attitude, the cut-off that makes an intercept,
// the gold cap, how far the lens reaches beyond the end lines, and the quantity the
// mining rate is for (a year's planned ore, in cubic metres).
constexpr const char* kDipDirection = "90";
constexpr const char* kDip = "50";
constexpr double kCutoffCu = 0.5;
constexpr const char* kCapAu = "10";
constexpr const char* kEndDistance = "50";
constexpr double kQuantity = 150000;
constexpr const char* kAreaFile = "area.geojson";
// The section maps show the high-grade shell: at this cut-off the lens's edge holes
// are barren, so the maps have pinch-outs to show.
constexpr const char* kSectionCutoffCu = "1.0";

struct DemoOptions {
    std::string data, out;
};

using Rows = std::vector<std::vector<std::string>>;

// Our own CSV output back into fields.
Rows ParseCsv(const std::string& text)
{
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

double Num(const std::string& text) { return ParseNumber(text).value_or(NAN); }

// One command of the demo; its CSV output is kept and, when `file` is named, written
// to the output folder.
class DemoRunner {
public:
    explicit DemoRunner(const fs::path& out) : out_(out) {}

    std::string Run(const std::vector<std::string>& args, const std::string& file = "")
    {
        std::ostringstream output, errors;
        int code = RunCli(args, output, errors);
        if (code != kExitOk) {
            std::string line = errors.str();
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            throw DataError("demo: 'lodestat " + args[0] + "' failed: " + line);
        }
        if (!file.empty())
            Write(file, output.str());
        return output.str();
    }

    void Write(const std::string& file, const std::string& text)
    {
        std::ofstream stream(out_ / file, std::ios::binary);
        stream << text;
        if (!stream)
            throw DataError("demo: cannot write " + (out_ / file).string());
        written_.push_back(file);
    }

    // A file a command wrote into the output folder itself.
    void Produced(const std::string& file) { written_.push_back(file); }

    const std::vector<std::string>& Written() const { return written_; }

private:
    fs::path out_;
    std::vector<std::string> written_;
};

struct Sample {
    std::string line, eng, type, code;
    double from, to, length, trueThickness, cu;
};

struct Intercept {
    std::string line, eng, type, first, last;
    size_t count = 0;
    double from = 0, to = 0, length = 0, trueThickness = 0, cu = NAN, au = NAN;
    double midX = NAN, midY = NAN, midZ = NAN;
};

std::vector<Sample> ReadSamples(const Rows& rows)
{
    std::map<std::string, size_t> column;
    for (size_t c = 0; c < rows.at(0).size(); ++c)
        column[rows[0][c]] = c;
    std::vector<Sample> samples;
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        samples.push_back({row[column.at("line")], row[column.at("engineering")], row[column.at("type")],
                           row[column.at("sample")], Num(row[column.at("from")]), Num(row[column.at("to")]),
                           Num(row[column.at("length")]), Num(row[column.at("true_thickness")]),
                           Num(row[column.at("Cu")])});
    }
    return samples;
}

// Runs of consecutive samples of one engineering at or above the copper cut-off.
std::vector<Intercept> FindIntercepts(const std::vector<Sample>& samples)
{
    std::vector<Intercept> intercepts;
    Intercept* open = nullptr;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        bool sameEngineering = i > 0 && samples[i - 1].eng == s.eng;
        if (!(s.cu >= kCutoffCu) || !sameEngineering)
            open = nullptr;
        if (!(s.cu >= kCutoffCu))
            continue;
        if (!open) {
            intercepts.push_back({s.line, s.eng, s.type, s.code, s.code, 0, s.from, s.to});
            open = &intercepts.back();
        }
        open->last = s.code;
        open->to = s.to;
        open->length += s.length;
        open->trueThickness += s.trueThickness;
        ++open->count;
    }
    return intercepts;
}

double InterceptGrade(DemoRunner& run, const std::string& store, const Intercept& intercept, const std::string& item,
                      const std::string& cap)
{
    std::vector<std::string> args = {"grade", store, "--item", item, "--eng", intercept.eng, "--first",
                                     intercept.first, "--count", std::to_string(intercept.count), "--weight",
                                     "thickness", "--dip-direction", kDipDirection, "--dip", kDip};
    if (!cap.empty())
        args.insert(args.end(), {"--cap", cap});
    Rows rows = ParseCsv(run.Run(args));
    return Num(rows.at(1).back());
}

void LocateIntercept(DemoRunner& run, const std::string& store, Intercept& intercept)
{
    std::string middle = FormatNumber((intercept.from + intercept.to) / 2);
    Rows rows = ParseCsv(run.Run({"point", store, "--eng", intercept.eng, "--depth", middle}));
    intercept.midX = Num(rows.at(1).at(3));
    intercept.midY = Num(rows.at(1).at(4));
    intercept.midZ = Num(rows.at(1).at(5));
}

std::string InterceptsCsv(const std::vector<Intercept>& intercepts)
{
    Report report({"line", "engineering", "type", "first", "last", "samples", "from", "to", "length",
                   "true_thickness", "Cu", "Au", "mid_x", "mid_y", "mid_z"});
    for (const Intercept& i : intercepts)
        report.Add({i.line, i.eng, i.type, i.first, i.last, Count(i.count), i.from, i.to, i.length, i.trueThickness,
                    i.cu, i.au, i.midX, i.midY, i.midZ});
    std::ostringstream csv;
    report.WriteCsv(csv);
    return csv.str();
}

// The ore area of a line's section, as the GIS keeps it: the attribute 面积 of the
// last feature of the line's area file.
double ReadArea(const fs::path& file)
{
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpenEx(file.string().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                                      nullptr);
    if (!dataset)
        throw DataError("demo: cannot read the area file " + file.string());
    double area = NAN;
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    OGRFeatureH last = nullptr;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        if (last)
            OGR_F_Destroy(last);
        last = feature;
    }
    if (last) {
        int field = OGR_F_GetFieldIndex(last, "\xe9\x9d\xa2\xe7\xa7\xaf"); // "面积" (area), UTF-8
        if (field >= 0)
            area = OGR_F_GetFieldAsDouble(last, field);
        OGR_F_Destroy(last);
    }
    GDALClose(dataset);
    if (std::isnan(area))
        throw DataError("demo: no area in " + file.string());
    return area;
}

struct LineSummary {
    LineSummary() = default;
    LineSummary(std::string c, std::string n) : code(std::move(c)), name(std::move(n)) {}
    std::string code, name;
    std::set<std::string> engineerings;
    size_t intercepts = 0;
    double length = 0, trueThickness = 0, cuMetres = 0, auMetres = 0, area = NAN;
    double Cu() const { return cuMetres / length; }
    double Au() const { return auMetres / length; }
};

std::string Fixed(double value, int places)
{
    if (std::isnan(value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

std::string Pad(const std::string& text, size_t width)
{
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

fs::path DefaultData()
{
    std::error_code ignored;
    if (fs::is_directory(LODESTAT_DEMO_SOURCE_DIR, ignored))
        return LODESTAT_DEMO_SOURCE_DIR;
    fs::path program = fs::read_symlink("/proc/self/exe", ignored);
    return (program.parent_path() / LODESTAT_DEMO_FROM_BIN).lexically_normal();
}

void RunDemo(const DemoOptions& options, Context& context)
{
    fs::path data = options.data.empty() ? DefaultData() : fs::path(options.data);
    fs::path out = options.out;
    for (const char* table : {"lines.csv", "collars.csv", "surveys.csv", "assays.csv"})
        if (!fs::is_regular_file(data / table))
            throw DataError("demo: no " + std::string(table) + " in " + data.string() + " (give --data)");
    std::error_code error;
    fs::create_directories(out, error);
    if (error)
        throw DataError("demo: cannot create " + out.string() + ": " + error.message());
    std::string store = (out / "deposit.sqlite").string();
    fs::remove(store, error); // a fresh store every time

    DemoRunner run(out);
    run.Run({"import", store, "--lines", (data / "lines.csv").string(), "--collars", (data / "collars.csv").string(),
             "--surveys", (data / "surveys.csv").string(), "--assays", (data / "assays.csv").string()},
            "import.csv");
    Rows samplesRows = ParseCsv(run.Run({"samples", store, "--dip-direction", kDipDirection, "--dip", kDip},
                                        "samples.csv"));
    run.Run({"grade", store, "--item", "Cu"}, "grade-Cu.csv");
    run.Run({"grade", store, "--item", "Au", "--cap", kCapAu}, "grade-Au.csv");

    std::vector<Sample> samples = ReadSamples(samplesRows);
    std::vector<Intercept> intercepts = FindIntercepts(samples);
    for (Intercept& intercept : intercepts) {
        intercept.cu = InterceptGrade(run, store, intercept, "Cu", "");
        intercept.au = InterceptGrade(run, store, intercept, "Au", kCapAu);
        LocateIntercept(run, store, intercept);
    }
    run.Write("intercepts.csv", InterceptsCsv(intercepts));

    // Per line, in code order (the demo's lines are numbered across the deposit).
    std::map<std::string, LineSummary> lines;
    StoreIndex index(store);
    for (const StoreLine& line : index.Lines())
        lines[line.code] = LineSummary(line.code, line.name);
    for (const StoreEngineering& eng : index.Engineerings())
        lines[eng.line].engineerings.insert(eng.code);
    for (const Intercept& i : intercepts) {
        LineSummary& line = lines[i.line];
        ++line.intercepts;
        line.length += i.length;
        line.trueThickness += i.trueThickness;
        line.cuMetres += i.cu * i.length;
        line.auMetres += i.au * i.length;
    }
    fs::path areas = data / "areas";
    for (auto& [code, line] : lines)
        line.area = ReadArea(areas / line.name / kAreaFile);

    Report volumes({"line1", "line2", "method", "area1", "area2", "volume", "block_grade", "metal"});
    double blocks = 0;
    for (auto a = lines.begin(), b = std::next(a); b != lines.end(); ++a, ++b) {
        Rows rows = ParseCsv(run.Run({"volume", store, "--line1", a->first, "--line2", b->first, "--area1",
                                      FormatNumber(a->second.area), "--area2", FormatNumber(b->second.area),
                                      "--grade1", FormatNumber(a->second.Cu()), "--grade2",
                                      FormatNumber(b->second.Cu())}));
        const auto& row = rows.at(1);
        volumes.Add({a->first, b->first, row.at(0), Num(row.at(1)), Num(row.at(2)), Num(row.at(3)), Num(row.at(4)),
                     Num(row.at(5))});
        blocks += Num(row.at(3));
    }
    std::ostringstream volumesCsv;
    volumes.WriteCsv(volumesCsv);
    run.Write("volumes.csv", volumesCsv.str());

    std::ostringstream summary;
    summary << "Lodestat demo: a synthetic copper-gold lens dipping " << kDip << " degrees east (dip direction "
            << kDipDirection << "),\n" << lines.size() << " exploration lines, " << samples.size() << " samples analysed for Cu (%) and "
            << "Au (g/t).\nIntercepts: consecutive samples with Cu >= " << Fixed(kCutoffCu, 1)
            << " %; their grades weighted by true thickness, Au capped at " << kCapAu << " g/t.\n\n";
    LineSummary all("", "All");
    for (const auto& [code, line] : lines) {
        all.engineerings.insert(line.engineerings.begin(), line.engineerings.end());
        all.intercepts += line.intercepts;
        all.length += line.length;
        all.trueThickness += line.trueThickness;
        all.cuMetres += line.cuMetres;
        all.auMetres += line.auMetres;
    }
    summary << Pad("line", 9) << Pad("engineerings", 14) << Pad("intercepts", 12) << Pad("ore m", 8)
            << Pad("thick m", 9) << Pad("Cu %", 7) << Pad("Au g/t", 8) << "area m2\n";
    auto row = [&summary](const LineSummary& line) {
        summary << Pad(line.name, 9) << Pad(std::to_string(line.engineerings.size()), 14)
                << Pad(std::to_string(line.intercepts), 12) << Pad(Fixed(line.length, 1), 8)
                << Pad(Fixed(line.trueThickness / line.intercepts, 1), 9) << Pad(Fixed(line.Cu(), 2), 7)
                << Pad(Fixed(line.Au(), 2), 8) << Fixed(line.area, 0) << "\n";
    };
    for (const auto& [code, line] : lines)
        row(line);
    row(all);
    summary << "ore m: total length of the intercepts; thick m: their mean true thickness; line grades weighted by\n"
               "intercept length; area m2: the ore area of the line's section, from its area file.\n";
    summary << "\nOre blocks between neighbouring lines: " << Fixed(blocks, 0) << " m3 (volumes.csv)\n";

#ifdef LODESTAT_CLI_MINING_RATE
    std::string first = lines.begin()->first, last = lines.rbegin()->first;
    Rows rate = ParseCsv(run.Run({"mining-rate", store, "--areas", areas.string(), "--file", kAreaFile, "--quantity",
                                  FormatNumber(kQuantity), "--end1", first, "--end1-distance", kEndDistance,
                                  "--end1-type", "wedge", "--end2", last, "--end2-distance", kEndDistance,
                                  "--end2-type", "wedge"},
                                 "mining-rate.csv"));
    summary << "With wedges of " << kEndDistance << " m beyond " << lines.begin()->second.name << " and "
            << lines.rbegin()->second.name << ": ore volume " << Fixed(Num(rate.at(1).at(2)), 0) << " m3\n"
            << "Mining rate for " << Fixed(kQuantity, 0) << " m3 a year: " << Fixed(Num(rate.at(1).at(3)), 4)
            << " of the ore volume a year\n";
#else
    summary << "Mining rate: not available (this build has no GIS platform library)\n";
#endif
#ifdef LODESTAT_CLI_SECTION
    summary << "Section maps, Cu >= " << kSectionCutoffCu << " % with pinch-outs by the half-distance rule:";
    for (const auto& [code, line] : lines) {
        for (const char* format : {".svg", ".png"}) {
            std::string file = "section-" + code + format;
            run.Run({"section", store, "--line", code, "--item", "Cu", "--cutoff", kSectionCutoffCu, "--out",
                     (out / file).string()});
            run.Produced(file);
        }
        summary << " section-" << code << ".png";
    }
    summary << "\n";
#endif
    run.Write("summary.txt", summary.str());
    summary << "\nOutputs in " << out.string() << ":";
    for (const std::string& file : run.Written())
        summary << " " << file;
    summary << " deposit.sqlite\n";
    context.out << summary.str();
}

} // namespace

void AddDemoCommand(CLI::App& app, Context& context, Action& action)
{
    auto options = std::make_shared<DemoOptions>();
    CLI::App* sub = app.add_subcommand(
        "demo", "Import the bundled demo deposit into a fresh store, run every command on it, write the outputs "
                "into a folder and print a summary");
    options->out = "lodestat-demo";
    sub->add_option("--out", options->out, "Output folder")->capture_default_str();
    sub->add_option("--data", options->data, "Folder of the demo tables and areas/ (default: the bundled ones)");
    sub->callback([options, &context, &action] { action = [options, &context] { RunDemo(*options, context); }; });
}

} // namespace lodestat::cli
