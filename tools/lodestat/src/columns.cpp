#include "columns.h"

#include "cli_error.h"

#include <algorithm>
#include <cctype>

namespace lodestat::cli {

namespace {

const std::vector<std::string> kLineNames = {"LINE", "LINEID", "LINE_ID", "LINECODE", "LINE_CODE",
                                             "PROFILE"};
const std::vector<std::string> kEngNames = {"HOLEID", "HOLE_ID", "HOLE", "BHID", "ENG", "ENGID",
                                            "ENG_ID", "ENGCODE", "ENG_CODE", "ENGINEERING"};
const std::vector<std::string> kAzimuthNames = {"AZ", "AZIMUTH", "AZI", "BEARING", "BRG"};
const std::vector<std::string> kInclinationNames = {"DIP", "INCLINATION", "INC", "INCL"};

const std::vector<ColumnRule> kLines = {
    {Role::LineCode, "line code", true, kLineNames},
    {Role::LineName, "line name", false, {"NAME", "LINENAME", "LINE_NAME"}},
    {Role::StartX, "start x", true, {"START_X", "STARTX", "X1", "XSTART", "START_EAST", "EAST1"}},
    {Role::StartY, "start y", true, {"START_Y", "STARTY", "Y1", "YSTART", "START_NORTH", "NORTH1"}},
    {Role::StartZ, "start z", false, {"START_Z", "STARTZ", "Z1", "ZSTART", "START_RL", "RL1"}},
    {Role::EndX, "end x", true, {"END_X", "ENDX", "X2", "XEND", "END_EAST", "EAST2"}},
    {Role::EndY, "end y", true, {"END_Y", "ENDY", "Y2", "YEND", "END_NORTH", "NORTH2"}},
    {Role::EndZ, "end z", false, {"END_Z", "ENDZ", "Z2", "ZEND", "END_RL", "RL2"}},
};

const std::vector<ColumnRule> kCollars = {
    {Role::Engineering, "engineering", true, kEngNames},
    {Role::LineCode, "line code", true, kLineNames},
    {Role::EngType, "engineering type", false, {"TYPE", "ENGTYPE", "ENG_TYPE"}},
    {Role::X, "x", true, {"X", "EAST", "EASTING", "XCOLLAR"}},
    {Role::Y, "y", true, {"Y", "NORTH", "NORTHING", "YCOLLAR"}},
    {Role::Z, "z", true, {"Z", "RL", "ELEV", "ELEVATION", "ZCOLLAR"}},
    {Role::Azimuth, "azimuth", false, kAzimuthNames},
    {Role::Inclination, "inclination", false, kInclinationNames},
    {Role::MaxDepth, "depth", false, {"MAXDEPTH", "MAX_DEPTH", "DEPTH", "EOH", "TD", "TOTAL_DEPTH"}},
};

const std::vector<ColumnRule> kSurveys = {
    {Role::Engineering, "engineering", true, kEngNames},
    {Role::Depth, "depth", true, {"AT", "DEPTH", "MD", "DISTANCE", "SURVEY_DEPTH"}},
    {Role::Azimuth, "azimuth", true, kAzimuthNames},
    {Role::Inclination, "inclination", true, kInclinationNames},
    {Role::X, "x", false, {"X", "EAST", "EASTING"}},
    {Role::Y, "y", false, {"Y", "NORTH", "NORTHING"}},
    {Role::Z, "z", false, {"Z", "RL", "ELEV", "ELEVATION"}},
};

const std::vector<ColumnRule> kAssays = {
    {Role::Engineering, "engineering", true, kEngNames},
    {Role::Sample, "sample", true, {"SAMPLE", "SAMPLEID", "SAMPLE_ID", "SAMPID", "SAMP_ID", "ASSAYCODE",
                                    "ASSAY_CODE", "CODE"}},
    {Role::From, "from", true, {"FROM", "DEPTHFROM", "DEPTH_FROM", "FROM_M", "MFROM"}},
    {Role::To, "to", true, {"TO", "DEPTHTO", "DEPTH_TO", "TO_M", "MTO"}},
    {Role::Length, "length", false, {"LENGTH", "LEN", "SAMPLE_LENGTH", "INTERVAL"}},
};

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const char* TableName(TableKind kind)
{
    switch (kind) {
    case TableKind::Lines: return "lines";
    case TableKind::Collars: return "collars";
    case TableKind::Surveys: return "surveys";
    case TableKind::Assays: return "assays";
    }
    return "";
}

const std::vector<ColumnRule>& ColumnRules(TableKind kind)
{
    switch (kind) {
    case TableKind::Lines: return kLines;
    case TableKind::Collars: return kCollars;
    case TableKind::Surveys: return kSurveys;
    case TableKind::Assays: break;
    }
    return kAssays;
}

const std::vector<std::string>& LayerNames(TableKind kind)
{
    static const std::vector<std::string> lines = {"LINES", "EXPLORATION_LINES", "EXPLORATION_LINE",
                                                   "LINE", "PROFILES"};
    static const std::vector<std::string> collars = {"COLLARS", "COLLAR", "ENGINEERINGS",
                                                     "ENGINEERING", "HOLES"};
    static const std::vector<std::string> surveys = {"SURVEYS", "SURVEY", "SURVEY_POINTS"};
    static const std::vector<std::string> assays = {"ASSAYS", "ASSAY", "SAMPLES"};
    switch (kind) {
    case TableKind::Lines: return lines;
    case TableKind::Collars: return collars;
    case TableKind::Surveys: return surveys;
    case TableKind::Assays: break;
    }
    return assays;
}

bool ColumnMap::IsRoleColumn(size_t column) const
{
    return std::any_of(index.begin(), index.end(),
                       [column](const std::optional<size_t>& i) { return i == column; });
}

ColumnMap MatchColumns(TableKind kind, const std::vector<std::string>& header,
                       const std::string& file)
{
    ColumnMap map;
    map.index.resize(static_cast<size_t>(Role::Length) + 1);
    for (const ColumnRule& rule : ColumnRules(kind)) {
        auto& slot = map.index[static_cast<size_t>(rule.role)];
        for (size_t c = 0; c < header.size(); ++c) {
            std::string name = UpperCase(Trimmed(header[c]));
            if (std::find(rule.names.begin(), rule.names.end(), name) == rule.names.end())
                continue;
            if (slot)
                throw DataError(file + ": columns " + header[*slot] + " and " + header[c] +
                                " both give the " + rule.label);
            slot = c;
        }
        if (rule.required && !slot) {
            std::string accepted;
            for (const std::string& n : rule.names)
                accepted += (accepted.empty() ? "" : ", ") + n;
            throw DataError(file + ": missing required column for the " + rule.label + " (one of " +
                            accepted + ")");
        }
    }
    return map;
}

std::string DescribeColumns()
{
    std::string text;
    for (TableKind kind : {TableKind::Lines, TableKind::Collars, TableKind::Surveys, TableKind::Assays}) {
        text += std::string(TableName(kind)) + ":\n";
        for (const ColumnRule& rule : ColumnRules(kind)) {
            text += std::string("  ") + rule.label + (rule.required ? "" : " (optional)") + ": ";
            for (size_t i = 0; i < rule.names.size(); ++i)
                text += (i ? ", " : "") + rule.names[i];
            text += "\n";
        }
    }
    return text;
}

} // namespace lodestat::cli
