#include "output.h"

#include "numbers.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace lodestat::cli {

namespace {

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvValue(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return CsvField(*text);
    if (const auto* number = std::get_if<double>(&value))
        return FormatNumber(*number);
    if (const auto* count = std::get_if<long long>(&value))
        return std::to_string(*count);
    return "";
}

nlohmann::ordered_json JsonValue(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<double>(&value); number && std::isfinite(*number))
        return *number;
    if (const auto* count = std::get_if<long long>(&value))
        return *count;
    return nullptr;
}

} // namespace

std::string Report::CsvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t c = 0; c < fields.size(); ++c)
        line.append(c ? "," : "").append(CsvField(fields[c]));
    return line += "\n";
}

std::string Report::CsvLine(const std::vector<Value>& row)
{
    std::string line;
    for (size_t c = 0; c < row.size(); ++c)
        line.append(c ? "," : "").append(CsvValue(row[c]));
    return line += "\n";
}

void Report::WriteCsv(std::ostream& out) const
{
    out << CsvHeader();
    for (const auto& row : rows_)
        out << CsvLine(row);
}

void Report::WriteJson(std::ostream& out) const
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& row : rows_) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (size_t c = 0; c < columns_.size() && c < row.size(); ++c)
            object[columns_[c]] = JsonValue(row[c]);
        array.push_back(object);
    }
    out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

} // namespace lodestat::cli
